// Speech through espeak-ng, when the build has it: its own audio output,
// asynchronous, so that the program goes on while it speaks.
#include "window/speech.h"

#include "base/screen_texts.h"

#ifdef KV_HAVE_ESPEAK
#include <espeak-ng/speak_lib.h>
#endif

namespace platform::speech {

#ifdef KV_HAVE_ESPEAK

namespace {
bool g_started = false;
// The voice's language: the screens' language of the run, which the run
// sets after the speech starts; Say follows it.
base::ScreenLanguage g_voice = base::ScreenLanguage::kRussian;
}  // namespace

bool Built() { return true; }

bool Start(std::string* error) {
  if (g_started) return true;
  if (espeak_Initialize(AUDIO_OUTPUT_PLAYBACK, 0, nullptr, 0) < 0) {
    if (error != nullptr) *error = "espeak-ng cannot start (no audio output or no voice data)";
    return false;
  }
  if (espeak_SetVoiceByName("ru") != EE_OK) {
    if (error != nullptr) *error = "espeak-ng has no Russian voice";
    espeak_Terminate();
    return false;
  }
  g_voice = base::ScreenLanguage::kRussian;
  g_started = true;
  return true;
}

void Say(std::string_view text, bool interrupt) {
  if (!g_started || text.empty()) return;
  if (interrupt) espeak_Cancel();
  if (const base::ScreenLanguage language = base::CurrentScreenLanguage(); language != g_voice &&
      espeak_SetVoiceByName(base::ScreenLanguageCode(language)) == EE_OK)
    g_voice = language;
  const std::string copy(text);
  espeak_Synth(copy.c_str(), copy.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

void Stop() {
  if (!g_started) return;
  espeak_Synchronize();
  espeak_Terminate();
  g_started = false;
}

#else

bool Built() { return false; }
bool Start(std::string* error) {
  if (error != nullptr) *error = "this MAIN was built without espeak-ng (Debian: libespeak-ng-dev)";
  return false;
}
void Say(std::string_view /*text*/, bool /*interrupt*/) {}
void Stop() {}

#endif

}  // namespace platform::speech
