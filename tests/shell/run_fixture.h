// Tools for the tests that run the program's start-up and its single exit:
// a way to run code up to the single exit and see what it printed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "../fixtures.h"
#include "shell/exit.h"

namespace kvtest {

// How a piece of code ended: through the single exit (with its code) or by
// returning, and what it printed on standard output.
struct Ending {
  bool exited = false;
  int code = 0;
  std::string out;
};

template <class F>
Ending RunToEnd(F&& f) {
  Ending ending;
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (const shell::ProgramExit& exit) {
    ending.exited = true;
    ending.code = exit.code;
  }
  ending.out = testing::internal::GetCapturedStdout();
  return ending;
}

}  // namespace kvtest
