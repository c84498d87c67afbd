// The task the sea view's benchmarks draw on: an oblique chart with a grid,
// the origin mark and twelve bases, started as the program starts a task,
// on a headless host, with the build's own resource file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "lesson/lesson_writer.h"
#include "lesson/task.h"
#include "platform/headless_host.h"
#include "platform/host.h"
#include "raster/screen.h"
#include "resources/palette.h"
#include "seaview/sea_view.h"
#include "shell/prepare_task.h"
#include "shell/program_resources.h"
#include "shell/startup.h"

namespace benchtask {

// Starts the task's screen; false without a resource file. `name` names the
// lesson file written for the run (in the temporary folder, removed again).
inline bool StartTask(const std::string& name) {
  const std::string pcd = std::string(KV_BINARY_DIR) + "/bin/KVERTI.PCD";
  if (!std::filesystem::exists(pcd)) return false;
  static platform::HeadlessHost host({}, platform::DateTime{});
  platform::SetHost(&host);
  raster::InitRasterScreen();
  shell::OpenProgramResources(pcd);
  resources::InitPalette();
  seaview::InitSeaView();

  lesson::TaskSource task;
  task.SetBasis(20, 0, 10, -17).SetSteps(1, 0, 0, 1);
  task.SetByte(44, 16).SetByte(45, 128 | 1);  // pupil steps, grid, instruments (the origin mark)
  for (int b = 0; b < 12; ++b)
    task.bases.push_back(
        {static_cast<int8_t>(b % 6 * 2 - 5), static_cast<int8_t>(b / 6 * 3 - 2), static_cast<uint8_t>(b % 4 == 3)});
  const std::string lesson_path = (std::filesystem::temp_directory_path() / name).string();
  lesson::WriteLessonFile(lesson_path, {task});
  static lesson::Lesson lesson;
  lesson = lesson::LoadLesson(lesson_path);
  if (!lesson.ok()) return false;
  std::filesystem::remove(lesson_path);
  shell::StartGraphicsForTasks();
  shell::StartTaskScreen(lesson, 1);
  return true;
}

}  // namespace benchtask
