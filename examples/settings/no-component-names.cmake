# A platform that names no drivers: neither component name protocol is installed.
set(PCM_COMPONENT_NAME_DISABLED 1)
set(PCM_COMPONENT_NAME2_DISABLED 1)
