// Drum conversion maps: 208-byte ".DRM" files of a description record and
// 128 note bytes.
#include "setup/drum_map.h"

#include <cerrno>

#include "base/io_failure.h"

namespace {

constexpr int LAST_NOTE = DRUM_NOTES - 1;

}  // namespace

Text drum_file_name(const Text& base_name) {
  Text name(base_name);
  name.add(DRUM_EXTENSION);
  return name;
}

// Maps each note to itself, the same value load_drum_map gives a note whose map byte is above 127.
void reset_drum_map(DrumMap& drum_map) {
  for (int n = 0; n < DRUM_NOTES; ++n) drum_map.notes[n] = static_cast<uint8_t>(n);
}

void load_drum_map(DrumMap& drum_map, FileServices& files, const Text& base_name) {
  FileHandle file = NO_FILE;
  Text name = drum_file_name(base_name);
  check_io(files.open_read(name.view(), file), "opening the drum conversion file");
  uint8_t record[DRUM_DESCRIPTION_RECORD];
  // If the record comes back short, the bytes not read stay blank and are trimmed below like
  // padding.
  for (uint8_t& c : record) c = ' ';
  int got = 0;
  check_io(files.read(file, record, DRUM_DESCRIPTION_RECORD, got), "reading the drum conversion file");
  uint8_t map[DRUM_NOTES];
  int mapped = 0;
  // Without a full 80-byte record there is no map to read: mapped stays 0 and no note changes.
  if (got == DRUM_DESCRIPTION_RECORD)
    check_io(files.read(file, map, DRUM_NOTES, mapped), "reading the drum conversion file");
  // A short file fills only what it holds; the notes beyond keep their values.
  for (int n = 0; n < mapped; ++n) drum_map.notes[n] = map[n] <= LAST_NOTE ? map[n] : static_cast<uint8_t>(n);
  check_io(files.close(file), "closing the drum conversion file");

  // Counts back from byte 60 over the blanks, so a saved description of 8 characters comes back
  // with length 8. The end byte at index 79 is never looked at.
  int length = DRUM_DESCRIPTION_READ;
  while (length > 0 && record[length - 1] == ' ') --length;
  Text& description = drum_map.description;
  description.clear();
  for (int i = 0; i < length; ++i) description.add_char(record[i]);
}

void save_drum_map(const DrumMap& drum_map, FileServices& files, const Text& base_name) {
  uint8_t bytes[DRUM_FILE_SIZE];
  const Text& description = drum_map.description;
  // Text and blanks fill bytes 0 to 78 and the end byte follows, so the notes start at byte 80:
  // note 36 lies at byte 116.
  for (int i = 0; i < DRUM_DESCRIPTION_RECORD - 1; ++i) bytes[i] = i < description.length ? description.at(i) : ' ';
  bytes[DRUM_DESCRIPTION_RECORD - 1] = DRUM_RECORD_END;
  for (int n = 0; n < DRUM_NOTES; ++n) bytes[DRUM_DESCRIPTION_RECORD + n] = drum_map.notes[n];

  FileHandle file = NO_FILE;
  Text name = drum_file_name(base_name);
  check_io(files.create(name.view(), file), "creating the drum conversion file");
  int stored = 0;
  check_io(files.write(file, bytes, DRUM_FILE_SIZE, stored), "writing the drum conversion file");
  // A write that stores too little without reporting an error is treated as a full disk.
  if (stored != DRUM_FILE_SIZE) throw IoFailure{ENOSPC, "writing the drum conversion file"};
  check_io(files.close(file), "closing the drum conversion file");
}
