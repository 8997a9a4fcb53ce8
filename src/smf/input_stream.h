// The one buffered reader of the open Standard MIDI File.
//
// The file is mapped into memory whole when it is opened (a small one, or one
// that cannot be mapped, is read into it); the stream then hands out its
// bytes through a window of at most block_size bytes (the "block") that moves
// exactly as a buffer refilled from the file would. Refills and repositioning
// therefore cost no file access, while positions, block boundaries and the
// byte delivered past the end stay those of a stream that reads the file
// block by block.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/io_failure.h"
#include "platform/file_services.h"

constexpr uint16_t INPUT_BLOCK_SMALL = 16;
constexpr uint16_t INPUT_BLOCK_LARGE = 10000;
// Files of this size and more are mapped into memory; smaller ones are read into it.
constexpr int32_t MAPPED_FILE_MINIMUM = 1 << 20;

struct InputStream {
  FileHandle file = NO_FILE;
  std::vector<uint8_t> image;  // the whole file when it is read into memory; its capacity is kept from file to file
  MappedBytes mapped;          // the whole file when it is mapped into memory instead
  // The bytes read: the mapped file or image.data().
  const uint8_t* bytes = nullptr;
  int32_t file_size = 0;  // size of the open file, taken when it is opened

  int32_t buffer_start = 0;                 // file position of the block's first byte
  int32_t position = 0;                     // file position of the next byte delivered
  uint16_t index = 0;                       // block slot of the next byte
  uint16_t fill = 0;                        // bytes the last refill loaded (0 = nothing loaded)
  uint16_t block_size = INPUT_BLOCK_SMALL;  // bytes each refill asks for, at most INPUT_BLOCK_LARGE
  bool block_held = false;
  int32_t read_position = 0;  // where the next refill starts: the file's own read position
  uint8_t filler = 0;         // slot 0 of the last refill that loaded bytes: what a read past the end gives

  // What a block-by-block reader would have asked of the file; the tests count them.
  uint32_t refills = 0;
  uint32_t repositions = 0;
};

// Loading reports a failure of the file services and leaves the rest to the
// caller; the bytes are then read from memory and cannot fail.
//
// Opens name (such as "SONG.MID") as the stream: block size 16, invalidated, at 0.
IoFailure stream_open(InputStream& s, FileServices& files, std::string_view name);
// Makes the open file the stream's, from its byte start on for length bytes,
// as if those bytes were the whole file: position 0 is the file's byte start.
IoFailure stream_take_file(InputStream& s, FileServices& files, FileHandle handle, int32_t start, int32_t length);
// Makes length bytes the stream's whole file, with no file behind them.
void stream_take_bytes(InputStream& s, const uint8_t* bytes, size_t length);
// Drops the stream's bytes and closes its file, if it has one.
IoFailure stream_close(InputStream& s, FileServices& files);
void stream_seek(InputStream& s, int32_t position);
// Reads the next byte. The bytes of the loaded block go out inline, as every
// event walker reads byte by byte; a refill is the one call out.
uint8_t stream_read_byte_after_refill(InputStream& s);
[[gnu::always_inline]] inline uint8_t stream_read_byte(InputStream& s) {
  if (s.index < s.fill) {
    uint8_t byte = s.bytes[static_cast<size_t>(s.buffer_start) + s.index];
    ++s.index;
    ++s.position;  // a loaded byte lies inside the file: no wrap
    return byte;
  }
  return stream_read_byte_after_refill(s);
}
// The same as count reads whose bytes are dropped, without reading them one by one.
void stream_skip(InputStream& s, uint32_t count);
inline int32_t stream_position(const InputStream& s) { return s.position; }
void stream_invalidate(InputStream& s);
// True once every byte of the file's data lies behind the position (or the
// position lies outside the file): further reads deliver only the filler byte.
inline bool stream_past_end(const InputStream& s) { return s.position < 0 || s.position >= s.file_size; }
