// The class folder's files, its journal and the single writer that syncs it.
#include "class_server/class_store.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
constexpr const char* kJournal = "journal";
constexpr const char* kLock = "lock";
// The journal is emptied (after the pupils' files are synced) once it is this long.
constexpr uint64_t kJournalLimit = 16u << 20;
// A journal record: magic, pupil, stream, line number, length, the line, CRC-32 of all before it.
constexpr uint32_t kRecordMagic = 0x314A564B;  // "KVJ1"
constexpr std::size_t kRecordHead = 4 + 4 + 1 + 8 + 4;
// The longest line a record holds; the server refuses longer ones long before.
constexpr uint32_t kMaxRecordLine = 1u << 20;

// --- The few file calls the store needs, on both systems. ---

int OpenForAppend(const std::string& path) {
#ifdef _WIN32
  return _open(path.c_str(), _O_RDWR | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
#endif
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
#ifdef _WIN32
    const int n = _write(fd, bytes.data(), static_cast<unsigned>(std::min<std::size_t>(bytes.size(), 1u << 30)));
#else
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool SyncData(int fd) {
#ifdef _WIN32
  return _commit(fd) == 0;
#elif defined(__linux__)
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

void CloseFd(int fd) {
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
// same files. The lock goes with the process, however it ends.
bool LockFolder(const std::string& path, int& fd) {
#ifdef _WIN32
  fd = _sopen(path.c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYRW, _S_IREAD | _S_IWRITE);
  return fd >= 0;
#else
  fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
#endif
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutU64(std::string& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}
uint64_t GetLE(const char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
uint32_t Crc(std::string_view bytes) {
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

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
    error = "cannot create the folder " + store->state_folder_;
    return nullptr;
  }
  if (!LockFolder(store->state_folder_ + "/" + kLock, store->lock_fd_)) {
    error = "the folder " + folder + " is in use by another kvtool serve";
    return nullptr;
  }
  if (!store->Recover(error)) return nullptr;
  store->writer_ = std::thread([s = store.get()] { s->Writer(); });
  return store;
}

ClassStore::~ClassStore() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  if (writer_.joinable()) writer_.join();
  if (!failed_ && journal_fd_ >= 0) Checkpoint();
  for (auto& p : pupils_)
    for (int& fd : p->fd) CloseFd(fd);
  CloseFd(journal_fd_);
  CloseFd(lock_fd_);
}

std::string ClassStore::PathOf(const PupilFiles& p, int stream) const {
  return folder_ + "/" + p.name + kStreamExtensions[stream];
}

std::string ClassStore::FilePath(int pupil, Stream stream) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return PathOf(*pupils_.at(static_cast<std::size_t>(pupil)), static_cast<int>(stream));
}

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
  const std::string problem = platform::files::WriteFileSafely(state_folder_ + "/" + kPupilList,
                                                               std::vector<uint8_t>(text.begin(), text.end()));
  if (!problem.empty()) {
    error = problem;
    return false;
  }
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
      pupils_.push_back(std::move(p));
    }
  }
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
      }
      p->durable[s] = static_cast<uint64_t>(std::count(content.begin(), content.begin() + whole, '\n'));
      p->durable_bytes[s] = whole;
    }
  }

  // The journal's lines that the files lack.
  const std::string journal_path = state_folder_ + "/" + kJournal;
  journal_fd_ = OpenForAppend(journal_path);
  if (journal_fd_ < 0 || !ReadAll(journal_fd_, content)) {
    error = "cannot open " + journal_path;
    return false;
  }
  std::size_t at = 0;
  while (content.size() - at >= kRecordHead + 4) {
    const char* head = content.data() + at;
    const uint32_t magic = static_cast<uint32_t>(GetLE(head, 4));
    const uint32_t pupil = static_cast<uint32_t>(GetLE(head + 4, 4));
    const auto stream = static_cast<uint8_t>(head[8]);
    const uint64_t index = GetLE(head + 9, 8);
    const uint32_t length = static_cast<uint32_t>(GetLE(head + 17, 4));
    if (magic != kRecordMagic || length > kMaxRecordLine || content.size() - at < kRecordHead + length + 4) break;
    const std::string_view record(head, kRecordHead + length);
    if (Crc(record) != GetLE(head + kRecordHead + length, 4)) break;
    at += kRecordHead + length + 4;
    if (pupil >= pupils_.size() || stream >= kStreamCount) continue;
    PupilFiles& p = *pupils_[pupil];
    if (index != p.durable[stream]) continue;  // there already
    if (!WriteAll(p.fd[stream], record.substr(kRecordHead))) {
      error = "cannot write " + PathOf(p, stream);
      return false;
    }
    ++p.durable[stream];
    p.durable_bytes[stream] += length;
    p.dirty[stream] = true;
  }
  for (auto& p : pupils_) p->accepted = p->durable;
  if (!Checkpoint()) {
    error = "cannot put the class's files on the disk";
    return false;
  }
  return true;
}

// Every file written since its last sync put on the disk; then the journal
// holds nothing that the files need and is emptied.
bool ClassStore::Checkpoint() {
  std::vector<PupilFiles*> files;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& p : pupils_) files.push_back(p.get());
  }
  for (PupilFiles* p : files) {
    for (int s = 0; s < kStreamCount; ++s) {
      if (!p->dirty[s]) continue;
      if (!SyncData(p->fd[s])) return false;
      p->dirty[s] = false;
      ++syncs_;
    }
  }
  if (!Truncate(journal_fd_, 0) || !SyncData(journal_fd_)) return false;
  ++syncs_;
  journal_bytes_ = 0;
  return true;
}

std::optional<ClassStore::Joined> ClassStore::Join(const std::string& file_name, std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (pupils_.size() >= max_pupils_) {
    error = "the class is full (" + std::to_string(max_pupils_) + " pupils)";
    return std::nullopt;
  }
  Joined joined;
  joined.name = file_name;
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
  // The list is on the disk before the page has its token: a token that
  // the server forgot would lock the pupil out after a restart.
  if (!WritePupilList(error)) {
    for (int& fd : pupils_.back()->fd) CloseFd(fd);
    pupils_.pop_back();
    return std::nullopt;
  }
  taken_keys_.insert(pupils_.back()->key);
  joined.pupil = static_cast<int>(pupils_.size()) - 1;
  return joined;
}

std::optional<int> ClassStore::FindToken(std::string_view token) const {
  const std::string hash = Hex(Sha256(token));
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<int> found;
  // Every hash is compared, each in constant time, so that the answer's
  // time tells nothing of which one came close.
  for (std::size_t i = 0; i < pupils_.size(); ++i)
    if (EqualInConstantTime(pupils_[i]->token_hash, hash)) found = static_cast<int>(i);
  return found;
}

ClassStore::AppendResult ClassStore::Append(int pupil, const std::vector<LineBatch>& batches, Counts& stored) {
  std::unique_lock<std::mutex> lock(mutex_);
  PupilFiles& p = *pupils_.at(static_cast<std::size_t>(pupil));
  if (failed_) {
    stored = p.durable;
    return AppendResult::kFailed;
  }
  for (const LineBatch& b : batches) {
    if (b.first > p.accepted[static_cast<int>(b.stream)]) {
      stored = p.accepted;
      return AppendResult::kGap;
    }
  }
  for (const LineBatch& b : batches) {
    const int s = static_cast<int>(b.stream);
    for (uint64_t i = p.accepted[s] - b.first; i < b.lines.size(); ++i) {
      queue_.push_back({&p, static_cast<uint32_t>(pupil), b.stream, p.accepted[s], b.lines[i]});
      ++p.accepted[s];
      ++enqueued_;
    }
  }
  // Every line this call names was queued by now, by this call or an earlier one.
  const uint64_t ticket = enqueued_;
  queued_.notify_one();
  stored_.wait(lock, [&] { return written_ >= ticket || failed_; });
  stored = p.durable;
  return failed_ ? AppendResult::kFailed : AppendResult::kStored;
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
    for (const Record& r : batch) {
      const std::size_t start = journal.size();
      PutU32(journal, kRecordMagic);
      PutU32(journal, r.pupil);
      journal += static_cast<char>(r.stream);
      PutU64(journal, r.index);
      PutU32(journal, static_cast<uint32_t>(r.bytes.size()));
      journal += r.bytes;
      PutU32(journal, Crc(std::string_view(journal).substr(start)));
    }
    // One sync for the lines of every pupil who waits.
    bool ok = WriteAll(journal_fd_, journal) && SyncData(journal_fd_);
    for (const Record& r : batch) {
      if (!ok) break;
      PupilFiles& p = *r.files;
      ok = WriteAll(p.fd[static_cast<int>(r.stream)], r.bytes);
      p.dirty[static_cast<int>(r.stream)] = true;
    }
    journal_bytes_ += journal.size();
    if (ok && journal_bytes_ > kJournalLimit) ok = Checkpoint();
    std::function<void(int, Stream, const std::string&)> listener;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++syncs_;
      if (!ok) {
        failed_ = true;
      } else {
        for (const Record& r : batch) {
          PupilFiles& p = *r.files;
          ++p.durable[static_cast<int>(r.stream)];
          p.durable_bytes[static_cast<int>(r.stream)] += r.bytes.size();
        }
        written_ = last;
      }
      listener = listener_;
    }
    stored_.notify_all();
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
    std::lock_guard<std::mutex> lock(mutex_);
    const PupilFiles& p = *pupils_.at(static_cast<std::size_t>(pupil));
    length = p.durable_bytes[static_cast<int>(stream)];
    path = PathOf(p, static_cast<int>(stream));
  }
  std::vector<uint8_t> bytes;
  platform::files::ReadWholeFile(path, length, bytes);
  return std::string(bytes.begin(), bytes.end());
}

void ClassStore::SetLineListener(std::function<void(int, Stream, const std::string&)> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

uint64_t ClassStore::SyncCount() const { return syncs_; }

}  // namespace class_server
