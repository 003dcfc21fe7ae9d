# Post codes reported to no sink but the port, with reporting off in the property mask, and the
# trace hub messages on another master and channel.
set(PCM_POST_CODE_TO_CMOS 0)
set(PCM_POST_CODE_TO_TRACE_HUB 0)
set(PCM_POST_CODE_PROPERTY_MASK 0x00)
set(PCM_TRACE_HUB_MASTER 0x50)
set(PCM_TRACE_HUB_CHANNEL 0x01)
