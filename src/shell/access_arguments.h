// The pupil's access options as the program is given them: the words
// --high-contrast, --dashed-steps, --thrust-numbers, --speak and --sounds
// before the lesson's name, and the setting KVERTI_ACCESS (the same names
// without the dashes, separated by commas), so that a school can set them
// once for a pupil's account or shortcut.
#pragma once

#include <string>
#include <vector>

#include "base/access_options.h"

namespace shell {

// The options that the leading words of `arguments` name, taken off them,
// with those of the setting (none when null). `unknown` gets the setting's
// words that name no option.
base::AccessOptions TakeAccessOptions(std::vector<std::string>& arguments, const char* setting,
                                      std::vector<std::string>* unknown = nullptr);

}  // namespace shell
