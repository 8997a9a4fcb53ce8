#include "smf/smf_file.h"

#include <cerrno>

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
int read_at(FileServices& files, FileHandle file, int64_t position, uint8_t* buffer, int count, IoFailure& failure) {
  if (int error = files.seek(file, static_cast<int32_t>(position)); error != 0) {
    failure = {error, "reading the MIDI file"};
    return 0;
  }
  int got = 0;
  if (int error = files.read(file, buffer, count, got); error != 0) failure = {error, "reading the MIDI file"};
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
SmfPlace riff_data_chunk(FileServices& files, FileHandle file, int64_t file_size, IoFailure& failure) {
  int64_t chunk = RIFF_FIRST_CHUNK;
  while (chunk + RIFF_CHUNK_HEADER_SIZE <= file_size) {
    uint8_t head[RIFF_CHUNK_HEADER_SIZE];
    int got = read_at(files, file, chunk, head, RIFF_CHUNK_HEADER_SIZE, failure);
    if (failed(failure) || got < RIFF_CHUNK_HEADER_SIZE) break;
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

// The bytes a header takes: the 14 of the usual one, or, for a header chunk
// "MThd" that says it is longer, its 8 bytes of tag and length and its data.
int64_t header_bytes_needed(const uint8_t* bytes, int got) {
  if (got < 8 || !has_tag(bytes, "MThd")) return SMF_HEADER_SIZE;
  const int64_t length = static_cast<int64_t>(bytes[4]) << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
  return length > static_cast<int64_t>(SMF_HEADER_LENGTH) ? 8 + length : SMF_HEADER_SIZE;
}

SmfOpening closed(FileServices& files, FileHandle file, SmfOpening why, IoFailure& failure) {
  if (int error = files.close(file); error != 0) failure = {error, "closing the MIDI file"};
  return why;
}

}  // namespace

SmfOpening stream_open_smf(InputStream& s, SmfHeader& header, FileServices& files, std::string_view name,
                           IoFailure& failure, HeaderShortfall* shortfall) {
  failure = {};
  // Only one file is open at a time.
  if (failure = stream_close(s, files); failed(failure)) return SmfOpening::NotStandardMidiFile;
  FileHandle file = NO_FILE;
  if (int error = files.open_read(name, file); error != 0) {
    failure = {error, "opening the MIDI file"};
    return SmfOpening::NotStandardMidiFile;
  }
  int32_t size = 0;
  int size_error = files.size(file, size);
  if (size_error == EFBIG || size_error == EOVERFLOW || (size_error == 0 && size < 0))
    return closed(files, file, SmfOpening::TooLarge, failure);
  if (size_error != 0) {
    failure = {size_error, "reading the size of the MIDI file"};
    return SmfOpening::NotStandardMidiFile;
  }

  SmfPlace place{0, size, true};
  uint8_t bytes[SMF_HEADER_SIZE] = {};
  int got = read_at(files, file, 0, bytes, SMF_HEADER_SIZE, failure);
  if (failed(failure)) return SmfOpening::NotStandardMidiFile;
  if (is_rmid(bytes, got)) {
    place = riff_data_chunk(files, file, size, failure);
    if (failed(failure)) return SmfOpening::NotStandardMidiFile;
    if (!place.found) return closed(files, file, SmfOpening::NotStandardMidiFile, failure);
    int wanted = place.length < SMF_HEADER_SIZE ? static_cast<int>(place.length) : SMF_HEADER_SIZE;
    got = read_at(files, file, place.start, bytes, wanted, failure);
    if (failed(failure)) return SmfOpening::NotStandardMidiFile;
  }
  // Bytes missing from the header are never made up: a file that ends inside
  // it holds no header, and the answer says how much of it there is.
  const int64_t needed = header_bytes_needed(bytes, got);
  if (place.length < needed) {
    if (shortfall != nullptr) *shortfall = {static_cast<int32_t>(place.length), static_cast<int32_t>(needed)};
    return closed(files, file, SmfOpening::HeaderCut, failure);
  }
  if (!check_smf_header(bytes, static_cast<int32_t>(place.length)))
    return closed(files, file, SmfOpening::NotStandardMidiFile, failure);

  failure = stream_take_file(s, files, file, static_cast<int32_t>(place.start), static_cast<int32_t>(place.length));
  if (failure.error_number == FILE_CHANGED_WHILE_READ) {
    failure = stream_close(s, files);
    return SmfOpening::ChangedWhileRead;
  }
  if (failed(failure)) return SmfOpening::NotStandardMidiFile;
  if (!read_smf_header(s, header)) {
    failure = stream_close(s, files);
    return SmfOpening::NotStandardMidiFile;
  }
  return SmfOpening::Opened;
}
