// The one buffered reader of the open Standard MIDI File.
#pragma once

#include <cstdint>

#include "platform/file_services.h"

struct Program;

constexpr int INPUT_BUFFER_SIZE = 10001;
constexpr uint16_t INPUT_BLOCK_SMALL = 16;
constexpr uint16_t INPUT_BLOCK_LARGE = 10000;

struct InputStream {
  FileHandle file = NO_FILE;
  uint8_t buffer[INPUT_BUFFER_SIZE] = {};
  int32_t buffer_start = 0;
  int32_t position = 0;
  uint16_t index = 0;
  uint16_t fill = 0;
  uint16_t block_size = INPUT_BLOCK_SMALL;
  bool block_held = false;
  int32_t file_size = 0;  // size of the open file, taken when it is opened
};

// Opens name (such as "SONG.MID") as the stream: block size 16, invalidated, at 0.
void stream_open(Program& p, std::string_view name);
void stream_close(Program& p);
void stream_seek(Program& p, int32_t position);
uint8_t stream_read_byte(Program& p);
int32_t stream_position(const Program& p);
void stream_invalidate(Program& p);
// True once the position has passed the end of the file's data.
bool stream_past_end(const Program& p);
