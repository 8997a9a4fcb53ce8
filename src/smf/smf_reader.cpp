#include "smf/smf_reader.h"

namespace {

// Big-endian numbers are assembled as 32-bit sums that wrap; a length whose
// first byte is 0x80 or more comes out negative.
int32_t big_endian32(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  uint32_t value =
      (static_cast<uint32_t>(b0) << 24) | (static_cast<uint32_t>(b1) << 16) | (static_cast<uint32_t>(b2) << 8) | b3;
  return static_cast<int32_t>(value);
}

uint32_t header_length(const uint8_t header[SMF_HEADER_SIZE]) {
  return static_cast<uint32_t>(big_endian32(header[4], header[5], header[6], header[7]));
}

}  // namespace

bool check_smf_header(const uint8_t header[SMF_HEADER_SIZE], int32_t data_length) {
  static constexpr uint8_t tag[4] = {'M', 'T', 'h', 'd'};
  for (int i = 0; i < 4; ++i)
    if (header[i] != tag[i]) return false;
  uint32_t length = header_length(header);
  if (length == SMF_HEADER_LENGTH) return true;
  return length > SMF_HEADER_LENGTH && 8 + static_cast<int64_t>(length) <= data_length;
}

bool read_smf_header(InputStream& s, SmfHeader& h) {
  uint8_t bytes[SMF_HEADER_SIZE];
  for (uint8_t& b : bytes) b = stream_read_byte(s);
  if (!check_smf_header(bytes, s.file_size)) return false;
  // The check keeps a longer header within the file, so its end is a file position.
  h.first_chunk_position = static_cast<int32_t>(8 + header_length(bytes));
  h.format_word = static_cast<uint16_t>(bytes[8] << 8 | bytes[9]);
  h.track_word = static_cast<uint16_t>(bytes[10] << 8 | bytes[11]);
  h.division = static_cast<uint16_t>(bytes[12] << 8 | bytes[13]);
  h.format_fits = h.format_word <= 255 && h.track_word <= MOST_TRACKS;
  h.format = h.format_fits ? static_cast<uint8_t>(h.format_word) : FORMAT_UNFIT;
  h.track_count = static_cast<int16_t>(h.track_word <= MOST_TRACKS ? h.track_word : MOST_TRACKS);
  return true;
}

int32_t read_chunk_header(InputStream& s) {
  for (int i = 0; i < 4; ++i) stream_read_byte(s);
  uint8_t c0 = stream_read_byte(s);
  uint8_t c1 = stream_read_byte(s);
  uint8_t c2 = stream_read_byte(s);
  uint8_t c3 = stream_read_byte(s);
  return big_endian32(c0, c1, c2, c3);
}

// A fifth byte drops the first group and ends the quantity whatever its top bit.
int32_t read_vlq_after_first(InputStream& s, uint8_t first) {
  uint32_t value = 0;
  if (vlq_step(value, first))
    for (int i = 2; i <= VLQ_MAX_BYTES; ++i)
      if (!vlq_step(value, stream_read_byte(s))) break;
  return static_cast<int32_t>(value);
}

void skip_sysex(InputStream& s) {
  int32_t n = read_vlq(s);
  if (n > 0) stream_skip(s, static_cast<uint32_t>(n));
}

void read_meta_header(InputStream& s, CurrentEvent& e) {
  e.meta_type = stream_read_byte(s);
  e.meta_length = read_vlq(s);
}

// Data beyond the store is read and dropped, so the stream always ends up
// after the event.
void read_meta_event(InputStream& s, CurrentEvent& e) {
  read_meta_header(s, e);
  if (e.meta_type == META_END_OF_TRACK) return;
  int32_t stored = read_meta_data(s, e);
  if (e.meta_length > stored) stream_skip(s, static_cast<uint32_t>(e.meta_length - stored));
}

// A short event's missing bytes read as 0, not as what an earlier event left
// there; only the bytes that earlier events filled are cleared.
int32_t read_meta_data(InputStream& s, CurrentEvent& e) {
  int32_t stored = e.meta_length < META_DATA_LIMIT ? e.meta_length : META_DATA_LIMIT;
  for (int32_t k = 1; k <= stored; ++k) e.meta_data[k] = stream_read_byte(s);
  for (int32_t k = stored + 1; k <= e.meta_data_filled; ++k) e.meta_data[k] = 0;
  e.meta_data_filled = stored;
  return stored;
}

void read_orphan_pair(InputStream& s, CurrentEvent& e, uint8_t first_byte) {
  e.last_note = first_byte;
  e.data1 = stream_read_byte(s);
}

void begin_track_events(CurrentEvent& e) {
  e.status = 0;
  e.meta_type = 0;
  e.note_on_mode = true;
  e.last_channel_status = 0;
}
