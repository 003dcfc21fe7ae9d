set(PCM_POST_CODE_PORT 0x84)
add_compile_options(-O0)
