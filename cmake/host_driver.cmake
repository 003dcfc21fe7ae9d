# The driver built for the host, linked against the simulator, with the platform's settings
# (cmake/platform_settings.cmake). A variant is the same sources compiled with some settings of
# its own on top of them (PCM_<NAME>=value), so that tests can exercise them.
# linked_driver.cpp and driver_findings.cpp go with each: they name the build's own symbols.
# A program linking a variant gathers the variant's code into one section with bounds, so that
# the simulator knows a call from the driver's code (sim/core/call_trace.h).
function(pcm_add_driver_variant name)
  add_library(${name} STATIC ${PCM_DRIVER_SOURCES} ${CMAKE_SOURCE_DIR}/sim/core/linked_driver.cpp
              ${CMAKE_SOURCE_DIR}/sim/core/driver_findings.cpp)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  pcm_with_platform_settings(definitions ${ARGN})
  target_compile_definitions(${name} PUBLIC PCM_HOST ${definitions})
  target_compile_options(${name} PRIVATE ${PCM_DRIVER_FLAGS})
  target_link_libraries(${name} PUBLIC pcm_sim)
  set(script ${CMAKE_BINARY_DIR}/${name}_text.ld)
  file(WRITE ${script}
       "SECTIONS {\n"
       "  pcm_driver_text : {\n"
       "    PROVIDE_HIDDEN(__start_pcm_driver_text = .);\n"
       "    *lib${name}.a:*(.text .text.*)\n"
       "    PROVIDE_HIDDEN(__stop_pcm_driver_text = .);\n"
       "  }\n"
       "} INSERT AFTER .text;\n")
  target_link_options(${name} INTERFACE -Wl,-T,${script})
endfunction()

pcm_add_driver_variant(pcm_driver)
