# The Windows programs: MAIN.exe and kvtool.exe, linked statically (no DLL
# beside them to lose on the way to a school), each with a manifest that
# makes UTF-8 the code page of its file names, so that lessons and protocols
# with Cyrillic names open as on Linux, and lets paths be longer than 260
# characters.
#
# In a cross build the build-time generators (fontc, the painter of the
# pictures, the lesson writers) cannot run here as Windows programs; they
# come from a native build whose tools/ folder KV_HOST_TOOLS names, and
# the resource file and the lessons are taken from that build as well.
add_link_options(-static -static-libgcc -static-libstdc++ $<$<CONFIG:Release>:-s>)

set(KV_WINDOWS_MANIFEST_RC ${CMAKE_SOURCE_DIR}/assets/windows/kverti.rc)
# The resource compiler's output depends on the manifest it takes in.
set_source_files_properties(${KV_WINDOWS_MANIFEST_RC} PROPERTIES OBJECT_DEPENDS
                            ${CMAKE_SOURCE_DIR}/assets/windows/kverti.manifest)

if(CMAKE_CROSSCOMPILING AND NOT EXISTS "${KV_HOST_TOOLS}/fontc")
  message(FATAL_ERROR "A cross build needs the generators of a native build: set KV_HOST_TOOLS to its tools/ "
                      "folder (make windows does it)")
endif()
