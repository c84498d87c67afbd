// The resource file of named pictures: opening it, walking its chain of entry
// headers into the directory, and loading one entry at a time (the first
// 65 520 bytes of a larger entry; the picture drawer streams the rest).
#include "resources/resource_file.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "base/cp866.h"
#include "base/screen_texts.h"
#include "platform/files.h"

namespace resources {

using namespace base::literals;

namespace {

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

ResourceFile* g_store = nullptr;

}  // namespace

ResourceFile::~ResourceFile() {
  if (g_store == this) g_store = nullptr;
}

void ResourceFile::Close() {
  file_.Close();
  file_size_ = 0;
  directory_.clear();
  buffer_ = {};
  current_entry_ = 0;
  streaming_ = false;
  next_position_ = 0;
  remaining_ = 0;
}

void ResourceFile::Open(const std::string& path) {
  // The object starts from nothing: no file, no directory, no buffer.
  Close();
  if (!file_.Open(path)) {
    ReportError(kCannotOpen);
    return;
  }
  ReadDirectory();
}

void ResourceFile::OpenBytes(std::vector<uint8_t> bytes) {
  Close();
  file_.OpenBytes(std::move(bytes));
  ReadDirectory();
}

bool ResourceFile::ReadAt(uint64_t position, uint8_t* out, std::size_t count) {
  return file_.ReadAt(position, out, count);
}

void ResourceFile::ReadDirectory() {
  directory_.clear();
  if (!file_.IsOpen()) return;
  const std::optional<uint64_t> size = file_.Size();
  if (!size) {
    ReportError(kReadFailed);
    return;
  }
  file_size_ = *size;

  // The walk ends on any file: it moves forward by at least a whole header
  // each step, stores only headers that lie wholly inside the file, and stops
  // at the directory's 1024 rows. An entry that claims to be shorter than its
  // own header is not an entry; one that runs past the end of the file is
  // kept (its header is whole; loading it reports the read failure), but
  // nothing can follow it.
  uint64_t position = kFileHeaderBytes;
  while (position < file_size_ && directory_.size() < static_cast<std::size_t>(kMaxDirectoryRows)) {
    if (position + kEntryHeaderBytes > file_size_) break;
    uint8_t header[kEntryHeaderBytes];
    if (!ReadAt(position, header, sizeof header)) {
      ReportError(kReadFailed);
      return;
    }
    ResourceEntry row;
    row.leading[0] = header[0];
    row.leading[1] = header[1];
    const char* name = reinterpret_cast<const char*>(header + 2);
    row.name.assign(name, strnlen(name, 21));
    row.decoded_size = Read32(header + 24);
    row.entry_size = Read32(header + 28);
    row.position = static_cast<uint32_t>(position);
    if (row.entry_size < kEntryHeaderBytes) break;
    directory_.push_back(std::move(row));
    position += directory_.back().entry_size;
    if (position > file_size_) break;
  }
  directory_.shrink_to_fit();
}

uint32_t ResourceFile::LoadEntry(std::string_view name) {
  ReleaseEntryData();
  const auto row = std::find_if(directory_.begin(), directory_.end(),
                                [&](const ResourceEntry& e) { return e.name == name; });
  if (row == directory_.end()) {
    ReportError(kNoSuchEntry);
    return 0;
  }
  return LoadEntryAt(static_cast<int>(row - directory_.begin()) + 1);
}

uint32_t ResourceFile::LoadEntryAt(int number) {
  ReleaseEntryData();
  if (number < 1 || number > static_cast<int>(directory_.size())) {
    ReportError(kNoSuchEntry);
    return 0;
  }
  const ResourceEntry* row = &directory_[number - 1];
  const uint32_t size = row->entry_size;
  streaming_ = size > kMaxEntryBuffer;
  const uint32_t buffer_size = streaming_ ? kMaxEntryBuffer : size;
  remaining_ = streaming_ ? size - kMaxEntryBuffer : 0;

  // The buffer starts with the entry's own 32-byte header; the blocks follow.
  std::vector<uint8_t> buffer(buffer_size);
  if (!ReadAt(row->position, buffer.data(), buffer.size())) {
    streaming_ = false;
    remaining_ = 0;
    ReportError(kReadFailed);
    return 0;
  }
  buffer_ = std::move(buffer);
  current_entry_ = number;
  next_position_ = row->position + buffer_size;
  return row->decoded_size;
}

void ResourceFile::ReleaseEntryData() {
  buffer_ = {};
  current_entry_ = 0;
  streaming_ = false;
  remaining_ = 0;
}

uint32_t ResourceFile::CurrentDecodedSize() const {
  if (current_entry_ < 1 || current_entry_ > static_cast<int>(directory_.size())) return 0;
  return directory_[current_entry_ - 1].decoded_size;
}

std::string_view ResourceErrorMessage(int code) {
  switch (code) {
    case kCannotOpen:
      return base::ScreenN_("Не найден файл KVERTI.PCD"_cp);
    case kReadFailed:
      return base::ScreenN_("Ошибка чтения файла KVERTI.PCD"_cp);
    case kNoSuchEntry:
      return base::ScreenN_("Плохой файл KVERTI.PCD (#1)"_cp);
    default:
      // Code 6 (a picture whose first block does not decode) and anything
      // else the store may raise: the file is bad.
      return base::ScreenN_("Плохой файл KVERTI.PCD (#3)"_cp);
  }
}

std::vector<uint8_t> WriteResourceImage(const std::vector<PackedEntry>& entries) {
  // The file header is not read by the program; ours names the file's kind.
  static constexpr char kSignature[] = "Kvertis picture file\r\n\x1a";
  std::vector<uint8_t> out(kFileHeaderBytes, 0);
  std::memcpy(out.data(), kSignature, sizeof kSignature - 1);
  for (const PackedEntry& entry : entries) {
    uint8_t header[kEntryHeaderBytes] = {};
    std::memcpy(header + 2, entry.name.data(), std::min<std::size_t>(entry.name.size(), 21));
    const uint32_t entry_size = static_cast<uint32_t>(kEntryHeaderBytes + entry.blocks.size());
    for (int i = 0; i < 4; ++i) {
      header[24 + i] = static_cast<uint8_t>(entry.decoded_size >> (8 * i));
      header[28 + i] = static_cast<uint8_t>(entry_size >> (8 * i));
    }
    out.insert(out.end(), header, header + kEntryHeaderBytes);
    out.insert(out.end(), entry.blocks.begin(), entry.blocks.end());
  }
  return out;
}

void UseResourceFile(ResourceFile* file) { g_store = file; }

ResourceFile& Resources() {
  if (g_store == nullptr) throw std::logic_error("no resource file is in use");
  return *g_store;
}

}  // namespace resources
