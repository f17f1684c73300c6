# platform_ui: drawing (quartz), views and controllers (uikit) and the front ends (sim).
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGOCAIRO REQUIRED IMPORTED_TARGET pangocairo)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)

file(GLOB UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/quartz/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/uikit/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/sim/*.cpp)
# Front-end mains become executables, not library code.
list(FILTER UI_SOURCES EXCLUDE REGEX ".*/sim/main_[^/]*\\.cpp$")
add_library(platform_ui STATIC ${UI_SOURCES})
target_include_directories(platform_ui PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR}/quartz ${CMAKE_CURRENT_SOURCE_DIR}/uikit ${CMAKE_CURRENT_SOURCE_DIR}/sim)
target_link_libraries(platform_ui PUBLIC platform_foundation PkgConfig::CAIRO PkgConfig::PANGOCAIRO
  PkgConfig::FONTCONFIG PkgConfig::LIBPNG PkgConfig::LIBJPEG PkgConfig::SDL2)
qingyu_warnings(platform_ui)
qingyu_pch(platform_ui)
set_property(GLOBAL APPEND PROPERTY QINGYU_LIBS platform_ui)

# The widget gallery, shown by ./run until the client exists.
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/sim/main_gallery.cpp)
  add_executable(qingyu-gallery ${CMAKE_CURRENT_SOURCE_DIR}/sim/main_gallery.cpp)
  target_link_libraries(qingyu-gallery PRIVATE platform_ui)
  qingyu_warnings(qingyu-gallery)
endif()
