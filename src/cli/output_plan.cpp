/*
 * Builds output names from source names and settles which input of a run may write to which of
 * them. The constructor records both candidate outputs of each input, their folders resolved, and
 * lists for each output the inputs that could take it. claim first compares its target with the
 * sources, then waits until the earlier inputs sharing that output have decided. lock_ guards
 * those decisions and decided_ wakes the waiters. An input that neither claims nor declines can
 * leave a later one waiting without end.
 */
#include "cli/output_plan.h"

#include "base/quoting.h"

namespace {

// Folds ASCII capitals by hand, so ".MID" and ".Mid" pass whatever the locale; ".midi" fails on
// its length of five.
bool is_mid_extension(const std::string& extension) {
  if (extension.size() != 4 || extension[0] != '.') return false;
  const char* wanted = "mid";
  for (int i = 0; i < 3; ++i) {
    char c = extension[static_cast<size_t>(i) + 1];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != wanted[i]) return false;
  }
  return true;
}

}  // namespace

std::string default_output_path(const std::string& source, int output_type, const std::string& out_dir) {
  return marked_output_path(source, output_type == 1 ? "1" : "0", out_dir);
}

std::string marked_output_path(const std::string& source, const std::string& mark, const std::string& out_dir) {
  std::string name = name_of_path(source);
  // The last dot counts: "a.b.kar" with mark "1" becomes "a.b1.mid", while "a.MID" with "0" keeps
  // its ending as "a0.MID".
  size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension.
  if (dot == 0) dot = std::string::npos;
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  if (!is_mid_extension(extension)) extension = ".mid";
  std::string file = stem + mark + extension;
  if (!out_dir.empty()) return (out_dir.back() == '/' ? out_dir : out_dir + "/") + file;
  std::string folder = folder_of_path(source);
  if (source.find('/') == std::string::npos) return file;
  return (folder == "/" ? "" : folder) + "/" + file;
}

OutputPlan::OutputPlan(const std::vector<std::string>& sources, const std::string& output, const std::string& out_dir,
                       const std::string& mark)
    : sources_(sources), output_(output), out_dir_(out_dir), mark_(mark), inputs_(sources.size()) {
  source_files_.reserve(sources.size());
  // An archive's files share a few folders: each is resolved once.
  std::unordered_map<std::string, std::string> resolved_folders;
  auto resolved = [&](const std::string& path) {
    std::string folder = folder_of_path(path);
    auto [known, added] = resolved_folders.try_emplace(folder);
    // Only the folder is resolved, "x" holding the place of a file name; the output's own name is
    // put back as it was spelled.
    if (added) known->second = folder_of_path(resolved_path(folder + "/x"));
    return (known->second == "/" ? "" : known->second) + "/" + name_of_path(path);
  };
  for (size_t i = 0; i < sources.size(); ++i) {
    source_files_.push_back(file_identity(sources[i]));
    for (int type = 0; type < 2; ++type) {
      inputs_[i].candidates[type] = resolved(output_path(i, type));
      std::vector<size_t>& sharing = inputs_of_output_[inputs_[i].candidates[type]];
      // With -o or a mark both types give one path, and the input is still listed once. Indexes go
      // in rising, which lets claim stop at the first one not below its own.
      if (sharing.empty() || sharing.back() != i) sharing.push_back(i);
    }
  }
}

std::string OutputPlan::output_path(size_t index, int output_type) const {
  if (!output_.empty()) return output_;
  if (!mark_.empty()) return marked_output_path(sources_[index], mark_, out_dir_);
  return default_output_path(sources_[index], output_type, out_dir_);
}

void OutputPlan::decide(size_t index, int claimed_type) {
  std::lock_guard<std::mutex> held(lock_);
  inputs_[index].claimed_type = claimed_type;
  inputs_[index].decided = true;
  decided_.notify_all();
}

void OutputPlan::decline(size_t index) { decide(index, -1); }

std::string OutputPlan::claim(size_t index, int output_type) {
  const std::string& wanted = inputs_[index].candidates[output_type];
  FileIdentity target = file_identity(output_path(index, output_type));
  if (target.exists) {
    for (size_t i = 0; i < source_files_.size(); ++i) {
      if (!(source_files_[i] == target)) continue;
      // decline takes lock_ itself, so this has to come before claim locks the same non-recursive
      // mutex.
      decline(index);
      return i == index ? "the output would be the source itself"
                        : "the output would replace " + shown_name(sources_[i]) + ", a source of this run";
    }
  }
  // An earlier input decides before any later one can wait on it, so the waits always end.
  std::unique_lock<std::mutex> held(lock_);
  for (size_t earlier : inputs_of_output_[wanted]) {
    if (earlier >= index) break;
    Input& other = inputs_[earlier];
    decided_.wait(held, [&] { return other.decided; });
    // An earlier input that declined or was refused has type -1 and leaves the output free.
    // Otherwise paths are compared: "a.mid" and "a.kar" both lead to "a1.mid" for type 1, and the
    // later one is refused.
    if (other.claimed_type >= 0 && other.candidates[other.claimed_type] == wanted) {
      inputs_[index].decided = true;
      decided_.notify_all();
      return "the output " + shown_name(output_path(index, output_type)) + " is also that of " +
             shown_name(sources_[earlier]);
    }
  }
  inputs_[index].claimed_type = output_type;
  inputs_[index].decided = true;
  decided_.notify_all();
  return "";
}
