/*
 * Both the raw and the converted path end in the subclass's write.
 */
#include "platform/printer.h"

#include "platform/cp437.h"

int PrinterDevice::write_text(std::string_view text) {
  if (raw_) return write(text);
  return write_cp437_as_utf8(text, [this](std::string_view piece) { return write(piece); });
}
