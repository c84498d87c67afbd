// The host the tests run the program's code on: a screen that is always
// there, frames that cost nothing and are counted, no keys, no time. A test
// that needs more overrides what it needs.
#pragma once

#include "platform/host.h"

namespace kvtest {

class TestHost : public platform::Host {
 public:
  bool DisplayPresent() override { return true; }
  bool OpenGraphics() override { return true; }
  void CloseGraphics() override {}
  void WaitFrame() override { ++frames; }
  void WaitForInput() override {}
  void Poll() override {}
  void Delay(unsigned) override {}
  platform::DateTime Now() override { return {}; }

  int frames = 0;
};

}  // namespace kvtest
