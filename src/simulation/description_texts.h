// Every text of the chart's description, in one place: what a pupil who
// cannot see the chart hears or reads of each answer of the task model. The
// texts are written in Russian (UTF-8), marked for the screens' catalog with
// ScreenN_ and said through base::SaidOnScreen, so that they follow the
// language of the program's screens: an English run describes in English. {0}, {1}
// stand for the values, in the order each text names; a translation may put
// them in another order.
#pragma once

#include "base/screen_texts.h"

namespace simulation::describe_text {

using base::ScreenN_;

// A task begins, and what stands on the chart.
inline constexpr const char* kTask = ScreenN_("Задача {0}.");
inline constexpr const char* kConditions = ScreenN_("Условия: {0}");
inline constexpr const char* kShipAt = ScreenN_("Корабль в точке {0}.");
inline constexpr const char* kFuel = ScreenN_("Топливо {0}.");
inline constexpr const char* kLevels = ScreenN_("Тяга: левый {0}, правый {1}.");
inline constexpr const char* kEngines = ScreenN_("Шаг левого двигателя {0}, правого {1}.");
inline constexpr const char* kDrift = ScreenN_("Снос {0}.");
inline constexpr const char* kPupilSteps = ScreenN_("Шаг левого ученика {0}, правого {1}.");

// A point: x and y, written alike in every language (not translated).
inline constexpr const char* kPoint = "({0}; {1})";

// A launch: the levels, the sum of the engines' steps times their levels
// (and the drift) and the displacement it gives.
inline constexpr const char* kLaunch = ScreenN_("Запуск: левый {0}, правый {1}: {2} = {3}.");
// One term of that sum: a level times an engine's step (not translated).
inline constexpr const char* kTerm = "{0}·{1}";
inline constexpr const char* kDriftTerm = ScreenN_("снос {0}");
// A pupil's step in pupil-step mode.
inline constexpr const char* kLeftPupilStep = ScreenN_("Шаг левого ученика: {0}.");
inline constexpr const char* kRightPupilStep = ScreenN_("Шаг правого ученика: {0}.");

// A move that is refused.
inline constexpr const char* kOffField = ScreenN_("Точка {0} вне рабочего поля: корабль остаётся в точке {1}.");
inline constexpr const char* kPredictFirst = ScreenN_("Запуск не выполнен: прицел в точке {0}, а корабль приплыл бы в точку {1}.");

// What a move did.
inline constexpr const char* kLegDone = ScreenN_("Участок {0} пройден.");
inline constexpr const char* kRouteDone = ScreenN_("Маршрут пройден.");
inline constexpr const char* kFloatingBase = ScreenN_("Корабль на плавучей базе {0}.");
inline constexpr const char* kHiddenBase = ScreenN_("Найдена скрытая база {0}.");
inline constexpr const char* kLeftLevel = ScreenN_("Тяга левого двигателя {0}.");
inline constexpr const char* kRightLevel = ScreenN_("Тяга правого двигателя {0}.");
inline constexpr const char* kInstruments = ScreenN_("Приборы показывают {0}.");

// The aids and the pupil's lines.
inline constexpr const char* kPencilAt = ScreenN_("Карандаш в точке {0}.");
inline constexpr const char* kPencilAtEdge = ScreenN_("Карандаш у края поля, в точке {0}.");
inline constexpr const char* kAxesAt = ScreenN_("Оси в точке {0}.");
inline constexpr const char* kLineStarted = ScreenN_("Начало линии в точке {0}.");
inline constexpr const char* kLineDrawn = ScreenN_("Линия из точки {0} в точку {1}.");
inline constexpr const char* kLinesErased = ScreenN_("Линии стёрты, след корабля скрыт.");
inline constexpr const char* kTrackShown = ScreenN_("След корабля показан.");
inline constexpr const char* kViewUp = ScreenN_("Вид сдвинут вверх.");
inline constexpr const char* kViewDown = ScreenN_("Вид сдвинут вниз.");
inline constexpr const char* kHelp = ScreenN_("Справка по клавишам.");

// The message box of an event, as the box says it.
inline constexpr const char* kMessage = ScreenN_("Сообщение: {0}");

// Where the ship is and what it is to reach next (the repeat key).
inline constexpr const char* kNextTarget = ScreenN_("Следующая цель: {0}.");
inline constexpr const char* kLegEnd = ScreenN_("конец участка {0}, точка {1}");
inline constexpr const char* kLegStart = ScreenN_("начало участка {0}, точка {1}");
inline constexpr const char* kBaseTarget = ScreenN_("база {0}, точка {1}");
inline constexpr const char* kTargetsJoin = "; ";  // not translated
inline constexpr const char* kNothingLeft = ScreenN_("Целей не осталось.");

// The end of the task.
inline constexpr const char* kSolved = ScreenN_("Задача решена.");
inline constexpr const char* kFuelOut = ScreenN_("Кончилось топливо.");
inline constexpr const char* kEndOfWork = ScreenN_("Конец работы.");
inline constexpr const char* kReset = ScreenN_("Задача начата заново.");
inline constexpr const char* kPreviousTask = ScreenN_("Переход к предыдущей задаче.");
inline constexpr const char* kTaskByNumber = ScreenN_("Переход к задаче по номеру.");
inline constexpr const char* kNextTask = ScreenN_("Переход к следующей задаче.");

// How the description is spoken: a key named in a text is said as a key
// (a lone letter or sign would be read as a sound, or not at all), and the
// product of a level and a step as a product.
inline constexpr const char* kKeySpoken = ScreenN_("клавиша {0}");
inline constexpr const char* kQuoteSpoken = ScreenN_("кавычка");
inline constexpr const char* kSlashSpoken = ScreenN_("косая черта");
inline constexpr const char* kSemicolonSpoken = ScreenN_("точка с запятой");
inline constexpr const char* kPeriodSpoken = ScreenN_("точка");
inline constexpr const char* kTimesSpoken = ScreenN_(" умножить на ");

}  // namespace simulation::describe_text
