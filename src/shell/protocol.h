// The protocol: the text file in which one run of a lesson is recorded for
// the teacher, one line per event, appended to when it exists.
//
// Lines are code page 866 and end with CR LF. The first line of a run names
// the date, the time and the lesson; every event line starts with the time
// "hh:mm:ss - "; the run ends with "Закончили работу" and a line of 33
// hyphens, which the single exit writes. Each line is handed to the system as
// it is written, so that a crash of the program loses nothing; a thread of
// its own puts the lines on the disk, and the end of every task and of the
// work waits until they are there, so that a power cut costs at most the
// last few milliseconds of lines.
#pragma once

#include <string>
#include <string_view>

#include "base/cp866.h"
#include "base/screen_texts.h"

namespace shell {

// The texts of the run's own lines (code page 866), as the protocol holds
// them and the report of the protocols reads them back; the lines of the
// tasks' outcomes are the task model's (simulation::OutcomeLine).
namespace line {
using namespace base::literals;
inline constexpr std::string_view kRunStarted = "Сеанс работы начался "_cp;  // + date
inline constexpr std::string_view kRunStartedAt = " в "_cp;                 // + time
inline constexpr std::string_view kRunStartedLesson = " с уроком "_cp;      // + lesson
inline constexpr std::string_view kTaskStart = "Начало задачи "_cp;         // + n
// Marked for the screens' catalog, where the report finds its English form.
inline constexpr std::string_view kWorkEnded = base::ScreenN_("Закончили работу"_cp);
inline constexpr std::string_view kClosing = "---------------------------------";
}  // namespace line

// True from OpenProtocol until the single exit closes the file.
bool ProtocolOpen();
// The file name the protocol was opened (or tried) under; empty before.
const std::string& ProtocolName();

// Opens the protocol file of that name for the run of the lesson of that
// name and writes the run's first line. A protocol that cannot be created
// (a device name, the lesson or the resource file itself, a file that
// another program is writing a session into) ends the program with
// "Невозможно создать файл протокола"; an existing one that cannot be
// written ends it with the I/O error code. The file stays locked for this
// program until the single exit closes it.
void OpenProtocol(const std::string& lesson, const std::string& protocol);

// Writes "hh:mm:ss - " + text as one line when the protocol is open. The
// line goes to the system at once and onto the disk in the background: the
// drawing never waits for a disk.
void WriteProtocolLine(std::string_view text);
// Waits until every line written is on the disk (the end of a task); a sync
// that failed ends the program with the I/O error code.
void WaitProtocolOnDisk();

// The time of the clock as hh:mm:ss, the date as dd.mm.yyyy.
std::string ProtocolTime();
std::string ProtocolDate();
// The decimal text of n, with a "0" in front when it is below 10.
std::string TwoDigits(unsigned n);

// The protocol's end, for the single exit: the line "Закончили работу" and
// the hyphen line, then the file is closed once everything is on the disk.
// Nothing happens when it is not open.
void CloseProtocol();

// Closes the file without writing (the I/O error end) and forgets it.
void DropProtocol();

}  // namespace shell
