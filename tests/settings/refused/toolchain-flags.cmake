# What an integrator wrote on the command line, moved into the file.
set(CMAKE_CXX_FLAGS "-DPCM_POST_CODE_PORT=0x84")
