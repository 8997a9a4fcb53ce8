// Test files opened as the input stream.
#pragma once

#include <string>

#include "smf/input_stream.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

// Writes the bytes as a file of the test's directory and opens it as the stream.
inline void open_smf_bytes(TestProgram& t, const Bytes& bytes, const std::string& name = "T.MID") {
  t.dir.write_file(name, bytes);
  stream_open(t.p(), name);
}

// The same for event bytes alone: the stream is at their first byte, with the large block size.
inline void open_event_bytes(TestProgram& t, const std::string& hex) {
  open_smf_bytes(t, hex_bytes(hex));
  t.p().input.block_size = INPUT_BLOCK_LARGE;
}
