// Files: names found whatever their case, the existence test, whole-file
// reads and writes, the resource file's reads at offsets and the protocol's
// durable appends. Everything the program does with files goes through here.
//
// Lesson files and resource files are named without regard to case; on today's systems a lesson
// named LESSON must still open lesson.kve, and the resource file may be
// KVERTI.PCD or kverti.pcd. A name is looked up exactly first, then ignoring
// case within its folder. Both "/" and "\" separate folders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/png.h"
#include "platform/background_sync.h"

namespace platform::files {

// Names are UTF-8 everywhere in the programs: on the command line (as
// platform/dos.h hands it over), in a folder's listing, in a protocol's
// lines and in what the class server makes. Windows keeps names in UTF-16
// and turns a narrow name into one through the ANSI code page, which knows
// no Cyrillic letters in most schools' settings: every name therefore goes
// to the system through these, never through a path made of a narrow string
// or a narrow C library call. A name that is no UTF-8 is left to the system
// as it stands.
std::filesystem::path PathOf(std::string_view name);
// The path's name as the programs keep it (UTF-8), for printing and for
// handing on.
std::string NameOf(const std::filesystem::path& path);
// std::fopen of a UTF-8 name (on Windows through its UTF-16 form).
std::FILE* OpenFile(const std::string& name, const char* mode);

// The name with every Latin and Russian capital letter made small (UTF-8;
// every other byte kept): two names that differ only in case fold alike.
std::string FoldNameCase(std::string_view name);

// The name to open: the given one when it exists as it stands or when nothing
// matches, else the first entry of its folder whose name differs only in case.
std::string ResolveName(const std::string& name);

// True when the operating system reports an entry of that name (a folder
// counts); false for an empty name.
bool FileExists(const std::string& name);

// True when both names reach the same file (two names, a link, a path
// spelt otherwise); false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// True when the name is a plain file whose last byte is not a line feed: its
// last line was cut off (a full disk, a killed process) and what is appended
// next would be glued onto it.
bool EndsWithinLine(const std::string& name);

enum class ReadResult { kRead, kNotFound, kFailed };
// Reads a regular file whole, or its first max_bytes bytes. A name that
// opens no regular file (none, or a folder) is kNotFound; a file that cannot
// be read through is kFailed.
ReadResult ReadWholeFile(const std::string& name, std::size_t max_bytes, std::vector<uint8_t>& out);

// Writes a whole file anew; false when it cannot be written.
bool WriteWholeFile(const std::string& name, const std::vector<uint8_t>& bytes);

// Writes a file the tools make (a resource file, a compiled lesson, a
// report) so that the target is either as it was or the whole new file: the
// bytes go to a temporary file of a unique name beside it, created anew
// (never through a link that stands there), put on the disk and then renamed
// over the target. A target that is a link, a device or a folder is refused.
// Empty when it worked; otherwise what went wrong, naming the file. A
// private file is readable and writable by its owner alone, whatever it was.
enum class Access { kShared, kPrivate };
std::string WriteFileSafely(const std::string& name, const std::vector<uint8_t>& bytes,
                            Access access = Access::kShared);

// Writes an 8-bit indexed PNG file; false (with the reason, naming the file,
// in *error) when it cannot.
bool WriteIndexedPng(const std::string& path, const base::IndexedImage& image, std::string* error);
// Reads an indexed PNG file; false with the reason when the file is missing,
// damaged or not an indexed image.
bool ReadIndexedPng(const std::string& path, base::IndexedImage& image, std::string* error);

// A file read at offsets (the resource file); closed with the object.
class RandomAccessFile {
 public:
  RandomAccessFile() = default;
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  // False when the file cannot be opened for reading.
  bool Open(const std::string& name);
  // Serves the reads from these bytes instead of a file: a file that is
  // already in memory (the fuzz targets read thousands of them a second).
  void OpenBytes(std::vector<uint8_t> bytes);
  void Close();
  bool IsOpen() const { return file_ != nullptr || in_memory_; }
  // The file's length in bytes; none when it cannot be told.
  std::optional<uint64_t> Size();
  // Reads count bytes at a file offset; false when the seek or the read fails.
  bool ReadAt(uint64_t position, uint8_t* out, std::size_t count);

 private:
  std::FILE* file_ = nullptr;
  bool in_memory_ = false;
  std::vector<uint8_t> memory_;
};

// The run-time I/O error code of a failed file operation, from the system's
// error number: 2 not found, 3 path not found, 4 too many open files, 5
// access denied, or fallback when it names none of these.
int IoErrorCode(int error_number, int fallback);
inline constexpr int kDiskWriteError = 101;

// A text file written line by line to its end (the protocol): every write
// is put on the disk itself before it returns, so that neither a crash nor a
// power cut loses it. Closed with the object.
class AppendFile {
 public:
  AppendFile() = default;
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Opens the file for appending, creating it when it does not exist; on a
  // failure the run-time I/O error code.
  std::optional<int> Open(const std::string& name);
  bool IsOpen() const { return file_ != nullptr; }
  // Takes the file for this program alone until it is closed (an advisory
  // lock that every program writing a protocol takes): false when another
  // program holds it. Reading the file is not hindered.
  bool LockExclusively();
  // Hands the bytes to the system at once, so that a crash of the program
  // loses none of them, and has them put on the disk in the background;
  // false when the write fails (a failed sync shows at the next wait).
  bool Write(std::string_view bytes);
  // Waits until everything written is on the disk; false when a sync failed.
  bool WaitDurable();
  // Both: the bytes are on the disk when it returns true.
  bool WriteDurably(std::string_view bytes) { return Write(bytes) && WaitDurable(); }
  // Puts everything on the disk and closes the file; false when either fails.
  bool Close();
  // The syncs made so far, for the benchmarks.
  uint64_t Syncs() const { return sync_ ? sync_->Syncs() : 0; }

 private:
  std::FILE* file_ = nullptr;
  std::unique_ptr<BackgroundSync> sync_;
};

}  // namespace platform::files
