// The smallest board the report tests run: a serial console connected by a boot manager.
#pragma once

namespace board_test {

inline constexpr char kSerialBoard[] =
    "format = 1\n"
    "[[device]]\nkind = \"text\"\npath = \"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)\"\noffers = [\"input\", "
    "\"output\"]\n"
    "[[event]]\naction = \"connect_all\"\n";

}  // namespace board_test
