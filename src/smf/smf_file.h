// Opening a file as a Standard MIDI File: the header is checked before the
// file is read into memory, and a RIFF "RMID" file is read through the
// Standard MIDI File that its "data" chunk holds.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/io_failure.h"
#include "platform/file_services.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

enum class SmfOpening : uint8_t {
  Opened,
  NotStandardMidiFile,  // no header that passes the check, or a damaged RIFF wrapper
  HeaderCut,            // the file ends inside the 14 header bytes, or inside a longer header chunk
  TooLarge,             // 2 GiB or more: positions would not fit
  ChangedWhileRead,     // another program shortened or lengthened it meanwhile
};

// How much of its header a file whose header is cut holds.
struct HeaderShortfall {
  int32_t present = 0;  // bytes of the file
  int32_t needed = 0;   // bytes the header takes: 14, or 8 and the length of a longer header chunk
};

// Opens name; when it holds a Standard MIDI File, its bytes alone become the
// stream (position 0 is its "MThd") and SmfHeader is read, the stream then
// standing after the 14 header bytes. Otherwise the file is closed again and
// the answer says why, and for a cut header shortfall (when given) says how
// much of it there is. A failure of the file services is left in failure (the
// answer then means nothing) for the caller to act on.
SmfOpening stream_open_smf(InputStream& s, SmfHeader& header, FileServices& files, std::string_view name,
                           IoFailure& failure, HeaderShortfall* shortfall = nullptr);
