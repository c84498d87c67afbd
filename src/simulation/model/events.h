// The texts of a task's events, as the protocol holds them, and the outcomes
// of a task with the lines that record them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/cp866.h"
#include "base/screen_texts.h"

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

// How a task ended; the run of the lesson chooses the next task from it.
enum class TaskOutcome : uint8_t {
  kSolved = 0,
  kFuelOut = 1,
  kEndOfWork = 2,
  kReset = 3,
  kPreviousTask = 4,
  kTaskByNumber = 5,
  kNextTask = 6,
};
inline constexpr int kOutcomeCount = 7;

namespace event {
// The protocol line that records each outcome, in the order of their values.
inline constexpr std::array<std::string_view, kOutcomeCount> kOutcomeLines = {
    base::ScreenN_("Задача решена"_cp),
    base::ScreenN_("Кончилось топливо"_cp),
    base::ScreenN_("Выход по запросу с клавиатуры"_cp),
    base::ScreenN_("Задача приведена в исходное состояние"_cp),
    base::ScreenN_("Переход к предыдущей задаче через меню"_cp),
    base::ScreenN_("Переход к задаче через меню по номеру"_cp),
    base::ScreenN_("Переход к следующей задаче через меню"_cp),
};
}  // namespace event
inline constexpr std::string_view OutcomeLine(TaskOutcome outcome) {
  return event::kOutcomeLines[static_cast<std::size_t>(outcome)];
}

}  // namespace simulation
