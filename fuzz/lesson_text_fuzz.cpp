// Fuzz target for the lesson compiler: arbitrary bytes are compiled as a
// lesson text. Faults of the text are expected answers, but they must come
// with no bytes; what compiles must load, decompile, and compile from that
// text to the same bytes. Anything the sanitizers see is a fault too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lesson/task.h"
#include "lesson_text/lesson_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const lesson_text::Compiled compiled = lesson_text::CompileLesson(text, "fuzz.toml");
  if (!compiled.ok()) {
    if (!compiled.bytes.empty()) __builtin_trap();
    for (const lesson_text::Diagnostic& d : compiled.errors)
      if (d.message.empty()) __builtin_trap();
    return 0;
  }
  if (!lesson::ParseLesson(compiled.bytes).ok()) __builtin_trap();
  const lesson_text::Decompiled back = lesson_text::DecompileLesson(compiled.bytes);
  if (!back.ok()) __builtin_trap();
  const lesson_text::Compiled again = lesson_text::CompileLesson(back.text, "back.toml");
  if (!again.ok() || again.bytes != compiled.bytes) __builtin_trap();
  return 0;
}
