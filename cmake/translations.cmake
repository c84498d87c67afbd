# The catalogs of the tools' texts: every po/LANG.po is compiled by msgfmt
# into bin/locale/LANG/LC_MESSAGES/kvtool.mo, where kvtool looks for them
# beside itself (the Windows folder and the packages carry the same tree).
# `make po` brings po/kvtool.pot and the .po files up to date with the code.
find_program(KV_MSGFMT msgfmt REQUIRED)
set(KV_LOCALE_DIR ${CMAKE_BINARY_DIR}/bin/locale)
file(GLOB KV_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
set(KV_MO_FILES)
foreach(po ${KV_PO_FILES})
  get_filename_component(language ${po} NAME_WE)
  set(mo ${KV_LOCALE_DIR}/${language}/LC_MESSAGES/kvtool.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KV_LOCALE_DIR}/${language}/LC_MESSAGES
    COMMAND ${KV_MSGFMT} --check --output-file=${mo} ${po}
    DEPENDS ${po}
    COMMENT "Catalog of the tools' texts: ${language}"
    VERBATIM)
  list(APPEND KV_MO_FILES ${mo})
endforeach()
add_custom_target(translations ALL DEPENDS ${KV_MO_FILES})
