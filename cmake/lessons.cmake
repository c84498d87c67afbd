# The sample lessons that come with the program: every lessons/*.toml is
# compiled by kvtool into bin/lessons/ with the same name and .kve, on every
# build where its text has changed. A warning fails the build, so that every
# sample stays solvable.
set(KV_LESSON_DIR ${CMAKE_BINARY_DIR}/bin/lessons)
file(GLOB KV_LESSON_TEXTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/lessons/*.toml)
set(KV_LESSON_FILES "")
foreach(text IN LISTS KV_LESSON_TEXTS)
  get_filename_component(stem ${text} NAME_WE)
  set(out ${KV_LESSON_DIR}/${stem}.kve)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_LESSON_DIR}
    COMMAND kvtool lesson compile --strict ${text} ${out}
    DEPENDS kvtool ${text}
    COMMENT "Compiling the sample lesson ${stem}"
    VERBATIM)
  list(APPEND KV_LESSON_FILES ${out})
endforeach()
add_custom_target(lessons ALL DEPENDS ${KV_LESSON_FILES})
