# The program for the browser (the emscripten build of the web preset): the
# web host and kvcore as kverti.js and kverti.wasm, with the resource file and
# the sample lessons of a native build (KV_WEB_DATA, its bin/) packed in; the
# lesson editor's module as kverti-editor.js and kverti-editor.wasm; and the
# page beside them in KV_WEB_OUTPUT.
#
# The program's single thread blocks in its waits as it does on the desktop;
# ASYNCIFY turns each wait into a return to the browser and a resumption
# later. Nothing is downloaded: the host draws into a canvas itself instead
# of using emscripten's SDL port.
set(KV_WEB_DATA ${CMAKE_SOURCE_DIR}/build/bin CACHE PATH "The native build's bin/ with KVERTI.PCD and lessons/")
set(KV_WEB_OUTPUT ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the page, its scripts and its WebAssembly go")

foreach(needed KVERTI.PCD locale/ru/LC_MESSAGES/kvtool.mo)
  if(NOT EXISTS ${KV_WEB_DATA}/${needed})
    message(FATAL_ERROR "${KV_WEB_DATA}/${needed} is missing: the native build (make build) makes it")
  endif()
endforeach()

set(KV_WEB_EDITOR_EXPORTS
    _kv_editor_layout,_kv_editor_language,_kv_editor_reply,_kv_editor_data,_kv_editor_data_size,_kv_editor_compile,_kv_editor_load,_kv_editor_decompile,_kv_editor_check,_kv_editor_preview,_kv_editor_pixels,_kv_editor_world_to_screen,_kv_editor_screen_to_world,_kv_editor_chart_to_screen,_kv_editor_screen_to_chart)
file(GLOB web_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/web/*.cpp)
# The program's page fetches the program alone; the lesson editor's check
# and preview, and the catalogs of kvtool's texts it speaks through, are in
# the editor's own module, which only the editor's page fetches.
add_executable(kverti ${CMAKE_SOURCE_DIR}/src/web_main.cpp ${web_sources})
target_link_libraries(kverti PRIVATE kvcore kvlessontext)
set_target_properties(kverti PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${KV_WEB_OUTPUT}
                      LINK_DEPENDS "${KV_WEB_DATA}/KVERTI.PCD;${KV_WEB_DATA}/lessons/demo.kve")
target_link_options(kverti PRIVATE
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  # Code that never waits, and so needs none of ASYNCIFY's unwinding,
  # though its indirect calls (virtual calls, the allocator's handler) make
  # ASYNCIFY take it for code that might: the lesson texts' compiler and
  # its TOML reader, the standard library, the base helpers (which sit
  # below the platform layer and so cannot reach a wait) and the task's
  # pure rules. A wait under one of these would trap; the page's tests go
  # through every wait of the program. A third of the program's size.
  "-sASYNCIFY_REMOVE=[*toml::*,*lesson_text::*,std::__2::*,void.std::__2::*,bool.std::__2::*,operator.new*,base::*,simulation::Task::*]"
  -sINVOKE_RUN=0
  -sEXIT_RUNTIME=0
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=[callMain,FS,ccall]"
  # main and the page's calls into the program (src/web_main.cpp).
  "-sEXPORTED_FUNCTIONS=[_main,_malloc,_free,_kv_lesson_title,_kv_provide_lesson_text,_kv_page_closing,_kv_watch_tasks]"
  "SHELL:--embed-file ${KV_WEB_DATA}/KVERTI.PCD@/kverti/KVERTI.PCD"
  "SHELL:--embed-file ${KV_WEB_DATA}/lessons@/kverti/lessons")

# The lesson editor's module (src/web_editor.cpp): it draws its previews on
# a headless host and never waits for the browser, so it needs neither the
# web host nor ASYNCIFY; the PNG encoder's stand-in is the web host's.
add_executable(kverti-editor ${CMAKE_SOURCE_DIR}/src/web_editor.cpp ${CMAKE_SOURCE_DIR}/src/web/png_unavailable.cpp)
target_link_libraries(kverti-editor PRIVATE kvcore kvlessontext)
set_target_properties(kverti-editor PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${KV_WEB_OUTPUT}
                      LINK_DEPENDS "${KV_WEB_DATA}/KVERTI.PCD;${KV_WEB_DATA}/locale/ru/LC_MESSAGES/kvtool.mo")
target_link_options(kverti-editor PRIVATE
  --no-entry
  -sEXIT_RUNTIME=0
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1
  "-sEXPORTED_RUNTIME_METHODS=[ccall]"
  "-sEXPORTED_FUNCTIONS=[_malloc,_free,${KV_WEB_EDITOR_EXPORTS}]"
  "SHELL:--embed-file ${KV_WEB_DATA}/KVERTI.PCD@/kverti/KVERTI.PCD"
  # The catalogs of kvtool's texts, which the lesson editor speaks through.
  "SHELL:--embed-file ${KV_WEB_DATA}/locale@/kverti/locale")

# The page itself, with its class modules and the lesson editor, and the
# class server's own pages (kvtool serve: the join page and the teacher's):
# copied as they stand.
set(KV_WEB_PAGE_FILES index.html kverti-i18n.js kverti-storage.js kverti-bytes.js kverti-page-view.js kverti-page-model.js
    kverti-page-files.js kverti-page-lessons.js kverti-page.js kverti-page-narration.js kverti-page-input.js kverti.css kverti-class.js kverti-watch.js kverti-scorm.js kverti-report.js editor.html editor.js
    editor-program.js editor-work.js editor-view.js editor-input.js editor-files.js editor-status.js editor-lesson.js editor.css)
list(TRANSFORM KV_WEB_PAGE_FILES PREPEND src/web/page/)
file(GLOB class_server_pages CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tools/class_server/web/*)
list(APPEND KV_WEB_PAGE_FILES ${class_server_pages})
set(web_page_outputs "")
foreach(source IN LISTS KV_WEB_PAGE_FILES)
  get_filename_component(file ${source} NAME)
  add_custom_command(
    OUTPUT ${KV_WEB_OUTPUT}/${file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/${source} ${KV_WEB_OUTPUT}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/${source}
    VERBATIM)
  list(APPEND web_page_outputs ${KV_WEB_OUTPUT}/${file})
endforeach()
# The page's key names: the table of keys (made from src/base/keys.tsv, as
# the program's is) before the script that reads it.
add_custom_command(
  OUTPUT ${KV_WEB_OUTPUT}/kverti-keys.js
  COMMAND sh -c "cat \"$1\" \"$2\" > \"$3\"" sh ${CMAKE_BINARY_DIR}/generated/kverti-key-table.js
          ${CMAKE_SOURCE_DIR}/src/web/page/kverti-keys.js ${KV_WEB_OUTPUT}/kverti-keys.js
  DEPENDS ${CMAKE_BINARY_DIR}/generated/kverti-key-table.js ${CMAKE_SOURCE_DIR}/src/web/page/kverti-keys.js
  VERBATIM)
list(APPEND web_page_outputs ${KV_WEB_OUTPUT}/kverti-keys.js)
# The pages' English texts, from their catalog (tools/po/page-texts.mjs).
find_program(KV_NODE node REQUIRED)
add_custom_command(
  OUTPUT ${KV_WEB_OUTPUT}/kverti-texts.js
  COMMAND ${KV_NODE} ${CMAKE_SOURCE_DIR}/tools/po/page-texts.mjs catalog ${CMAKE_SOURCE_DIR}/po/pages/en.po
          > ${KV_WEB_OUTPUT}/kverti-texts.js
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/po/page-texts.mjs ${CMAKE_SOURCE_DIR}/po/pages/en.po
  VERBATIM)
list(APPEND web_page_outputs ${KV_WEB_OUTPUT}/kverti-texts.js)
# The launch page of a learning platform's package (kvtool scorm): the
# program's page itself with the package's lesson and the module that
# reports to the platform loaded before the program, so that whatever the
# page gains the launch page has too.
add_custom_command(
  OUTPUT ${KV_WEB_OUTPUT}/scorm.html
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/src/web/page/index.html -DOUT=${KV_WEB_OUTPUT}/scorm.html
          -P ${CMAKE_SOURCE_DIR}/cmake/scorm_page.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/src/web/page/index.html ${CMAKE_SOURCE_DIR}/cmake/scorm_page.cmake
  VERBATIM)
list(APPEND web_page_outputs ${KV_WEB_OUTPUT}/scorm.html)
add_custom_target(web_page ALL DEPENDS ${web_page_outputs})
