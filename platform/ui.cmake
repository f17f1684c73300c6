# platform_quartz: drawing (cairo, pango, images). platform_ui: views and controllers (uikit),
# the web view's client side (web/client) and the front ends (sim). platform_web_protocol: what
# both sides of the web view speak. platform_web_page: the page program's engine (web/page),
# linked by the page program alone: it sees no view and no client code.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# Page layout for the page program, and the HTML parser its document tree is read with (the
# client cleans the service's markup with it too, hence global).
find_package(litehtml REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET GLOBAL gumbo)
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

# Drawing: the context, images, fonts and text layout. Both sides of the web view draw with it.
file(GLOB QUARTZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/quartz/*.cpp)
add_library(platform_quartz ${QINGYU_LIB_KIND} ${QUARTZ_SOURCES})
qingyu_library_kind(platform_quartz)
target_include_directories(platform_quartz PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/quartz)
target_link_libraries(platform_quartz PUBLIC platform_foundation PkgConfig::CAIRO PkgConfig::PANGOCAIRO
  PkgConfig::FONTCONFIG PkgConfig::LIBPNG PkgConfig::LIBJPEG)
qingyu_warnings(platform_quartz)
qingyu_pch(platform_quartz)
qingyu_unity(platform_quartz)
set_property(GLOBAL APPEND PROPERTY QINGYU_LIBS platform_quartz)

# The page protocol (messages, their bounds, the shared paintings) and web addresses.
file(GLOB WEB_PROTOCOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/protocol/*.cpp)
add_library(platform_web_protocol ${QINGYU_LIB_KIND} ${WEB_PROTOCOL_SOURCES})
qingyu_library_kind(platform_web_protocol)
target_include_directories(platform_web_protocol PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/web/protocol)
target_link_libraries(platform_web_protocol PUBLIC platform_foundation)
qingyu_warnings(platform_web_protocol)
qingyu_pch(platform_web_protocol)
qingyu_unity(platform_web_protocol)
set_property(GLOBAL APPEND PROPERTY QINGYU_LIBS platform_web_protocol)

file(GLOB UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/uikit/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/web/client/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sim/*.cpp)
# Front-end mains become executables, not library code.
list(FILTER UI_SOURCES EXCLUDE REGEX ".*/sim/main_[^/]*\\.cpp$")
add_library(platform_ui ${QINGYU_LIB_KIND} ${UI_SOURCES})
qingyu_library_kind(platform_ui)
target_include_directories(platform_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/uikit ${CMAKE_CURRENT_SOURCE_DIR}/web/client ${CMAKE_CURRENT_SOURCE_DIR}/sim)
target_link_libraries(platform_ui PUBLIC platform_foundation platform_quartz platform_web_protocol)
# SDL2 (window, sound device) is opened at run time by what needs it (media/SdlLibrary),
# so a headless program neither links nor loads it: only its header is used here.
target_include_directories(platform_ui PUBLIC ${SDL2_INCLUDE_DIRS})
target_compile_options(platform_ui PUBLIC ${SDL2_CFLAGS_OTHER})
target_link_libraries(platform_ui PUBLIC ${CMAKE_DL_LIBS})
qingyu_warnings(platform_ui)
qingyu_pch(platform_ui)
qingyu_unity(platform_ui)
qingyu_unity_skip(${CMAKE_CURRENT_SOURCE_DIR}/uikit/UIAlertView.cpp)
set_property(GLOBAL APPEND PROPERTY QINGYU_LIBS platform_ui)

# The page side: the page server, document tree, scripts, layout and sandbox. Its include
# directories hold neither uikit/ nor the client side, so a view's header does not compile
# here; it is kept out of QINGYU_LIBS, so nothing of the client links it.
file(GLOB WEB_PAGE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/page/*.cpp)
list(FILTER WEB_PAGE_SOURCES EXCLUDE REGEX ".*/main_[^/]*\\.cpp$")
add_library(platform_web_page ${QINGYU_LIB_KIND} ${WEB_PAGE_SOURCES})
qingyu_library_kind(platform_web_page)
target_include_directories(platform_web_page PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/web/page)
target_link_libraries(platform_web_page PUBLIC platform_foundation platform_quartz platform_web_protocol
  litehtml PkgConfig::GUMBO qingyu_duktape)
target_link_libraries(platform_web_page PRIVATE PkgConfig::SECCOMP)
qingyu_warnings(platform_web_page)
qingyu_pch(platform_web_page)
qingyu_unity(platform_web_page)

# The page process: web pages are laid out and painted in it, away from the client. Every
# program that makes web views depends on it (qingyu_needs_page_process); they find it beside
# themselves or where the build put it.
add_executable(web-page ${CMAKE_CURRENT_SOURCE_DIR}/web/page/main_page.cpp)
target_link_libraries(web-page PRIVATE platform_web_page)
set_target_properties(web-page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}) # beside qingyu
qingyu_warnings(web-page)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/web/client/WebPageProcess.cpp PROPERTIES COMPILE_DEFINITIONS
  "WEB_PAGE_PROGRAM=\"$<TARGET_FILE:web-page>\"")
qingyu_unity_skip(${CMAKE_CURRENT_SOURCE_DIR}/web/client/WebPageProcess.cpp)
function(qingyu_needs_page_process target)
  add_dependencies(${target} web-page)
endfunction()
