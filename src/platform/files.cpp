// Case-insensitive lookup of file names and the existence test.
#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include <random>

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/file.h>
#include <unistd.h>
#endif

#include "base/cp866.h"
#include "base/message_catalog.h"
#include "platform/file_identity.h"

namespace platform::files {

namespace fs = std::filesystem;

// The name with every Latin and Russian capital letter made small: both
// alphabets are folded in file names, so a lesson saved as УРОК.KVE opens as
// урок. Names are UTF-8 here; any other
// character, and any byte that is no character, is kept byte for byte, so
// that only a difference of case is ever ignored.
std::string FoldNameCase(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t start = i;
    char32_t c = base::DecodeUtf8(name, i);
    if (c >= U'A' && c <= U'Z') {
      out += static_cast<char>(c - U'A' + U'a');
      continue;
    }
    if (c >= 0x0410 && c <= 0x042F) {
      c += 0x20;  // А..Я to а..я
    } else if (c >= 0x0400 && c <= 0x040F) {
      c += 0x50;  // Ё and the other capitals before А to their small letters
    } else {
      out.append(name.substr(start, i - start));
      continue;
    }
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// The library's paths take a narrow name in the system's own encoding, which
// on Windows is the ANSI code page: there the name goes in, and comes out,
// as UTF-8 explicitly.
fs::path PathOf(std::string_view name) {
#ifdef _WIN32
  try {
    return fs::path(std::u8string(name.begin(), name.end()));
  } catch (const std::exception&) {
    return fs::path(name);
  }
#else
  return fs::path(name);
#endif
}

std::string NameOf(const fs::path& path) {
#ifdef _WIN32
  try {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  } catch (const std::exception&) {
    return path.string();
  }
#else
  return path.string();
#endif
}

std::FILE* OpenFile(const std::string& name, const char* mode) {
#ifdef _WIN32
  const std::wstring wide_mode(mode, mode + std::strlen(mode));
  return _wfopen(PathOf(name).c_str(), wide_mode.c_str());
#else
  return std::fopen(name.c_str(), mode);
#endif
}

bool FileExists(const std::string& name) {
  if (name.empty()) return false;
  std::error_code ec;
  return fs::exists(PathOf(name), ec) && !ec;
}

bool SameFile(const std::string& a, const std::string& b) {
  const std::optional<FileIdentity> first = IdentityOf(a);
  const std::optional<FileIdentity> second = IdentityOf(b);
  return first && second && *first == *second;
}

bool EndsWithinLine(const std::string& name) {
  std::error_code ec;
  if (!fs::is_regular_file(PathOf(name), ec)) return false;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(name, "rb"), &std::fclose);
  if (file == nullptr || std::fseek(file.get(), -1, SEEK_END) != 0) return false;
  const int last = std::fgetc(file.get());
  return last != EOF && last != '\n';
}

std::string ResolveName(const std::string& name) {
  if (name.empty() || FileExists(name)) return name;
  const std::size_t cut = name.find_last_of("/\\");
  const std::string folder = cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
  const std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
  if (leaf.empty()) return name;
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : PathOf(folder), ec);
  if (ec) return name;
  // Entries are compared in sorted order, so that the choice does not depend
  // on the order in which the folder happens to list them.
  const std::string wanted = FoldNameCase(leaf);
  std::string best;
  for (const fs::directory_entry& entry : it) {
    const std::string candidate = NameOf(entry.path().filename());
    if (FoldNameCase(candidate) == wanted && (best.empty() || candidate < best)) best = candidate;
  }
  return best.empty() ? name : folder + best;
}

ReadResult ReadWholeFile(const std::string& name, std::size_t max_bytes, std::vector<uint8_t>& out) {
  out.clear();
  std::error_code ec;
  if (!fs::is_regular_file(PathOf(name), ec)) return ReadResult::kNotFound;
  // The file is closed however the reading ends, the low-memory exit included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(name, "rb"), &std::fclose);
  if (file == nullptr) return ReadResult::kNotFound;
  bool ok = std::fseek(file.get(), 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file.get()) : -1;
  ok = ok && size >= 0 && std::fseek(file.get(), 0, SEEK_SET) == 0;
  if (ok) {
    // One read of the whole file; a read that stops short means the file
    // changed or failed under us.
    out.resize(std::min(static_cast<std::size_t>(size), max_bytes));
    ok = std::fread(out.data(), 1, out.size(), file.get()) == out.size();
  }
  if (!ok) {
    out.clear();
    return ReadResult::kFailed;
  }
  return ReadResult::kRead;
}

bool WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::FILE* file = OpenFile(name, "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}

bool WriteIndexedPng(const std::string& path, const base::IndexedImage& image, std::string* error) {
  std::vector<uint8_t> bytes;
  std::string reason;
  if (!base::EncodeIndexedPng(image, bytes, &reason)) {
    if (error != nullptr) *error = path + ": " + reason;
    return false;
  }
  const std::string failure = WriteFileSafely(path, bytes);
  if (!failure.empty()) {
    if (error != nullptr) *error = failure;
    return false;
  }
  return true;
}

bool ReadIndexedPng(const std::string& path, base::IndexedImage& image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (ReadWholeFile(path, static_cast<std::size_t>(-1), bytes) != ReadResult::kRead) {
    if (error != nullptr) *error = path + ": cannot open the file";
    return false;
  }
  std::string reason;
  if (!base::DecodeIndexedPng(bytes, image, &reason)) {
    if (error != nullptr) *error = path + ": " + reason;
    return false;
  }
  return true;
}

namespace {

// Creates a file that did not exist, for writing; -1 when it cannot.
int CreateExclusively(const std::string& name) {
#ifdef _WIN32
  return _wopen(PathOf(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  return ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
}

bool WriteAllAndSync(int fd, const std::vector<uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
#ifdef _WIN32
    const int n = _write(fd, bytes.data() + done, static_cast<unsigned>(std::min<std::size_t>(bytes.size() - done, 1 << 30)));
#else
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
#endif
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
#ifdef _WIN32
  return _commit(fd) == 0;
#else
  return ::fsync(fd) == 0 || errno == EINVAL;
#endif
}

// Puts the folder's own entry list on the disk, so that the renamed file is
// found under its name after a power cut. A system that cannot do it for
// folders has nothing better to offer and is not an error.
void SyncFolder(const fs::path& folder) {
#ifndef _WIN32
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
#else
  (void)folder;
#endif
}

int CloseDescriptor(int fd) {
#ifdef _WIN32
  return _close(fd);
#else
  return ::close(fd);
#endif
}

}  // namespace

std::string WriteFileSafely(const std::string& name, const std::vector<uint8_t>& bytes, Access access) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(PathOf(name), ec);
  const bool replacing = fs::exists(status);
  if (replacing) {
    if (fs::is_symlink(status)) return base::Tr("{0}: is a link; not written through it", {name});
    if (fs::is_directory(status)) return base::Tr("{0}: is a folder", {name});
    if (!fs::is_regular_file(status)) return base::Tr("{0}: is not a plain file (a device?)", {name});
  }
  // A device name, a read-only file and a name too long for the system are
  // refused before anything is made.
  if (std::string refusal = OutputRefusal(name, {}); !refusal.empty()) return refusal;
  const fs::path target = PathOf(name);
  if (!target.has_filename()) return base::Tr("{0}: names a folder, not a file", {name});
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  // The temporary name keeps a short piece of the target's, so that it stays
  // within the length a folder entry may have however long the target's is.
  const std::string stem = NameOf(target.filename()).substr(0, 64);
  std::random_device random;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    // Built by appending: GCC 12 warns falsely of an overlapping copy when a
    // literal is put in front of a temporary string.
    std::string leaf(1, '.');
    leaf += stem;
    leaf += '.';
    leaf += std::to_string(random());
    leaf += ".part";
    temporary = NameOf(folder / PathOf(leaf));
    fd = CreateExclusively(temporary);
    if (fd < 0 && errno == ENAMETOOLONG)
      return base::Tr("{0}: the name is too long for the system; nothing written", {name});
    if (fd < 0 && errno != EEXIST) return base::Tr("{0}: cannot create a file in its folder", {name});
  }
  if (fd < 0) return base::Tr("{0}: cannot create a file in its folder", {name});
#ifndef _WIN32
  // A file that is replaced keeps who may read and write it; a private one
  // is its owner's alone.
  if (access == Access::kPrivate) {
    ::fchmod(fd, 0600);
  } else if (replacing) {
    ::fchmod(fd, static_cast<mode_t>(status.permissions()) & 07777);
  }
#else
  (void)access;
#endif
  const bool written = WriteAllAndSync(fd, bytes);
  const bool closed = CloseDescriptor(fd) == 0;
  if (!written || !closed) {
    fs::remove(PathOf(temporary), ec);
    return base::Tr("{0}: write error (is the disk full?)", {name});
  }
  fs::rename(PathOf(temporary), target, ec);
  if (ec) {
    const bool too_long = ec == std::errc::filename_too_long;
    fs::remove(PathOf(temporary), ec);
    if (too_long) return base::Tr("{0}: the name is too long for the system; nothing written", {name});
    return base::Tr("{0}: cannot replace the file", {name});
  }
  SyncFolder(folder);
  return {};
}

RandomAccessFile::~RandomAccessFile() { Close(); }

bool RandomAccessFile::Open(const std::string& name) {
  Close();
  file_ = OpenFile(name, "rb");
  return file_ != nullptr;
}

void RandomAccessFile::OpenBytes(std::vector<uint8_t> bytes) {
  Close();
  memory_ = std::move(bytes);
  in_memory_ = true;
}

void RandomAccessFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  in_memory_ = false;
  memory_.clear();
}

std::optional<uint64_t> RandomAccessFile::Size() {
  if (in_memory_) return memory_.size();
  if (file_ == nullptr || std::fseek(file_, 0, SEEK_END) != 0) return std::nullopt;
  const long size = std::ftell(file_);
  if (size < 0) return std::nullopt;
  return static_cast<uint64_t>(size);
}

bool RandomAccessFile::ReadAt(uint64_t position, uint8_t* out, std::size_t count) {
  if (in_memory_) {
    if (position > memory_.size() || count > memory_.size() - position) return false;
    if (count > 0) std::memcpy(out, memory_.data() + position, count);
    return true;
  }
  if (file_ == nullptr || position > static_cast<uint64_t>(LONG_MAX)) return false;
  if (std::fseek(file_, static_cast<long>(position), SEEK_SET) != 0) return false;
  return std::fread(out, 1, count, file_) == count;
}

int IoErrorCode(int error_number, int fallback) {
  switch (error_number) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: case EROFS: return 5;
    default: return fallback;
  }
}

namespace {

}  // namespace

AppendFile::~AppendFile() { Close(); }

std::optional<int> AppendFile::Open(const std::string& name) {
  Close();
  errno = 0;
  file_ = OpenFile(name, "ab");
  if (file_ == nullptr) return IoErrorCode(errno, 5);
  sync_ = std::make_unique<BackgroundSync>(file_);
  return std::nullopt;
}

bool AppendFile::LockExclusively() {
  if (file_ == nullptr) return false;
#if defined(_WIN32)
  // A lock on Windows keeps others from the bytes it covers: one byte far
  // beyond any protocol's end is locked, so that the file itself stays
  // readable (the report of a class may be made while a pupil works).
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
  if (handle == INVALID_HANDLE_VALUE) return false;
  OVERLAPPED where{};
  where.Offset = 0;
  where.OffsetHigh = 0x40000000;
  return LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
#elif defined(__EMSCRIPTEN__)
  return true;
#else
  int result;
  do {
    result = ::flock(fileno(file_), LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // A file system without locks (some network folders) cannot tell; the
  // protocol is still written there.
  return result == 0 || errno == ENOLCK || errno == EOPNOTSUPP;
#endif
}

bool AppendFile::Write(std::string_view bytes) {
  if (file_ == nullptr) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() || std::fflush(file_) != 0) return false;
  sync_->Request();
  return true;
}

bool AppendFile::WaitDurable() { return file_ != nullptr && sync_->Wait(); }

bool AppendFile::Close() {
  if (file_ == nullptr) return true;
  const bool synced = sync_->Finish();
  sync_.reset();
  std::FILE* file = file_;
  file_ = nullptr;
  return std::fclose(file) == 0 && synced;
}

}  // namespace platform::files
