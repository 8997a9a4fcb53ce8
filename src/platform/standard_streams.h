// What the command line needs of the process around it: its standard output
// and error as byte sinks, whether one is a terminal, a clock for rates and
// the number of cores.
#pragma once

#include <string_view>

constexpr int STANDARD_OUTPUT = 1;
constexpr int STANDARD_ERROR = 2;

bool is_terminal(int fd);
// The width of the terminal fd is, or 0 when it is no terminal or does not say.
int terminal_columns(int fd);
// Writes every byte; returns 0 or the error number.
int write_to_fd(int fd, std::string_view bytes);
// Seconds on a clock that only goes forward.
double monotonic_seconds();
// The cores this process may run on; at least 1.
int available_cores();
