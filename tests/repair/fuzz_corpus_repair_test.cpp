// Replays the saved fuzz corpus of the readers (damaged files of every kind)
// through check and repair: every repaired file is sound, and repairing it
// again changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "repair/smf_repair.h"

TEST(FuzzCorpusRepair, EveryRepairedInputIsSoundAndStaysAsItIs) {
  std::filesystem::path dir = std::filesystem::path(KORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "smf_reader";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ++files;
    check_smf(bytes);
    for (bool end_notes : {false, true}) {
      RepairResult repaired = repair_smf(bytes, {.end_notes = end_notes});
      if (!repaired.repaired) continue;
      EXPECT_FALSE(check_smf(repaired.bytes).has_error());
      EXPECT_EQ(repair_smf(repaired.bytes, {.end_notes = end_notes}).bytes, repaired.bytes);
    }
  }
  EXPECT_GT(files, 10) << "the corpus is kept in fuzz/corpus/smf_reader";
}
