// The window host: the program in a real window (SDL2), for pupils and
// teachers.
//
// The picture of the video adapter is shown scaled by a whole factor, sharp
// and letterboxed; the vertical retrace is a 60 Hz frame clock of our own;
// the keyboard's physical keys reach the keyboard driver as the scan codes of
// a PC keyboard. While the program waits for a key or a delay the host sleeps
// in SDL's event wait, so an idle lesson costs almost no processor time.
// Closing the window and the end signals (SIGINT, SIGTERM, SIGHUP) end the
// program through the single exit, as the end of the work does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/signals.h"
#include "window/window_host_keys.h"
#include "window/window_host_rules.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform {

class WindowHost : public Host {
 public:
  // Takes the end signals for the host (the previous handlers come back
  // when the host goes).
  WindowHost();
  ~WindowHost() override;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Starts SDL's video; false when it cannot start, when there is no display,
  // or when SDL fell back on a driver that shows nothing (unless
  // SDL_VIDEODRIVER asked for it by name).
  bool DisplayPresent() override;
  bool OpenGraphics() override;
  void CloseGraphics() override;
  // Shows the picture if it changed, then sleeps until the next frame tick.
  void WaitFrame() override;
  // Shows the picture if it changed, then sleeps in the event wait until
  // keyboard bytes have gone to the driver.
  void WaitForInput() override;
  void Poll() override;
  void Delay(unsigned milliseconds) override;
  DateTime Now() override;
  // Through SDL's audio, opened at the first sound; nothing when there is
  // no audio device.
  void PlaySamples(const std::vector<int16_t>& samples) override;

  bool WindowOpen() const { return window_ != nullptr; }
  // SDL's number of the window (0 when none is open): the events meant for
  // it carry it.
  uint32_t WindowId() const;
  bool FullScreen() const { return full_screen_; }
  void ToggleFullScreen();
  // Shows the picture now, changed or not: the adapter's picture converted,
  // uploaded and presented.
  void ShowPicture();
  // How many frames have been presented since the window opened.
  uint64_t FramesShown() const { return frames_shown_; }
  // The name of SDL's renderer that draws the window ("" when none is open).
  std::string RendererName() const;
  // The window's content as the last shown frame composes it, in pixels of
  // the drawable (0x00RRGGBB); false when no window is open or the renderer
  // cannot read back.
  bool ReadWindowPicture(std::vector<uint32_t>& pixels, int& width, int& height);
  // Writes the picture as an indexed PNG under the next free name in the
  // current directory (PrintScreen); false with a message on the error
  // stream when it cannot.
  bool SaveScreenshot();

 private:
  bool HandleEvent(const SDL_Event& event);  // true when keyboard bytes went to the driver
  void HandlePendingEvents(bool& delivered);
  void ShowIfNeeded();
  void CheckQuit();
  // Sleeps in the event wait until the counter reaches `deadline`, taking
  // keys and window events meanwhile.
  void WaitUntil(uint64_t deadline);
  bool CreateTexture();
  void Compose();
  // Converts the adapter's picture and presents it unless it looks exactly
  // as the frame shown last and the window does not need it again.
  void Present(bool always);
  // Opens the window and its renderer; false when neither kind works.
  bool CreateWindowAndRenderer(int scale);

  bool video_ready_ = false;
  bool audio_tried_ = false;
  uint32_t audio_device_ = 0;
  bool display_checked_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool full_screen_ = false;
  bool dirty_ = true;  // the window needs the picture again (exposed, resized)
  uint64_t shown_change_count_ = 0;
  std::vector<uint32_t> shown_picture_;  // the frame last presented, empty before the first
  std::vector<uint32_t> next_picture_;
  uint64_t frames_shown_ = 0;
  bool quit_requested_ = false;
  uint64_t ticks_per_second_ = 1;
  window_rules::FrameClock clock_{1};
  window_keys::KeyRouter keys_;
  signals::EndSignalGuard end_signals_;
};

}  // namespace platform
