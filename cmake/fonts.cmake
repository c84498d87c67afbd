# The three fonts of the program: fontc compiles the glyph art in assets/fonts/
# into generated/fonts_data.cpp, which goes into kvcore.
#
# fontc is a build-time tool: it is built without the sanitizer and fuzzer
# options of the directory, so that it runs alike in every preset.
#
# A cross build (the browser's) cannot run what it compiles: it takes the
# fontc of a native build from KV_HOST_TOOLS instead.
if(KV_HOST_TOOLS)
  set(KV_FONTC ${KV_HOST_TOOLS}/fontc)
else()
  add_executable(fontc ${CMAKE_SOURCE_DIR}/tools/fontc/fontc.cpp)
  set_target_properties(fontc PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
  # Kept out of bin/, which holds what a school copies.
  set_target_properties(fontc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  if(NOT MSVC)
    target_compile_options(fontc PRIVATE -Wall -Wextra)
  endif()
  set(KV_FONTC fontc)
endif()

set(KV_FONT_DIR ${CMAKE_SOURCE_DIR}/assets/fonts)
# Only the art that exists can be a dependency; the glob is checked again at
# every build, so a font file that appears later is picked up.
file(GLOB KV_FONT_ART CONFIGURE_DEPENDS ${KV_FONT_DIR}/*.txt)
set(KV_FONTS_SOURCE ${CMAKE_BINARY_DIR}/generated/fonts_data.cpp)
add_custom_command(
  OUTPUT ${KV_FONTS_SOURCE}
  COMMAND ${KV_FONTC} ${KV_FONTS_SOURCE} ${KV_FONT_DIR}/font1.txt ${KV_FONT_DIR}/font2.txt ${KV_FONT_DIR}/font3.txt
  DEPENDS ${KV_FONTC} ${KV_FONT_ART}
  COMMENT "Compiling the glyph art of the three fonts"
  VERBATIM)
list(APPEND KV_GENERATED_SOURCES ${KV_FONTS_SOURCE})
