#include "convert/output_stream.h"

#include <cerrno>

#include "base/io_failure.h"
#include "base/wrapping.h"

namespace {

// A write that stores fewer bytes than it was given (a full disk) is a failure
// like any other: the file would be incomplete without notice.
void write_block(OutputStream& o, FileServices& files, const uint8_t* bytes, int count, const char* what) {
  int stored = 0;
  check_io(files.write(o.file, bytes, count, stored), what);
  if (stored != count) throw IoFailure{ENOSPC, what};
}

void flush_buffer(OutputStream& o, FileServices& files) {
  check_io(files.seek(o.file, o.buffer_base), "positioning the output file");
  if (o.fill > 0) write_block(o, files, o.buffer, o.fill, "writing the output file");
  o.buffer_base = wrapping_add(o.buffer_base, o.fill);
  o.index = 0;
  o.fill = 0;
}

void start_output(OutputStream& o, FileHandle handle) {
  o.file = handle;
  o.position = 0;
  o.buffer_base = 0;
  o.index = 0;
  o.fill = 0;
}

// The highest position written, where a seek back for a patch must return.
int32_t written_length(const OutputStream& o) { return wrapping_add(o.buffer_base, o.fill); }

}  // namespace

void output_open(OutputStream& o, FileServices& files, std::string_view name) {
  FileHandle handle = NO_FILE;
  check_io(files.create(name, handle), "creating the output file");
  start_output(o, handle);
}

void output_open_scratch(OutputStream& o, FileServices& files) {
  FileHandle handle = NO_FILE;
  check_io(files.open_scratch(handle), "creating a scratch file");
  start_output(o, handle);
}

void output_append(OutputStream& to, OutputStream& from, FileServices& files, uint8_t* transfer, int transfer_size) {
  int32_t left = written_length(from);
  flush_buffer(from, files);
  flush_buffer(to, files);
  check_io(files.seek(from.file, 0), "positioning a scratch file");
  while (left > 0) {
    int count = left < transfer_size ? left : transfer_size;
    int got = 0;
    check_io(files.read(from.file, transfer, count, got), "reading a scratch file");
    if (got != count) throw IoFailure{EIO, "reading a scratch file"};
    write_block(to, files, transfer, count, "writing the output file");
    to.buffer_base = wrapping_add(to.buffer_base, count);
    left -= count;
  }
  to.position = to.buffer_base;
}

void output_write_byte_outside(OutputStream& o, FileServices& files, uint8_t value) {
  if (o.position < o.buffer_base) {
    // A patch below the buffer goes straight to the file, where the seek put it.
    write_block(o, files, &value, 1, "writing the output file");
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
    check_io(files.seek(o.file, target), "positioning the output file");
    o.index = 0;
    return;
  }
  // Seeks never go past the highest byte written; the bound keeps the index in the buffer.
  int64_t offset = static_cast<int64_t>(target) - o.buffer_base;
  o.index = static_cast<uint16_t>(offset < o.fill ? offset : o.fill);
}

// The file ends with the last byte written: readers that check the end of a
// Standard MIDI File refuse anything after its last chunk.
void output_close(OutputStream& o, FileServices& files) {
  flush_buffer(o, files);
  FileHandle handle = o.file;
  o.file = NO_FILE;
  check_io(files.close(handle), "closing the output file");
}
