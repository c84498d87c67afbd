// The pupil's access options and the words that name them.
#include "base/access_options.h"

namespace base {

namespace {
AccessOptions g_options;
}  // namespace

// The reference is to the one shared object, so a later SetAccess shows through references already
// held; nothing here locks it.
const AccessOptions& Access() { return g_options; }
void SetAccess(const AccessOptions& options) { g_options = options; }

// Matching is exact and case-sensitive. Options are only ever turned on, and an unknown word
// leaves them untouched.
bool TurnOnAccessOption(std::string_view word, AccessOptions& options) {
  if (word == "high-contrast") options.high_contrast = true;
  else if (word == "dashed-steps") options.dashed_steps = true;
  else if (word == "thrust-numbers") options.thrust_numbers = true;
  else if (word == "speak") options.speak = true;
  else if (word == "sounds") options.sounds = true;
  else return false;
  return true;
}

// Adds to what is already on: "speak,, Foo" sets speak and returns "Foo".
std::vector<std::string> ReadAccessSetting(std::string_view setting, AccessOptions& options) {
  std::vector<std::string> unknown;
  std::size_t i = 0;
  while (i < setting.size()) {
    while (i < setting.size() && (setting[i] == ',' || setting[i] == ' ')) ++i;
    std::size_t end = i;
    while (end < setting.size() && setting[end] != ',' && setting[end] != ' ') ++end;
    // The word is empty only when separators end the setting, as in "speak, "; that is not
    // reported as unknown.
    if (end > i && !TurnOnAccessOption(setting.substr(i, end - i), options))
      unknown.emplace_back(setting.substr(i, end - i));
    i = end;
  }
  return unknown;
}

}  // namespace base
