#include "smf/input_stream.h"

#include <cerrno>
#include <new>

namespace {

// File positions move on by one per byte and wrap as 32-bit values do.
int32_t advanced(int32_t position, uint32_t count) {
  return static_cast<int32_t>(static_cast<uint32_t>(position) + count);
}

uint16_t block_request(const InputStream& s) {
  return s.block_size < INPUT_BLOCK_LARGE ? s.block_size : INPUT_BLOCK_LARGE;
}

// Bytes a refill at the file's read position loads.
uint16_t bytes_available(const InputStream& s) {
  if (s.read_position < 0 || s.read_position >= s.file_size) return 0;
  int32_t left = s.file_size - s.read_position;
  uint16_t wanted = block_request(s);
  return left < wanted ? static_cast<uint16_t>(left) : wanted;
}

// Loads the next block from the file's read position. A refill that finds
// nothing (the end of the file, or a position outside it) still counts the
// filler byte as read there, so that every read past the end moves the
// position on by one and loops bounded by position end; it holds no block,
// so a seek back to it goes to the file again.
void refill(InputStream& s) {
  ++s.refills;
  s.buffer_start = s.read_position;
  s.position = s.buffer_start;
  s.fill = bytes_available(s);
  s.index = 0;
  if (s.fill > 0) {
    s.filler = s.bytes[static_cast<size_t>(s.buffer_start)];
    s.read_position = advanced(s.read_position, s.fill);
    s.block_held = true;
  } else {
    s.read_position = advanced(s.read_position, 1);
    s.block_held = false;
  }
}

// The stream at the start of its bytes, as a fresh open leaves it.
void start_reading(InputStream& s) {
  s.block_size = INPUT_BLOCK_SMALL;
  stream_invalidate(s);
  stream_seek(s, 0);
}

}  // namespace

IoFailure stream_open(InputStream& s, FileServices& files, std::string_view name) {
  // Only one file is open at a time.
  if (IoFailure closing = stream_close(s, files); failed(closing)) return closing;
  FileHandle handle = NO_FILE;
  if (int error = files.open_read(name, handle); error != 0) return {error, "opening the MIDI file"};
  s.file = handle;
  int32_t size = 0;
  if (int error = files.size(handle, size); error != 0) return {error, "reading the size of the MIDI file"};
  return stream_take_file(s, files, handle, 0, size);
}

IoFailure stream_take_file(InputStream& s, FileServices& files, FileHandle handle, int32_t start, int32_t length) {
  s.file = handle;
  if (length < 0) return {EFBIG, "reading the size of the MIDI file"};
  // A large file is mapped and read without a copy: no room to fill and no
  // pages to clear first. A smaller one is read into the image, whose room is
  // kept from file to file: mapping and unmapping costs it more than reading.
  if (length >= MAPPED_FILE_MINIMUM && files.map_for_reading(handle, start, length, s.mapped) == 0) {
    s.image.clear();
    s.bytes = s.mapped.data;
    s.file_size = length;
    start_reading(s);
    return {};
  }
  try {
    s.image.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    return {ENOMEM, "reading the MIDI file"};
  }
  s.bytes = s.image.data();
  int got = 0;
  if (length > 0) {
    if (int error = files.seek(handle, start); error != 0) return {error, "reading the MIDI file"};
    int error = files.read(handle, s.image.data(), length, got);
    if (error != 0) return {error, "reading the MIDI file"};
  }
  s.file_size = got;  // a file that shrank since its size was taken ends where reading ended
  start_reading(s);
  return {};
}

void stream_take_bytes(InputStream& s, const uint8_t* bytes, size_t length) {
  s.image.assign(bytes, bytes + length);
  s.bytes = s.image.data();
  s.file_size = static_cast<int32_t>(length);
  start_reading(s);
}

IoFailure stream_close(InputStream& s, FileServices& files) {
  FileHandle handle = s.file;
  s.file = NO_FILE;
  files.unmap(s.mapped);
  s.image.clear();
  s.bytes = nullptr;
  s.file_size = 0;
  // The block pointed into the image just freed: a stray read now finds the end.
  s.fill = 0;
  s.index = 0;
  s.block_held = false;
  if (handle == NO_FILE) return {};
  if (int error = files.close(handle); error != 0) return {error, "closing the MIDI file"};
  return {};
}

void stream_seek(InputStream& s, int32_t position) {
  s.position = position;
  int64_t offset = static_cast<int64_t>(position) - s.buffer_start;
  if (s.block_held && offset >= 0 && offset <= s.fill) {
    s.index = static_cast<uint16_t>(offset);
    return;
  }
  ++s.repositions;
  s.read_position = position;
  s.buffer_start = position;
  s.index = 0;
  s.fill = 0;
  s.block_held = true;
}

uint8_t stream_read_byte_after_refill(InputStream& s) {
  refill(s);
  uint8_t byte = s.fill > 0 ? s.bytes[static_cast<size_t>(s.buffer_start) + s.index] : s.filler;
  ++s.index;
  s.position = advanced(s.position, 1);
  return byte;
}

void stream_skip(InputStream& s, uint32_t count) {
  while (count > 0) {
    if (s.index < s.fill) {
      uint32_t left = static_cast<uint32_t>(s.fill - s.index);
      uint32_t take = count < left ? count : left;
      s.index = static_cast<uint16_t>(s.index + take);
      s.position = advanced(s.position, take);
      count -= take;
      continue;
    }
    uint32_t block = block_request(s);
    if (block > 0 && s.read_position >= 0 && s.read_position < s.file_size) {
      // Whole blocks that would be loaded and read to their end are passed in one step.
      uint32_t whole = static_cast<uint32_t>(s.file_size - s.read_position) / block;
      if (count / block < whole) whole = count / block;
      if (whole > 0) {
        uint32_t bytes = whole * block;
        s.refills += whole;
        s.buffer_start = advanced(s.read_position, bytes - block);
        s.filler = s.bytes[static_cast<size_t>(s.buffer_start)];
        s.read_position = advanced(s.read_position, bytes);
        s.fill = static_cast<uint16_t>(block);
        s.index = s.fill;
        s.position = s.read_position;
        s.block_held = true;
        count -= bytes;
        continue;
      }
    } else {
      // Reads that find nothing: each moves the read position on by one, up to
      // the point where it would come back into the file (after a wrap).
      int64_t run = s.read_position < 0 ? -static_cast<int64_t>(s.read_position)
                                        : static_cast<int64_t>(INT32_MAX) - s.read_position + 1;
      if (block == 0) run = count;
      uint32_t take = static_cast<int64_t>(count) < run ? count : static_cast<uint32_t>(run);
      if (take > 1) {
        s.refills += take - 1;
        s.read_position = advanced(s.read_position, take - 1);
        count -= take - 1;
      }
    }
    stream_read_byte(s);
    --count;
  }
}

void stream_invalidate(InputStream& s) {
  s.fill = 0;
  s.index = 0;
  s.block_held = false;
}
