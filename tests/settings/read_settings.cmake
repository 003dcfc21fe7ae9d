# cmake -DFILE=platform.cmake -P read_settings.cmake: prints each setting the file gives as
# NAME=VALUE, or fails with the reader's message, as the build would.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/settings_file.cmake)
pcm_read_settings(${FILE} settings)
foreach(setting ${settings})
  message(NOTICE ${setting})
endforeach()
