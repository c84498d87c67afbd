// The options of the kvtool commands.
#include "options.h"
#include "translate.h"

#include <iostream>

#include "platform/headless_host.h"

namespace kvtool {

// Collects a command's option declarations and matches the argument words against them in order.
// Flag, Value and DashWordsAfterPlain return the object itself, so declarations chain; they come
// before Parse, which writes its results through the caller's pointers, so those variables must
// still exist then. ReadOptions turns the outcome of Parse into an exit code or an empty result
// that lets the command go on.
Options& Options::Flag(std::string name, bool* set) {
  options_.push_back({std::move(name), set, nullptr, {}});
  return *this;
}

Options& Options::Value(std::string name, std::optional<std::string>* value, std::string needs) {
  options_.push_back({std::move(name), nullptr, value, std::move(needs)});
  return *this;
}

Options& Options::DashWordsAfterPlain() {
  dash_words_after_plain_ = true;
  return *this;
}

Options::Result Options::Parse(const std::vector<std::string>& arguments) {
  plain_.clear();
  fault_.clear();
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (options_ended) {
      plain_.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    if (word == "--help" || word == "-h") return Result::kHelp;
    const Option* option = nullptr;
    for (const Option& o : options_)
      if (o.name == word) option = &o;
    if (option == nullptr) {
      // A lone "-" has size 1 and counts as plain. Words that name an option were matched above
      // and do not get here.
      const bool dash_word = word.size() > 1 && word[0] == '-';
      if (dash_word && !(dash_words_after_plain_ && !plain_.empty())) {
        fault_ = Tr("unknown option {0}", {platform::QuoteWord(word)});
        return Result::kFault;
      }
      plain_.push_back(word);
      continue;
    }
    if (option->flag != nullptr) {
      *option->flag = true;
      continue;
    }
    // The next word is taken whatever it looks like, so "--scroll -4" gives the value "-4".
    if (i + 1 >= arguments.size()) {
      fault_ = Tr("{0} needs {1}", {word, Tr(option->needs.c_str())});
      return Result::kFault;
    }
    // The caller's optional must start empty; a default put there would be refused as a second
    // value.
    if (option->value->has_value()) {
      fault_ = Tr("{0} given twice", {word});
      return Result::kFault;
    }
    *option->value = arguments[++i];
  }
  return Result::kParsed;
}

int UsageFault(const std::string& command, const std::string& fault, int exit_code) {
  std::cerr << Tr("kvtool {0}: {1} (see kvtool {0} --help)", {command, fault}) << "\n";
  return exit_code;
}

std::optional<int> ReadOptions(Options& options, const std::vector<std::string>& arguments,
                               const std::string& command, const std::function<void()>& help, int fault_code) {
  switch (options.Parse(arguments)) {
    case Options::Result::kParsed: return std::nullopt;
    case Options::Result::kHelp: help(); return 0;
    case Options::Result::kFault: return UsageFault(command, options.Fault(), fault_code);
  }
  return std::nullopt;
}

}  // namespace kvtool
