// Fuzz target for the lesson editor's side in the program (the calls its
// page makes into the WebAssembly, built here natively): arbitrary bytes are
// compiled as a lesson text, and loaded, decompiled and checked as a lesson
// file, and every task record of a lesson that loads is mapped between the
// screen and its world. Refusals are expected answers; anything the
// sanitizers see, or an answer that breaks the calls' promises, is a fault.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "lesson/task.h"

extern "C" {
const char* kv_editor_reply();
const uint8_t* kv_editor_data();
int kv_editor_data_size();
int kv_editor_compile(const uint8_t* text, int size, const char* file_name);
int kv_editor_load(const uint8_t* bytes, int size);
int kv_editor_decompile(const uint8_t* bytes, int size);
const char* kv_editor_check(const uint8_t* bytes, int size);
void kv_editor_world_to_screen(const uint8_t* record, double x, double y, int* out);
int kv_editor_screen_to_world(const uint8_t* record, int sx, int sy, float* out);
const char* kv_editor_layout();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const int n = static_cast<int>(size);
  // As a text: what compiles gives a lesson that loads and decompiles.
  if (kv_editor_compile(data, n, "fuzz.toml") == 1) {
    const std::string lesson(reinterpret_cast<const char*>(kv_editor_data()),
                             static_cast<std::size_t>(kv_editor_data_size()));
    const auto* bytes = reinterpret_cast<const uint8_t*>(lesson.data());
    if (kv_editor_load(bytes, static_cast<int>(lesson.size())) != 1) __builtin_trap();
    if (kv_editor_decompile(bytes, static_cast<int>(lesson.size())) != 1) __builtin_trap();
    const std::string text = kv_editor_reply();
    if (kv_editor_compile(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), "back.toml") !=
            1 ||
        std::string(reinterpret_cast<const char*>(kv_editor_data()), static_cast<std::size_t>(kv_editor_data_size())) !=
            lesson)
      __builtin_trap();
  } else if (std::strlen(kv_editor_reply()) == 0) {
    __builtin_trap();
  }
  // As a lesson file.
  const int loads = kv_editor_load(data, n);
  if (loads == 0 && std::strlen(kv_editor_reply()) == 0) __builtin_trap();
  const char* check = kv_editor_check(data, n);
  if (check == nullptr || check[0] != '{') __builtin_trap();
  if (kv_editor_decompile(data, n) == 1 && loads != 1) __builtin_trap();
  const lesson::Lesson lesson = lesson::ParseLesson(data, size);
  if (loads == 1 && lesson.ok()) {
    for (int t = 1; t <= lesson.TaskCount(); ++t) {
      const lesson::TaskRecord& record = lesson.TaskAt(t).record;
      int screen[2];
      float world[2];
      kv_editor_world_to_screen(record.bytes.data(), 1.5, -2.5, screen);
      kv_editor_screen_to_world(record.bytes.data(), screen[0], screen[1], world);
    }
  }
  return 0;
}
