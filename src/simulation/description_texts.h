// Every text of the chart's description, in one place: what a pupil who
// cannot see the chart hears or reads of each answer of the task model. The
// texts are written in the pupil's language (Russian, UTF-8), marked for the
// message catalogs with N_ and shown through base::Tr, so that a catalog of
// another language translates them without a change to the code. {0}, {1}
// stand for the values, in the order each text names; a translation may put
// them in another order.
#pragma once

#include "base/message_catalog.h"

namespace simulation::describe_text {

using base::N_;

// A task begins, and what stands on the chart.
inline constexpr const char* kTask = N_("Задача {0}.");
inline constexpr const char* kConditions = N_("Условия: {0}");
inline constexpr const char* kShipAt = N_("Корабль в точке {0}.");
inline constexpr const char* kFuel = N_("Топливо {0}.");
inline constexpr const char* kLevels = N_("Тяга: левый {0}, правый {1}.");
inline constexpr const char* kEngines = N_("Шаг левого двигателя {0}, правого {1}.");
inline constexpr const char* kDrift = N_("Снос {0}.");
inline constexpr const char* kPupilSteps = N_("Шаг левого ученика {0}, правого {1}.");

// A point: x and y.
inline constexpr const char* kPoint = N_("({0}; {1})");

// A launch: the levels, the sum of the engines' steps times their levels
// (and the drift) and the displacement it gives.
inline constexpr const char* kLaunch = N_("Запуск: левый {0}, правый {1}: {2} = {3}.");
// One term of that sum: a level times an engine's step.
inline constexpr const char* kTerm = N_("{0}·{1}");
inline constexpr const char* kDriftTerm = N_("снос {0}");
// A pupil's step in pupil-step mode.
inline constexpr const char* kLeftPupilStep = N_("Шаг левого ученика: {0}.");
inline constexpr const char* kRightPupilStep = N_("Шаг правого ученика: {0}.");

// A move that is refused.
inline constexpr const char* kOffField = N_("Точка {0} вне рабочего поля: корабль остаётся в точке {1}.");
inline constexpr const char* kPredictFirst = N_("Запуск не выполнен: прицел в точке {0}, а корабль приплыл бы в точку {1}.");

// What a move did.
inline constexpr const char* kLegDone = N_("Участок {0} пройден.");
inline constexpr const char* kRouteDone = N_("Маршрут пройден.");
inline constexpr const char* kFloatingBase = N_("Корабль на плавучей базе {0}.");
inline constexpr const char* kHiddenBase = N_("Найдена скрытая база {0}.");
inline constexpr const char* kLeftLevel = N_("Тяга левого двигателя {0}.");
inline constexpr const char* kRightLevel = N_("Тяга правого двигателя {0}.");
inline constexpr const char* kInstruments = N_("Приборы показывают {0}.");

// The aids and the pupil's lines.
inline constexpr const char* kPencilAt = N_("Карандаш в точке {0}.");
inline constexpr const char* kPencilAtEdge = N_("Карандаш у края поля, в точке {0}.");
inline constexpr const char* kAxesAt = N_("Оси в точке {0}.");
inline constexpr const char* kLineStarted = N_("Начало линии в точке {0}.");
inline constexpr const char* kLineDrawn = N_("Линия из точки {0} в точку {1}.");
inline constexpr const char* kLinesErased = N_("Линии стёрты, след корабля скрыт.");
inline constexpr const char* kTrackShown = N_("След корабля показан.");
inline constexpr const char* kViewUp = N_("Вид сдвинут вверх.");
inline constexpr const char* kViewDown = N_("Вид сдвинут вниз.");
inline constexpr const char* kHelp = N_("Справка по клавишам.");

// The message box of an event, as the box says it.
inline constexpr const char* kMessage = N_("Сообщение: {0}");

// Where the ship is and what it is to reach next (the repeat key).
inline constexpr const char* kNextTarget = N_("Следующая цель: {0}.");
inline constexpr const char* kLegEnd = N_("конец участка {0}, точка {1}");
inline constexpr const char* kLegStart = N_("начало участка {0}, точка {1}");
inline constexpr const char* kBaseTarget = N_("база {0}, точка {1}");
inline constexpr const char* kTargetsJoin = N_("; ");
inline constexpr const char* kNothingLeft = N_("Целей не осталось.");

// The end of the task.
inline constexpr const char* kSolved = N_("Задача решена.");
inline constexpr const char* kFuelOut = N_("Кончилось топливо.");
inline constexpr const char* kEndOfWork = N_("Конец работы.");
inline constexpr const char* kReset = N_("Задача начата заново.");
inline constexpr const char* kPreviousTask = N_("Переход к предыдущей задаче.");
inline constexpr const char* kTaskByNumber = N_("Переход к задаче по номеру.");
inline constexpr const char* kNextTask = N_("Переход к следующей задаче.");

// How the description is spoken: a key named in a text is said as a key
// (a lone letter or sign would be read as a sound, or not at all), and the
// product of a level and a step as a product.
inline constexpr const char* kKeySpoken = N_("клавиша {0}");
inline constexpr const char* kQuoteSpoken = N_("кавычка");
inline constexpr const char* kSlashSpoken = N_("косая черта");
inline constexpr const char* kSemicolonSpoken = N_("точка с запятой");
inline constexpr const char* kPeriodSpoken = N_("точка");
inline constexpr const char* kTimesSpoken = N_(" умножить на ");

}  // namespace simulation::describe_text
