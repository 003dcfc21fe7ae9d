# The driver's translation units, shared by the image and the host build.
set(PCM_DRIVER_SOURCES
  src/console/entry.cpp
  src/console/registration.cpp
  src/console/startup.cpp
  src/lib/firmware_tables.cpp
)
list(TRANSFORM PCM_DRIVER_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/)
