// Writes the seed corpus of the lesson run fuzz target into the folder given:
// inputs that make lessons of each kind (a route in engine mode, floating and
// hidden bases, pupil steps, the pencil and the axes, fuel) and play them with
// the keys that solve or explore them.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "lesson/task.h"
#include "platform/files.h"

namespace {

// The bytes of one task as the target reads them: the record's fields from
// the basis on, then the condition lines, the bases and the route.
std::vector<uint8_t> Task(uint8_t modes, uint8_t instruments, uint8_t fuel_flags, uint8_t fuel, const std::vector<uint8_t>& bases,
                          const std::vector<uint8_t>& route) {
  std::vector<uint8_t> record(lesson::offset::kConditionsLength - lesson::offset::kXUnitDx, 0);
  auto set = [&](int at, uint8_t value) { record[at - lesson::offset::kXUnitDx] = value; };
  set(lesson::offset::kXUnitDx, 16);
  set(lesson::offset::kYUnitDy, static_cast<uint8_t>(-16));
  set(lesson::offset::kLeftStepX, 1);
  set(lesson::offset::kRightStepY, 1);
  set(lesson::offset::kModeFlags, modes);
  set(lesson::offset::kInstrumentFlags, instruments);
  set(lesson::offset::kFuelFlags, fuel_flags);
  set(lesson::offset::kFuelAmount, fuel);
  set(lesson::offset::kThrustRange, 3);
  std::vector<uint8_t> out = record;
  out.push_back(1);  // two condition lines
  out.push_back(static_cast<uint8_t>(bases.size() / 3));
  out.insert(out.end(), bases.begin(), bases.end());
  out.push_back(static_cast<uint8_t>(route.size() / 2));
  out.insert(out.end(), route.begin(), route.end());
  return out;
}

// Key numbers of the target's table.
enum Key : uint8_t { A = 0, Z, Quote, Slash, Space, S, X, Semicolon, Dot, KpPlus, Enter, Home, PgUp, PgDn, Del, Ins,
                     F1, F2, F10, AltQ, Esc, Up, Down };

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lesson_run_seeds FOLDER\n");
    return 2;
  }
  struct Seed {
    const char* name;
    std::vector<std::vector<uint8_t>> tasks;
    std::vector<uint8_t> keys;
  };
  const std::vector<Seed> seeds = {
      {"route", {Task(0, 1, 0, 0, {}, {2, 0, 0, 2})}, {Enter, Enter, A, A, Space, Slash, Quote, Quote, Space, Enter, AltQ, Down, Enter}},
      {"bases", {Task(0, 0x81, 1, 5, {1, 0, 0, 2, 2, 1}, {})}, {Enter, Enter, A, Space, Enter, Quote, Space, Enter, Home, F1, Esc, F2, Esc}},
      {"pupil steps", {Task(0x10, 1, 0, 0, {}, {1, 1})}, {Enter, Enter, A, Quote, Z, Slash, A, Quote, PgUp, PgDn, Del, Ins}},
      {"pencil", {Task(1, 1, 0, 0, {}, {3, 0})}, {Enter, Enter, S, S, X, Semicolon, Dot, A, A, A, Space, F10, Enter}},
      {"axes", {Task(2, 0x41, 0, 0, {}, {0, 3})}, {Enter, Enter, KpPlus, S, Semicolon, KpPlus, Del, Ins, Quote, Space, Home}},
      {"fuel out, three tasks",
       {Task(0, 1, 1, 1, {}, {5, 5}), Task(0, 1, 0, 0, {}, {1, 0}), Task(0, 0, 0, 0, {2, 2, 1}, {})},
       {Enter, Enter, A, Space, Enter, Enter, AltQ, Up, Up, Enter, AltQ, Down, Down, Down, Enter, Enter}},
  };
  bool ok = true;
  for (const Seed& seed : seeds) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(seed.tasks.size() - 1)};
    for (const std::vector<uint8_t>& task : seed.tasks) bytes.insert(bytes.end(), task.begin(), task.end());
    bytes.insert(bytes.end(), seed.keys.begin(), seed.keys.end());
    std::string name = seed.name;
    for (char& c : name)
      if (c == ' ' || c == ',') c = '-';
    const std::string error = platform::files::WriteFileSafely(std::string(argv[1]) + "/" + name, bytes);
    if (!error.empty()) std::fprintf(stderr, "lesson_run_seeds: %s\n", error.c_str());
    ok = ok && error.empty();
  }
  return ok ? 0 : 1;
}
