# A chipset that puts the post code port, the PCI Express window and the flash window elsewhere
# than the default platform: the settings the simulator's models follow as well.
set(PCM_POST_CODE_PORT 0x0084)
set(PCM_PCIE_BASE_ADDRESS 0xC0000000)
set(PCM_FLASH_WINDOW_BASE 0xFF800000)
set(PCM_FLASH_WINDOW_SIZE 0x00800000)
