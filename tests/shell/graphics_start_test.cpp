// The start of the graphics: a screen that can show the mode gets it, cleared
// to colour 0; a display that cannot, or a mode that cannot be set, ends the
// program with the adapter message.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/host.h"
#include "platform/vga.h"
#include "shell/exit.h"
#include "shell/startup.h"
#include "../test_host.h"

namespace vga = platform::vga;

namespace {

class StubDisplayHost : public kvtest::TestHost {
 public:
  StubDisplayHost(bool display, bool opens) : display_(display), opens_(opens) {}
  bool DisplayPresent() override { return display_; }
  bool OpenGraphics() override {
    ++opened;
    return opens_;
  }
  int opened = 0;

 private:
  bool display_, opens_;
};

// Runs StartGraphics; returns the exit code (-1: it returned) and the console text.
std::pair<int, std::string> Start(platform::Host& host) {
  platform::SetHost(&host);
  ::testing::internal::CaptureStdout();
  int code = -1;
  try {
    shell::StartGraphics();
  } catch (const shell::ProgramExit& e) {
    code = e.code;
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  platform::SetHost(nullptr);
  return {code, out};
}

TEST(GraphicsStart, ModeIsSetAndTheScreenCleared) {
  StubDisplayHost host(true, true);
  vga::WritePlane(2, 100, 0xFF);
  const auto [code, out] = Start(host);
  EXPECT_EQ(code, -1) << out;
  EXPECT_EQ(host.opened, 1);
  EXPECT_EQ(vga::ReadPlane(2, 100), 0);
  EXPECT_EQ(vga::PaletteRegister(6), 20);
}

TEST(GraphicsStart, UnsuitableDisplaysEndWithTheAdapterMessage) {
  for (const bool display : {false, true}) {
    StubDisplayHost host(display, false);
    const auto [code, out] = Start(host);
    EXPECT_EQ(code, 1) << "display " << display;
    EXPECT_EQ(out, "Для работы с программой требуется адаптер VGA\n") << "display " << display;
    // Without a display the mode is not even tried.
    EXPECT_EQ(host.opened, display ? 1 : 0);
  }
}

}  // namespace
