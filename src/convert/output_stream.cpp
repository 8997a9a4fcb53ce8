#include "convert/output_stream.h"

#include <cerrno>

#include "platform/fatal.h"
#include "shell/program.h"

namespace {

// A write that stores fewer bytes than it was given (a full disk) is a failure
// like any other: the file would be incomplete without notice.
void write_block(Program& p, const uint8_t* bytes, int count, const char* what) {
  int stored = 0;
  check_io(p, p.files.write(p.output.file, bytes, count, stored), what);
  if (stored != count) fatal_error(p, ENOSPC, what);
}

void flush_buffer(Program& p) {
  OutputStream& o = p.output;
  check_io(p, p.files.seek(o.file, o.buffer_base), "positioning the output file");
  if (o.fill > 0) write_block(p, o.buffer, o.fill, "writing the output file");
  o.buffer_base = wrapping_add(o.buffer_base, o.fill);
  o.index = 0;
  o.fill = 0;
}

}  // namespace

void output_open(Program& p, std::string_view name) {
  OutputStream& o = p.output;
  FileHandle handle = NO_FILE;
  check_io(p, p.files.create(name, handle), "creating the output file");
  o.file = handle;
  o.position = 0;
  o.buffer_base = 0;
  o.index = 0;
  o.fill = 0;
}

void output_write_byte_outside(OutputStream& o, Program& p, uint8_t value) {
  if (o.position < o.buffer_base) {
    // A patch below the buffer goes straight to the file, where the seek put it.
    write_block(p, &value, 1, "writing the output file");
    o.index = 0;
  } else {
    if (o.index >= o.capacity) flush_buffer(p);
    o.buffer[o.index] = value;
    ++o.index;
    if (o.index > o.fill) o.fill = o.index;
  }
  o.position = wrapping_add(o.position, 1);
}

int32_t output_position(const Program& p) { return p.output.position; }

void output_seek(Program& p, int32_t target) {
  OutputStream& o = p.output;
  o.position = target;
  if (target < o.buffer_base) {
    check_io(p, p.files.seek(o.file, target), "positioning the output file");
    o.index = 0;
    return;
  }
  // Seeks never go past the highest byte written; the bound keeps the index in the buffer.
  int64_t offset = static_cast<int64_t>(target) - o.buffer_base;
  o.index = static_cast<uint16_t>(offset < o.fill ? offset : o.fill);
}

// The file ends with the last byte written: readers that check the end of a
// Standard MIDI File refuse anything after its last chunk.
void output_close(Program& p) {
  OutputStream& o = p.output;
  flush_buffer(p);
  FileHandle handle = o.file;
  o.file = NO_FILE;
  check_io(p, p.files.close(handle), "closing the output file");
}
