// The current host and the quit handler.
#include "platform/host.h"

#include <cstdlib>

namespace platform {

namespace {
Host* g_host = nullptr;
QuitHandler g_quit = nullptr;
}  // namespace

void SetHost(Host* host) { g_host = host; }

Host& CurrentHost() {
  if (g_host == nullptr) std::abort();  // a program that forgot its host cannot run
  return *g_host;
}

bool HasHost() { return g_host != nullptr; }

void SetQuitHandler(QuitHandler handler) { g_quit = handler; }

void RequestQuit() {
  if (g_quit != nullptr) g_quit();
  std::exit(1);
}

}  // namespace platform
