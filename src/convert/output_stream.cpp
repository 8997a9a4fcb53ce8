#include "convert/output_stream.h"

#include <algorithm>
#include <cerrno>

#include "base/io_failure.h"
#include "base/wrapping.h"

namespace {

// Positions are 32-bit: an output stops with EFBIG before its bytes could pass
// them, with a buffer's room to spare, so that every write stays a whole block.
constexpr int64_t OUTPUT_SIZE_LIMIT = INT32_MAX - 2 * int64_t{OUTPUT_BUFFER_SIZE};
constexpr const char* TOO_LARGE = "writing the output file (2 GiB at most)";

void check_room(int64_t end) {
  if (end > OUTPUT_SIZE_LIMIT) throw IoFailure{EFBIG, TOO_LARGE};
}

// A write that stores fewer bytes than it was given (a full disk) is a failure
// like any other: the file would be incomplete without notice.
void write_block(FileHandle file, FileServices& files, const uint8_t* bytes, int count, const char* what) {
  int stored = 0;
  check_io(files.write(file, bytes, count, stored), what);
  if (stored != count) throw IoFailure{ENOSPC, what};
}

// The blocks of a scratch output that a spill may give back: all but the one
// a cursor writes into.
size_t spillable_blocks(const ScratchData& d) {
  return d.cursor_open && !d.blocks.empty() ? d.blocks.size() - 1 : d.blocks.size();
}

// Moves what a scratch output holds in its spillable blocks on to its scratch
// file and gives the blocks back.
void spill(ScratchData& d, FileServices& files) {
  if (d.file == NO_FILE) check_io(files.open_scratch(d.file), "creating a scratch file");
  check_io(files.seek(d.file, d.spilled), "positioning a scratch file");
  const size_t count = spillable_blocks(d);
  int32_t left = d.length - d.spilled;
  for (size_t k = 0; k < count; ++k) {
    const int bytes = std::min(left, SCRATCH_BLOCK_SIZE);
    write_block(d.file, files, d.blocks[k], bytes, "writing a scratch file");
    left -= bytes;
    d.spilled += bytes;
    d.memory->free_blocks.push_back(d.blocks[k]);
  }
  d.blocks.erase(d.blocks.begin(), d.blocks.begin() + static_cast<std::ptrdiff_t>(count));
}

// A block for d: a free one, a new one within the bound, or one that the
// output holding the most (d itself, maybe) frees by spilling. Beyond the
// bound only where every block held is one a cursor writes into.
uint8_t* take_block(ScratchData& d, FileServices& files) {
  ScratchMemory& m = *d.memory;
  if (m.free_blocks.empty() && static_cast<int32_t>(m.owned.size()) >= std::max(m.block_limit, 1)) {
    ScratchData* largest = &d;
    for (ScratchData* holder : m.holders)
      if (spillable_blocks(*holder) > spillable_blocks(*largest)) largest = holder;
    if (spillable_blocks(*largest) > 0) spill(*largest, files);
  }
  if (m.free_blocks.empty()) {
    // Each block has a spare behind it, where a cursor's last piece may run over.
    m.owned.push_back(std::make_unique_for_overwrite<uint8_t[]>(SCRATCH_BLOCK_SIZE + OUTPUT_PIECE_SIZE));
    m.free_blocks.push_back(m.owned.back().get());
  }
  uint8_t* block = m.free_blocks.back();
  m.free_blocks.pop_back();
  return block;
}

// Where the bytes held in a scratch output's last block end.
int32_t last_block_fill(const ScratchData& d) {
  return d.length - d.spilled - static_cast<int32_t>(d.blocks.size() - 1) * SCRATCH_BLOCK_SIZE;
}

// Takes in what a cursor wrote into the last block, up to at: the bytes that
// ran into the spare go to the start of a new block.
void settle_cursor(ScratchData& d, FileServices& files, const uint8_t* at) {
  uint8_t* block = d.blocks.back();
  const int32_t end = static_cast<int32_t>(at - block);
  check_room(int64_t{d.length} + (end - last_block_fill(d)));
  if (end <= SCRATCH_BLOCK_SIZE) {
    d.length += end - last_block_fill(d);
    return;
  }
  uint8_t spare[OUTPUT_PIECE_SIZE];
  const int32_t over = end - SCRATCH_BLOCK_SIZE;
  std::memcpy(spare, block + SCRATCH_BLOCK_SIZE, static_cast<size_t>(over));
  d.length += SCRATCH_BLOCK_SIZE - last_block_fill(d);
  // The full block may be spilled with the others while the next is taken.
  d.cursor_open = false;
  uint8_t* next = take_block(d, files);
  d.blocks.push_back(next);
  d.cursor_open = true;
  std::memcpy(next, spare, static_cast<size_t>(over));
  d.length += over;
}

void scratch_append(ScratchData& d, FileServices& files, const uint8_t* bytes, int32_t count) {
  check_room(int64_t{d.length} + count);
  while (count > 0) {
    const int64_t held = d.length - d.spilled;
    const int64_t room = static_cast<int64_t>(d.blocks.size()) * SCRATCH_BLOCK_SIZE - held;
    if (room == 0) {
      uint8_t* block = take_block(d, files);
      d.blocks.push_back(block);
      continue;
    }
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(count, room));
    std::memcpy(d.blocks.back() + (SCRATCH_BLOCK_SIZE - room), bytes, static_cast<size_t>(n));
    bytes += n;
    count -= n;
    d.length += n;
  }
}

// A byte below the end of a scratch output's data: in its memory or in its file.
void scratch_patch(ScratchData& d, FileServices& files, int32_t position, uint8_t value) {
  if (position >= d.spilled) {
    const int32_t at = position - d.spilled;
    d.blocks[static_cast<size_t>(at / SCRATCH_BLOCK_SIZE)][at % SCRATCH_BLOCK_SIZE] = value;
    return;
  }
  check_io(files.seek(d.file, position), "positioning a scratch file");
  write_block(d.file, files, &value, 1, "writing a scratch file");
}

void flush_buffer(OutputStream& o, FileServices& files) {
  check_room(int64_t{o.buffer_base} + o.fill);
  if (o.scratch != nullptr) {
    scratch_append(*o.scratch, files, o.buffer, o.fill);
  } else {
    check_io(files.seek(o.file, o.buffer_base), "positioning the output file");
    if (o.fill > 0) write_block(o.file, files, o.buffer, o.fill, "writing the output file");
  }
  o.buffer_base = wrapping_add(o.buffer_base, o.fill);
  o.index = 0;
  o.fill = 0;
}

void start_output(OutputStream& o, FileHandle handle) {
  o.file = handle;
  o.scratch = nullptr;
  o.position = 0;
  o.buffer_base = 0;
  o.index = 0;
  o.fill = 0;
}

}  // namespace

void output_open(OutputStream& o, FileServices& files, std::string_view name) {
  FileHandle handle = NO_FILE;
  check_io(files.create(name, handle), "creating the output file");
  start_output(o, handle);
}

void output_open_scratch(OutputStream& o, ScratchData& data, ScratchMemory& memory) {
  start_output(o, NO_FILE);
  data = ScratchData{};
  data.memory = &memory;
  memory.holders.push_back(&data);
  o.scratch = &data;
}

void output_append(OutputStream& to, OutputStream& from, FileServices& files) {
  flush_buffer(from, files);
  flush_buffer(to, files);
  const ScratchData& d = *from.scratch;
  check_room(int64_t{to.buffer_base} + d.length);
  if (d.spilled > 0) {
    // The scratch file's bytes go to the output's file as they are, without a copy of ours.
    check_io(files.seek(d.file, 0), "positioning a scratch file");
    int copied = 0;
    check_io(files.copy(d.file, to.file, d.spilled, copied), "copying a scratch file to the output file");
    if (copied != d.spilled) throw IoFailure{EIO, "reading a scratch file"};
  }
  int32_t left = d.length - d.spilled;
  for (uint8_t* block : d.blocks) {
    const int count = std::min(left, SCRATCH_BLOCK_SIZE);
    write_block(to.file, files, block, count, "writing the output file");
    left -= count;
  }
  to.buffer_base = wrapping_add(to.buffer_base, d.length);
  to.position = to.buffer_base;
}

void output_scratch_bytes(OutputStream& from, FileServices& files, std::vector<uint8_t>& bytes) {
  flush_buffer(from, files);
  const ScratchData& d = *from.scratch;
  bytes.resize(static_cast<size_t>(d.length));
  if (d.spilled > 0) check_io(files.seek(d.file, 0), "positioning a scratch file");
  for (int32_t done = 0; done < d.spilled;) {
    int got = 0;
    check_io(files.read(d.file, bytes.data() + done, d.spilled - done, got), "reading a scratch file");
    if (got <= 0) throw IoFailure{EIO, "reading a scratch file"};
    done += got;
  }
  int32_t at = d.spilled;
  for (uint8_t* block : d.blocks) {
    const int32_t count = std::min(d.length - at, SCRATCH_BLOCK_SIZE);
    std::memcpy(bytes.data() + at, block, static_cast<size_t>(count));
    at += count;
  }
}

void discard_scratch(ScratchData& data, FileServices& files) {
  if (data.file != NO_FILE) files.close(data.file);
  data.file = NO_FILE;
}

OutputCursor output_cursor(OutputStream& o, FileServices& files) {
  if (o.scratch == nullptr) return {o.buffer + o.index, o.buffer + o.capacity - OUTPUT_PIECE_SIZE};
  flush_buffer(o, files);
  ScratchData& d = *o.scratch;
  if (d.blocks.empty() || last_block_fill(d) == SCRATCH_BLOCK_SIZE) d.blocks.push_back(take_block(d, files));
  d.cursor_open = true;
  uint8_t* block = d.blocks.back();
  // A piece stored at the block's end runs into its spare.
  return {block + last_block_fill(d), block + SCRATCH_BLOCK_SIZE};
}

void output_take_cursor(OutputStream& o, FileServices& files, const OutputCursor& c) {
  if (o.scratch == nullptr) {
    o.index = static_cast<uint16_t>(c.at - o.buffer);
    o.fill = o.index;
    o.position = o.buffer_base + o.index;  // within the size limit, which flushes check
    return;
  }
  ScratchData& d = *o.scratch;
  settle_cursor(d, files, c.at);
  d.cursor_open = false;
  o.buffer_base = d.length;
  o.position = d.length;
}

void output_make_room(OutputStream& o, FileServices& files, OutputCursor& c) {
  if (o.scratch == nullptr) {
    output_take_cursor(o, files, c);
    flush_buffer(o, files);
    c = output_cursor(o, files);
    return;
  }
  // Called once a piece reached the block's end: the cursor goes on in a new block.
  ScratchData& d = *o.scratch;
  settle_cursor(d, files, c.at);
  uint8_t* block = d.blocks.back();
  c = {block + last_block_fill(d), block + SCRATCH_BLOCK_SIZE};
}

void output_write_byte_outside(OutputStream& o, FileServices& files, uint8_t value) {
  if (o.position < o.buffer_base) {
    // A patch below the buffer goes straight to the file, where the seek put it.
    if (o.scratch != nullptr) {
      scratch_patch(*o.scratch, files, o.position, value);
    } else {
      write_block(o.file, files, &value, 1, "writing the output file");
    }
    o.index = 0;
  } else {
    if (o.index >= o.capacity) flush_buffer(o, files);
    o.buffer[o.index] = value;
    ++o.index;
    if (o.index > o.fill) o.fill = o.index;
  }
  o.position = wrapping_add(o.position, 1);
}

void output_seek(OutputStream& o, FileServices& files, int32_t target) {
  o.position = target;
  if (target < o.buffer_base) {
    if (o.scratch == nullptr) check_io(files.seek(o.file, target), "positioning the output file");
    o.index = 0;
    return;
  }
  // Seeks never go past the highest byte written; the bound keeps the index in the buffer.
  int64_t offset = static_cast<int64_t>(target) - o.buffer_base;
  o.index = static_cast<uint16_t>(offset < o.fill ? offset : o.fill);
}

// The file ends with the last byte written: readers that check the end of a
// Standard MIDI File refuse anything after its last chunk.
// A scratch output gives its memory back and closes its scratch file.
void output_close(OutputStream& o, FileServices& files) {
  if (o.scratch != nullptr) {
    ScratchData& d = *o.scratch;
    std::vector<ScratchData*>& holders = d.memory->holders;
    holders.erase(std::remove(holders.begin(), holders.end(), &d), holders.end());
    for (uint8_t* block : d.blocks) d.memory->free_blocks.push_back(block);
    d.blocks.clear();
    o.scratch = nullptr;
    o.file = d.file;
    d.file = NO_FILE;
    if (o.file == NO_FILE) return;
  } else {
    flush_buffer(o, files);
  }
  FileHandle handle = o.file;
  o.file = NO_FILE;
  check_io(files.close(handle), "closing the output file");
}
