// The resource file of named pictures (KVERTI.PCD): its directory, the loading
// of one entry at a time and the streaming of entries larger than the buffer.
//
// Layout: an 80-byte header, then entries up to the end of the file. Each entry
// has a 32-byte header (two bytes not interpreted, a name of up to 21
// characters ended by 0, the decoded size and the entry size, both 32-bit
// little-endian) followed by the picture's compressed blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace resources {

inline constexpr uint32_t kFileHeaderBytes = 80;
inline constexpr uint32_t kEntryHeaderBytes = 32;
inline constexpr uint32_t kMaxEntryBuffer = 65520;
inline constexpr int kMaxDirectoryRows = 1024;

struct ResourceEntry {
  uint8_t leading[2] = {0, 0};
  std::string name;  // at most 21 characters
  uint32_t decoded_size = 0;
  uint32_t entry_size = 0;
  uint32_t position = 0;  // file offset of the entry's 32-byte header
};

// Error codes handed to ReportError.
enum ResourceError : int { kCannotOpen = 1, kReadFailed = 2, kNoSuchEntry = 3, kBadPicture = 6 };

// The picture store. Its reaction to errors and its hand-over of a picture's
// palette are virtual, so that the program and the tools bind them as they need.
class ResourceFile {
 public:
  ResourceFile() = default;
  virtual ~ResourceFile();
  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;

  // Opens the file and reads its directory; ReportError(1) when it cannot be opened.
  void Open(const std::string& path);
  // The same for a file whose bytes are already in memory.
  void OpenBytes(std::vector<uint8_t> bytes);
  void ReadDirectory();
  // Loads the first entry of that exact name; returns its decoded size.
  uint32_t LoadEntry(std::string_view name);
  // Loads the entry of that directory row (1-based), as LoadEntry does once it
  // has found the row; tools use it to reach every row, duplicates included.
  uint32_t LoadEntryAt(int number);
  void ReleaseEntryData();
  // Draws the loaded entry (resources/picture.cpp).
  void DrawPicture(bool with_palette);

  // Must not return when it ends the program; a tool's version may throw.
  virtual void ReportError(int code) = 0;
  virtual void ApplyPicturePalette(const uint8_t* palette768) = 0;

  const std::vector<ResourceEntry>& Directory() const { return directory_; }
  bool EntryLoaded() const { return !buffer_.empty(); }
  int CurrentEntry() const { return current_entry_; }
  bool Streaming() const { return streaming_; }
  // The decoded size of the loaded entry (0 when none is loaded).
  uint32_t CurrentDecodedSize() const;
  // The loaded entry's bytes as read so far, from its 32-byte header on (the
  // first 65 520 bytes of a streamed entry, before it is drawn).
  const std::vector<uint8_t>& EntryData() const { return buffer_; }
  // True when the last DrawPicture drew all the rows its picture claims;
  // false when it ended early on damaged data.
  bool DrawingComplete() const { return drawing_complete_; }
  // Closes the file and forgets the directory and the loaded entry.
  void Close();

 protected:
  platform::files::RandomAccessFile file_;
  uint64_t file_size_ = 0;
  std::vector<ResourceEntry> directory_;
  std::vector<uint8_t> buffer_;  // the loaded entry, from its 32-byte header on
  int current_entry_ = 0;        // 1-based; 0 when none
  bool streaming_ = false;
  uint32_t next_position_ = 0;
  uint32_t remaining_ = 0;
  bool drawing_complete_ = false;

  // Reads count bytes at a file offset; false when the seek or the read fails.
  bool ReadAt(uint64_t position, uint8_t* out, std::size_t count);
};

// The program's message for a resource error code (code page 866).
std::string_view ResourceErrorMessage(int code);

// One entry of a resource file to be written: its name (code page 866, at
// most 21 characters), the size its blocks decode to, and the blocks.
struct PackedEntry {
  std::string name;
  uint32_t decoded_size = 0;
  std::vector<uint8_t> blocks;
};
// The bytes of a whole resource file holding these entries in this order.
std::vector<uint8_t> WriteResourceImage(const std::vector<PackedEntry>& entries);

// The resource file the pictures of the screens come from (the field
// pictures of every task among them). The start-up puts the program's own in
// use; a test or a tool may put another.
void UseResourceFile(ResourceFile* file);
ResourceFile& Resources();

}  // namespace resources
