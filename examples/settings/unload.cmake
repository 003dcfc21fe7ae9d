# A driver the UEFI shell can unload. DriverUnload takes the image past the default 28 KiB, so
# this platform gives it 30 KiB of its firmware volume.
set(PCM_UNLOAD_SUPPORTED 1)
set(PCM_IMAGE_MAX_BYTES 30720)
