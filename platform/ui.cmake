# platform_ui: drawing (quartz), views and controllers (uikit) and the front ends (sim).
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Page layout for the web view, and the HTML parser its document tree is read with.
find_package(litehtml REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(SECCOMP REQUIRED IMPORTED_TARGET libseccomp) # the page process's filter

# Page scripts: the packaged engine library is built without the interrupt counter, so the
# web view compiles the amalgamated source with a copy of its configuration in which the
# counter and the execution time-out check are on (the check asks the running page's heap).
set(QINGYU_DUKTAPE_SOURCE /usr/share/duktape)
set(QINGYU_DUKTAPE_DIR ${CMAKE_CURRENT_BINARY_DIR}/duktape)
file(READ ${QINGYU_DUKTAPE_SOURCE}/duk_config.h DUK_CONFIG)
string(REPLACE "#undef DUK_USE_INTERRUPT_COUNTER\n" "#define DUK_USE_INTERRUPT_COUNTER\n" DUK_CONFIG "${DUK_CONFIG}")
string(REPLACE "#undef DUK_USE_EXEC_TIMEOUT_CHECK\n"
  "#if defined(__cplusplus)\nextern \"C\"\n#endif\nint web_duk_exec_timeout(void *udata);\n#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) web_duk_exec_timeout((udata))\n"
  DUK_CONFIG "${DUK_CONFIG}")
if(NOT DUK_CONFIG MATCHES "define DUK_USE_INTERRUPT_COUNTER" OR NOT DUK_CONFIG MATCHES "define DUK_USE_EXEC_TIMEOUT_CHECK")
  message(FATAL_ERROR "duktape: could not turn on the execution time-out check in duk_config.h")
endif()
file(CONFIGURE OUTPUT ${QINGYU_DUKTAPE_DIR}/duk_config.h CONTENT "${DUK_CONFIG}" @ONLY)
configure_file(${QINGYU_DUKTAPE_SOURCE}/duktape.h ${QINGYU_DUKTAPE_DIR}/duktape.h COPYONLY)
# The regular-expression executor runs no bytecode, so the interrupt counter never stops a
# catastrophic pattern: it asks the time-out check itself every 64k steps. A failed allocation
# retries after two collections, not ten, so that a heap at its cap fails fast.
file(READ ${QINGYU_DUKTAPE_SOURCE}/duktape.c DUK_SOURCE)
set(DUK_STEP "\t\tre_ctx->steps_count++;\n")
string(FIND "${DUK_SOURCE}" "${DUK_STEP}" DUK_STEP_AT)
string(FIND "${DUK_SOURCE}" "#define DUK_HEAP_ALLOC_FAIL_MARKANDSWEEP_LIMIT \\\n\t10 " DUK_RETRY_AT)
# Freeing a heap collects it three times first, only for finalizers. Pages cannot set any
# (WebScript removes the Duktape object and its Duktape.fin), so the heap is freed at once.
set(DUK_GC1 "\tDUK_D(DUK_DPRINT(\"forced gc #1 in heap destruction\"));\n")
set(DUK_GC3 "\tduk_heap_mark_and_sweep(heap, 0); /* Skip finalizers; queue finalizable objects to heap_allocated. */\n")
string(FIND "${DUK_SOURCE}" "${DUK_GC1}" DUK_GC1_AT)
string(FIND "${DUK_SOURCE}" "${DUK_GC3}" DUK_GC3_AT)
if(DUK_STEP_AT EQUAL -1 OR DUK_RETRY_AT EQUAL -1 OR DUK_GC1_AT EQUAL -1 OR DUK_GC3_AT EQUAL -1)
  message(FATAL_ERROR "duktape: the regexp executor or the allocation retry limit is not where expected")
endif()
string(REPLACE "${DUK_STEP}"
  "\t\tre_ctx->steps_count++;\n\t\tif ((re_ctx->steps_count & 0xffffU) == 0 && DUK_USE_EXEC_TIMEOUT_CHECK(re_ctx->thr->heap->heap_udata)) {\n\t\t\tDUK_ERROR_RANGE(re_ctx->thr, \"regexp stopped\");\n\t\t}\n"
  DUK_SOURCE "${DUK_SOURCE}")
string(REPLACE "#define DUK_HEAP_ALLOC_FAIL_MARKANDSWEEP_LIMIT \\\n\t10 " "#define DUK_HEAP_ALLOC_FAIL_MARKANDSWEEP_LIMIT \\\n\t2 "
  DUK_SOURCE "${DUK_SOURCE}")
string(REPLACE "${DUK_GC1}" "#if 0\n${DUK_GC1}" DUK_SOURCE "${DUK_SOURCE}")
string(REPLACE "${DUK_GC3}" "${DUK_GC3}#endif\n" DUK_SOURCE "${DUK_SOURCE}")
file(CONFIGURE OUTPUT ${QINGYU_DUKTAPE_DIR}/duktape.c CONTENT "${DUK_SOURCE}" @ONLY)
add_library(qingyu_duktape STATIC ${QINGYU_DUKTAPE_DIR}/duktape.c)
target_include_directories(qingyu_duktape BEFORE PUBLIC ${QINGYU_DUKTAPE_DIR})
# Third-party C: its own warnings are not ours, and its integer tricks are not checked.
target_compile_options(qingyu_duktape PRIVATE -w -fno-sanitize=undefined)
target_link_libraries(qingyu_duktape PUBLIC m)

file(GLOB UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/quartz/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/uikit/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sim/*.cpp)
# Front-end mains become executables, not library code.
list(FILTER UI_SOURCES EXCLUDE REGEX ".*/(sim|web)/main_[^/]*\\.cpp$")
add_library(platform_ui ${QINGYU_LIB_KIND} ${UI_SOURCES})
qingyu_library_kind(platform_ui)
target_include_directories(platform_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/quartz ${CMAKE_CURRENT_SOURCE_DIR}/uikit ${CMAKE_CURRENT_SOURCE_DIR}/web
  ${CMAKE_CURRENT_SOURCE_DIR}/sim)
target_link_libraries(platform_ui PUBLIC platform_foundation PkgConfig::CAIRO PkgConfig::PANGOCAIRO
  PkgConfig::FONTCONFIG PkgConfig::LIBPNG PkgConfig::LIBJPEG litehtml PkgConfig::GUMBO qingyu_duktape)
# SDL2 (window, sound device) is opened at run time by what needs it (media/SdlLibrary),
# so a headless program neither links nor loads it: only its header is used here.
target_include_directories(platform_ui PUBLIC ${SDL2_INCLUDE_DIRS})
target_compile_options(platform_ui PUBLIC ${SDL2_CFLAGS_OTHER})
target_link_libraries(platform_ui PUBLIC ${CMAKE_DL_LIBS})
target_link_libraries(platform_ui PRIVATE PkgConfig::SECCOMP)
qingyu_warnings(platform_ui)
qingyu_pch(platform_ui)
qingyu_unity(platform_ui)
qingyu_unity_skip(${CMAKE_CURRENT_SOURCE_DIR}/uikit/UIAlertView.cpp)
set_property(GLOBAL APPEND PROPERTY QINGYU_LIBS platform_ui)

# The page process: web pages are laid out and painted in it, away from the client. Every
# program that makes web views depends on it (qingyu_needs_page_process); they find it beside
# themselves or where the build put it.
add_executable(web-page ${CMAKE_CURRENT_SOURCE_DIR}/web/main_page.cpp)
target_link_libraries(web-page PRIVATE platform_ui)
set_target_properties(web-page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}) # beside qingyu
qingyu_warnings(web-page)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/web/WebPageProcess.cpp PROPERTIES COMPILE_DEFINITIONS
  "WEB_PAGE_PROGRAM=\"$<TARGET_FILE:web-page>\"")
qingyu_unity_skip(${CMAKE_CURRENT_SOURCE_DIR}/web/WebPageProcess.cpp)
function(qingyu_needs_page_process target)
  add_dependencies(${target} web-page)
endfunction()

