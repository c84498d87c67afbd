// The command line of a kvtool command, read the same way by every command:
// "--help" or "-h" asks for the command's help, an option with a value takes
// the next word, "--" ends the options, and a word that begins with "-" and
// names no option is refused; the other words are the command's plain
// arguments, in their order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "translate.h"

namespace kvtool {

class Options {
 public:
  // An option without a value; *set becomes true when it is given.
  Options& Flag(std::string name, bool* set);
  // An option with a value, the word after it; `needs` says what it wants
  // when the word is missing ("--task needs a task number from 1"). An
  // option given twice is refused.
  Options& Value(std::string name, std::optional<std::string>* value, std::string needs = N_("a value"));
  // After the first plain argument a word that begins with "-" is a plain
  // argument too (a lesson run's protocol may be named so).
  Options& DashWordsAfterPlain();

  // Reads the arguments. Options end on `--help` at once; on a fault the
  // options read so far are kept and the fault names the word.
  enum class Result { kParsed, kHelp, kFault };
  Result Parse(const std::vector<std::string>& arguments);

  const std::vector<std::string>& Plain() const { return plain_; }
  const std::string& Fault() const { return fault_; }

 private:
  struct Option {
    std::string name;
    bool* flag = nullptr;
    std::optional<std::string>* value = nullptr;
    std::string needs;
  };
  std::vector<Option> options_;
  bool dash_words_after_plain_ = false;
  std::vector<std::string> plain_;
  std::string fault_;
};

// Prints "kvtool COMMAND: fault (see kvtool COMMAND --help)" to standard
// error and returns the exit code.
int UsageFault(const std::string& command, const std::string& fault, int exit_code);

// Reads the command's options: on --help prints its help and gives 0, on a
// fault gives UsageFault's exit code; none when the command goes on.
std::optional<int> ReadOptions(Options& options, const std::vector<std::string>& arguments,
                               const std::string& command, const std::function<void()>& help, int fault_code);

}  // namespace kvtool
