// Fuzz target for the class folder's recovery: arbitrary bytes are a
// folder's pupils.json and journal, and the folder is opened as kvtool serve
// opens it at its start, then closed. A list that cannot be read is an
// expected refusal, with a message; anything the sanitizers see, a journal
// reading that does not account for every byte, a file that the recovery
// leaves with a line cut off, or a store that does not hold what its files
// hold, is a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "class_server/class_store.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
  static const fs::path folder = [] {
    std::string name = (fs::temp_directory_path() / "kv-journal-fuzz-XXXXXX").string();
    if (mkdtemp(name.data()) == nullptr) std::abort();
    // Gone with the fuzzer (a plain buffer, which outlives every static).
    static char kept[4096];
    std::snprintf(kept, sizeof kept, "%s", name.c_str());
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::path(kept), ec);
    });
    return fs::path(name);
  }();
  return folder;
}

void Write(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
  const std::string_view list(reinterpret_cast<const char*>(data + 2), split);
  const std::string_view journal(reinterpret_cast<const char*>(data + 2 + split), size - 2 - split);

  // The journal read alone: every byte is in a record, damage or a torn tail.
  const class_server::JournalScan scan = class_server::ScanJournal(journal);
  uint64_t accounted = scan.damaged_bytes + scan.torn_bytes;
  for (const class_server::JournalRecord& r : scan.records) {
    if (r.line.data() < journal.data() || r.line.data() + r.line.size() > journal.data() + journal.size())
      __builtin_trap();
    accounted += 25 + r.line.size();
  }
  if (accounted != journal.size() || (scan.damaged_bytes > 0) != (scan.damaged_runs > 0)) __builtin_trap();

  // The folder opened on them.
  const fs::path& folder = Folder();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);
  fs::create_directories(folder / ".kverti-class", ec);
  if (!list.empty()) Write(folder / ".kverti-class/pupils.json", list);
  Write(folder / ".kverti-class/journal", journal);
  std::string error;
  std::unique_ptr<class_server::ClassStore> store = class_server::ClassStore::Open(folder.string(), 100, error);
  if (store == nullptr) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  for (int p = 0; p < store->PupilCount(); ++p) {
    for (int s = 0; s < class_server::kStreamCount; ++s) {
      const auto stream = static_cast<class_server::Stream>(s);
      const std::string held = Read(store->FilePath(p, stream));
      if (!held.empty() && held.back() != '\n') __builtin_trap();
      if (store->ReadStream(p, stream) != held) __builtin_trap();
      if (store->Stored(p)[s] != static_cast<uint64_t>(std::count(held.begin(), held.end(), '\n'))) __builtin_trap();
    }
  }
  if (!store->Close().empty()) __builtin_trap();
  if (!Read(folder / ".kverti-class/journal").empty()) __builtin_trap();
  return 0;
}
