// Where each conversion of a run writes, and the rules that keep a run from
// replacing what it must not: an output is never a source of the run (the same
// file, whatever its name), and two inputs never write one output; the later
// of them in input order fails. Claims wait for the earlier inputs that could
// take the same output, so the answer is the same with any number of jobs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/path_files.h"

// The default output of a source: beside it (or in out_dir), its name with the
// mark of the output type added before the extension, which is kept when it
// is ".mid" in any letter case and is ".mid" otherwise.
std::string default_output_path(const std::string& source, int output_type, const std::string& out_dir);
// The same with mark (such as "-repaired") added in place of the type's.
std::string marked_output_path(const std::string& source, const std::string& mark, const std::string& out_dir);

class OutputPlan {
 public:
  // output: the -o name of a single input, or empty; mark: the mark of every
  // default output whatever its type, or empty for the type's own.
  OutputPlan(const std::vector<std::string>& sources, const std::string& output, const std::string& out_dir,
             const std::string& mark = "");

  std::string output_path(size_t index, int output_type) const;
  // Takes the output of input index for output_type; empty, or why it may not
  // write there. Every input claims or declines exactly once.
  std::string claim(size_t index, int output_type);
  // The input writes nothing (it failed, or was passed over, before its output was named).
  void decline(size_t index);

 private:
  struct Input {
    std::string candidates[2];  // resolved outputs for Type 0 and Type 1
    int claimed_type = -1;      // the type whose output it took, once decided
    bool decided = false;
  };
  void decide(size_t index, int claimed_type);

  std::vector<std::string> sources_;
  std::string output_;
  std::string out_dir_;
  std::string mark_;
  std::vector<FileIdentity> source_files_;
  std::vector<Input> inputs_;
  // The inputs that could write each output, in input order.
  std::unordered_map<std::string, std::vector<size_t>> inputs_of_output_;
  std::mutex lock_;
  std::condition_variable decided_;
};
