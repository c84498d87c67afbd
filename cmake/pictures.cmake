# The pictures of the resource file: paint_pictures paints them from the
# sources in assets/pictures/ into pictures/ of the build (indexed PNGs and
# a manifest), and kvtool packs them into bin/KVERTI.PCD on every build.
#
# The painter is a build-time tool: like fontc it is built without the
# sanitizer and fuzzer options of the directory, so that it runs alike in
# every preset. It writes its PNGs through the program's own PNG and file code.
file(GLOB KV_PICTURE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/pictures/*.cpp)
add_executable(paint_pictures ${KV_PICTURE_SOURCES} ${CMAKE_SOURCE_DIR}/src/base/png.cpp
               ${CMAKE_SOURCE_DIR}/src/base/cp866.cpp ${CMAKE_SOURCE_DIR}/src/base/message_catalog.cpp ${CMAKE_SOURCE_DIR}/src/base/plural_rule.cpp
               ${CMAKE_SOURCE_DIR}/src/platform/files.cpp
               ${CMAKE_SOURCE_DIR}/src/platform/file_identity.cpp ${CMAKE_SOURCE_DIR}/src/platform/background_sync.cpp)
set_target_properties(paint_pictures PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS ""
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/painter)
if(NOT MSVC)
  target_compile_options(paint_pictures PRIVATE -Wall -Wextra)
endif()
target_include_directories(paint_pictures PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/assets/pictures)
target_link_libraries(paint_pictures PRIVATE PNG::PNG)

set(KV_PICTURES_DIR ${CMAKE_BINARY_DIR}/pictures)
set(KV_PICTURES_MANIFEST ${KV_PICTURES_DIR}/manifest.txt)
set(KV_PICTURE_FILES ${KV_PICTURES_MANIFEST})
foreach(file IN ITEMS preview sprites sea1 sea2 sea3 paper1 paper2 paper3)
  list(APPEND KV_PICTURE_FILES ${KV_PICTURES_DIR}/${file}.png)
endforeach()
add_custom_command(
  OUTPUT ${KV_PICTURE_FILES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_PICTURES_DIR}
  COMMAND paint_pictures ${KV_PICTURES_DIR}
  DEPENDS paint_pictures
  COMMENT "Painting the pictures of KVERTI.PCD"
  VERBATIM)

set(KV_RESOURCE_FILE ${CMAKE_BINARY_DIR}/bin/KVERTI.PCD)
add_custom_command(
  OUTPUT ${KV_RESOURCE_FILE}
  COMMAND kvtool pcd build ${KV_RESOURCE_FILE} ${KV_PICTURES_MANIFEST}
  DEPENDS kvtool ${KV_PICTURE_FILES}
  COMMENT "Packing the pictures into bin/KVERTI.PCD"
  VERBATIM)
add_custom_target(pictures ALL DEPENDS ${KV_RESOURCE_FILE})
