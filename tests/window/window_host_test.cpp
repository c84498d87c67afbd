// The window host itself, in this process, under SDL's dummy video driver:
// the picture in the window, frames shown only when it changed, keys through
// the host to the keyboard driver, the loss of focus, PrintScreen, and the
// ends from outside.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/keyboard_port.h"
#include "platform/screenshot.h"
#include "platform/vga.h"
#include "window/window_host.h"
#include "support/keyboard_driver.h"
#include "base/png.h"
#include "platform/files.h"
#include "../x_server.h"

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace kb = platform::keyboard;
namespace vga = platform::vga;

namespace {

// Thrown by the quit hook in the closing test, so that ending the program becomes an unwind back
// into the test. It carries nothing because EXPECT_THROW matches by type alone.
struct QuitCalled {};

// Filled by RecordByte while that is the interrupt handler. It outlives a test, so a test that
// reads it clears it first.
std::vector<uint8_t> g_bytes;
void RecordByte(uint8_t byte) { g_bytes.push_back(byte); }

// Only queues the event; the host sees it at its next wait or poll. Just the scancode is filled in
// and the key symbol stays 0, so what the host does with these keys has to come from their
// position.
void PushKey(SDL_Scancode scancode, bool down, bool repeat = false) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  event.key.keysym.scancode = scancode;
  // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a negative
  // number on an error. A failed ASSERT returns from this helper, not from the test that called
  // it.
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void PushWindowEvent(uint32_t window, SDL_WindowEventID what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = what;
  event.window.windowID = window;
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// AH = 0 is the BIOS read key service: it takes the key out of the buffer and gives the scan code
// in AH and the character in AL, so plain Tab comes back as 0x0F09.
uint16_t ReadKeyServices() {
  kb::Registers r;
  r.ax = 0x0000;
  kb::CallKeyServices(r);
  return r.ax;
}

// A picture in which neighbouring pixels differ and all 16 colours occur.
void DrawPattern(int seed) {
  for (int address = 0; address < vga::kBytesPerLine * vga::kScreenHeight; ++address) {
    for (int plane = 0; plane < 4; ++plane) {
      // The cast keeps the low eight bits: address 40, plane 1, seed 3 gives 280 + 61 + 3 = 344,
      // stored as 88. Two seeds less than 256 apart change each byte written, which lets the
      // screenshot test tell its two pictures apart.
      vga::WritePlane(plane, static_cast<uint16_t>(address), static_cast<uint8_t>(address * 7 + plane * 61 + seed));
    }
  }
}

// The adapter, the keyboard state, the program hooks and the current host belong to the whole
// process, so the fixture sets them up afresh and undoes them around each test.
class WindowHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Run by hand the program gets no video driver from the test runner.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    // The mode is set before the window opens because opening already shows the adapter's picture
    // as the first frame.
    vga::SetGraphicsMode();
    support::InitKeyboardState();
    host_ = std::make_unique<platform::WindowHost>();
    platform::SetHost(host_.get());
    ASSERT_TRUE(host_->DisplayPresent());
    // A fatal failure in SetUp skips the test's body, so the tests can use the window without
    // checking for it; TearDown still runs.
    ASSERT_TRUE(host_->OpenGraphics());
  }
  void TearDown() override {
    // The hooks go first: the closing test's quit hook throws, and it must not be called while the
    // rest is taken down or in a later test.
    platform::SetProgramHooks({});
    support::RemoveKeyboard();
    host_.reset();
    platform::SetHost(nullptr);
  }
  std::unique_ptr<platform::WindowHost> host_;
};

}  // namespace

TEST_F(WindowHostTest, WindowShowsTheAdapterPictureByAWholeFactorLetterboxed) {
  DrawPattern(3);
  vga::SetPaletteRegister(6, 6);  // a colour away from the standard table
  // 1400 / 640 is 2.19 and 1000 / 480 is 2.08, so the largest whole factor is 2 and black is left
  // over on all four sides.
  SDL_SetWindowSize(SDL_GetWindowFromID(host_->WindowId()), 1400, 1000);
  host_->WaitFrame();

  std::vector<uint32_t> window;
  int width = 0, height = 0;
  ASSERT_TRUE(host_->ReadWindowPicture(window, width, height));
  ASSERT_EQ(width, 1400);
  ASSERT_EQ(height, 1000);
  std::vector<uint32_t> picture(static_cast<size_t>(vga::kScreenWidth) * vga::kScreenHeight);
  vga::RenderRgb(picture.data());

  // Scale 2 (1280 x 960), centred: 60 columns and 20 rows of black around.
  int wrong = 0;
  std::string first;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool inside = x >= 60 && x < 1340 && y >= 20 && y < 980;
      // Each picture pixel covers 2 x 2 window pixels: window pixel (63, 25) is column (63 - 60) /
      // 2 = 1 of row (25 - 20) / 2 = 2, index 2 * 640 + 1 = 1281.
      const uint32_t expected = inside ? picture[static_cast<size_t>((y - 20) / 2) * 640 + (x - 60) / 2] : 0;
      // The top byte is masked off, so only red, green and blue are compared.
      const uint32_t got = window[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
      // Mismatches are counted rather than reported one by one, as there are 1.4 million pixels.
      // The count goes up only on a mismatch, and the position is kept for the first.
      if (got != expected && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
    }
  }
  EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first;
}

TEST_F(WindowHostTest, FramesAreShownOnlyWhenThePictureChangedOrTheWindowNeedsIt) {
  // Later counts are relative to this one, and each step builds on the picture the step before
  // left, so steps cannot be reordered on their own.
  const uint64_t opened = host_->FramesShown();
  EXPECT_EQ(opened, 1u) << "the window shows the picture when it opens";
  host_->WaitFrame();
  host_->WaitFrame();
  host_->Delay(1);
  EXPECT_EQ(host_->FramesShown(), opened);

  vga::WritePlane(2, 4000, 0x5A);
  host_->WaitFrame();
  EXPECT_EQ(host_->FramesShown(), opened + 1);
  // Colour 0 fills nearly the whole screen here, so this changes the picture without a byte of
  // screen memory being written. It also shows that a delay, even of 0, brings the window up to
  // date.
  vga::WriteDac(0, vga::DacEntry{10, 20, 30});
  host_->Delay(0);
  EXPECT_EQ(host_->FramesShown(), opened + 2);

  PushWindowEvent(host_->WindowId(), SDL_WINDOWEVENT_EXPOSED);
  host_->WaitFrame();
  EXPECT_EQ(host_->FramesShown(), opened + 3) << "an exposed window gets the picture again";
  host_->WaitFrame();
  EXPECT_EQ(host_->FramesShown(), opened + 3);

  // Writes that leave the picture as it looks: a byte written with what it
  // holds, a register set to its value, the fade of a colour that no pixel
  // has, a black picture faded out.
  vga::WritePlane(2, 4000, 0x5A);
  host_->WaitFrame();
  vga::SetDisplayStart(vga::DisplayStart());
  vga::WriteDac(0, vga::DacEntry{10, 20, 30});
  host_->WaitFrame();
  // Ten steps, 63 down to 0. The one byte written, in plane 2, leaves pixels of colours 0 and 4
  // only, so none of these steps can be seen.
  for (int level = 63; level >= 0; level -= 7) {
    vga::WriteDac(vga::PaletteRegister(12), vga::DacEntry{static_cast<uint8_t>(level), 0, 0});
    host_->WaitFrame();
  }
  EXPECT_EQ(host_->FramesShown(), opened + 3) << "colour 12 is on no pixel";
  // Clearing the planes removes the few pixels of colour 4, one visible change. The background
  // keeps the DAC colour 10, 20, 30 set above.
  vga::FillRun(0, vga::kPlaneBytes, 0);
  host_->WaitFrame();
  EXPECT_EQ(host_->FramesShown(), opened + 4);
  for (int level = 30; level >= 0; level -= 5) {
    // The first pass turns that background black, which costs one frame. Colour 5 is then raised
    // to the fade's level, but no pixel has it, so the other six passes change nothing on screen.
    for (int c = 0; c < 16; ++c) vga::WriteDac(vga::PaletteRegister(c), vga::DacEntry{0, 0, 0});
    vga::WriteDac(vga::PaletteRegister(5), vga::DacEntry{static_cast<uint8_t>(level), 0, 0});
    host_->WaitFrame();
  }
  EXPECT_EQ(host_->FramesShown(), opened + 5) << "only the first step of the fade turns the picture black";
  host_->ShowPicture();
  EXPECT_EQ(host_->FramesShown(), opened + 6) << "asked for, the picture is shown changed or not";
}

TEST_F(WindowHostTest, KeysReachTheDriverAndTheHostKeysDoNot) {
  // RecordByte takes the handler's place, so the test sees the raw bytes the host sends, before a
  // driver interprets them.
  const kb::InterruptHandler previous = kb::SetInterruptHandler(RecordByte);
  g_bytes.clear();
  PushKey(SDL_SCANCODE_LALT, true);
  PushKey(SDL_SCANCODE_RETURN, true);
  PushKey(SDL_SCANCODE_RETURN, false);
  PushKey(SDL_SCANCODE_LALT, false);
  PushKey(SDL_SCANCODE_A, true);
  PushKey(SDL_SCANCODE_A, true, true);
  PushKey(SDL_SCANCODE_A, false);
  PushKey(SDL_SCANCODE_PAGEDOWN, true);
  PushKey(SDL_SCANCODE_PAGEDOWN, false);
  host_->WaitForInput();
  kb::SetInterruptHandler(previous);
  // Alt's 38 and B8 stand next to each other because Enter's press and release were both kept by
  // the host. A's repeat sends 1E again, and PageDown has E0 before its make and its break code.
  EXPECT_EQ(g_bytes, (std::vector<uint8_t>{0x38, 0xB8, 0x1E, 0x1E, 0x9E, 0xE0, 0x51, 0xE0, 0xD1}));
  EXPECT_TRUE(host_->FullScreen());
  EXPECT_TRUE(host_->WindowOpen());
}

TEST_F(WindowHostTest, LosingTheFocusReleasesHeldModifiersInTheDriver) {
  support::InstallKeyboard();
  PushKey(SDL_SCANCODE_LSHIFT, true);
  host_->WaitForInput();
  EXPECT_EQ(kb::BiosFlags1() & 0x02, 0x02);
  // No release of Shift is ever queued, so the cleared flag below can only come from the host's
  // handling of the lost focus.
  PushWindowEvent(host_->WindowId(), SDL_WINDOWEVENT_FOCUS_LOST);
  host_->Poll();
  EXPECT_EQ(kb::BiosFlags1(), 0);
  // Shift's release went elsewhere; Tab is now plain Tab.
  PushKey(SDL_SCANCODE_TAB, true);
  PushKey(SDL_SCANCODE_TAB, false);
  host_->WaitForInput();
  // With Shift still down in the driver this would be 0x0F00, the code for Shift+Tab.
  EXPECT_EQ(ReadKeyServices(), 0x0F09);
}

TEST_F(WindowHostTest, PrintScreenWritesTheScreenUnderTheNextFreeName) {
  const fs::path folder = fs::temp_directory_path() / ("kv-window-shots-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path previous = fs::current_path();
  // The shots go to the current folder under a relative name, so the test moves into an empty
  // folder, where numbering starts at 0001.
  fs::current_path(folder);
  support::InstallKeyboard();

  DrawPattern(1);
  const base::IndexedImage first = platform::CaptureScreen();
  PushKey(SDL_SCANCODE_PRINTSCREEN, true);
  PushKey(SDL_SCANCODE_PRINTSCREEN, false);
  // The poll has to come before the second pattern is drawn, or the first shot would show the
  // wrong picture.
  host_->Poll();
  DrawPattern(2);
  const base::IndexedImage second = platform::CaptureScreen();
  PushKey(SDL_SCANCODE_PRINTSCREEN, true);
  PushKey(SDL_SCANCODE_PRINTSCREEN, false);
  host_->Poll();

  base::IndexedImage read;
  std::string error;
  ASSERT_TRUE(platform::files::ReadIndexedPng("kverti-0001.png", read, &error)) << error;
  EXPECT_EQ(read.pixels, first.pixels);
  EXPECT_EQ(read.palette.size(), first.palette.size());
  ASSERT_TRUE(platform::files::ReadIndexedPng("kverti-0002.png", read, &error)) << error;
  EXPECT_EQ(read.pixels, second.pixels);
  EXPECT_FALSE(fs::exists("kverti-0003.png"));
  kb::Registers test;
  // AH = 1 looks for a key without taking it; the zero flag set means the buffer is empty.
  test.ax = 0x0100;
  kb::CallKeyServices(test);
  EXPECT_TRUE(test.zero_flag) << "PrintScreen reached the driver";

  fs::current_path(previous);
  fs::remove_all(folder);
}

TEST_F(WindowHostTest, ClosingTheWindowEndsTheProgramAtWhicheverWait) {
  platform::SetProgramHooks({.quit = [] { throw QuitCalled{}; }});
  enum class Wait { kKey, kFrame, kDelay, kPoll };
  for (Wait wait : {Wait::kKey, Wait::kFrame, Wait::kDelay, Wait::kPoll}) {
    for (bool by_close : {false, true}) {
      if (by_close) {
        PushWindowEvent(host_->WindowId(), SDL_WINDOWEVENT_CLOSE);
      } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        ASSERT_EQ(SDL_PushEvent(&quit), 1);
      }
      switch (wait) {
        case Wait::kKey: EXPECT_THROW(host_->WaitForInput(), QuitCalled); break;
        case Wait::kFrame: EXPECT_THROW(host_->WaitFrame(), QuitCalled); break;
        // The quit has to come out of the delay as an exception; a delay that merely ran its ten
        // seconds would return normally and fail.
        case Wait::kDelay: EXPECT_THROW(host_->Delay(10000), QuitCalled); break;
        case Wait::kPoll: EXPECT_THROW(host_->Poll(), QuitCalled); break;
      }
    }
  }
  // Once handled, the end asked for is not asked again.
  host_->Delay(1);
}

TEST_F(WindowHostTest, TextModeClosesTheWindow) {
  host_->CloseGraphics();
  EXPECT_FALSE(host_->WindowOpen());
  // SDL numbers its windows from 1, so 0 stands for no window.
  EXPECT_EQ(host_->WindowId(), 0u);
  // The frame clock goes on without a window.
  host_->WaitFrame();
  EXPECT_TRUE(host_->OpenGraphics());
  EXPECT_TRUE(host_->WindowOpen());
}

namespace {

// Whether a library whose name contains `part` is mapped into this process.
bool Loaded(const std::string& part) {
  // The file has one line for each mapping, with the library's path at its end. If it cannot be
  // opened the loop does not run and the answer is false, hence the caller's check that it exists.
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(WindowRenderer, AnXServerWithoutDirectRenderingGetsTheSoftwareRendererAndNoOpenGl) {
  if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb is not installed";
  if (!fs::exists("/proc/self/maps")) GTEST_SKIP() << "no /proc to read the loaded libraries from";
  kvtest::XServer x;
  ASSERT_FALSE(x.display().empty());
  // In a process of its own, which ends without the leak check: the X11
  // driver's session bus keeps memory to the end.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("DISPLAY", x.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    // Both variables could steer the choice of renderer from outside; without them the result
    // shows what the host chooses itself.
    unsetenv("SDL_RENDER_DRIVER");
    unsetenv("LIBGL_ALWAYS_SOFTWARE");
    vga::SetGraphicsMode();
    // The child cannot report through the test framework of its parent, so its result travels as
    // the exit code: 1 no window, 2 another renderer, 3 an OpenGL library loaded.
    int outcome = 0;
    {
      platform::WindowHost host;
      platform::SetHost(&host);
      if (!host.OpenGraphics()) {
        outcome = 1;
      } else {
        host.WaitFrame();
        if (host.RendererName() != "software") outcome = 2;
        else if (Loaded("libGLX") || Loaded("libLLVM")) outcome = 3;
      }
      platform::SetHost(nullptr);
    }
    // _exit also keeps the child from returning into the test runner and running the remaining
    // tests a second time. It runs no destructors, so the host lives in the inner block and is
    // gone by now.
    _exit(outcome);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code, so a crash is caught here and not read as one of
  // the outcomes.
  ASSERT_TRUE(WIFEXITED(status));
  const int outcome = WEXITSTATUS(status);
  EXPECT_NE(outcome, 1) << "the window did not open";
  EXPECT_NE(outcome, 2) << "another renderer than SDL's software one";
  EXPECT_NE(outcome, 3) << "the OpenGL library came into the program";
  EXPECT_EQ(outcome, 0);
}
