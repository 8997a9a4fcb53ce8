// A failed file or device operation: its error number and what was being done.
// The layers below the program return or throw it; the program's run catches
// it once and ends through the fatal-error path.
#pragma once

struct IoFailure {
  int error_number = 0;  // 0 when the operation did not fail
  const char* what = "";
};

inline bool failed(const IoFailure& result) { return result.error_number != 0; }

// Kept out of line, so that the checks on the hot paths stay a compare and a branch.
[[noreturn, gnu::cold, gnu::noinline]] inline void throw_io_failure(IoFailure failure) { throw failure; }

// Checks a platform result: 0 passes, anything else is thrown as the failure of what.
inline void check_io(int error_number, const char* what) {
  if (error_number != 0) throw_io_failure({error_number, what});
}
inline void check_io(const IoFailure& result) {
  if (failed(result)) throw_io_failure(result);
}
