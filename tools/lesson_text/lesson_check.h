// The checks a teacher runs before class: whether each task of a lesson can
// be solved at all with the steps, thrust levels, field and fuel it gives,
// whether its conditions fit their box, and which of its keys have no effect
// where they stand. The rules are the program's own: those of the task model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lesson_text/lesson_text.h"

namespace lesson_text {

struct CheckResult {
  std::string error;                  // the lesson does not load: why
  std::vector<std::string> warnings;  // "task 2, leg 3: ...", in task order
  bool ok() const { return error.empty(); }
};

// Checks the bytes of a lesson file. It uses the program's lesson state, and
// leaves it empty. `written`: the keys of the text the bytes were compiled
// from, for the warnings about a key written where it has no effect that
// only a text can earn (a field that every record holds is no key of a
// teacher's); none for a lesson file.
CheckResult CheckLesson(const std::vector<uint8_t>& bytes, const TaskKeys* written = nullptr);

}  // namespace lesson_text
