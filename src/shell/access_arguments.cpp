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
  std::size_t taken = 0;
  while (taken < arguments.size() && arguments[taken].rfind("--", 0) == 0 &&
         base::TurnOnAccessOption(std::string_view(arguments[taken]).substr(2), options))
    ++taken;
  arguments.erase(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(taken));
  return options;
}

}  // namespace shell
