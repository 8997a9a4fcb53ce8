// Test files opened as the input stream.
#pragma once

#include <string>

#include "smf/input_stream.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

// Hands the bytes to the stream as its whole file: no file is written.
inline void open_smf_bytes(TestProgram& t, const Bytes& bytes) {
  stream_take_bytes(t.p().file.input, bytes.data(), bytes.size());
}

// The same for event bytes alone: the stream is at their first byte, with the large block size.
inline void open_event_bytes(TestProgram& t, const std::string& hex) {
  open_smf_bytes(t, hex_bytes(hex));
  t.p().file.input.block_size = INPUT_BLOCK_LARGE;
}
