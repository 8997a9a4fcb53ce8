// An open file of a test's own for the scans and the printed listing, with no
// program and no screen: what a command-line caller holds.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "analysis/file_scan.h"
#include "engine/open_file.h"
#include "printout/printed_listing.h"
#include "smf/smf_builder.h"
#include "smf/smf_file.h"

// An open file of a test's own, with the filters' start values.
struct TestOpenFile : OpenFile {
  TestOpenFile() { set_filter_start_values(filters); }

  // Takes the bytes as the open file; false when its header fails the check.
  bool open_bytes(const Bytes& bytes) { return take_bytes(bytes.data(), bytes.size()); }
  // Opens a file through the file services as the file list does.
  bool open_file(FileServices& files, std::string_view name) {
    IoFailure failure;
    bool opened = open(files, name, failure) == SmfOpening::Opened;
    check_io(failure);
    return opened;
  }
  // The scan, then the printed listing, as korvane list writes it.
  void write_printed_listing(const Text& file_name, ListingOutput& out) {
    scan();
    list(file_name, out);
  }
};

// The stop questions a test's output is asked, and the one it stops at.
struct StopQuestions {
  bool ask() {
    ++stop_questions;
    return stop_after_questions > 0 && stop_questions >= stop_after_questions;
  }
  int stop_questions = 0;
  int stop_after_questions = 0;  // 0: never stop
};

// A listing's output kept as the bytes a raw printer gets.
class StringListingOutput final : public ListingOutput, public StopQuestions {
 public:
  void write(std::string_view text) override { bytes.append(text); }
  void line_end() override { bytes += '\n'; }
  void form_feed() override { bytes += '\f'; }
  bool stop_requested(int32_t& lines_before_question) override {
    lines_before_question = STOP_CHECK_EVENTS;
    return ask();
  }
  std::string bytes;
};

// The same, lending room for the lines of the listing's own words in place:
// room_bytes at a time, of a store no larger, so that a line written past the
// room's limit is caught.
class LendingListingOutput final : public ListingOutput, public StopQuestions {
 public:
  explicit LendingListingOutput(size_t room_bytes = LINE_WORDS_ROOM) : room_(room_bytes) {}
  void write(std::string_view text) override {
    lines_held = lines_held || held_;
    bytes.append(text);
  }
  void line_end() override {
    lines_held = lines_held || held_;
    bytes += '\n';
  }
  void form_feed() override {
    lines_held = lines_held || held_;
    bytes += '\f';
  }
  bool stop_requested(int32_t& lines_before_question) override {
    lines_held = lines_held || held_;
    lines_before_question = STOP_CHECK_EVENTS;
    return ask();
  }
  LineRoom plain_lines_room() override {
    lines_held = lines_held || held_;
    ++lent;
    held_ = true;
    return {room_.data(), room_.data() + room_.size()};
  }
  void plain_lines_written(const char* end) override {
    bytes.append(room_.data(), static_cast<size_t>(end - room_.data()));
    held_ = false;
  }
  std::string bytes;
  int lent = 0;
  bool lines_held = false;  // something else was written or asked while lines were still in the room

 private:
  std::vector<char> room_;
  bool held_ = false;
};
