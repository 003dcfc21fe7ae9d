# Firmware of UEFI 2.10 or later only, device paths of at most 64 nodes, and text of at most
# 4096 characters in the formatter.
set(PCM_MIN_FIRMWARE_REVISION 0x0002000A)
set(PCM_MAX_DEVICE_PATH_NODES 64)
set(PCM_MAX_ASCII_LENGTH 4096)
set(PCM_MAX_WIDE_LENGTH 4096)
