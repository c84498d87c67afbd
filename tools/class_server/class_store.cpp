// The class folder's files, its journal and the single writer that syncs it.
#include "class_server/class_store.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <share.h>
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include <nlohmann/json.hpp>

#include "base/message_catalog.h"
#include "class_server/os_random.h"
#include "class_server/pupil_names.h"
#include "class_server/sha256.h"
#include "platform/files.h"

namespace class_server {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kStateFolder = ".kverti-class";
constexpr const char* kPupilList = "pupils.json";
// The joins since pupils.json was last written whole: a line of JSON each,
// {"pupil": N, "name": ..., "token_sha256": ...}, the pupil's place in the
// list, so that a join read twice (the list written, the journal not yet
// emptied) changes nothing.
constexpr const char* kJoins = "joins";
constexpr const char* kJournal = "journal";
// The journal set aside when it grew long, while the pupils' files it holds
// lines of are put on the disk behind the writer's back; removed then.
constexpr const char* kOldJournal = "journal.old";
constexpr const char* kLock = "lock";
// The journal is emptied (after the pupils' files are synced) once it is this long.
constexpr uint64_t kJournalLimit = 16u << 20;
// A journal record: magic, pupil, stream, line number, length, the line, CRC-32 of all before it.
constexpr uint32_t kRecordMagic = 0x314A564B;  // "KVJ1"
constexpr std::size_t kRecordHead = 4 + 4 + 1 + 8 + 4;
// The longest line a record holds; the server refuses lines longer than a
// few kilobytes long before.
constexpr uint32_t kMaxRecordLine = 1u << 16;

// --- The few file calls the store needs, on both systems. ---

// `owner_only`: a file that only its owner may read (where the system says so).
int OpenForAppend(const std::string& path, bool owner_only = false) {
#ifdef _WIN32
  (void)owner_only;
  return _wopen(platform::files::PathOf(path).c_str(), _O_RDWR | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, owner_only ? 0600 : 0644);
#endif
}

// False can leave a part of the bytes written; Recover later cuts such a tail from a pupil's file,
// and in the journal its checks stop there.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    // _write takes an unsigned count and returns an int, so one call is held to 1 GiB and the loop
    // brings the rest.
    const int n = _write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
#else
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
#endif
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, otherwise a write that makes no progress would loop forever.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncData(int fd) {
#ifdef _WIN32
  return _commit(fd) == 0;
#elif defined(__linux__)
  // fdatasync also writes the file's new length, which is needed to read the lines back, but may
  // leave out such things as the times.
  return ::fdatasync(fd) == 0;
#else
  return ::fsync(fd) == 0;
#endif
}

bool Truncate(int fd, uint64_t length) {
#ifdef _WIN32
  return _chsize_s(fd, static_cast<long long>(length)) == 0;
#else
  return ::ftruncate(fd, static_cast<off_t>(length)) == 0;
#endif
}

// The folder's names on the disk (a file made or renamed in it); nothing to
// do on Windows, whose file system writes its names through.
bool SyncFolder(const std::string& folder) {
#ifdef _WIN32
  (void)folder;
  return true;
#else
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
#endif
}

void CloseFd(int fd) {
  // Descriptors start at -1, so a pupil whose files were opened only in part can be closed with
  // the same loop.
  if (fd < 0) return;
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

// The whole file through its descriptor, from the start.
bool ReadAll(int fd, std::string& out) {
  out.clear();
#ifdef _WIN32
  if (_lseeki64(fd, 0, SEEK_SET) < 0) return false;
#else
  if (::lseek(fd, 0, SEEK_SET) < 0) return false;
#endif
  char buffer[65536];
  for (;;) {
#ifdef _WIN32
    const int n = _read(fd, buffer, sizeof buffer);
#else
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

// Holds the folder for this process: a second server on it would write the
// same files. The lock goes with the process, however it ends. 0 when held;
// EWOULDBLOCK when another process holds it; otherwise why the lock file
// could not be opened (a folder that cannot be written).
int LockFolder(const std::string& path, int& fd) {
#ifdef _WIN32
  fd = _wsopen(platform::files::PathOf(path).c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
  return fd >= 0 ? 0 : EWOULDBLOCK;
#else
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : EWOULDBLOCK;
#endif
}

// Why the folder takes no files, for the teacher.
std::string Unwritable(const std::string& folder, int error) {
  if (error == EROFS)
    return base::Tr("the folder {0} is read-only: the pupils' files cannot be written there", {folder});
  if (error == EACCES || error == EPERM)
    return base::Tr("the folder {0} cannot be written by this user: the pupils' files cannot go there", {folder});
  return base::Tr("cannot write in the folder {0}: {1}", {folder, std::strerror(error)});
}

// Lowest byte first whatever the machine, so the journal's format does not depend on it.
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}
uint64_t GetLE(const char* p, int bytes) {
  uint64_t v = 0;
  // Goes from the highest byte down: 2C 01 gives 1, then 1 * 256 + 44 = 300. Without the unsigned
  // cast a byte from 80 up would be sign-extended and spoil the upper bits.
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
uint32_t Crc(std::string_view bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The whole record at `at`, when one is there: its magic, a length within
// the limit and its CRC all good.
std::optional<JournalRecord> RecordAt(std::string_view journal, std::size_t at, std::size_t& size) {
  if (journal.size() - at < kRecordHead + 4) return std::nullopt;
  const char* head = journal.data() + at;
  const uint32_t length = static_cast<uint32_t>(GetLE(head + 17, 4));
  if (GetLE(head, 4) != kRecordMagic || length > kMaxRecordLine || journal.size() - at < kRecordHead + length + 4)
    return std::nullopt;
  const std::string_view record(head, kRecordHead + length);
  if (Crc(record) != GetLE(head + kRecordHead + length, 4)) return std::nullopt;
  size = kRecordHead + length + 4;
  return JournalRecord{static_cast<uint32_t>(GetLE(head + 4, 4)), static_cast<uint8_t>(head[8]), GetLE(head + 9, 8),
                       record.substr(kRecordHead)};
}

}  // namespace

void AppendJournalRecord(std::string& journal, uint32_t pupil, uint8_t stream, uint64_t index, std::string_view line) {
  const std::size_t start = journal.size();
  PutU32(journal, kRecordMagic);
  PutU32(journal, pupil);
  journal += static_cast<char>(stream);
  PutU64(journal, index);
  PutU32(journal, static_cast<uint32_t>(line.size()));
  journal += line;
  PutU32(journal, Crc(std::string_view(journal).substr(start)));
}

// The journal's good records in order. A damaged record is skipped alone:
// reading goes on at the next place where a good record begins (a record
// names its pupil, file and line, so one that follows needs none before it).
// Bytes after the last good record that could begin a record cut short are
// a tail torn by a stop in the middle of a write, which was never
// acknowledged.
JournalScan ScanJournal(std::string_view journal) {
  JournalScan scan;
  std::size_t at = 0;
  std::size_t bad_from = std::string_view::npos;
  while (at < journal.size()) {
    std::size_t size = 0;
    if (auto record = RecordAt(journal, at, size)) {
      if (bad_from != std::string_view::npos) {
        scan.damaged_bytes += at - bad_from;
        ++scan.damaged_runs;
        bad_from = std::string_view::npos;
      }
      scan.records.push_back(*record);
      at += size;
      continue;
    }
    if (bad_from == std::string_view::npos) bad_from = at;
    // A record whose head is whole (a byte of its line or its CRC changed)
    // is skipped by its length, when a good record or the end follows it;
    // otherwise reading goes on at the next place where the magic stands.
    // The line of a record is never searched for one when its head holds.
    if (journal.size() - at >= kRecordHead + 4 && GetLE(journal.data() + at, 4) == kRecordMagic) {
      const uint64_t length = GetLE(journal.data() + at + 17, 4);
      const uint64_t end = at + kRecordHead + length + 4;
      std::size_t next_size = 0;
      if (length <= kMaxRecordLine && end <= journal.size() &&
          (end == journal.size() || RecordAt(journal, static_cast<std::size_t>(end), next_size))) {
        at = static_cast<std::size_t>(end);
        continue;
      }
    }
    const std::size_t next = journal.find(std::string_view("KVJ1", 4), at + 1);
    at = next == std::string_view::npos ? journal.size() : next;
  }
  if (bad_from != std::string_view::npos) {
    // A tail that begins as a record and ends before the record would is
    // the torn last write; anything else is damage.
    const std::string_view tail = journal.substr(bad_from);
    const std::string_view magic("KVJ1", 4);
    bool torn = magic.starts_with(tail.substr(0, 4)) && journal.find(magic, bad_from + 1) == std::string_view::npos;
    if (torn && tail.size() >= kRecordHead) {
      const uint64_t length = GetLE(tail.data() + 17, 4);
      torn = length <= kMaxRecordLine && tail.size() < kRecordHead + length + 4;
    }
    if (torn) {
      scan.torn_bytes = tail.size();
    } else {
      scan.damaged_bytes += tail.size();
      ++scan.damaged_runs;
    }
  }
  return scan;
}

namespace {

// The name's key for every file of the folder that a pupil's file would
// meet: NAME.txt and NAME.keys in any case of the extension.
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> keys;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::u8path(folder), ec)) {
    const std::u8string leaf = entry.path().filename().u8string();
    const std::string name(leaf.begin(), leaf.end());
    for (const char* extension : kStreamExtensions) {
      const std::size_t n = std::strlen(extension);
      // The size test leaves out a file named by the extension alone, which has no name to
      // reserve.
      if (name.size() > n && NameKey(name.substr(name.size() - n)) == extension)
        keys.insert(NameKey(name.substr(0, name.size() - n)));
    }
  }
  return keys;
}

}  // namespace

std::unique_ptr<ClassStore> ClassStore::Open(const std::string& folder, std::size_t max_pupils, std::string& error) {
  std::unique_ptr<ClassStore> store(new ClassStore());
  store->folder_ = folder;
  store->max_pupils_ = max_pupils;
  store->state_folder_ = folder + "/" + kStateFolder;
  std::error_code ec;
  fs::create_directories(fs::u8path(store->state_folder_), ec);
  if (ec || !fs::is_directory(fs::u8path(store->state_folder_))) {
    error = ec ? Unwritable(folder, ec.value()) : "cannot create the folder " + store->state_folder_;
    return nullptr;
  }
  if (const int locked = LockFolder(store->state_folder_ + "/" + kLock, store->lock_fd_); locked != 0) {
    error = locked == EWOULDBLOCK ? base::Tr("the folder {0} is in use by another kvtool serve", {folder})
                                  : Unwritable(folder, locked);
    return nullptr;
  }
  if (!store->Recover(error)) return nullptr;
  store->writer_ = std::thread([s = store.get()] { s->Writer(); });
  return store;
}

std::string ClassStore::Close() {
  if (closed_) return close_problem_;
  closed_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (checkpointer_.joinable()) checkpointer_.join();
  if (joins_fd_ >= 0) {
    std::string error;
    CompactJoins(error);
  }
  if (journal_fd_ >= 0 && !Checkpoint()) {
    close_problem_ = base::Tr(
        "the pupils' files could not all be put on the disk: the journal keeps their lines, and the next start on "
        "this folder restores them");
  } else if (!disk_problem_.empty()) {
    close_problem_ = base::Tr(
        "the disk took no more lines ({0}): the lines the pages sent since are not on the disk; the pages keep "
        "them and send them when the server runs again",
        {disk_problem_});
  }
  return close_problem_;
}

std::string ClassStore::DiskProblem() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disk_problem_;
}

uint64_t ClassStore::DiskProblemVersion() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return disk_problem_version_;
}

ClassStore::~ClassStore() {
  Close();
  for (auto& p : pupils_)
    for (int& fd : p->fd) CloseFd(fd);
  CloseFd(journal_fd_);
  CloseFd(joins_fd_);
  CloseFd(lock_fd_);
}

std::string ClassStore::PathOf(const PupilFiles& p, int stream) const {
  return folder_ + "/" + p.name + kStreamExtensions[stream];
}

std::string ClassStore::FilePath(int pupil, Stream stream) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PathOf(*pupils_.at(static_cast<std::size_t>(pupil)), static_cast<int>(stream));
}

// On failure the descriptors already opened stay in p.fd for the caller or the destructor to
// close.
bool ClassStore::OpenFiles(PupilFiles& p, std::string& error) {
  for (int s = 0; s < kStreamCount; ++s) {
    const std::string path = PathOf(p, s);
    p.fd[s] = OpenForAppend(path);
    if (p.fd[s] < 0) {
      error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool ClassStore::WritePupilList(std::string& error) const {
  json list = json::array();
  for (const auto& p : pupils_) list.push_back({{"name", p->name}, {"token_sha256", p->token_hash}});
  const std::string text = json{{"version", 1}, {"pupils", list}}.dump(1) + "\n";
  // Only the server reads it: the hashes of the tokens are no one else's business.
  const std::string problem =
      platform::files::WriteFileSafely(state_folder_ + "/" + kPupilList, std::vector<uint8_t>(text.begin(), text.end()),
                                       platform::files::Access::kPrivate);
  if (!problem.empty()) {
    error = problem;
    return false;
  }
  return true;
}

bool ClassStore::AppendJoin(std::size_t pupil, std::string& error) {
  const PupilFiles& p = *pupils_[pupil];
  const std::string line =
      json{{"pupil", pupil}, {"name", p.name}, {"token_sha256", p.token_hash}}.dump() + "\n";
  if (WriteAll(joins_fd_, line) && SyncData(joins_fd_)) {
    joins_bytes_ += line.size();
    return true;
  }
  error = Unwritable(folder_, errno);
  // What was written of it is no join: the next one follows the last whole line.
  Truncate(joins_fd_, joins_bytes_);
  return false;
}

bool ClassStore::CompactJoins(std::string& error) {
  if (!WritePupilList(error)) return false;
  if (!Truncate(joins_fd_, 0) || !SyncData(joins_fd_)) {
    error = "cannot empty " + state_folder_ + "/" + kJoins;
    return false;
  }
  joins_bytes_ = 0;
  return true;
}

bool ClassStore::Recover(std::string& error) {
  // The pupils who joined.
  std::vector<uint8_t> bytes;
  const std::string list_path = state_folder_ + "/" + kPupilList;
  const auto read = platform::files::ReadWholeFile(list_path, 16u << 20, bytes);
  if (read == platform::files::ReadResult::kFailed) {
    error = "cannot read " + list_path;
    return false;
  }
  if (read == platform::files::ReadResult::kRead) {
    const json list = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (list.is_discarded() || !list.is_object() || !list.contains("pupils") || !list["pupils"].is_array()) {
      error = list_path + " is damaged; the pupils who joined cannot be told";
      return false;
    }
    for (const json& entry : list["pupils"]) {
      auto p = std::make_unique<PupilFiles>();
      if (!entry.is_object() || !entry.value("name", json()).is_string() ||
          !entry.value("token_sha256", json()).is_string()) {
        error = list_path + " is damaged";
        return false;
      }
      p->name = entry["name"].get<std::string>();
      p->token_hash = entry["token_sha256"].get<std::string>();
      if (!IsStoredPupilName(p->name)) {
        error = list_path + " names a file that is no pupil's name: " + p->name;
        return false;
      }
      p->key = NameKey(p->name);
      if (!OpenFiles(*p, error)) return false;
      by_token_hash_[p->token_hash] = static_cast<int>(pupils_.size());
      pupils_.push_back(std::move(p));
    }
  }
  // The joins since the list was written whole; a last line cut off was a
  // join never answered.
  const std::string joins_path = state_folder_ + "/" + kJoins;
  joins_fd_ = OpenForAppend(joins_path, true);
  std::string joins;
  if (joins_fd_ < 0 || !ReadAll(joins_fd_, joins)) {
    error = "cannot open " + joins_path;
    return false;
  }
  for (std::size_t at = 0; at < joins.size();) {
    const std::size_t end = joins.find('\n', at);
    if (end == std::string::npos) break;
    const json entry = json::parse(std::string_view(joins).substr(at, end - at), nullptr, false);
    at = end + 1;
    if (!entry.is_object() || !entry.value("pupil", json()).is_number_unsigned() ||
        !entry.value("name", json()).is_string() || !entry.value("token_sha256", json()).is_string() ||
        entry["pupil"].get<uint64_t>() > pupils_.size()) {
      error = joins_path + " is damaged; the pupils who joined cannot be told";
      return false;
    }
    const std::size_t index = entry["pupil"].get<std::size_t>();
    const std::string name = entry["name"].get<std::string>();
    const std::string hash = entry["token_sha256"].get<std::string>();
    if (index < pupils_.size()) {
      // A new token for a pupil of the list, or a join the list has already.
      if (pupils_[index]->name != name) {
        error = joins_path + " is damaged: it names another pupil " + std::to_string(index);
        return false;
      }
      pupils_[index]->token_hash = hash;
      continue;
    }
    if (!IsStoredPupilName(name)) {
      error = joins_path + " names a file that is no pupil's name: " + name;
      return false;
    }
    auto p = std::make_unique<PupilFiles>();
    p->name = name;
    p->token_hash = hash;
    p->key = NameKey(p->name);
    if (!OpenFiles(*p, error)) return false;
    pupils_.push_back(std::move(p));
  }
  by_token_hash_.clear();
  for (std::size_t i = 0; i < pupils_.size(); ++i) by_token_hash_[pupils_[i]->token_hash] = static_cast<int>(i);
  if (!joins.empty() && !CompactJoins(error)) return false;
  taken_keys_ = FolderNames(folder_);
  for (const auto& p : pupils_) taken_keys_.insert(p->key);

  // Each file to its last whole line: a line cut off by a crash was never acknowledged.
  std::string content;
  for (auto& p : pupils_) {
    for (int s = 0; s < kStreamCount; ++s) {
      if (!ReadAll(p->fd[s], content)) {
        error = "cannot read " + PathOf(*p, s);
        return false;
      }
      const std::size_t end = content.rfind('\n');
      const uint64_t whole = end == std::string::npos ? 0 : end + 1;
      if (whole < content.size()) {
        Truncate(p->fd[s], whole);
        p->dirty[s] = true;
        repairs_.push_back(base::Tr("{0}: the line cut off at its end (never acknowledged) removed",
                                    {p->name + kStreamExtensions[s]}));
      }
      p->durable[s] = static_cast<uint64_t>(std::count(content.begin(), content.begin() + whole, '\n'));
      p->durable_bytes[s] = whole;
    }
  }

  // The journal's lines that the files lack.
  const std::string journal_path = state_folder_ + "/" + kJournal;
  // A journal set aside before the stop comes first: its records are older.
  const std::string old_path = state_folder_ + "/" + kOldJournal;
  std::vector<uint8_t> old_bytes;
  if (platform::files::ReadWholeFile(old_path, std::size_t{1} << 40, old_bytes) == platform::files::ReadResult::kFailed) {
    error = "cannot read " + old_path;
    return false;
  }
  journal_fd_ = OpenForAppend(journal_path);
  if (journal_fd_ < 0 || !ReadAll(journal_fd_, content)) {
    error = "cannot open " + journal_path;
    return false;
  }
  content.insert(0, std::string(old_bytes.begin(), old_bytes.end()));
  const JournalScan scan = ScanJournal(content);
  // The lines each file is given back, and those it cannot be: a line
  // after a damaged one has no place until the page sends the missing one.
  std::vector<Counts> restored(pupils_.size(), Counts{0, 0});
  std::vector<std::array<uint64_t, kStreamCount>> stranded(pupils_.size(), {0, 0});
  for (const JournalRecord& r : scan.records) {
    if (r.pupil >= pupils_.size() || r.stream >= kStreamCount) continue;
    PupilFiles& p = *pupils_[r.pupil];
    if (r.index < p.durable[r.stream]) continue;  // there already
    if (r.index > p.durable[r.stream]) {
      ++stranded[r.pupil][r.stream];
      continue;
    }
    if (!WriteAll(p.fd[r.stream], r.line)) {
      error = "cannot write " + PathOf(p, r.stream);
      return false;
    }
    ++p.durable[r.stream];
    ++restored[r.pupil][r.stream];
    p.durable_bytes[r.stream] += r.line.size();
    p.dirty[r.stream] = true;
  }
  if (scan.damaged_bytes > 0 || scan.torn_bytes > 0) {
    // The damaged journal stays as it was, beside the new one, for whoever looks into it.
    const std::string kept = state_folder_ + "/journal.damaged-" + std::to_string(std::time(nullptr));
    const std::string problem =
        platform::files::WriteFileSafely(kept, std::vector<uint8_t>(content.begin(), content.end()));
    if (!problem.empty()) {
      error = base::Tr("the journal {0} is damaged and cannot be kept aside: {1}", {journal_path, problem});
      return false;
    }
    if (scan.damaged_bytes > 0)
      repairs_.push_back(
          base::Tr("the journal was damaged: {0} bytes in {1} place(s) are no record and were skipped, "
                   "the records after them read",
                   {std::to_string(scan.damaged_bytes), std::to_string(scan.damaged_runs)}));
    if (scan.torn_bytes > 0)
      repairs_.push_back(
          base::Tr("the journal's last record was cut off (a write the stop interrupted): its {0} "
                   "bytes dropped",
                   {std::to_string(scan.torn_bytes)}));
    repairs_.push_back(base::Tr("the journal as it was is kept as {0}", {kept}));
  }
  for (std::size_t i = 0; i < pupils_.size(); ++i) {
    for (int s = 0; s < kStreamCount; ++s) {
      const std::string file = pupils_[i]->name + kStreamExtensions[s];
      if (restored[i][s] > 0)
        repairs_.push_back(
            base::Tr("{0}: {1} line(s) restored from the journal", {file, std::to_string(restored[i][s])}));
      if (stranded[i][s] > 0)
        repairs_.push_back(
            base::Tr("{0}: lacks line {1}, lost in the damaged journal; the {2} line(s) after it wait "
                     "for the pupil's page to send it again",
                     {file, std::to_string(pupils_[i]->durable[s] + 1), std::to_string(stranded[i][s])}));
    }
  }
  for (auto& p : pupils_) {
    p->accepted = p->durable;
    p->accepted_bytes = p->durable_bytes;
  }
  if (!Checkpoint()) {
    error = "cannot put the class's files on the disk";
    return false;
  }
  return true;
}

bool ClassStore::SyncPupilFiles() {
  std::vector<PupilFiles*> files;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& p : pupils_) files.push_back(p.get());
  }
#if defined(__linux__)
  // One sync of the folder's file system puts every pupil's file on the
  // disk at once, rather than a sync of each file of a large class.
  if (::syncfs(journal_fd_) != 0) return false;
  ++syncs_;
#else
  for (PupilFiles* p : files) {
    for (const int fd : p->fd) {
      if (!SyncData(fd)) return false;
      ++syncs_;
    }
  }
#endif
  return true;
}

// The writer's journal set aside and a new one begun, the pupils' files put
// on the disk by a thread of their own: the writer, and the pages waiting
// for it, never wait for a whole class's files.
void ClassStore::SetJournalAside() {
  const int state = checkpoint_state_;
  if (state == kCheckpointRunning) return;
  if (checkpointer_.joinable()) checkpointer_.join();
  const std::string path = state_folder_ + "/" + kJournal;
  const std::string old = state_folder_ + "/" + kOldJournal;
  auto finish = [this, old](int old_fd) {
    if (SyncPupilFiles()) {
      std::error_code ec;
      fs::remove(platform::files::PathOf(old), ec);
      if (!ec && SyncFolder(state_folder_)) {
        CloseFd(old_fd);
        checkpoint_state_ = kCheckpointIdle;
        return;
      }
    }
    // Tried again when the journal grows long next; the journal set aside stays.
    CloseFd(old_fd);
    checkpoint_state_ = kCheckpointFailed;
  };
  checkpoint_state_ = kCheckpointRunning;
  if (state == kCheckpointFailed) {
    checkpointer_ = std::thread(finish, -1);
    return;
  }
  std::error_code ec;
  fs::rename(platform::files::PathOf(path), platform::files::PathOf(old), ec);
  if (ec) {
    checkpoint_state_ = kCheckpointIdle;
    return;
  }
  const int fd = OpenForAppend(path);
  // The new journal's name is on the disk before a line in it is acknowledged.
  if (fd < 0 || !SyncFolder(state_folder_)) {
    CloseFd(fd);
    fs::rename(platform::files::PathOf(old), platform::files::PathOf(path), ec);
    checkpoint_state_ = kCheckpointIdle;
    return;
  }
  const int old_fd = journal_fd_;
  journal_fd_ = fd;
  journal_bytes_ = 0;
  checkpointer_ = std::thread(finish, old_fd);
}

// Every file written since its last sync put on the disk; then the journal
// holds nothing that the files need and is emptied.
bool ClassStore::Checkpoint() {
  std::vector<PupilFiles*> files;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& p : pupils_) files.push_back(p.get());
  }
#if defined(__linux__)
  // One sync of the folder's file system puts every pupil's file on the
  // disk at once: a sync of each file of a large class would hold the
  // writer, and every page waiting for it, for as many syncs as files.
  bool dirty = false;
  for (PupilFiles* p : files)
    for (int s = 0; s < kStreamCount; ++s) dirty = dirty || p->dirty[s];
  if (dirty) {
    if (::syncfs(journal_fd_) != 0) return false;
    ++syncs_;
    for (PupilFiles* p : files) p->dirty = {false, false};
  }
#else
  for (PupilFiles* p : files) {
    for (int s = 0; s < kStreamCount; ++s) {
      if (!p->dirty[s]) continue;
      if (!SyncData(p->fd[s])) return false;
      p->dirty[s] = false;
      ++syncs_;
    }
  }
#endif
  if (!Truncate(journal_fd_, 0)) return false;
  // Emptied, whether or not the sync goes through: a batch that fails is
  // cut back to this length.
  journal_bytes_ = 0;
  if (!SyncData(journal_fd_)) return false;
  ++syncs_;
  // A journal set aside holds nothing the files need now either.
  std::error_code ec;
  if (fs::remove(platform::files::PathOf(state_folder_ + "/" + kOldJournal), ec)) SyncFolder(state_folder_);
  checkpoint_state_ = kCheckpointIdle;
  return true;
}

std::optional<ClassStore::Joined> ClassStore::Join(const std::string& file_name, std::string& error,
                                                  bool numbered) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pupils_.size() >= max_pupils_) {
    error = "the class is full (" + std::to_string(max_pupils_) + " pupils)";
    return std::nullopt;
  }
  Joined joined;
  joined.name = file_name;
  if (!numbered && taken_keys_.count(NameKey(file_name)) != 0) {
    error = kNameTaken;
    return std::nullopt;
  }
  for (int n = 2; taken_keys_.count(NameKey(joined.name)) != 0; ++n) {
    joined.name = NumberedFileName(file_name, n);
    joined.renamed = true;
  }
  joined.token = RandomHex(16);
  auto p = std::make_unique<PupilFiles>();
  p->name = joined.name;
  p->key = NameKey(joined.name);
  p->token_hash = Hex(Sha256(joined.token));
  if (!OpenFiles(*p, error)) {
    for (int& fd : p->fd) CloseFd(fd);
    return std::nullopt;
  }
  pupils_.push_back(std::move(p));
  // The join is on the disk before the page has its token: a token that
  // the server forgot would lock the pupil out after a restart.
  if (!AppendJoin(pupils_.size() - 1, error)) {
    for (int& fd : pupils_.back()->fd) CloseFd(fd);
    pupils_.pop_back();
    return std::nullopt;
  }
  taken_keys_.insert(pupils_.back()->key);
  joined.pupil = static_cast<int>(pupils_.size()) - 1;
  by_token_hash_[pupils_.back()->token_hash] = joined.pupil;
  return joined;
}

ClassStore::NameUse ClassStore::NameInUse(const std::string& file_name, int& pupil) const {
  const std::string key = NameKey(file_name);
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t i = 0; i < pupils_.size(); ++i) {
    if (pupils_[i]->key == key) {
      pupil = static_cast<int>(i);
      return NameUse::kPupil;
    }
  }
  return taken_keys_.count(key) != 0 ? NameUse::kFile : NameUse::kFree;
}

std::optional<std::string> ClassStore::NewToken(int pupil, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  PupilFiles& p = *pupils_.at(static_cast<std::size_t>(pupil));
  const std::string token = RandomHex(16);
  const std::string old = p.token_hash;
  p.token_hash = Hex(Sha256(token));
  if (!AppendJoin(static_cast<std::size_t>(pupil), error)) {
    p.token_hash = old;
    return std::nullopt;
  }
  by_token_hash_.erase(old);
  by_token_hash_[p.token_hash] = pupil;
  return token;
}

std::optional<int> ClassStore::FindToken(std::string_view token) const {
  // Found by its hash: what the lookup's time could tell is of the hash,
  // from which no token can be made.
  const std::string hash = Hex(Sha256(token));
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = by_token_hash_.find(hash);
  if (found == by_token_hash_.end()) return std::nullopt;
  return found->second;
}

ClassStore::AppendResult ClassStore::Append(int pupil, const std::vector<LineBatch>& batches, Counts& stored,
                                            std::array<bool, kStreamCount>& full) {
  std::unique_lock<std::mutex> lock(mutex_);
  PupilFiles& p = *pupils_.at(static_cast<std::size_t>(pupil));
  full = {false, false};
  Counts growth = {0, 0};
  for (const LineBatch& b : batches) {
    const int s = static_cast<int>(b.stream);
    if (b.first > p.accepted[s]) {
      stored = p.accepted;
      return AppendResult::kGap;
    }
    for (uint64_t i = p.accepted[s] - b.first; i < b.lines.size(); ++i) growth[s] += b.lines[i].size();
  }
  for (int s = 0; s < kStreamCount; ++s) full[s] = growth[s] > 0 && p.accepted_bytes[s] + growth[s] > kMaxFileBytes;
  for (const LineBatch& b : batches) {
    const int s = static_cast<int>(b.stream);
    if (full[s]) continue;
    for (uint64_t i = p.accepted[s] - b.first; i < b.lines.size(); ++i) {
      queue_.push_back({&p, static_cast<uint32_t>(pupil), b.stream, p.accepted[s], b.lines[i]});
      ++p.accepted[s];
      p.accepted_bytes[s] += b.lines[i].size();
      ++enqueued_;
    }
  }
  // Every line this call names was queued by now, by this call or an earlier one.
  const uint64_t ticket = enqueued_;
  const uint64_t failures = failures_;
  queued_.notify_one();
  // Woken alone, when the writer has made its lines durable (or failed).
  Waiter me;
  const auto waiting = waiters_.emplace(ticket, &me);
  me.woken.wait(lock, [&] { return written_ >= ticket || failures_ != failures; });
  waiters_.erase(waiting);
  stored = p.durable;
  // A write that failed meanwhile may have been of these lines: the page is
  // told so and sends again from the counts, which are right either way.
  return failures_ != failures ? AppendResult::kFailed : AppendResult::kStored;
}

void ClassStore::Writer() {
  std::vector<Record> batch;
  std::string journal;
  for (;;) {
    uint64_t last = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      queued_.wait(lock, [&] { return !queue_.empty() || stopping_; });
      if (queue_.empty()) return;
      batch.swap(queue_);
      last = enqueued_;
    }
    journal.clear();
    for (const Record& r : batch) AppendJournalRecord(journal, r.pupil, static_cast<uint8_t>(r.stream), r.index, r.bytes);
    // One sync for the lines of every pupil who waits.
    std::string problem;
    bool ok = WriteAll(journal_fd_, journal) && SyncData(journal_fd_);
    if (!ok) problem = std::strerror(errno);
    for (const Record& r : batch) {
      if (!ok) break;
      PupilFiles& p = *r.files;
      ok = WriteAll(p.fd[static_cast<int>(r.stream)], r.bytes);
      p.dirty[static_cast<int>(r.stream)] = true;
      if (!ok) problem = std::strerror(errno);
    }
    if (!ok) {
      // Nothing of the batch counts: the journal and the files go back to
      // what was acknowledged, and the pages send the lines again.
      Truncate(journal_fd_, journal_bytes_);
      SyncData(journal_fd_);
      for (const Record& r : batch)
        Truncate(r.files->fd[static_cast<int>(r.stream)], r.files->durable_bytes[static_cast<int>(r.stream)]);
    } else {
      journal_bytes_ += journal.size();
      // A checkpoint that fails leaves the journal as it is, holding the
      // lines; the next batch tries it again.
      if (journal_bytes_ > kJournalLimit) SetJournalAside();
    }
    std::function<void(int, Stream, const std::string&)> listener;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++syncs_;
      if (!ok) {
        // The lines queued after the batch would follow a gap: they go too.
        queue_.clear();
        for (auto& p : pupils_) {
          p->accepted = p->durable;
          p->accepted_bytes = p->durable_bytes;
        }
        enqueued_ = written_;
        ++failures_;
        if (disk_problem_ != problem) {
          disk_problem_ = problem;
          ++disk_problem_version_;
        }
      } else {
        for (const Record& r : batch) {
          PupilFiles& p = *r.files;
          ++p.durable[static_cast<int>(r.stream)];
          p.durable_bytes[static_cast<int>(r.stream)] += r.bytes.size();
        }
        written_ = last;
        if (!disk_problem_.empty()) {
          disk_problem_.clear();
          ++disk_problem_version_;
        }
      }
      listener = listener_;
      // The requests whose lines are now durable; after a failure, all.
      // Under the lock: a waiter leaves the list, and its wake, only under it.
      for (auto it = waiters_.begin(); it != waiters_.end() && (!ok || it->first <= written_); ++it)
        it->second->woken.notify_one();
    }
    if (ok && listener)
      for (const Record& r : batch) listener(static_cast<int>(r.pupil), r.stream, r.bytes);
    batch.clear();
  }
}

Counts ClassStore::Stored(int pupil) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pupils_.at(static_cast<std::size_t>(pupil))->durable;
}

std::string ClassStore::Name(int pupil) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pupils_.at(static_cast<std::size_t>(pupil))->name;
}

int ClassStore::PupilCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(pupils_.size());
}

std::string ClassStore::ReadStream(int pupil, Stream stream) const {
  uint64_t length = 0;
  std::string path;
  {
    // Length and path are taken together under the mutex, and the file is read after its release,
    // so a long read holds up neither joins nor appends.
    std::lock_guard<std::mutex> lock(mutex_);
    const PupilFiles& p = *pupils_.at(static_cast<std::size_t>(pupil));
    length = p.durable_bytes[static_cast<int>(stream)];
    path = PathOf(p, static_cast<int>(stream));
  }
  std::vector<uint8_t> bytes;
  platform::files::ReadWholeFile(path, length, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// The writer picks the listener up at the end of each batch, so lines stored before this call are
// not reported to it.
void ClassStore::SetLineListener(std::function<void(int, Stream, const std::string&)> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

// The counter is atomic, so it can be read without the mutex while the writer adds to it.
uint64_t ClassStore::SyncCount() const { return syncs_; }

}  // namespace class_server
