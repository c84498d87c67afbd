# What an installation holds (cmake --install, and the Debian package that
# packaging/deb.sh makes from it), laid out for a prefix such as /usr:
#
#   games/kverti                      MAIN, under the name of the package
#   bin/kvtool                        the teacher's tools
#   share/kverti/KVERTI.PCD           the resource file, which both find from
#   share/kverti/lessons/             there (platform/data_folders.h); the
#                                     sample lessons and their texts
#   share/locale/LANG/LC_MESSAGES/kvtool.mo   the tools' texts, which kvtool
#                                     finds in ../share/locale beside it
#   share/man/man6/kverti.6.gz, share/man/man1/kvtool.1.gz
#   share/applications/               the menu entry (the demo lesson) and the
#                                     entry that opens a double-clicked lesson
#   share/mime/packages/kverti.xml    the type of lesson files (*.kve)
#   share/icons/hicolor/NxN/apps/kverti.png
#   share/doc/kverti/                 copyright, changelog.gz
#
# MAIN goes to games/, where a Debian system keeps its programs of play and
# learning (their manual pages in section 6), kvtool to bin/ with the other
# command-line tools. The icon is the program's own ship, cut from the
# sprite sheet that the build paints and scaled by make_icon.
include(GNUInstallDirs)
set(KV_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

# Like the painter, a build-time tool built without the sanitizer and fuzzer
# options of the directory, so that it runs alike in every preset.
add_executable(make_icon ${KV_PACKAGING_DIR}/icon.cpp ${CMAKE_SOURCE_DIR}/src/base/png.cpp)
set_target_properties(make_icon PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS ""
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/painter)
if(NOT MSVC)
  target_compile_options(make_icon PRIVATE -Wall -Wextra)
endif()
target_include_directories(make_icon PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(make_icon PRIVATE PNG::PNG)

set(KV_ICON_SIZES 16 24 32 48 64 128 256)
set(KV_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(KV_ICON_FILES "")
foreach(size IN LISTS KV_ICON_SIZES)
  set(icon ${KV_ICON_DIR}/${size}x${size}/kverti.png)
  add_custom_command(
    OUTPUT ${icon}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_ICON_DIR}/${size}x${size}
    # The ship's cell of the sprite sheet (assets/pictures/README.md).
    COMMAND make_icon ${CMAKE_BINARY_DIR}/pictures/sprites.png 8 1 32 32 ${size} ${icon}
    DEPENDS make_icon ${CMAKE_BINARY_DIR}/pictures/sprites.png
    COMMENT "Drawing the icon of ${size} x ${size} pixels"
    VERBATIM)
  list(APPEND KV_ICON_FILES ${icon})
  install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# The manual pages, with the version put in, compressed as the system's are
# (no name or time in the gzip header, so that two builds give the same
# bytes).
set(KV_MAN_FILES "")
foreach(page IN ITEMS kverti.6 kvtool.1)
  configure_file(${KV_PACKAGING_DIR}/${page} ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${out}
    COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${CMAKE_BINARY_DIR}/man/${page} ${out}
    DEPENDS ${CMAKE_BINARY_DIR}/man/${page}
    VERBATIM)
  list(APPEND KV_MAN_FILES ${out})
  string(REGEX REPLACE ".*\\." "" section ${page})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
set(KV_CHANGELOG ${CMAKE_BINARY_DIR}/man/changelog.gz)
add_custom_command(
  OUTPUT ${KV_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
  COMMAND sh -c "gzip -9nc \"$1\" > \"$2\"" sh ${KV_PACKAGING_DIR}/changelog ${KV_CHANGELOG}
  DEPENDS ${KV_PACKAGING_DIR}/changelog
  VERBATIM)
# The same icon for Windows (the Windows Installer package's shortcuts and
# lesson files): 16 to 256 pixels in one .ico.
set(KV_ICO ${KV_ICON_DIR}/kverti.ico)
set(KV_ICO_SOURCES "")
foreach(size IN ITEMS 16 24 32 48 64 256)
  list(APPEND KV_ICO_SOURCES ${KV_ICON_DIR}/${size}x${size}/kverti.png)
endforeach()
add_custom_command(
  OUTPUT ${KV_ICO}
  COMMAND make_icon --ico ${KV_ICO} ${KV_ICO_SOURCES}
  DEPENDS make_icon ${KV_ICO_SOURCES}
  COMMENT "Gathering the icons into kverti.ico"
  VERBATIM)
add_custom_target(package_files ALL DEPENDS ${KV_ICON_FILES} ${KV_ICO} ${KV_MAN_FILES} ${KV_CHANGELOG})

if(KV_WINDOW)
  install(PROGRAMS $<TARGET_FILE:MAIN> DESTINATION games RENAME kverti)
endif()
install(TARGETS kvtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/bin/KVERTI.PCD DESTINATION ${CMAKE_INSTALL_DATADIR}/kverti)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/lessons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kverti/lessons
        FILES_MATCHING PATTERN "*.kve")
install(DIRECTORY ${CMAKE_SOURCE_DIR}/lessons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kverti/lessons
        FILES_MATCHING PATTERN "*.toml")
# The program for the browser (make web puts it into build/web): kvtool serve
# serves it to the pupils' pages, kvtool report puts it into a report's page
# for the replays. A build without it installs none.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/build/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kverti/web OPTIONAL)
if(DEFINED KV_LOCALE_DIR)
  install(DIRECTORY ${KV_LOCALE_DIR}/ DESTINATION ${CMAKE_INSTALL_LOCALEDIR} FILES_MATCHING PATTERN "*.mo")
endif()
install(FILES ${KV_PACKAGING_DIR}/kverti.desktop ${KV_PACKAGING_DIR}/kverti-lesson.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KV_PACKAGING_DIR}/kverti.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${KV_PACKAGING_DIR}/copyright ${KV_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
