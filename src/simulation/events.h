// Where the events of a task go: the shell installs the writer of the
// protocol, so that every move, leg, base and submarine is recorded for the
// teacher; without one (a test, a tool) the events go nowhere.
#pragma once

#include <string_view>

#include "base/cp866.h"

namespace simulation {

// The texts of the events, as the protocol holds them (code page 866); the
// numbers and points follow the texts that end with a blank. The report of
// the protocols reads them back by the same texts.
namespace event {
using namespace base::literals;
inline constexpr std::string_view kMovedTo = "Уплыл в точку "_cp;
inline constexpr std::string_view kLeftStepUp = "Шаг левого ученика вверх"_cp;
inline constexpr std::string_view kLeftStepDown = "Шаг левого ученика вниз"_cp;
inline constexpr std::string_view kRightStepUp = "Шаг правого ученика вверх"_cp;
inline constexpr std::string_view kRightStepDown = "Шаг правого ученика вниз"_cp;
inline constexpr std::string_view kRefusedMove = "Попытка плыть в точку "_cp;
inline constexpr std::string_view kRefusedMoveEnd = " - выход за рабочее поле"_cp;
inline constexpr std::string_view kLegDone = "Закончил участок маршрута номер "_cp;
inline constexpr std::string_view kRouteDone = "Закончил заданный маршрут"_cp;
inline constexpr std::string_view kFloatingBase = "Приплыл на плавучую базу номер "_cp;
inline constexpr std::string_view kHiddenBase = "Нашел скрытую базу номер "_cp;
}  // namespace event

using EventWriter = void (*)(std::string_view text);
void SetEventWriter(EventWriter writer);
// One event line (code page 866, without the time, which the writer adds).
void WriteEvent(std::string_view text);

}  // namespace simulation
