// File identity, device names, read-only files and the output check.
#include "platform/file_identity.h"

#include <cerrno>
#include <climits>
#include <string_view>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/message_catalog.h"
#include "platform/files.h"

namespace platform::files {

namespace {

#ifdef _WIN32
// The first conversion call only measures, the second fills the buffer. An empty result stands for
// an empty name and for a failed conversion alike, so callers treat it as a name that reaches
// nothing.
std::wstring Wide(const std::string& name) {
  if (name.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), wide.data(), length);
  return wide;
}

std::string Narrow(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
  return out;
}
#endif

// The components of a name, "/" and "\" both separating them.
std::vector<std::string_view> Components(std::string_view name) {
  // The parts are views into the caller's text, which must outlive them.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // The loop runs one step past the end so that the last component is stored too. Empty parts are
  // dropped: "a//b\c" gives a, b and c.
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/' || name[i] == '\\') {
      if (i > start) parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// Folds ASCII letters only, whatever the locale; this is enough because the device names compared
// below are all ASCII.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDeviceComponent(std::string_view part) {
  // Windows reads the device in what stands before the first dot or colon,
  // trailing blanks dropped: "nul.txt", "Aux .log" and "com1:" are devices.
  std::size_t end = part.find_first_of(".:");
  if (end == std::string_view::npos) end = part.size();
  while (end > 0 && part[end - 1] == ' ') --end;
  std::string base;
  for (std::size_t i = 0; i < end; ++i) base += Lower(part[i]);
  if (base == "con" || base == "prn" || base == "aux" || base == "nul" || base == "conin$" || base == "conout$")
    return true;
  // The length test comes first, so base[3] exists when it is read. "LPT1 .txt" is cut to "lpt1"
  // and matches; "com0" and "com10" do not.
  return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& name) {
  if (name.empty()) return std::nullopt;
#ifdef _WIN32
  const std::wstring wide = Wide(name);
  if (wide.empty()) return std::nullopt;
  // No access asked, only the file's information: a file that another
  // program holds open is still told.
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = GetFileInformationByHandle(handle, &info) != 0;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
#else
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return std::nullopt;
  // The inode fills the low index and the high one stays 0, so comparing all three fields amounts
  // to comparing device and inode.
  return FileIdentity{static_cast<uint64_t>(status.st_dev), 0, static_cast<uint64_t>(status.st_ino)};
#endif
}

bool IsDeviceName(const std::string& name) {
  // Folders in the path count as well as the last component: "aux/lesson.kve" is a device name
  // here.
  for (std::string_view part : Components(name))
    if (IsDeviceComponent(part)) return true;
  return false;
}

bool IsReadOnlyFile(const std::string& name) {
  if (name.empty()) return false;
#ifdef _WIN32
  const std::wstring wide = Wide(name);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the read-only bit
  // means anything.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
#else
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return false;
  // The permission bits, not only access(): the administrator may write
  // anything, and a file that nobody may write stays unwritten by the tools
  // too.
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(name.c_str(), W_OK) != 0;
#endif
}

bool IsNameTooLong(const std::string& name) {
#ifdef _WIN32
  // A folder entry holds 255 UTF-16 units; a path of a program that
  // declares long paths may have 32767.
  for (std::string_view part : Components(name))
    if (Wide(std::string(part)).size() > 255) return true;
  return Wide(name).size() >= 32767;
#else
  for (std::string_view part : Components(name))
    if (part.size() > NAME_MAX) return true;
  // PATH_MAX counts the terminating zero, so a name of exactly PATH_MAX bytes no longer fits.
  return name.size() >= PATH_MAX;
#endif
}

// The checks on the output alone come first and hold even with an empty input list, which is how
// WriteFileSafely calls this. After them the first input that matches is the one named in the
// message.
std::string OutputRefusal(const std::string& output, const std::vector<std::string>& inputs) {
  if (IsDeviceName(output)) return base::Tr("{0}: is a name kept for a device, not a file; nothing written", {output});
  if (IsNameTooLong(output)) return base::Tr("{0}: the name is too long for the system; nothing written", {output});
  if (IsReadOnlyFile(output)) return base::Tr("{0}: is read-only; it is not replaced", {output});
  const std::optional<FileIdentity> target = IdentityOf(output);
  // An output not there yet is still an input that the program's lookup
  // finds under it ignoring case: the same name in the same folder, folded.
  const std::size_t cut = output.find_last_of("/\\");
  // The separator stays on the folder, so a file in the root gives "/" and not an empty name,
  // which would have no identity.
  const std::string folder = cut == std::string::npos ? "." : output.substr(0, cut + 1);
  const std::string leaf = FoldNameCase(cut == std::string::npos ? output : output.substr(cut + 1));
  for (const std::string& input : inputs) {
    // The input is compared as the file the lookup really opens, while the message keeps the
    // spelling the user gave.
    const std::string name = ResolveName(input);
    const std::optional<FileIdentity> id = IdentityOf(name);
    // An input that reaches no file has nothing to lose to the output.
    if (!id) continue;
    bool same = target && *target == *id;
    if (!target) {
      const std::size_t input_cut = name.find_last_of("/\\");
      const std::string input_folder = input_cut == std::string::npos ? "." : name.substr(0, input_cut + 1);
      const std::string input_leaf = input_cut == std::string::npos ? name : name.substr(input_cut + 1);
      // With no output file to identify, the folded leaves and the identities of the two folders
      // decide. For the input "lesson.kve" and a missing output "./Lesson.KVE", both leaves fold
      // to "lesson.kve" and "." and "./" are one folder, so the output is refused.
      same = FoldNameCase(input_leaf) == leaf && SameFile(input_folder, folder);
    }
    if (same) return base::Tr("{0}: is the same file as the input {1}; nothing written", {output, input});
  }
  return {};
}

std::string ExecutableFolder() {
  std::string path;
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A path that does not fit is cut and the buffer's full size returned, so only a smaller
    // length proves the path whole. Otherwise the buffer doubles from 260 until it has reached
    // 32768 or more.
    if (length < buffer.size()) {
      path = Narrow(buffer.data(), length);
      break;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
#elif defined(__EMSCRIPTEN__)
  return {};
#else
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  // readlink cuts a long target without an error and adds no terminating zero, so a completely
  // filled buffer is taken as a cut path.
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  path.assign(buffer.data(), static_cast<std::size_t>(length));
#endif
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  // A separator at position 0 is the root itself and is kept: "/kvtool" gives "/", while
  // "/usr/bin/kvtool" gives "/usr/bin".
  return path.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace platform::files
