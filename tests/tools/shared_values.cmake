# The table of shared values: its checker and generators, the committed integration page, and
# the driver's own constants against the table.
add_executable(shared_values_tests shared_values_table_test.cpp shared_values_cli_test.cpp
                                   shared_values_driver_test.cpp)
# The driver's settings as the build's settings file gives them, against the platform's values
# the simulator takes from the same file.
target_include_directories(shared_values_tests PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/src
                                                       ${PCM_PLATFORM_SETTINGS_INCLUDE})
target_link_libraries(shared_values_tests PRIVATE shared_values_table pcm_shared_values GTest::gtest GTest::gtest_main)
target_compile_definitions(shared_values_tests PRIVATE ${PCM_PLATFORM_DEFINITIONS} SHARED_VALUES_TOOL="$<TARGET_FILE:shared_values>"
  SHARED_VALUES_TABLE="${CMAKE_SOURCE_DIR}/docs/shared-values.toml"
  INTEGRATION_DOC="${CMAKE_SOURCE_DIR}/docs/integration.md")
add_dependencies(shared_values_tests shared_values)
gtest_discover_tests(shared_values_tests TEST_PREFIX "shared_values_tests." DISCOVERY_TIMEOUT 60)

# The generated definitions build as the driver's code does: freestanding, without the C++
# library. Nothing runs; a header that needs more fails the build.
add_library(shared_values_freestanding OBJECT shared_values_freestanding.cpp)
target_compile_options(shared_values_freestanding PRIVATE ${PCM_DRIVER_FLAGS} -nostdinc++)
target_link_libraries(shared_values_freestanding PRIVATE pcm_shared_values)
