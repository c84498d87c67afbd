// The class folder: every pupil's protocol (NAME.txt) and recording of keys
// (NAME.keys), the list of the pupils who joined, and the journal that makes
// an acknowledged line durable.
//
// Each line a pupil's page sends is numbered within its file. A line goes
// first into the journal (.kverti-class/journal), which a single writer puts
// on the disk for all the pupils at once: however many pupils wait, one
// sync of one file makes all their lines durable (group commit). Then the
// line is appended to the pupil's own file, which the system writes out when
// it will; only when the journal grows large, and when the server stops or
// starts, are the pupils' files themselves put on the disk and the journal
// emptied. After a crash or a power cut the files are cut back to their last
// whole line and the journal's lines that they lack are appended again, so
// that every acknowledged line is in its file once, in its place.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace class_server {

enum class Stream : uint8_t { kProtocol = 0, kKeys = 1 };
inline constexpr int kStreamCount = 2;
// The extension of each stream's file.
inline constexpr std::array<const char*, kStreamCount> kStreamExtensions = {".txt", ".keys"};

using Counts = std::array<uint64_t, kStreamCount>;

// The most bytes a pupil's file may hold: a lesson's protocol and its keys
// fill a small part of it; the replay and the report read what the server
// keeps.
inline constexpr uint64_t kMaxFileBytes = 16u << 20;

// Lines that a page sends for one of its files: the number of the first
// (counted from 0 in the file) and the lines, each ending in its line feed.
struct LineBatch {
  Stream stream = Stream::kProtocol;
  uint64_t first = 0;
  std::vector<std::string> lines;
};

// A good record of a journal: the line numbered `index` (from 0) of a pupil's file.
struct JournalRecord {
  uint32_t pupil;
  uint8_t stream;
  uint64_t index;
  std::string_view line;  // within the journal's bytes
};
struct JournalScan {
  std::vector<JournalRecord> records;
  uint64_t damaged_bytes = 0;  // bytes that are no good record, each run followed by a good one or the end
  uint64_t damaged_runs = 0;   // places where such bytes stand
  uint64_t torn_bytes = 0;     // a record cut off at the end (being written when the server stopped)
};
// The journal's good records in order, and what is not one.
JournalScan ScanJournal(std::string_view journal);
// Appends the record of a line to journal bytes, as the writer puts it on the disk.
void AppendJournalRecord(std::string& journal, uint32_t pupil, uint8_t stream, uint64_t index, std::string_view line);

class ClassStore {
 public:
  // Opens the folder (creating it and .kverti-class/ in it), holds it
  // against a second server, reads the pupils' list and brings every file
  // to what was acknowledged. Nothing and a message when it cannot.
  static std::unique_ptr<ClassStore> Open(const std::string& folder, std::size_t max_pupils, std::string& error);
  // Close, unless it was called.
  ~ClassStore();
  // Stops the writer, puts every file on the disk and empties the journal.
  // Empty when every line the server took is on its disk; otherwise what
  // is not, for the teacher.
  std::string Close();
  // What the start repaired in the folder, for the console.
  const std::vector<std::string>& Repairs() const { return repairs_; }
  // Empty while the disk takes the lines; otherwise why the last ones were
  // not stored. Every append tries again, so that lines are taken again as
  // soon as the disk has room.
  std::string DiskProblem() const;
  // Counts the changes of DiskProblem.
  uint64_t DiskProblemVersion() const;
  ClassStore(const ClassStore&) = delete;
  ClassStore& operator=(const ClassStore&) = delete;

  struct Joined {
    int pupil = -1;
    std::string name;      // the file name without extension
    bool renamed = false;  // another pupil had the name: a number was added
    std::string token;     // the secret the page appends with; kept here only as its hash
  };
  // A new pupil under the file name (a safe one, PupilFileName's), with a
  // number after it when the name is taken, whatever its case, by another
  // pupil or by a file of the folder. Nothing and a message when the class
  // is full or the list cannot be written.
  // Not `numbered`: a name taken is refused instead (the error kNameTaken).
  std::optional<Joined> Join(const std::string& file_name, std::string& error, bool numbered = true);
  static constexpr const char* kNameTaken = "the name is taken";

  // Who has the file name, whatever its case: a pupil (`pupil` set), a file
  // of the folder that is no pupil's, or nobody.
  enum class NameUse { kFree, kPupil, kFile };
  NameUse NameInUse(const std::string& file_name, int& pupil) const;
  // A new token for the pupil (the same pupil joining on another computer):
  // the old one is taken no more. Nothing and a message when the list
  // cannot be written.
  std::optional<std::string> NewToken(int pupil, std::string& error);

  // The pupil whose token this is.
  std::optional<int> FindToken(std::string_view token) const;

  enum class AppendResult { kStored, kGap, kFailed };
  // Appends the lines that are new (those numbered below what is stored are
  // already there and skipped) and returns once they are on the disk, with
  // the counts stored. A batch that begins beyond the end of its file is a
  // gap: nothing of the call is written, and the counts say where to
  // resend from. kFailed when the disk did not take them (nothing of them
  // is kept; DiskProblem says why). A batch whose file would grow beyond
  // kMaxFileBytes is left out, the others stored, and `full` says which.
  AppendResult Append(int pupil, const std::vector<LineBatch>& batches, Counts& stored,
                      std::array<bool, kStreamCount>& full);

  Counts Stored(int pupil) const;
  std::string Name(int pupil) const;
  int PupilCount() const;
  const std::string& Folder() const { return folder_; }
  std::string FilePath(int pupil, Stream stream) const;
  // The durable bytes of a pupil's file.
  std::string ReadStream(int pupil, Stream stream) const;

  // Called by the writer with every line made durable, in order, after the
  // pages waiting for them are told.
  void SetLineListener(std::function<void(int pupil, Stream stream, const std::string& line)> listener);

  // How many syncs the writer has made, for the benchmark's report.
  uint64_t SyncCount() const;

 private:
  struct PupilFiles;
  struct Record {
    PupilFiles* files;
    uint32_t pupil;
    Stream stream;
    uint64_t index;
    std::string bytes;
  };
  struct PupilFiles {
    std::string name;
    std::string key;         // NameKey of the name
    std::string token_hash;  // hexadecimal SHA-256
    std::array<int, kStreamCount> fd = {-1, -1};
    Counts accepted = {0, 0};  // lines taken: on the disk or in the writer's queue
    Counts durable = {0, 0};   // lines acknowledged
    Counts durable_bytes = {0, 0};
    Counts accepted_bytes = {0, 0};
    std::array<bool, kStreamCount> dirty = {false, false};  // written since the file was last synced
  };

  ClassStore() = default;
  bool Recover(std::string& error);
  bool OpenFiles(PupilFiles& p, std::string& error);
  std::string PathOf(const PupilFiles& p, int stream) const;
  bool WritePupilList(std::string& error) const;
  // The pupil's join (or new token) appended to the joins' journal and on
  // the disk; the list of pupils is written whole only at the start and at
  // the close (CompactJoins), so that a join costs one short write and sync
  // however large the class.
  bool AppendJoin(std::size_t pupil, std::string& error);
  bool CompactJoins(std::string& error);
  void Writer();
  bool Checkpoint();
  bool SyncPupilFiles();
  void SetJournalAside();

  std::string folder_;
  std::string state_folder_;
  std::size_t max_pupils_ = 0;
  int lock_fd_ = -1;
  int journal_fd_ = -1;
  int joins_fd_ = -1;
  uint64_t joins_bytes_ = 0;
  uint64_t journal_bytes_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable queued_;
  // The appends that wait for the writer, by the count of records that
  // makes their lines durable.
  struct Waiter {
    std::condition_variable woken;
  };
  std::multimap<uint64_t, Waiter*> waiters_;
  std::unordered_map<std::string, int> by_token_hash_;  // a pupil by the hash of the token
  std::vector<std::unique_ptr<PupilFiles>> pupils_;
  std::set<std::string> taken_keys_;  // names of the pupils and of the folder's other files
  std::vector<Record> queue_;
  uint64_t enqueued_ = 0;  // records queued so far
  uint64_t written_ = 0;   // records durable so far
  std::atomic<uint64_t> syncs_ = 0;
  bool stopping_ = false;
  bool closed_ = false;
  std::string close_problem_;
  // Counts the writes that failed: an append waiting across one is not stored.
  uint64_t failures_ = 0;
  std::string disk_problem_;
  uint64_t disk_problem_version_ = 0;
  std::vector<std::string> repairs_;
  std::function<void(int, Stream, const std::string&)> listener_;
  std::thread writer_;
  // The thread that puts the pupils' files on the disk behind the writer.
  static constexpr int kCheckpointIdle = 0, kCheckpointRunning = 1, kCheckpointFailed = 2;
  std::atomic<int> checkpoint_state_{kCheckpointIdle};
  std::thread checkpointer_;
};

}  // namespace class_server
