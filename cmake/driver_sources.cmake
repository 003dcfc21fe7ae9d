# The driver's translation units, shared by the image and the host build.
set(PCM_DRIVER_SOURCES
  src/console/entry.cpp
  src/console/registration.cpp
  src/console/startup.cpp
  src/console/binding.cpp
  src/console/console_tags.cpp
  src/console/graphics_outputs.cpp
  src/console/hot_plug.cpp
  src/lib/firmware_tables.cpp
  src/console/component_name.cpp
  src/console/console_vars.cpp
  src/diag/firmware_text.cpp
  src/diag/format.cpp
  src/diag/format_number.cpp
  src/diag/format_text.cpp
  src/diag/status_names.cpp
  src/lib/ascii.cpp
  src/lib/device_path.cpp
  src/lib/mem.cpp
  src/lib/pool.cpp
)
list(TRANSFORM PCM_DRIVER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
