// What a pupil has asked the program to do for them beyond the usual screen:
// a palette of high contrast, the second pupil's steps dashed as well as in
// their own colour, the thrust levels written as numbers, the description
// spoken, sounds. All off by default, so that the usual screens stay exactly
// as they are. Set once at the start, from the command line or the setting,
// before the subsystems start; the drawing code reads them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

struct AccessOptions {
  bool high_contrast = false;
  bool dashed_steps = false;
  bool thrust_numbers = false;
  bool speak = false;
  bool sounds = false;
  friend bool operator==(const AccessOptions&, const AccessOptions&) = default;
};

const AccessOptions& Access();
void SetAccess(const AccessOptions& options);

// The option that a word names ("high-contrast", "dashed-steps",
// "thrust-numbers", "speak", "sounds"), turned on in `options`; false for
// any other word.
bool TurnOnAccessOption(std::string_view word, AccessOptions& options);
// The words of a setting: names separated by commas or blanks. The words
// that name no option come back, for a message.
std::vector<std::string> ReadAccessSetting(std::string_view setting, AccessOptions& options);

}  // namespace base
