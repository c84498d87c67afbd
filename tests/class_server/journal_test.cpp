// The journal's reading after a stop, without a server: its records read
// from bytes damaged in the ways a crash, a power cut or a bad disk leave
// them, and a class folder brought back from such a journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "class_server/class_store.h"

namespace {

namespace fs = std::filesystem;
using class_server::AppendJournalRecord;
using class_server::ScanJournal;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Line(int pupil, int i) { return (pupil == 0 ? "first " : "second ") + std::to_string(i) + "\r\n"; }

// Five lines of each of two pupils' protocols, by turns, and where each record begins.
struct Journal {
  std::string bytes;
  std::vector<std::size_t> starts;
};
Journal FiveEach() {
  Journal j;
  for (int i = 0; i < 5; ++i) {
    for (int p = 0; p < 2; ++p) {
      j.starts.push_back(j.bytes.size());
      AppendJournalRecord(j.bytes, static_cast<uint32_t>(p), 0, static_cast<uint64_t>(i), Line(p, i));
    }
  }
  j.starts.push_back(j.bytes.size());
  return j;
}

// The lines the scan read, as "pupil:index".
std::vector<std::string> Read(const class_server::JournalScan& scan) {
  std::vector<std::string> out;
  for (const auto& r : scan.records) {
    out.push_back(std::to_string(r.pupil) + ":" + std::to_string(r.index));
    EXPECT_EQ(r.line, Line(static_cast<int>(r.pupil), static_cast<int>(r.index)));
  }
  return out;
}

std::vector<std::string> AllBut(std::initializer_list<std::string> left_out) {
  std::vector<std::string> out;
  for (int i = 0; i < 5; ++i)
    for (int p = 0; p < 2; ++p) {
      const std::string id = std::to_string(p) + ":" + std::to_string(i);
      if (std::find(left_out.begin(), left_out.end(), id) == left_out.end()) out.push_back(id);
    }
  return out;
}

TEST(Journal, DamageCostsOnlyTheRecordsItTouches) {
  // A record's head: magic 0-3, pupil 4-7, stream 8, line 9-16, length 17-20; then the line and the CRC.
  struct Case {
    const char* what;
    std::function<void(Journal&)> damage;
    std::vector<std::string> read;
    uint64_t damaged_bytes, damaged_runs, torn_bytes;
  };
  const Journal whole = FiveEach();
  const std::size_t record = whole.starts[1] - whole.starts[0];  // the records of line 0 and 1 are as long
  const std::size_t last = whole.starts[10] - whole.starts[9];
  const Case cases[] = {
      {"whole", [](Journal&) {}, AllBut({}), 0, 0, 0},
      {"a byte of a line changed", [](Journal& j) { j.bytes[j.starts[4] + 22] ^= 0x20; }, AllBut({"0:2"}), record, 1, 0},
      {"a byte of a head changed (the pupil)", [](Journal& j) { j.bytes[j.starts[4] + 5] ^= 0x40; }, AllBut({"0:2"}),
       record, 1, 0},
      {"a length changed", [](Journal& j) { j.bytes[j.starts[4] + 17] ^= 0x08; }, AllBut({"0:2"}), record, 1, 0},
      {"the magic changed", [](Journal& j) { j.bytes[j.starts[4]] ^= 0x01; }, AllBut({"0:2"}), record, 1, 0},
      {"a byte of a CRC changed", [](Journal& j) { j.bytes[j.starts[5] - 1] ^= 0x80; }, AllBut({"0:2"}), record, 1,
       0},
      {"two records apart damaged", [](Journal& j) {
         j.bytes[j.starts[2] + 22] ^= 0x20;
         j.bytes[j.starts[6] + 22] ^= 0x20;
       },
       AllBut({"0:1", "0:3"}), 2 * record, 2, 0},
      {"bytes that are no record between two", [](Journal& j) { j.bytes.insert(j.starts[3], "garbage"); }, AllBut({}),
       7, 1, 0},
      {"cut within the last record's line", [](Journal& j) { j.bytes.resize(j.starts[9] + 23); }, AllBut({"1:4"}), 0,
       0, 23},
      {"cut within the last record's head", [](Journal& j) { j.bytes.resize(j.starts[9] + 10); }, AllBut({"1:4"}), 0,
       0, 10},
      {"cut within the last record's magic", [](Journal& j) { j.bytes.resize(j.starts[9] + 2); }, AllBut({"1:4"}), 0,
       0, 2},
      {"cut within its CRC", [](Journal& j) { j.bytes.resize(j.starts[10] - 1); }, AllBut({"1:4"}), 0, 0, last - 1},
      {"cut at a record's end", [](Journal& j) { j.bytes.resize(j.starts[8]); }, AllBut({"0:4", "1:4"}), 0, 0, 0},
      // A cut record followed by more is no torn tail: the write after it came.
      {"a record cut in the middle", [](Journal& j) { j.bytes.erase(j.starts[4] + 10, 6); }, AllBut({"0:2"}),
       record - 6, 1, 0},
      {"zeros after the end (a file grown but not written)", [](Journal& j) { j.bytes.append(4096, '\0'); },
       AllBut({}), 4096, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Journal j = whole;
    k.damage(j);
    const auto scan = ScanJournal(j.bytes);
    EXPECT_EQ(Read(scan), k.read);
    EXPECT_EQ(scan.damaged_bytes, k.damaged_bytes);
    EXPECT_EQ(scan.damaged_runs, k.damaged_runs);
    EXPECT_EQ(scan.torn_bytes, k.torn_bytes);
  }
}

// A line that holds the magic of a record is never read as one, whatever
// happens to the record around it.
TEST(Journal, MagicWithinALineIsNoRecord) {
  std::string inner;
  AppendJournalRecord(inner, 0, 0, 1, Line(0, 1));
  const std::string forged = "x" + inner + "\n";  // a whole record's bytes inside a line
  std::string bytes;
  AppendJournalRecord(bytes, 1, 1, 0, forged);
  const std::size_t outer = bytes.size();
  AppendJournalRecord(bytes, 0, 0, 0, Line(0, 0));
  auto scan = ScanJournal(bytes);
  ASSERT_EQ(scan.records.size(), 2u);
  EXPECT_EQ(scan.records[0].line, forged);
  // Its CRC changed, the outer record is skipped by its length: the record
  // inside its line is not read.
  bytes[outer - 1] ^= 0x01;
  scan = ScanJournal(bytes);
  ASSERT_EQ(scan.records.size(), 1u);
  EXPECT_EQ(scan.records[0].pupil, 0u);
  EXPECT_EQ(scan.records[0].index, 0u);
}

// A class folder after a power cut: the pupils' files lost what the system
// had not written out, or end in a torn line; the journal brings every line
// of a good record back, once, in its place.
class JournalRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kv-journal-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    std::string error;
    auto store = class_server::ClassStore::Open(folder_.string(), 10, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->Join("Первый", error)) << error;
    ASSERT_TRUE(store->Join("Второй", error)) << error;
    EXPECT_EQ(store->Close(), "");
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(JournalRecovery, FilesGetBackWhatTheJournalHolds) {
  auto lines = [](int p, int from, int to) {
    std::string text;
    for (int i = from; i < to; ++i) text += Line(p, i);
    return text;
  };
  struct Case {
    const char* what;
    std::string first_file, second_file;  // as the power cut left them
    std::function<void(Journal&)> damage;
    int first_kept, second_kept;
    std::vector<std::string> repairs;  // a part of each repair told, in order
  };
  const Case cases[] = {
      {"the files empty, the journal whole", "", "", [](Journal&) {}, 5, 5,
       {"Первый.txt: 5 line(s) restored", "Второй.txt: 5 line(s) restored"}},
      {"the files whole already", lines(0, 0, 5), lines(1, 0, 5), [](Journal&) {}, 5, 5, {}},
      {"a torn line in a file", Line(0, 0) + "fir", lines(1, 0, 2), [](Journal&) {}, 5, 5,
       {"Первый.txt: the line cut off at its end", "Первый.txt: 4 line(s) restored",
        "Второй.txt: 3 line(s) restored"}},
      {"a byte changed: the lines after it wait for the page", "", "",
       [](Journal& j) { j.bytes[j.starts[4] + 22] ^= 0x20; }, 2, 5,
       {"journal was damaged: 34 bytes in 1 place(s)", "kept as", "Первый.txt: 2 line(s) restored",
        "Первый.txt: lacks line 3", "Второй.txt: 5 line(s) restored"}},
      {"the journal cut", "", "", [](Journal& j) { j.bytes.resize(j.starts[9] + 10); }, 5, 4,
       {"last record was cut off", "kept as"}},
  };
  for (const bool set_aside : {false, true})
  for (const Case& k : cases) {
    // Set aside: the journal's first records in the journal that the writer
    // set aside when it grew long, which the stop left there.
    SCOPED_TRACE(std::string(k.what) + (set_aside ? ", half of it set aside" : ""));
    std::ofstream(folder_ / "Первый.txt", std::ios::binary | std::ios::trunc) << k.first_file;
    std::ofstream(folder_ / "Второй.txt", std::ios::binary | std::ios::trunc) << k.second_file;
    Journal j = FiveEach();
    k.damage(j);
    const std::size_t cut = set_aside ? std::min(j.starts[3], j.bytes.size()) : 0;
    std::ofstream(folder_ / ".kverti-class/journal.old", std::ios::binary | std::ios::trunc) << j.bytes.substr(0, cut);
    std::ofstream(folder_ / ".kverti-class/journal", std::ios::binary | std::ios::trunc) << j.bytes.substr(cut);

    std::string error;
    auto store = class_server::ClassStore::Open(folder_.string(), 10, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(ReadFile(folder_ / "Первый.txt"), lines(0, 0, k.first_kept));
    EXPECT_EQ(ReadFile(folder_ / "Второй.txt"), lines(1, 0, k.second_kept));
    EXPECT_EQ(store->Stored(0)[0], static_cast<uint64_t>(k.first_kept));
    EXPECT_EQ(store->Stored(1)[0], static_cast<uint64_t>(k.second_kept));
    // What the start repaired, told in its order.
    std::string told;
    for (const std::string& r : store->Repairs()) told += r + "\n";
    std::size_t at = 0;
    for (const std::string& part : k.repairs) {
      const std::size_t found = told.find(part, at);
      EXPECT_NE(found, std::string::npos) << part << " in\n" << told;
      if (found != std::string::npos) at = found + part.size();
    }
    if (k.repairs.empty()) {
      EXPECT_EQ(told, "");
    }
    // The journal is emptied once the files hold its lines; the next start repairs nothing.
    EXPECT_EQ(store->Close(), "");
    store.reset();
    EXPECT_EQ(ReadFile(folder_ / ".kverti-class/journal"), "");
    EXPECT_FALSE(fs::exists(folder_ / ".kverti-class/journal.old"));
    store = class_server::ClassStore::Open(folder_.string(), 10, error);
    ASSERT_TRUE(store) << error;
    EXPECT_TRUE(store->Repairs().empty());
    store.reset();
    for (const auto& entry : fs::directory_iterator(folder_ / ".kverti-class"))
      if (entry.path().filename().string().starts_with("journal.damaged")) fs::remove(entry.path());
  }
}

}  // namespace

namespace {

// The joins, each appended to a journal of its own and synced before the
// page has its token, come back after a crash: the list as the last
// answered join left it, a token given anew included, a join cut off in its
// writing never answered and left out.
TEST_F(JournalRecovery, JoinsComeBackFromTheirJournal) {
  std::string error;
  std::string first, second, renewed;
  const fs::path image = folder_.string() + "-image";
  {
    auto store = class_server::ClassStore::Open(folder_.string(), 10, error);
    ASSERT_TRUE(store) << error;
    first = store->Join("Третий", error)->token;
    second = store->Join("Четвёртый", error)->token;
    renewed = *store->NewToken(2, error);
    // The folder as a power cut leaves it, the server still running.
    fs::remove_all(image);
    fs::copy(folder_, image, fs::copy_options::recursive);
  }
  std::ofstream(image / ".kverti-class/joins", std::ios::binary | std::ios::app) << "{\"pupil\": 4, \"name\": \"Пя";
  {
    auto store = class_server::ClassStore::Open(image.string(), 10, error);
    ASSERT_TRUE(store) << error;
    ASSERT_EQ(store->PupilCount(), 4);
    EXPECT_EQ(store->Name(2), "Третий");
    EXPECT_EQ(store->Name(3), "Четвёртый");
    EXPECT_EQ(store->FindToken(renewed), 2);
    EXPECT_EQ(store->FindToken(first), std::nullopt);
    EXPECT_EQ(store->FindToken(second), 3);
    // Written whole into the list at the start, the journal emptied.
    EXPECT_EQ(ReadFile(image / ".kverti-class/joins"), "");
    EXPECT_NE(ReadFile(image / ".kverti-class/pupils.json").find("Четвёртый"), std::string::npos);
  }
  // A line in the middle that is no join: the pupils cannot be told.
  std::ofstream(image / ".kverti-class/joins", std::ios::binary) << "{\"pupil\": 9}\n{\"pupil\": 4, \"name\": \"X\", \"token_sha256\": \"00\"}\n";
  EXPECT_FALSE(class_server::ClassStore::Open(image.string(), 10, error));
  EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
  fs::remove_all(image);
}

}  // namespace

namespace {

// A journal grown long is set aside and a new one begun, the pupils' files
// put on the disk behind the writer; a crash image taken meanwhile or after
// brings every acknowledged line back.
TEST_F(JournalRecovery, ALongJournalIsSetAsideAndStillRecovers) {
  std::string error;
  const fs::path image = folder_.string() + "-image";
  const std::string line = std::string(4000, 'x') + "\r\n";
  uint64_t sent[2] = {0, 0};
  {
    auto store = class_server::ClassStore::Open(folder_.string(), 10, error);
    ASSERT_TRUE(store) << error;
    for (int round = 0; round < 24; ++round) {
      for (int p = 0; p < 2; ++p) {
        class_server::LineBatch batch;
        batch.first = sent[p];
        batch.lines.assign(100, line);
        class_server::Counts stored{};
        std::array<bool, class_server::kStreamCount> full{};
        ASSERT_EQ(store->Append(p, {batch}, stored, full), class_server::ClassStore::AppendResult::kStored);
        sent[p] = stored[0];
      }
      if (round == 21) {
        fs::remove_all(image);
        fs::copy(folder_, image, fs::copy_options::recursive);
      }
    }
    // Over 16 MB went through the journal; it was begun anew on the way.
    EXPECT_LT(fs::file_size(folder_ / ".kverti-class/journal"), 16u << 20);
  }
  EXPECT_EQ(fs::file_size(folder_ / "Первый.txt"), sent[0] * line.size());
  auto store = class_server::ClassStore::Open(image.string(), 10, error);
  ASSERT_TRUE(store) << error;
  // The image: 22 rounds acknowledged before it was taken, the journal begun anew since.
  EXPECT_EQ(store->Stored(0)[0], 2200u);
  EXPECT_EQ(store->Stored(1)[0], 2200u);
  EXPECT_EQ(fs::file_size(image / "Второй.txt"), 2200u * line.size());
  store.reset();
  fs::remove_all(image);
}

}  // namespace
