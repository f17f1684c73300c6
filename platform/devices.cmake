# The device layer (push and local notifications, ...) built into platform_ui.
file(GLOB DEVICE_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/push/*.cpp)
target_sources(platform_ui PRIVATE ${DEVICE_SOURCES})
target_include_directories(platform_ui PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/push)
