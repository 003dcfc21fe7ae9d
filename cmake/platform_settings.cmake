# A platform's settings in one place: -DPCM_SETTINGS=platform.cmake names the file (docs/settings.md)
# that both trees read. The image and every host build of the driver get its values as compile
# definitions (PCM_PLATFORM_DEFINITIONS); the simulator's models get the platform's post code
# port, PCI Express base and flash window from a header made here (pcm_platform_settings.h),
# from the same file, and from the table of shared values where the file gives none: never from
# the driver's own defaults.
include(${CMAKE_CURRENT_LIST_DIR}/settings_file.cmake)

set(PCM_SETTINGS "" CACHE FILEPATH "The platform's settings file (set(PCM_<NAME> value) lines); empty: the defaults")

# The settings come from the file alone: one given as a cache variable would be a second place.
pcm_setting_names(pcm_setting_names)
foreach(name ${pcm_setting_names})
  if(DEFINED CACHE{${name}})
    message(FATAL_ERROR "${name} is given as a cache variable: put `set(${name} value)` into the settings file "
                        "and give it with -DPCM_SETTINGS=file")
  endif()
endforeach()

set(PCM_PLATFORM_SETTINGS "")
if(PCM_SETTINGS)
  pcm_read_settings(${PCM_SETTINGS} PCM_PLATFORM_SETTINGS)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PCM_SETTINGS})
endif()
set(PCM_PLATFORM_DEFINITIONS ${PCM_PLATFORM_SETTINGS})
list(FILTER PCM_PLATFORM_DEFINITIONS EXCLUDE REGEX "^PCM_IMAGE_MAX_BYTES=")

# The image's size limit: 28 KiB, what a firmware volume gives the driver by default, unless the
# settings file raises it for its platform (the unload build needs more); -DPCM_IMAGE_MAX_BYTES
# overrides both, and a limit that only followed the file follows it when the file changes.
set(limit 28672)
foreach(setting ${PCM_PLATFORM_SETTINGS})
  if(setting MATCHES "^PCM_IMAGE_MAX_BYTES=(.*)$")
    math(EXPR limit "${CMAKE_MATCH_1}")
  endif()
endforeach()
if(NOT DEFINED CACHE{PCM_IMAGE_MAX_BYTES} OR "$CACHE{PCM_IMAGE_MAX_BYTES}" STREQUAL "${PCM_IMAGE_LIMIT_FOLLOWED}")
  set(PCM_IMAGE_MAX_BYTES ${limit} CACHE STRING "Largest PlatformConsole.efi the link accepts, in bytes" FORCE)
  set(PCM_IMAGE_LIMIT_FOLLOWED ${limit} CACHE INTERNAL "The limit the settings gave, while the cache follows them")
endif()

if(NOT PCM_IMAGE_MAX_BYTES MATCHES "^[0-9]+$")
  message(FATAL_ERROR "PCM_IMAGE_MAX_BYTES is `${PCM_IMAGE_MAX_BYTES}`, not a number of bytes")
endif()

# pcm_with_platform_settings(out definitions...): the platform's definitions, with the given ones
# in place of any setting they name again (a test variant of the driver on top of the platform).
function(pcm_with_platform_settings out)
  set(merged ${PCM_PLATFORM_DEFINITIONS})
  foreach(definition ${ARGN})
    string(REGEX REPLACE "=.*" "" name "${definition}")
    list(FILTER merged EXCLUDE REGEX "^${name}=")
  endforeach()
  set(${out} ${merged} ${ARGN} PARENT_SCOPE)
endfunction()

# The settings the simulator's models follow: setting, constant, type, the default platform's
# value in the table of shared values.
set(pcm_simulated_settings
  "PCM_POST_CODE_PORT|kPostCodePort|uint16_t|shared_values::PostCodePort.port"
  "PCM_PCIE_BASE_ADDRESS|kPcieBaseAddress|uint64_t|shared_values::PcieBaseAddress.address"
  "PCM_FLASH_WINDOW_BASE|kFlashWindowBase|uint64_t|shared_values::FlashWindow.address"
  "PCM_FLASH_WINDOW_SIZE|kFlashWindowSize|uint64_t|shared_values::FlashWindow.size")
set(constants "")
foreach(row ${pcm_simulated_settings})
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 constant)
  list(GET row 2 type)
  list(GET row 3 value)
  foreach(setting ${PCM_PLATFORM_SETTINGS})
    if(setting MATCHES "^${name}=(.*)$")
      set(value ${CMAKE_MATCH_1})
    endif()
  endforeach()
  string(APPEND constants "inline constexpr ${type} ${constant}{${value}};\n")
endforeach()
set(source "${PCM_SETTINGS}")
if(NOT PCM_SETTINGS)
  set(source "none: the default platform")
endif()
set(PCM_PLATFORM_SETTINGS_INCLUDE ${CMAKE_BINARY_DIR}/platform_settings)
file(CONFIGURE OUTPUT ${PCM_PLATFORM_SETTINGS_INCLUDE}/pcm_platform_settings.h CONTENT
"// Made by cmake/platform_settings.cmake from the build's settings file (${source}).
#pragma once

#include <cstdint>

#include \"shared_values.h\"

namespace sim::platform_settings {

${constants}
}  // namespace sim::platform_settings
" @ONLY)
