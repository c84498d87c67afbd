// The access options from the command line and the setting.
#include "shell/access_arguments.h"

namespace shell {

base::AccessOptions TakeAccessOptions(std::vector<std::string>& arguments, const char* setting,
                                      std::vector<std::string>* unknown) {
  base::AccessOptions options;
  if (setting != nullptr) {
    std::vector<std::string> words = base::ReadAccessSetting(setting, options);
    if (unknown != nullptr) *unknown = std::move(words);
  }
  // Before the lesson's name, among the other options of the command line
  // ("--language en"), which stay where they are for the run to read.
  std::vector<std::string> rest;
  std::size_t i = 0;
  while (i < arguments.size() && arguments[i].rfind("--", 0) == 0) {
    if (arguments[i] == "--language") {
      rest.push_back(arguments[i++]);
      if (i < arguments.size()) rest.push_back(arguments[i++]);
      continue;
    }
    if (!base::TurnOnAccessOption(std::string_view(arguments[i]).substr(2), options)) break;
    ++i;
  }
  rest.insert(rest.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
  arguments = std::move(rest);
  return options;
}

}  // namespace shell
