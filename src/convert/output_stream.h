// The buffered output file with seek-back patching.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/file_services.h"

constexpr uint16_t OUTPUT_BUFFER_SIZE = 10000;

// The memory that the scratch outputs written at once share, in blocks, up to
// a bound: when no block is left, the output holding the most moves its bytes
// on to an unnamed scratch file of its own (FileServices::open_scratch) and
// gives its blocks back, so that memory stays bounded whatever the outputs hold
// (past the bound by a block at most for each output written through a cursor,
// whose block stays).
// Fresh memory costs the kernel about what the page cache does, so a small
// bound, its blocks used again and again, serves as well as a large one.
constexpr int32_t SCRATCH_BLOCK_SIZE = 1 << 16;
constexpr int32_t SCRATCH_MEMORY_BOUND = 1 << 20;
struct ScratchData;
struct ScratchMemory {
  explicit ScratchMemory(int32_t bound = SCRATCH_MEMORY_BOUND) : block_limit(bound / SCRATCH_BLOCK_SIZE) {}
  int32_t block_limit;
  std::vector<std::unique_ptr<uint8_t[]>> owned;
  std::vector<uint8_t*> free_blocks;
  std::vector<ScratchData*> holders;  // every output that draws on it
};

// What a scratch output holds: its first `spilled` bytes in its scratch file,
// the rest in memory blocks, each one full but the last. While a cursor
// writes into the last block (beyond length), a spill keeps that block.
struct ScratchData {
  ScratchMemory* memory = nullptr;
  std::vector<uint8_t*> blocks;
  int32_t spilled = 0;
  int32_t length = 0;
  FileHandle file = NO_FILE;  // opened when memory first runs short
  bool cursor_open = false;
};

struct OutputStream {
  FileHandle file = NO_FILE;
  ScratchData* scratch = nullptr;  // where a scratch output's bytes go, in place of a file
  uint8_t buffer[OUTPUT_BUFFER_SIZE] = {};
  uint16_t capacity = OUTPUT_BUFFER_SIZE;
  int32_t buffer_base = 0;
  uint16_t index = 0;
  uint16_t fill = 0;
  int32_t position = 0;
};

// A failure of the file services is thrown as an IoFailure.
void output_open(OutputStream& o, FileServices& files, std::string_view name);
// Writes one byte at the position. Bytes that land in the buffer go in inline;
// a full buffer or a patch below it takes the call out.
void output_write_byte_outside(OutputStream& o, FileServices& files, uint8_t value);
[[gnu::always_inline]] inline void output_write_byte(OutputStream& o, FileServices& files, uint8_t value) {
  if (o.position >= o.buffer_base && o.index < o.capacity) {
    o.buffer[o.index] = value;
    ++o.index;
    if (o.index > o.fill) o.fill = o.index;
    o.position = static_cast<int32_t>(static_cast<uint32_t>(o.position) + 1);
    return;
  }
  output_write_byte_outside(o, files, value);
}
// Up to 8 bytes at once, as one event's, from a block of 8 readable bytes:
// inline while they fit the buffer. At its end all 8 are stored in one move and
// the end put behind the ones that count.
constexpr int OUTPUT_PIECE_SIZE = 8;
[[gnu::always_inline]] inline void output_write_bytes(OutputStream& o, FileServices& files,
                                                      const uint8_t (&bytes)[OUTPUT_PIECE_SIZE], int count) {
  if (o.position >= o.buffer_base && o.index == o.fill && o.index + OUTPUT_PIECE_SIZE <= o.capacity) {
    std::memcpy(o.buffer + o.index, bytes, OUTPUT_PIECE_SIZE);
    o.index = static_cast<uint16_t>(o.index + count);
    o.fill = o.index;
    o.position = static_cast<int32_t>(static_cast<uint32_t>(o.position) + static_cast<uint32_t>(count));
    return;
  }
  if (o.position >= o.buffer_base && o.index + count <= o.capacity) {
    for (int k = 0; k < count; ++k) o.buffer[o.index + k] = bytes[k];
    o.index = static_cast<uint16_t>(o.index + count);
    if (o.index > o.fill) o.fill = o.index;
    o.position = static_cast<int32_t>(static_cast<uint32_t>(o.position) + static_cast<uint32_t>(count));
    return;
  }
  for (int k = 0; k < count; ++k) output_write_byte_outside(o, files, bytes[k]);
}
inline int32_t output_position(const OutputStream& o) { return o.position; }

// Appending at an output's end through a pointer of its own, for a writer that
// stores a whole piece of OUTPUT_PIECE_SIZE bytes for each event: one check of
// the room per piece. A file output's cursor writes into its buffer, a scratch
// output's straight into its memory blocks. The output takes the cursor back
// (output_take_cursor) before any other call on it.
struct OutputCursor {
  uint8_t* at = nullptr;
  uint8_t* room_end = nullptr;  // a piece stored past it would not fit
};
// The output stands at the end of its bytes, as after any write but a patch.
OutputCursor output_cursor(OutputStream& o, FileServices& files);
void output_take_cursor(OutputStream& o, FileServices& files, const OutputCursor& c);
// Flushes the buffer, or moves on to a new block; the cursor has room again.
void output_make_room(OutputStream& o, FileServices& files, OutputCursor& c);
void output_seek(OutputStream& o, FileServices& files, int32_t target);
void output_close(OutputStream& o, FileServices& files);
// An output kept in memory drawn from the memory given, and beyond its share
// in a scratch file that vanishes when closed: where one output track is
// written while others are. Closing it frees what it holds.
void output_open_scratch(OutputStream& o, ScratchData& data, ScratchMemory& memory);
// Appends everything written to from (a scratch output) at the end of to,
// its memory straight and its scratch file by the file services' copy, and
// leaves from with nothing buffered; to goes on buffering after it.
void output_append(OutputStream& to, OutputStream& from, FileServices& files);
// Copies everything written to a scratch output into bytes; it stays open.
void output_scratch_bytes(OutputStream& from, FileServices& files, std::vector<uint8_t>& bytes);
// Closes the scratch file of a scratch output, if it has one, on a failure's
// way out; the memory goes with the ScratchMemory.
void discard_scratch(ScratchData& data, FileServices& files);
