# Reads a platform settings file: the driver's build-time settings (src/build_settings.h) and the
# image's size limit, one `set(PCM_<NAME> value)` line each. Usable in script mode too
# (tests/settings/read_settings.cmake), so that the refusals are tested without a build.
#
# The file is read, never run as CMake code: it holds values and nothing else. Run as code it
# could set CMAKE_CXX_FLAGS, and an integrator's -DCMAKE_CXX_FLAGS=-DPCM_... replaced the
# toolchain file's --target=x86_64-unknown-windows, so the image was compiled for the build
# machine and failed to link. Every line that is not such a setting or a comment is refused with
# its line number, a setting of the toolchain's by name.

set(PCM_BUILD_SETTINGS_HEADER ${CMAKE_CURRENT_LIST_DIR}/../src/build_settings.h)

# pcm_setting_names(out): every setting the driver takes, as src/build_settings.h declares them
# (one `#ifndef PCM_<NAME>` each), so that a new setting needs no second list.
function(pcm_setting_names out)
  file(STRINGS ${PCM_BUILD_SETTINGS_HEADER} names REGEX "^#ifndef PCM_[A-Z0-9_]+$")
  list(TRANSFORM names REPLACE "^#ifndef " "")
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# pcm_read_settings(file out): NAME=VALUE for each setting the file gives, in its order.
function(pcm_read_settings file out)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "settings file ${file} does not exist")
  endif()
  pcm_setting_names(known)
  list(APPEND known PCM_IMAGE_MAX_BYTES)
  file(READ ${file} content)
  # Brackets and semicolons would split or join CMake list elements; no setting holds one.
  string(REGEX REPLACE "[][;]" "?" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(settings "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    set(at "${file}:${number}")
    if(line MATCHES "^[ \t\r]*(#.*)?$")
      continue()
    endif()
    if(NOT line MATCHES "^[ \t]*set\\([ \t]*([A-Za-z0-9_]+)[ \t]+([^ \t)]+)[ \t]*\\)[ \t\r]*(#.*)?$")
      message(FATAL_ERROR "${at}: not a setting: `${line}` (a settings file holds `set(PCM_<NAME> value)` "
                          "lines and comments only)")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(value ${CMAKE_MATCH_2})
    if(name MATCHES "^CMAKE_")
      message(FATAL_ERROR "${at}: sets ${name}, which belongs to the toolchain file: a settings file gives "
                          "the driver's PCM_ settings only (a CMAKE_CXX_FLAGS of its own drops the toolchain's "
                          "--target, and the image is built for the wrong machine)")
    endif()
    if(NOT name IN_LIST known)
      list(JOIN known ", " names)
      message(FATAL_ERROR "${at}: ${name} is not a setting; the settings are ${names}")
    endif()
    if(NOT value MATCHES "^(0[xX][0-9A-Fa-f]+|[0-9]+)$")
      message(FATAL_ERROR "${at}: ${name} takes a number (decimal or 0x hex), not `${value}`")
    endif()
    if(DEFINED line_of_${name})
      message(FATAL_ERROR "${at}: ${name} is set again (first at line ${line_of_${name}})")
    endif()
    set(line_of_${name} ${number})
    list(APPEND settings ${name}=${value})
  endforeach()
  set(${out} ${settings} PARENT_SCOPE)
endfunction()
