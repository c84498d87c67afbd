# The English catalog of the program's own screens: msgfmt compiles
# po/screens/en.po, and embed_catalog.cmake writes the result into a source
# of kvcore. `make po` brings po/screens/screens.pot and en.po up to date.
find_program(KV_MSGFMT msgfmt REQUIRED)
set(KV_SCREENS_PO ${CMAKE_SOURCE_DIR}/po/screens/en.po)
set(KV_SCREENS_MO ${CMAKE_BINARY_DIR}/generated/screens-en.mo)
set(KV_SCREENS_SOURCE ${CMAKE_BINARY_DIR}/generated/screen_catalog.cpp)
add_custom_command(
  OUTPUT ${KV_SCREENS_SOURCE}
  COMMAND ${KV_MSGFMT} --check --output-file=${KV_SCREENS_MO} ${KV_SCREENS_PO}
  COMMAND ${CMAKE_COMMAND} -DMO=${KV_SCREENS_MO} -DOUT=${KV_SCREENS_SOURCE} -P ${CMAKE_SOURCE_DIR}/cmake/embed_catalog.cmake
  DEPENDS ${KV_SCREENS_PO} ${CMAKE_SOURCE_DIR}/cmake/embed_catalog.cmake
  COMMENT "Catalog of the screens' texts: en"
  VERBATIM)
list(APPEND KV_GENERATED_SOURCES ${KV_SCREENS_SOURCE})
