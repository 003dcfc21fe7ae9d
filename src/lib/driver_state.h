// Marks process-wide mutable driver state. On the target the image loader gives every load
// fresh .data and .bss; on the host the simulator's loader restores this one section to its
// load-time bytes before each DriverEntry, so every simulated boot starts from a new image.
#pragma once

#if defined(PCM_HOST)
#define DRIVER_STATE __attribute__((section("pcm_driver_state"), used))
#else
#define DRIVER_STATE
#endif
