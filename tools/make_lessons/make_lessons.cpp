// make_lessons: writes the sample lessons that come with the program into the
// folder given as its argument (the build's bin/lessons/).
#include <iostream>
#include <string>

#include "demo_lesson.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_lessons FOLDER\n";
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/demo.kve";
  if (!lesson::WriteLessonFile(path, demo_lesson::DemoLesson())) {
    std::cerr << "make_lessons: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}
