// InstallConfigurationTable keeps the system table's array current.
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

constexpr EFI_GUID kTable1 = {0x7AB1E001, 0x0007, 0x0007, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kTable2 = {0x7AB1E002, 0x0007, 0x0007, {1, 2, 3, 4, 5, 6, 7, 8}};

class ConfigurationTablesTest : public FirmwareTest {
 protected:
  std::vector<std::pair<EFI_GUID, void*>> Tables() {
    EFI_SYSTEM_TABLE* st = firmware_.SystemTable();
    std::vector<std::pair<EFI_GUID, void*>> tables;
    for (UINTN i = 0; i < st->NumberOfTableEntries; ++i)
      tables.emplace_back(st->ConfigurationTable[i].VendorGuid, st->ConfigurationTable[i].VendorTable);
    return tables;
  }

  bool CrcIsCurrent() {
    EFI_SYSTEM_TABLE copy = *firmware_.SystemTable();
    copy.Hdr.CRC32 = 0;
    UINT32 crc = 0;
    bs->CalculateCrc32(&copy, sizeof copy, &crc);
    return crc == firmware_.SystemTable()->Hdr.CRC32;
  }
};

TEST_F(ConfigurationTablesTest, AddsReplacesAndRemovesEntries) {
  int one = 1, two = 2, three = 3;
  using Tables_ = std::vector<std::pair<EFI_GUID, void*>>;
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable1, &one));
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable2, &two));
  EXPECT_EQ((Tables_{{kTable1, &one}, {kTable2, &two}}), Tables());
  EXPECT_TRUE(CrcIsCurrent());
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable1, &three));
  EXPECT_EQ((Tables_{{kTable1, &three}, {kTable2, &two}}), Tables());
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable1, nullptr));
  EXPECT_EQ((Tables_{{kTable2, &two}}), Tables());
  EXPECT_TRUE(CrcIsCurrent());
  EXPECT_STATUS(EFI_NOT_FOUND, bs->InstallConfigurationTable(&kTable1, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->InstallConfigurationTable(nullptr, &one));
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable2, nullptr));
  EXPECT_EQ(0u, firmware_.SystemTable()->NumberOfTableEntries);
  std::string name = sim::GuidText(kTable1);
  EXPECT_EQ((std::vector<std::string>{"added " + name, "added " + sim::GuidText(kTable2), "replaced " + name,
                                      "removed " + name, "removed " + sim::GuidText(kTable2)}),
            EffectTexts(sim::EffectKind::ConfigurationTableChanged));
}

TEST_F(ConfigurationTablesTest, ChangesSignalTheEventGroupOfTheTable) {
  int signalled = 0;
  auto count = [](EFI_EVENT, void* context) __attribute__((ms_abi)) { ++*static_cast<int*>(context); };
  EFI_EVENT event = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, count, &signalled, &kTable1, &event));
  int table = 0;
  EXPECT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable1, &table));
  EXPECT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable2, &table));
  EXPECT_STATUS(EFI_SUCCESS, bs->InstallConfigurationTable(&kTable1, nullptr));
  EXPECT_EQ(2, signalled);
}

}  // namespace
}  // namespace sim_test
