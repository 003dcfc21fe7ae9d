# PlatformConsole.efi: the driver compiled freestanding and linked as an EFI boot-service driver.

# The toolchain file gives the target in CMAKE_<LANG>_FLAGS; a -DCMAKE_CXX_FLAGS of one's own
# replaces it, and the image would be compiled for the build machine. Settings go into the
# settings file (-DPCM_SETTINGS), which never reaches these flags.
foreach(lang C CXX)
  if(NOT CMAKE_${lang}_FLAGS MATCHES "--target=x86_64-unknown-windows")
    message(FATAL_ERROR "CMAKE_${lang}_FLAGS (\"${CMAKE_${lang}_FLAGS}\") has lost the toolchain's "
                        "--target=x86_64-unknown-windows: leave the toolchain's flags alone and give the "
                        "platform's settings in a file with -DPCM_SETTINGS=file (docs/settings.md)")
  endif()
endforeach()

# CMake takes clang for the Windows target as a stand-in for MSVC and asks for no dependency
# files; without them a changed header would not rebuild the image.
set(CMAKE_DEPFILE_FLAGS_C "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MT <DEP_TARGET> -MF <DEP_FILE>")
# The image is built for size: it must fit the few kilobytes a firmware volume gives a driver,
# and nothing in it is hot enough to want more speed. Whole-program LTO drops what no entry
# point reaches. The driver's switches are small: compares take less room than jump tables.
set(PCM_UEFI_FLAGS ${PCM_DRIVER_FLAGS}
  -fno-stack-protector -mno-stack-arg-probe -mno-red-zone -mgeneral-regs-only
  -ffunction-sections -fdata-sections -flto -Oz -fno-jump-tables)

# pcm_link_efi_image(target image_file subsystem subsystem_code entry objects_target
#                    [MAX_BYTES n]): links an OBJECT library into a PE32+ image and refuses an
# image the firmware could not use as is, or one larger than n bytes; every link prints the
# image's size (and its margin under n). Two maps come with it, neither changing the code:
# /lldmap gives every input section with its size, /map (link.exe's form) the decorated name
# at each address, which scripts/size.sh matches with the objects' symbols to find each
# section's source folder.
# /dynamicbase keeps base relocations so that firmware may load the image anywhere. Read-only
# data joins the code, as firmware build tools do for small images: one section and one
# section header less; neither is writable. Sections stay page-aligned in memory, so that
# firmware can still map code and data apart, but their raw data is aligned to 32 bytes in the
# file, as firmware build tools align drivers: at 512 bytes, the padding after each section
# would cost up to a sixth of the flash the driver may take.
function(pcm_link_efi_image target image_file subsystem subsystem_code entry objects)
  cmake_parse_arguments(PARSE_ARGV 6 image "" "MAX_BYTES" "")
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${image_file})
  string(REGEX REPLACE "\\.efi$" ".map" map ${out})
  string(REGEX REPLACE "\\.efi$" ".names.map" names_map ${out})
  add_custom_command(OUTPUT ${out}
    COMMAND ${PCM_LLD_LINK} /nologo /subsystem:${subsystem} /entry:${entry} /nodefaultlib
            /opt:ref /opt:icf /merge:.rdata=.text /filealign:32 /dynamicbase /nxcompat /lldmap:${map} /map:${names_map}
            /out:${out}
            $<TARGET_OBJECTS:${objects}>
    COMMAND ${CMAKE_SOURCE_DIR}/tests/image/check_image.sh ${PCM_LLVM_READOBJ} ${out} ${subsystem_code} ${entry} ${map}
            ${image_MAX_BYTES}
    DEPENDS ${objects} $<TARGET_OBJECTS:${objects}> ${CMAKE_SOURCE_DIR}/tests/image/check_image.sh
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${out})
  set_target_properties(${target} PROPERTIES IMAGE_FILE ${out})
endfunction()


add_library(pcm_image_objects OBJECT ${PCM_DRIVER_SOURCES}
  ${CMAKE_SOURCE_DIR}/src/platform/hardware_backend_x64.cpp
  ${CMAKE_SOURCE_DIR}/src/lib/compiler_support.cpp)
target_include_directories(pcm_image_objects PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(pcm_image_objects PRIVATE ${PCM_UEFI_FLAGS})
# The platform's settings (cmake/platform_settings.cmake); its limit is PCM_IMAGE_MAX_BYTES.
target_compile_definitions(pcm_image_objects PRIVATE ${PCM_PLATFORM_DEFINITIONS})

pcm_link_efi_image(platform_console_image PlatformConsole.efi efi_boot_service_driver 0xB DriverEntry pcm_image_objects
  MAX_BYTES ${PCM_IMAGE_MAX_BYTES})

enable_testing()
add_test(NAME uefi_image_format
  COMMAND ${CMAKE_SOURCE_DIR}/tests/image/check_image.sh ${PCM_LLVM_READOBJ}
          ${CMAKE_CURRENT_BINARY_DIR}/PlatformConsole.efi 0xB DriverEntry ${CMAKE_CURRENT_BINARY_DIR}/PlatformConsole.map
          ${PCM_IMAGE_MAX_BYTES})
# scripts/size.sh's tables: by section and by source folder, each adding up to the image's bytes.
find_program(PCM_PYTHON python3 REQUIRED)
add_test(NAME uefi_image_size COMMAND ${PCM_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/image_size.py ${CMAKE_CURRENT_BINARY_DIR}
                                      --check)

# The memory-mapped primitives as the image compiles them, checked for single accesses of
# their width.
add_library(pcm_mmio_widths_objects OBJECT ${CMAKE_SOURCE_DIR}/tests/image/mmio_widths_entry.cpp
  ${CMAKE_SOURCE_DIR}/src/lib/hardware_access.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/hardware_backend_x64.cpp)
target_include_directories(pcm_mmio_widths_objects PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_options(pcm_mmio_widths_objects PRIVATE ${PCM_UEFI_FLAGS})
# Linked as the driver is, but only to be read: it needs none of the image format checks.
set(mmio_widths ${CMAKE_CURRENT_BINARY_DIR}/MmioWidths.efi)
add_custom_command(OUTPUT ${mmio_widths}
  COMMAND ${PCM_LLD_LINK} /nologo /subsystem:efi_boot_service_driver /entry:MmioWidthsEntry /nodefaultlib
          /opt:ref /opt:icf /lldmap:${CMAKE_CURRENT_BINARY_DIR}/MmioWidths.map /out:${mmio_widths}
          $<TARGET_OBJECTS:pcm_mmio_widths_objects>
  DEPENDS pcm_mmio_widths_objects $<TARGET_OBJECTS:pcm_mmio_widths_objects>
  COMMAND_EXPAND_LISTS VERBATIM)
add_custom_target(mmio_widths_image ALL DEPENDS ${mmio_widths})
find_program(PCM_LLVM_OBJDUMP NAMES llvm-objdump llvm-objdump-14 REQUIRED)
add_test(NAME uefi_mmio_access_widths
  COMMAND ${CMAKE_SOURCE_DIR}/tests/image/check_mmio_widths.sh ${PCM_LLVM_OBJDUMP}
          ${CMAKE_CURRENT_BINARY_DIR}/MmioWidths.efi ${CMAKE_CURRENT_BINARY_DIR}/MmioWidths.map)
