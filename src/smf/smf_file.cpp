#include "smf/smf_file.h"

#include <cerrno>

#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

constexpr int64_t RIFF_FIRST_CHUNK = 12;  // after "RIFF", the length and the form type
constexpr int RIFF_CHUNK_HEADER_SIZE = 8;

bool has_tag(const uint8_t* bytes, const char* tag) {
  for (int i = 0; i < 4; ++i)
    if (bytes[i] != static_cast<uint8_t>(tag[i])) return false;
  return true;
}

uint32_t little_endian32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

// Reads up to count bytes from position on; returns how many there were.
int read_at(Program& p, FileHandle file, int64_t position, uint8_t* buffer, int count) {
  check_io(p, p.files.seek(file, static_cast<int32_t>(position)), "reading the MIDI file");
  int got = 0;
  check_io(p, p.files.read(file, buffer, count, got), "reading the MIDI file");
  return got;
}

// Where the Standard MIDI File lies in the file.
struct SmfPlace {
  int64_t start = 0;
  int64_t length = 0;
  bool found = false;
};

bool is_rmid(const uint8_t* bytes, int count) {
  return count >= RIFF_FIRST_CHUNK && has_tag(bytes, "RIFF") && has_tag(bytes + 8, "RMID");
}

// The chunks of a RIFF file follow each other from byte 12, each padded to an
// even length; the one tagged "data" holds the Standard MIDI File. Every step
// moves on by 8 bytes at least and the walk stops at the end of the file, so a
// damaged wrapper ends it without a find. A data chunk longer than the file
// holds what the file has.
SmfPlace riff_data_chunk(Program& p, FileHandle file, int64_t file_size) {
  int64_t chunk = RIFF_FIRST_CHUNK;
  while (chunk + RIFF_CHUNK_HEADER_SIZE <= file_size) {
    uint8_t head[RIFF_CHUNK_HEADER_SIZE];
    if (read_at(p, file, chunk, head, RIFF_CHUNK_HEADER_SIZE) < RIFF_CHUNK_HEADER_SIZE) break;
    uint32_t length = little_endian32(head + 4);
    int64_t data = chunk + RIFF_CHUNK_HEADER_SIZE;
    if (has_tag(head, "data")) {
      int64_t left = file_size - data;
      return {data, length < left ? length : left, true};
    }
    chunk = data + length + (length & 1u);
  }
  return {};
}

SmfOpening closed(Program& p, FileHandle file, SmfOpening why) {
  check_io(p, p.files.close(file), "closing the MIDI file");
  return why;
}

}  // namespace

SmfOpening stream_open_smf(Program& p, std::string_view name) {
  stream_close(p);  // only one file is open at a time
  FileHandle file = NO_FILE;
  check_io(p, p.files.open_read(name, file), "opening the MIDI file");
  int32_t size = 0;
  int size_error = p.files.size(file, size);
  if (size_error == EFBIG || size_error == EOVERFLOW || (size_error == 0 && size < 0))
    return closed(p, file, SmfOpening::TooLarge);
  check_io(p, size_error, "reading the size of the MIDI file");

  SmfPlace place{0, size, true};
  uint8_t header[SMF_HEADER_SIZE] = {};
  int got = read_at(p, file, 0, header, SMF_HEADER_SIZE);
  if (is_rmid(header, got)) {
    place = riff_data_chunk(p, file, size);
    if (!place.found) return closed(p, file, SmfOpening::NotStandardMidiFile);
    int wanted = place.length < SMF_HEADER_SIZE ? static_cast<int>(place.length) : SMF_HEADER_SIZE;
    got = read_at(p, file, place.start, header, wanted);
  }
  // A file too short to hold the tag and the length holds no header.
  if (got < 8 || !check_smf_header(header, static_cast<int32_t>(place.length)))
    return closed(p, file, SmfOpening::NotStandardMidiFile);

  stream_take_file(p, file, static_cast<int32_t>(place.start), static_cast<int32_t>(place.length));
  if (!read_smf_header(p)) {
    stream_close(p);
    return SmfOpening::NotStandardMidiFile;
  }
  return SmfOpening::Opened;
}
