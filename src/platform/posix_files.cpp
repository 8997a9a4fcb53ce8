#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <set>

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upper(c);
  return out;
}

// Characters the PC allowed in a short name besides letters and digits.
bool short_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'()-@^_`{}~").find(c) != std::string_view::npos;
}

bool valid_part(std::string_view part, size_t limit) {
  if (part.empty() || part.size() > limit) return false;
  return std::all_of(part.begin(), part.end(), short_name_char);
}

bool is_short_name(const std::string& name) {
  size_t dot = name.find('.');
  if (dot == std::string::npos) return valid_part(name, 8);
  if (name.find('.', dot + 1) != std::string::npos) return false;
  std::string_view base(name.data(), dot);
  std::string_view ext(name.data() + dot + 1, name.size() - dot - 1);
  return valid_part(base, 8) && !ext.empty() && valid_part(ext, 3);
}

// The letters of a long name that a short alias keeps.
std::string alias_letters(std::string_view part, size_t limit) {
  std::string out;
  for (char c : part) {
    if (out.size() >= limit) break;
    if (short_name_char(c) && c != '~') out += upper(c);
  }
  return out;
}

// DOS wildcard match of one name part: '*' takes the rest, '?' any one character.
bool match_part(std::string_view pattern, std::string_view part) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    if (pattern[i] == '*') return true;
    if (i >= part.size()) return pattern[i] == '?' && match_part(pattern.substr(i + 1), {});
    if (pattern[i] != '?' && upper(pattern[i]) != upper(part[i])) return false;
  }
  return i == part.size();
}

bool match_name(std::string_view pattern, std::string_view name) {
  size_t pdot = pattern.find('.');
  size_t ndot = name.find('.');
  std::string_view pbase = pattern.substr(0, pdot);
  std::string_view pext = pdot == std::string_view::npos ? std::string_view() : pattern.substr(pdot + 1);
  std::string_view nbase = name.substr(0, ndot);
  std::string_view next = ndot == std::string_view::npos ? std::string_view() : name.substr(ndot + 1);
  return match_part(pbase, nbase) && match_part(pext, next);
}

bool has_wildcards(std::string_view pattern) { return pattern.find_first_of("?*") != std::string_view::npos; }

// A name that cannot be in the current directory: empty, a path (either
// separator, or a drive as the PC wrote it), or the directory itself.
bool names_no_file(std::string_view name) {
  return name.empty() || name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos || name == "." ||
         name == "..";
}

}  // namespace

PosixFileServices::PosixFileServices(std::string directory)
    : DescriptorFileServices(directory.empty() ? "." : directory), directory_(std::move(directory)) {
  if (directory_.empty()) directory_ = ".";
}

std::string PosixFileServices::path_of(const std::string& real_name) const { return directory_ + "/" + real_name; }

// Reads the directory: every regular file gets the PC name it is known by.
// Valid short names are their own upper-case form; the first real name (in
// byte order) takes it, any other spelling of it and every long name get an
// alias of the first letters, "~" and a number, as the PC gave long names.
// The numbers follow the order of the real names, so an alias stays the same
// as long as the folder does.
int PosixFileServices::scan_directory() {
  entries_.clear();
  DIR* dir = ::opendir(directory_.c_str());
  if (dir == nullptr) return errno;
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    dirent* d = ::readdir(dir);
    if (d == nullptr) break;
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    if (name.find(TEMPORARY_PREFIX) != std::string::npos) continue;
    // The entry's own type spares a status call for each plain file.
    if (d->d_type != DT_REG) {
      if (d->d_type != DT_LNK && d->d_type != DT_UNKNOWN) continue;
      struct stat st {};
      if (::stat(path_of(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    }
    names.push_back(name);
  }
  int error = errno;
  ::closedir(dir);
  if (error != 0) return error;
  std::sort(names.begin(), names.end());

  std::set<std::string> taken;
  // The last number given to each stem and extension: the numbers below it
  // are all taken, so the search for a free one goes on from there.
  std::map<std::string, int> last_number;
  std::vector<std::string> need_alias;
  for (const std::string& name : names) {
    if (is_short_name(name) && taken.insert(to_upper(name)).second) {
      entries_.push_back({name, to_upper(name)});
    } else {
      need_alias.push_back(name);
    }
  }
  for (const std::string& name : need_alias) {
    size_t dot = name.rfind('.');
    bool has_ext = dot != std::string::npos && dot != 0;
    std::string_view base(name.data(), has_ext ? dot : name.size());
    std::string ext = has_ext ? alias_letters(std::string_view(name).substr(dot + 1), 3) : std::string();
    std::string letters = alias_letters(base, 6);
    if (letters.empty()) letters = "FILE";
    int& last = last_number[letters + "." + ext];
    for (int n = last + 1; n < 1000000; ++n) {
      std::string number = "~" + std::to_string(n);
      std::string stem = letters.substr(0, std::min(letters.size(), 8 - number.size()));
      std::string pc = stem + number + (ext.empty() ? "" : "." + ext);
      if (taken.insert(pc).second) {
        entries_.push_back({name, pc});
        last = n;
        break;
      }
    }
  }
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.real_name < b.real_name; });
  return 0;
}

// The file a name opens: the one of that PC name, else one whose real name
// it spells in any letter case (a name created as given that the PC could
// not have held, such as one with a blank).
const PosixFileServices::Entry* PosixFileServices::lookup(std::string_view name) const {
  if (names_no_file(name)) return nullptr;
  std::string wanted = to_upper(name);
  for (const Entry& e : entries_)
    if (e.pc_name == wanted) return &e;
  for (const Entry& e : entries_)
    if (to_upper(e.real_name) == wanted) return &e;
  return nullptr;
}

std::string PosixFileServices::pc_name_of(const std::string& real_name) {
  if (scan_directory() != 0) return {};
  for (const Entry& e : entries_)
    if (e.real_name == real_name) return e.pc_name;
  return {};
}

std::string PosixFileServices::real_name_of(std::string_view pc_name) {
  std::string real;
  real_name(pc_name, real);
  return real;
}

int PosixFileServices::real_name(std::string_view name, std::string& real) {
  real.clear();
  if (names_no_file(name)) return ENOENT;
  if (int error = scan_directory(); error != 0) return error;
  const Entry* e = lookup(name);
  if (e == nullptr) return ENOENT;
  real = e->real_name;
  return 0;
}

int PosixFileServices::open_read(std::string_view name, FileHandle& handle) {
  handle = NO_FILE;
  if (names_no_file(name)) return ENOENT;
  if (int error = scan_directory(); error != 0) return error;
  const Entry* e = lookup(name);
  if (e == nullptr) return ENOENT;
  int fd = ::open(path_of(e->real_name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  handle = keep_open(fd);
  return 0;
}

int PosixFileServices::create(std::string_view name, FileHandle& handle) {
  handle = NO_FILE;
  if (names_no_file(name) || has_wildcards(name)) return EINVAL;
  if (int error = scan_directory(); error != 0) return error;
  // An existing file of that name in any spelling is replaced, never joined
  // by a second one that differs only in letter case; a new file takes the
  // name as the program spells it.
  const Entry* e = lookup(name);
  std::string final_path = path_of(e != nullptr ? e->real_name : std::string(name));
  return create_at(final_path, handle);
}

PathKind PosixFileServices::kind_of(std::string_view name) {
  if (names_no_file(name) || has_wildcards(name)) return PathKind::Missing;
  if (scan_directory() != 0) return PathKind::Missing;
  const Entry* e = lookup(name);
  return kind_at(path_of(e != nullptr ? e->real_name : std::string(name)));
}

// A pattern with wildcards lists the readable files it matches, in the order
// of their real names, so that every name listed can be opened. An exact name
// finds its file as opening it would; such a search ends with its one answer
// and keeps nothing, so existence tests never crowd out a listing under way.
int PosixFileServices::find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) {
  (void)attributes;  // only regular files exist for this search; no directories or labels
  search.id = -1;
  search.next = 0;
  if (int error = scan_directory(); error != 0) return error;
  if (!has_wildcards(pattern)) {
    const Entry* e = lookup(pattern);
    if (e == nullptr) return NO_MORE_FILES;
    name.clear();
    name.add(e->pc_name);
    return 0;
  }
  std::vector<std::string> found;
  if (!names_no_file(pattern))
    for (const Entry& e : entries_)
      if (match_name(pattern, e.pc_name) && ::access(path_of(e.real_name).c_str(), R_OK) == 0)
        found.push_back(e.pc_name);
  int id = next_search_id_;
  next_search_id_ = next_search_id_ == INT_MAX ? 0 : next_search_id_ + 1;
  Search& s = searches_[id % SEARCH_SLOTS];
  s.id = id;
  s.next = 0;
  s.names = std::move(found);
  search.id = id;
  return find_next(search, name);
}

int PosixFileServices::find_next(DirectorySearch& search, Text& name) {
  if (search.id < 0) return NO_MORE_FILES;
  Search& s = searches_[search.id % SEARCH_SLOTS];
  if (s.id != search.id) return NO_MORE_FILES;
  if (s.next >= s.names.size()) {
    s.id = -1;
    s.names.clear();
    search.id = -1;
    return NO_MORE_FILES;
  }
  name.clear();
  name.add(s.names[s.next++]);
  search.next = static_cast<int>(s.next);
  return 0;
}
