# Freestanding x86-64 code in the Microsoft ABI, linked by lld-link into PE32+ EFI images.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
# Given as a flag: CMake drops its own target option once it sees clang simulating MSVC.
set(CMAKE_C_FLAGS_INIT "--target=x86_64-unknown-windows")
set(CMAKE_CXX_FLAGS_INIT "--target=x86_64-unknown-windows")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
find_program(PCM_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(PCM_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14 REQUIRED)
