# The sample lessons that come with the program: make_lessons writes them into
# bin/lessons/ on every build, from the tables in tools/make_lessons/.
add_executable(make_lessons ${CMAKE_SOURCE_DIR}/tools/make_lessons/make_lessons.cpp)
target_link_libraries(make_lessons PRIVATE kvcore)
# A build-time tool, kept out of bin/, which holds what a school copies.
set_target_properties(make_lessons PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

set(KV_LESSON_DIR ${CMAKE_BINARY_DIR}/bin/lessons)
add_custom_command(
  OUTPUT ${KV_LESSON_DIR}/demo.kve
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_LESSON_DIR}
  COMMAND make_lessons ${KV_LESSON_DIR}
  DEPENDS make_lessons ${CMAKE_SOURCE_DIR}/tools/make_lessons/demo_lesson.h
  COMMENT "Writing the sample lessons"
  VERBATIM)
add_custom_target(lessons ALL DEPENDS ${KV_LESSON_DIR}/demo.kve)
