# The device layer (push and local notifications, ...) built into platform_ui.
file(GLOB DEVICE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/push/*.cpp)
target_sources(platform_ui PRIVATE ${DEVICE_SOURCES})
target_include_directories(platform_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/push)

# Audio: decoding with libsndfile (WAV) and libmpg123 (MP3).
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
file(GLOB MEDIA_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/media/*.cpp)
target_sources(platform_ui PRIVATE ${MEDIA_SOURCES})
target_include_directories(platform_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/media)
target_link_libraries(platform_ui PUBLIC PkgConfig::SNDFILE PkgConfig::MPG123)

# Location (with the offline reverse geocoder over the packaged city list) and the SMS composer.
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
file(GLOB LOCATION_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/location/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/messageui/*.cpp)
target_sources(platform_ui PRIVATE ${LOCATION_SOURCES})
target_include_directories(platform_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/location ${CMAKE_CURRENT_SOURCE_DIR}/messageui)
target_link_libraries(platform_ui PUBLIC PkgConfig::PUGIXML)

# The social-network clients (Sina Weibo, Tencent Weibo, Renren).
file(GLOB SOCIAL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/social/*.cpp)
target_sources(platform_ui PRIVATE ${SOCIAL_SOURCES})
target_include_directories(platform_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/social)

# Maps: the Web Mercator map view over the packaged basemap.
file(GLOB MAPKIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/mapkit/*.cpp)
target_sources(platform_ui PRIVATE ${MAPKIT_SOURCES})
target_include_directories(platform_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/mapkit)
