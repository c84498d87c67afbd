// The browser host on emscripten: the picture handed to the page's canvas,
// the frames on the display's frames, the other waits as sleeps that give
// the browser its turn, and the page's key events through the key router to
// the keyboard driver.
#include "web/web_host.h"

#include <emscripten.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/keyboard_port.h"
#include "platform/vga.h"

namespace platform {

namespace {

// The page (page/kverti.js) keeps the key events in a queue of its own until
// the program takes them; these calls are its side of the bargain.

// The next event into `code` (at most `size` bytes with the end zero):
// 0 none, 1 a key pressed, 2 a key pressed again by the auto-repeat, 3 a key
// released, 4 the keyboard went elsewhere, 5 the user ended the work.
EM_JS(int, kv_take_event, (char* code, int size), {
  const event = Module.kvPage.takeEvent();
  if (!event) return 0;
  stringToUTF8(event.code || "", code, size);
  return event.kind;
});

// Sleeps until the page has an event for the program; returns at once when
// one is waiting. The page resolves the promise from its key handler.
EM_ASYNC_JS(void, kv_wait_for_event, (), {
  await Module.kvPage.nextEvent();
});

// The picture as 640 x 480 pixels of four bytes R, G, B, A on the
// WebAssembly's memory, into the canvas as it stands: no copy but the
// canvas's own.
EM_JS(void, kv_present, (const uint32_t* pixels, int width, int height), {
  Module.kvPage.present(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
});

// Sleeps until the browser's next display frame; its moment on the page's
// clock (kv_now), in milliseconds.
EM_ASYNC_JS(double, kv_next_frame, (), {
  return await Module.kvPage.nextFrame();
});

// The program waits for its key for the `count`th time: the page may show
// so, and its tests type the next key then.
EM_JS(void, kv_key_wait, (double count), { Module.kvPage.keyWait(count); });

EM_JS(void, kv_graphics, (int open), { Module.kvPage.graphics(open != 0); });

EM_JS(void, kv_toggle_full_screen, (), { Module.kvPage.toggleFullScreen(); });

EM_JS(void, kv_ended, (int code), { Module.kvPage.ended(code); });

// 16-bit mono samples at 22050 a second, played after those still playing.
// A page without sound or description (the report's replay) has no such call.
EM_JS(void, kv_play_samples, (const int16_t* samples, int count), {
  if (Module.kvPage.playSamples) Module.kvPage.playSamples(new Int16Array(HEAPU8.buffer, samples, count).slice());
});

EM_JS(void, kv_describe, (int kind, const char* text, const char* where, const char* spoken, const char* spoken_where), {
  if (!Module.kvPage.describe) return;
  Module.kvPage.describe(kind, UTF8ToString(text), UTF8ToString(where), UTF8ToString(spoken), UTF8ToString(spoken_where));
});

// The page's clock, in milliseconds, which the display frames' moments
// share: the browser's own for a pupil; a replay's page runs its own, faster
// or slower or stopped.
EM_JS(double, kv_now, (), { return Module.kvPage.now(); });

// Sleeps for that long on the page's clock, giving the browser its turn.
EM_ASYNC_JS(void, kv_sleep, (double milliseconds), {
  await Module.kvPage.sleep(milliseconds);
});

uint64_t NowMicroseconds() { return static_cast<uint64_t>(kv_now() * 1000.0); }

// The clock the page gives while it replays a recording (a pupil who carries
// on after a reload): the wall-clock time as milliseconds from 1970 read as
// if it were UTC, or a negative number for the system's clock. `reading`:
// whether the program reads its clock (a recording's "clock@" reading) or
// the recording notes a key's time.
EM_JS(double, kv_scripted_clock, (int reading), {
  return Module.kvPage.scriptedClock ? Module.kvPage.scriptedClock(reading !== 0) : -1;
});

std::optional<DateTime> ScriptedClock(bool reading) {
  using namespace std::chrono;
  const double at = kv_scripted_clock(reading ? 1 : 0);
  if (!(at >= 0)) return std::nullopt;
  const auto hundredths = static_cast<int64_t>(at / 10);
  const sys_seconds moment{seconds{hundredths / 100}};
  const sys_days day = floor<days>(moment);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{moment - day};
  DateTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(clock.hours().count());
  t.minute = static_cast<int>(clock.minutes().count());
  t.second = static_cast<int>(clock.seconds().count());
  t.hundredths = static_cast<int>(hundredths % 100);
  return t;
}

}  // namespace

WebHost::WebHost() : picture_(static_cast<size_t>(vga::kScreenWidth) * vga::kScreenHeight) {}

bool WebHost::OpenGraphics() {
  graphics_open_ = true;
  keys_.Forget();
  kv_graphics(1);
  shown_once_ = false;
  ShowIfNeeded();
  return true;
}

void WebHost::CloseGraphics() {
  if (!graphics_open_) return;
  graphics_open_ = false;
  keys_.Forget();
  kv_graphics(0);
}

void WebHost::ShowIfNeeded() {
  if (!graphics_open_) return;
  if (shown_once_ && vga::ChangeCount() == shown_change_count_) return;
  // Taken before the picture is read, so that a change made later is never
  // taken for shown.
  shown_change_count_ = vga::ChangeCount();
  shown_once_ = true;
  // The 16 colours as the canvas's bytes R, G, B, A: one table for the
  // whole picture, which the planes are spread through in one pass.
  std::array<uint32_t, 16> colours{};
  const std::array<uint32_t, 16> rgb = vga::ColourTable();
  for (size_t c = 0; c < colours.size(); ++c) {
    const uint32_t red = (rgb[c] >> 16) & 0xff, green = (rgb[c] >> 8) & 0xff, blue = rgb[c] & 0xff;
    colours[c] = 0xff000000u | (blue << 16) | (green << 8) | red;
  }
  vga::RenderWithColours(colours, picture_.data());
  kv_present(picture_.data(), vga::kScreenWidth, vga::kScreenHeight);
}

bool WebHost::TakeEvents() {
  bool delivered = false;
  char code[32];
  for (;;) {
    const int kind = kv_take_event(code, static_cast<int>(sizeof code));
    if (kind == 0) return delivered;
    web_keys::KeyOutcome outcome;
    switch (kind) {
      case 1:
      case 2:
        outcome = keys_.Press(code, kind == 2);
        break;
      case 3:
        outcome = keys_.Release(code);
        break;
      case 4:
        // The releases of keys held now go elsewhere: without this a Shift
        // or an Alt would stay down in the driver.
        keyboard::DeliverFocusLost();
        keys_.Forget();
        continue;
      default:
        quit_requested_ = true;
        continue;
    }
    for (uint8_t i = 0; i < outcome.bytes.count; ++i) keyboard::DeliverScanCode(outcome.bytes.bytes[i]);
    if (outcome.action == web_keys::HostAction::kToggleFullScreen) kv_toggle_full_screen();
    delivered = delivered || outcome.bytes.count > 0;
  }
}

void WebHost::CheckQuit() {
  if (quit_requested_) {
    quit_requested_ = false;
    RequestQuit();
  }
}

void WebHost::WaitUntil(uint64_t deadline) {
  // At least one sleep, even when the moment has passed: the browser shows
  // the canvas and runs the page's handlers only while the program sleeps,
  // so a program that is always late must still give it its turn.
  bool slept = false;
  for (;;) {
    TakeEvents();
    ShowIfNeeded();
    CheckQuit();
    const uint64_t now = NowMicroseconds();
    if (now >= deadline && slept) return;
    const uint64_t remaining = now >= deadline ? 0 : deadline - now;
    // Rounded up: waking a little late costs nothing on an absolute
    // schedule, waking early would cost a second sleep.
    kv_sleep(static_cast<double>((remaining + 999) / 1000));
    slept = true;
  }
}

void WebHost::WaitFrame() {
  TakeEvents();
  CheckQuit();
  // A frame that would never be shown ends at once, its picture with the
  // next one's.
  if (pacer_.StartFrame(kv_now())) return;
  // The picture goes into the canvas just before the wait: in a fade that is
  // still in the turn of the display frame that ended the last wait, which
  // the browser draws after it.
  for (;;) {
    ShowIfNeeded();
    const bool shown = pacer_.DisplayFrame(kv_next_frame());
    TakeEvents();
    CheckQuit();
    if (shown) return;
  }
}

void WebHost::Delay(unsigned milliseconds) {
  ShowIfNeeded();
  WaitUntil(NowMicroseconds() + static_cast<uint64_t>(milliseconds) * 1000);
}

void WebHost::WaitForInput() {
  ShowIfNeeded();
  kv_key_wait(static_cast<double>(++key_waits_));
  for (;;) {
    const bool delivered = TakeEvents();
    CheckQuit();
    if (delivered) {
      ShowIfNeeded();
      return;
    }
    kv_wait_for_event();
  }
}

void WebHost::Poll() {
  TakeEvents();
  CheckQuit();
}

DateTime WebHost::Now() { return ScriptedClock(false).value_or(SystemNow()); }

DateTime WebHost::ProgramClock() { return ScriptedClock(true).value_or(SystemNow()); }

void TellPageTheWorkEnded(int code) { kv_ended(code); }

// The page's side of the attempts: Module.kvTasks, set by the page that asked
// for them.
EM_JS(void, kv_attempt_started, (int task), {
  if (Module.kvTasks) Module.kvTasks.started(task);
});
EM_JS(void, kv_attempt_ended, (int task, int outcome), {
  if (Module.kvTasks) Module.kvTasks.ended(task, outcome);
});
EM_JS(void, kv_attempts_work_ended, (int code), {
  if (Module.kvTasks) Module.kvTasks.workEnded(code);
});

void TellPageAttemptStarted(int task) { kv_attempt_started(task); }
void TellPageAttemptEnded(int task, int outcome) { kv_attempt_ended(task, outcome); }
void TellPageAttemptsTheWorkEnded(int code) { kv_attempts_work_ended(code); }

void WebHost::PlaySamples(const std::vector<int16_t>& samples) {
  if (!samples.empty()) kv_play_samples(samples.data(), static_cast<int>(samples.size()));
}

void DescribeToPage(int kind, const char* text, const char* where, const char* spoken, const char* spoken_where) {
  kv_describe(kind, text, where, spoken, spoken_where);
}

}  // namespace platform
