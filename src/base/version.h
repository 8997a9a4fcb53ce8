// The program's version as the screens and --version show it; the build reads
// its project version from here too.
#pragma once

inline constexpr char PROGRAM_VERSION[] = "1.0.1.";
