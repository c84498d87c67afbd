// The window host on SDL2: the window and its picture, the frame clock and
// the waits, the keyboard, PrintScreen, and the ends from outside (the
// window closed, the end signals).
#include "window/window_host.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>
#include <system_error>

#include "base/cp866.h"
#include "base/screen_texts.h"
#include "base/sound.h"
#include "platform/files.h"
#include "platform/keyboard_port.h"
#include "platform/screenshot.h"
#include "platform/signals.h"
#include "platform/vga.h"
#ifdef KV_HAVE_X11
#include <X11/Xlib.h>
#endif
#ifdef _WIN32
#include "window/console_breaks.h"
#endif

namespace platform {

namespace {

// The longest single sleep in a wait: a signal only sets a flag, and the
// host looks at it whenever it wakes, so an end asked for from outside is
// seen within this time even when no event comes.
constexpr uint64_t kLongestSleepMs = 100;

// The window's title in the run's language (UTF-8, as the window system
// takes it).
std::string WindowTitle() {
  using namespace base::literals;
  return base::ToUtf8(base::OnScreen(base::ScreenN_("Квертис"_cp)));
}

#ifdef KV_HAVE_X11
// The X connection is gone (the X server died, or another client destroyed
// the window and with it what the program was drawing into). Xlib will not
// let the program go on, and nothing may return into it: the work ends
// here, with the closing lines, as closing the window ends it.
int OnDisplayLost(Display*) { platform::EndImmediately(); }
#endif

// Whether the OpenGL of this display would draw on the processor, found
// without loading it: LIBGL_ALWAYS_SOFTWARE asks for that, and an X server
// without the direct rendering extensions (DRI2, DRI3), as a virtual frame
// buffer or a machine without a graphics driver has, leaves its clients
// nothing else. Elsewhere a graphics card is taken to be there.
bool OpenGlOnProcessor() {
  const char* forced = SDL_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced != nullptr && *forced != '\0' && std::string_view(forced) != "0") return true;
#ifdef KV_HAVE_X11
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return false;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  int opcode = 0, event = 0, error = 0;
  const bool direct = XQueryExtension(display, "DRI3", &opcode, &event, &error) != 0 ||
                      XQueryExtension(display, "DRI2", &opcode, &event, &error) != 0;
  XCloseDisplay(display);
  return !direct;
#else
  return false;
#endif
}

// Whether the current OpenGL context (the renderer's) names a rasteriser on
// the processor.
bool OpenGlNamedSoftware() {
  using GetString = const unsigned char*(SDLCALL*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  const unsigned char* name = get_string(kGlRenderer);
  return name != nullptr && window_rules::SoftwareRasteriser(reinterpret_cast<const char*>(name));
}

bool NameTaken(const std::string& name) {
  std::error_code error;
  const bool exists = std::filesystem::exists(platform::files::PathOf(name), error);
  // A name that cannot be checked is not used: better no screenshot than an
  // earlier one overwritten.
  return exists || static_cast<bool>(error);
}

}  // namespace

WindowHost::WindowHost() {
  ticks_per_second_ = std::max<uint64_t>(1, SDL_GetPerformanceFrequency());
  clock_ = window_rules::FrameClock(ticks_per_second_);
#ifdef _WIN32
  console_breaks::Take();
#endif
}

WindowHost::~WindowHost() {
#ifdef _WIN32
  console_breaks::GiveBack();
#endif
  CloseGraphics();
  if (audio_device_ != 0) {
    SDL_CloseAudioDevice(audio_device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (video_ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

void WindowHost::PlaySamples(const std::vector<int16_t>& samples) {
  if (!audio_tried_) {
    audio_tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      SDL_AudioSpec want{};
      want.freq = base::kSoundRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 1024;
      audio_device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (audio_device_ == 0) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (audio_device_ == 0) std::cerr << "No sound: " << SDL_GetError() << "\n";
    else SDL_PauseAudioDevice(audio_device_, 0);
  }
  if (audio_device_ == 0 || samples.empty()) return;
  SDL_QueueAudio(audio_device_, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(int16_t)));
}

bool WindowHost::DisplayPresent() {
  if (display_checked_) return video_ready_;
  display_checked_ = true;

  // main() is ours, not SDL's; SDL is told so that it starts on every
  // system without its own entry point.
  SDL_SetMainReady();
  // The host takes the end signals itself (platform/signals.h), so that
  // they end the work through the single exit like a closed window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#ifdef SDL_HINT_WINDOWS_DPI_AWARENESS
  // Without this Windows stretches the window on scaled screens and blurs
  // the pixels.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
#endif
  // A lesson standing idle should not keep a school computer from locking.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Sharp pixels, and no renderer's vsync: the frame clock is our own.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");

  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
#ifdef KV_HAVE_X11
  if (driver != nullptr && std::string_view(driver) == "x11") XSetIOErrorHandler(OnDisplayLost);
#endif
  if (!window_rules::DriverAccepted(driver == nullptr ? "" : driver, SDL_getenv("SDL_VIDEODRIVER")) ||
      SDL_GetNumVideoDisplays() < 1) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  video_ready_ = true;
  return true;
}

bool WindowHost::CreateTexture() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, vga::kScreenWidth,
                               vga::kScreenHeight);
  return texture_ != nullptr;
}

bool WindowHost::OpenGraphics() {
  if (!DisplayPresent()) return false;
  if (window_ != nullptr) return true;

  SDL_Rect desktop{0, 0, vga::kScreenWidth, vga::kScreenHeight};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) desktop = SDL_Rect{0, 0, vga::kScreenWidth, vga::kScreenHeight};
  const int scale = window_rules::WindowScale(desktop.w, desktop.h);
  if (!CreateWindowAndRenderer(scale) || !CreateTexture()) {
    // The program's own message follows; SDL's reason is for whoever looks
    // after the machine.
    std::cerr << "The window cannot be opened: " << SDL_GetError() << std::endl;
    CloseGraphics();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, vga::kScreenWidth, vga::kScreenHeight);
  // Keys only: no text input, so that no input method pops up over the
  // picture and the layout plays no part.
  SDL_StopTextInput();
  full_screen_ = false;
  frames_shown_ = 0;
  keys_.Forget();
  SDL_RaiseWindow(window_);
  // The window's own first events (shown, exposed) are taken now, so that
  // the picture shown next is not shown twice for them.
  bool delivered = false;
  HandlePendingEvents(delivered);
  ShowPicture();
  return true;
}

bool WindowHost::CreateWindowAndRenderer(int scale) {
  std::vector<std::string> drivers;
  for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
    SDL_RendererInfo info{};
    drivers.push_back(SDL_GetRenderDriverInfo(i, &info) == 0 && info.name != nullptr ? info.name : "");
  }
  const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  int driver = window_rules::ChosenRenderer(drivers, asked);
  const int software = window_rules::SoftwareRenderer(drivers);
  // Where the only OpenGL draws on the processor, SDL's own software
  // renderer shows the same picture, starts sooner and holds far less; a
  // renderer asked for by name is taken as it is.
  const bool choose = asked == nullptr && software >= 0;
  const auto is_open_gl = [&](int d) {
    return d >= 0 && window_rules::WindowKindFor(drivers[static_cast<std::size_t>(d)]) == window_rules::WindowKind::kOpenGl;
  };
  if (choose && is_open_gl(driver) && OpenGlOnProcessor()) driver = software;
  // The software renderer draws into the window's own frame buffer; without
  // this SDL would first try an OpenGL context to see whether the frame
  // buffer had better be a texture, and load what it was chosen to avoid.
  if (driver == software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The window is made of the kind its renderer draws into, so that SDL
  // does not destroy and make it again when the renderer comes.
  Uint32 kind = 0;
  if (driver >= 0) {
    switch (window_rules::WindowKindFor(drivers[static_cast<std::size_t>(driver)])) {
      case window_rules::WindowKind::kOpenGl: kind = SDL_WINDOW_OPENGL; break;
#if SDL_VERSION_ATLEAST(2, 0, 14)
      case window_rules::WindowKind::kMetal: kind = SDL_WINDOW_METAL; break;
#endif
      default: break;
    }
  }
  const auto make_window = [&](Uint32 flags) {
    return SDL_CreateWindow(WindowTitle().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, vga::kScreenWidth * scale,
                            vga::kScreenHeight * scale, SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE | flags);
  };
  const auto start_again = [&](int with) {
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_ == nullptr || kind != 0) {
      if (window_ != nullptr) SDL_DestroyWindow(window_);
      window_ = make_window(0);
      kind = 0;
    }
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, with, 0);
  };
  window_ = make_window(kind);
  if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, driver, 0);
  if (renderer_ == nullptr) {
    // That kind of window or its renderer cannot start here (OpenGL without
    // a driver, as under Wine on a bare X server): whichever renderer SDL
    // finds, in a plain window.
    start_again(-1);
  } else if (choose && is_open_gl(driver) && OpenGlNamedSoftware()) {
    // A graphics card was likely, but the OpenGL that came names a
    // rasteriser on the processor.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    start_again(software);
  }
  return window_ != nullptr && renderer_ != nullptr;
}

std::string WindowHost::RendererName() const {
  SDL_RendererInfo info{};
  if (renderer_ == nullptr || SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return "";
  return info.name;
}

void WindowHost::CloseGraphics() {
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  shown_picture_.clear();
  full_screen_ = false;
  keys_.Forget();
  // The events of the window that is gone, the quit that SDL sends when its
  // last window closes among them, concern nobody any more.
  if (video_ready_) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

uint32_t WindowHost::WindowId() const { return window_ == nullptr ? 0 : SDL_GetWindowID(window_); }

void WindowHost::ToggleFullScreen() {
  if (window_ == nullptr) return;
  const bool wanted = !full_screen_;
  if (SDL_SetWindowFullscreen(window_, wanted ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return;
  full_screen_ = wanted;
  // The program is driven from the keyboard; the pointer only hides the
  // picture on a full screen.
  SDL_ShowCursor(full_screen_ ? SDL_DISABLE : SDL_ENABLE);
  dirty_ = true;
}

void WindowHost::Compose() {
  int width = 0, height = 0;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) SDL_GetWindowSize(window_, &width, &height);
  const window_rules::Placement place = window_rules::FitPicture(width, height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (texture_ != nullptr) {
    const SDL_Rect target{place.x, place.y, place.width, place.height};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
  }
}

void WindowHost::ShowPicture() { Present(true); }

void WindowHost::Present(bool always) {
  if (window_ == nullptr) return;
  // Taken before the picture is read, so that a change made later is never
  // taken for shown.
  shown_change_count_ = vga::ChangeCount();
  const std::size_t size = static_cast<std::size_t>(vga::kScreenWidth) * vga::kScreenHeight;
  next_picture_.resize(size);
  vga::RenderRgb(next_picture_.data());
  // Memory written with what it held, colours faded that no pixel shows:
  // the frame would look exactly as the one on the screen.
  if (!always && !dirty_ && next_picture_ == shown_picture_) return;
  shown_picture_.swap(next_picture_);
  void* pixels = nullptr;
  int pitch = 0;
  if (texture_ != nullptr && SDL_LockTexture(texture_, nullptr, &pixels, &pitch) == 0) {
    const std::size_t row_bytes = static_cast<std::size_t>(vga::kScreenWidth) * sizeof(uint32_t);
    for (int y = 0; y < vga::kScreenHeight; ++y)
      std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch,
                  shown_picture_.data() + static_cast<std::size_t>(y) * vga::kScreenWidth, row_bytes);
    SDL_UnlockTexture(texture_);
  }
  Compose();
  SDL_RenderPresent(renderer_);
  dirty_ = false;
  ++frames_shown_;
}

void WindowHost::ShowIfNeeded() {
  if (window_ == nullptr) return;
  if (dirty_ || vga::ChangeCount() != shown_change_count_) Present(false);
}

bool WindowHost::ReadWindowPicture(std::vector<uint32_t>& pixels, int& width, int& height) {
  if (window_ == nullptr) return false;
  if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0 || width <= 0 || height <= 0) return false;
  Compose();
  pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  const bool read = SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_XRGB8888, pixels.data(),
                                         width * static_cast<int>(sizeof(uint32_t))) == 0;
  // The drawable holds the composed frame again; it is shown at the next
  // present as it would have been.
  dirty_ = true;
  return read;
}

bool WindowHost::SaveScreenshot() {
  const std::string name = window_rules::NextScreenshotName(NameTaken);
  if (name.empty()) {
    std::cerr << "screenshot: no free name kverti-NNNN.png left in this folder\n";
    return false;
  }
  std::string error;
  if (!WriteScreenshot(name, &error)) {
    std::cerr << "screenshot: " << error << "\n";
    return false;
  }
  return true;
}

bool WindowHost::HandleEvent(const SDL_Event& event) {
  window_keys::KeyOutcome outcome;
  switch (event.type) {
    case SDL_QUIT:
      quit_requested_ = true;
      return false;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          quit_requested_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // The releases of keys held now go to another window: without
          // this a Shift or an Alt would stay down in the driver.
          keyboard::DeliverFocusLost();
          keys_.Forget();
          break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
          dirty_ = true;
          break;
        default:
          break;
      }
      return false;
    case SDL_RENDER_TARGETS_RESET:
      dirty_ = true;
      return false;
    case SDL_RENDER_DEVICE_RESET:
      // The renderer lost its textures with the device.
      if (renderer_ != nullptr) CreateTexture();
      dirty_ = true;
      return false;
    case SDL_KEYDOWN:
      keys_.TakeRepeatKey(HasRepeatHandler());
      outcome = keys_.Press(event.key.keysym.scancode, event.key.repeat != 0);
      break;
    case SDL_KEYUP:
      outcome = keys_.Release(event.key.keysym.scancode);
      break;
    default:
      return false;
  }
  for (uint8_t i = 0; i < outcome.bytes.count; ++i) keyboard::DeliverScanCode(outcome.bytes.bytes[i]);
  switch (outcome.action) {
    case window_keys::HostAction::kToggleFullScreen:
      ToggleFullScreen();
      break;
    case window_keys::HostAction::kScreenshot:
      SaveScreenshot();
      break;
    case window_keys::HostAction::kRepeatDescription:
      RepeatDescription();
      break;
    case window_keys::HostAction::kNone:
      break;
  }
  return outcome.bytes.count > 0;
}

void WindowHost::HandlePendingEvents(bool& delivered) {
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) delivered = HandleEvent(event) || delivered;
}

void WindowHost::CheckQuit() {
  if (signals::EndSignal() != 0 || quit_requested_) {
    quit_requested_ = false;
    RequestQuit();
  }
}

void WindowHost::WaitUntil(uint64_t deadline) {
  const uint64_t ticks_per_ms = std::max<uint64_t>(1, ticks_per_second_ / 1000);
  for (;;) {
    // Pending events are taken even when the moment has already passed, so
    // that a program that is always late still gets its keys and its window
    // repainted.
    if (video_ready_) {
      bool delivered = false;
      HandlePendingEvents(delivered);
      ShowIfNeeded();
    }
    CheckQuit();
    const uint64_t now = SDL_GetPerformanceCounter();
    if (now >= deadline) return;
    const uint64_t remaining = deadline - now;
    // Rounded up: waking a little late costs nothing on an absolute
    // schedule, waking early would cost a second sleep or a busy wait.
    const uint64_t ms = std::min(kLongestSleepMs, remaining / ticks_per_ms + (remaining % ticks_per_ms != 0 ? 1 : 0));
    if (!video_ready_) {
      SDL_Delay(static_cast<Uint32>(ms));
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 1) {
      bool delivered = HandleEvent(event);
      HandlePendingEvents(delivered);
      ShowIfNeeded();
    }
  }
}

void WindowHost::WaitFrame() {
  ShowIfNeeded();
  WaitUntil(clock_.NextFrame(SDL_GetPerformanceCounter()));
}

void WindowHost::Delay(unsigned milliseconds) {
  ShowIfNeeded();
  const uint64_t start = SDL_GetPerformanceCounter();
  WaitUntil(start + static_cast<uint64_t>(milliseconds) * ticks_per_second_ / 1000);
}

void WindowHost::WaitForInput() {
  ShowIfNeeded();
  for (;;) {
    CheckQuit();
    if (!video_ready_) {
      // No screen, so no keys: only an end from outside can come.
      SDL_Delay(static_cast<Uint32>(kLongestSleepMs));
      continue;
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(kLongestSleepMs)) == 1) {
      bool delivered = HandleEvent(event);
      HandlePendingEvents(delivered);
      CheckQuit();
      ShowIfNeeded();
      if (delivered) return;
    }
  }
}

void WindowHost::Poll() {
  if (video_ready_) {
    bool delivered = false;
    HandlePendingEvents(delivered);
  }
  CheckQuit();
}

DateTime WindowHost::Now() { return SystemNow(); }

}  // namespace platform
