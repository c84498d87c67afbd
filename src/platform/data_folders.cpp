#include "platform/data_folders.h"

#include <climits>
#include <cstddef>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <unistd.h>
#endif

namespace platform::files {

std::vector<std::string> DataFoldersBeside(const std::string& executable_folder) {
  if (executable_folder.empty()) return {};
  const bool ends_in_separator = executable_folder.back() == '/' || executable_folder.back() == '\\';
  const std::string base = ends_in_separator ? executable_folder : executable_folder + "/";
  return {executable_folder, base + "../share/kverti"};
}

std::string ExecutableFolder() {
  std::string path;
#if defined(_WIN32)
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), nullptr, 0,
                                        nullptr, nullptr);
  if (bytes <= 0) return {};
  path.resize(static_cast<std::size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, buffer.data(), static_cast<int>(buffer.size()), path.data(), bytes, nullptr,
                      nullptr);
#elif defined(__EMSCRIPTEN__)
  return {};
#else
  std::string buffer(PATH_MAX, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return {};
  path.assign(buffer.data(), static_cast<std::size_t>(length));
#endif
  const std::size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos) return {};
  return path.substr(0, cut == 0 ? 1 : cut);
}

}  // namespace platform::files
