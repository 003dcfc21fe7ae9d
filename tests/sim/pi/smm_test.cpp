// The SMM model: where the driver runs, and the SMM system table's services.
#include "sim/pi/smm.h"

#include "sim/core/smm_code.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

std::vector<EFI_HANDLE> notified;
EFI_STATUS EFIAPI Notified(const EFI_GUID*, VOID*, EFI_HANDLE handle) {
  notified.push_back(handle);
  return EFI_SUCCESS;
}

TEST_F(FirmwareTest, SmmBaseAnswersInSmmWhileSmmCodeRuns) {
  sim::Smm smm(firmware_);
  ASSERT_STATUS(EFI_SUCCESS, smm.Install());
  EFI_SMM_BASE2_PROTOCOL* base = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                bs->LocateProtocol(&EFI_SMM_BASE2_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&base)));
  auto expect_in_smm = [&](bool inside) {
    BOOLEAN in_smm = inside ? FALSE : TRUE;
    EFI_SMM_SYSTEM_TABLE2* smst = nullptr;
    EXPECT_STATUS(EFI_SUCCESS, base->InSmm(base, &in_smm));
    EXPECT_EQ(in_smm, inside ? TRUE : FALSE);
    EXPECT_STATUS(inside ? EFI_SUCCESS : EFI_UNSUPPORTED, base->GetSmstLocation(base, &smst));
    EXPECT_EQ(smst, inside ? smm.Table() : nullptr);
  };
  expect_in_smm(false);
  {
    sim::SmmCode entry(firmware_, sim::SmmCode::Kind::EntryPoint, "an SMM driver's entry point");
    expect_in_smm(true);
    {
      sim::SmmCode handler(firmware_, sim::SmmCode::Kind::Handler, "an SMI handler");
      expect_in_smm(true);
    }
    expect_in_smm(true);
  }
  expect_in_smm(false);
  EXPECT_EQ(smm.Table()->Hdr.Signature, SMM_SMST_SIGNATURE);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, base->GetSmstLocation(base, nullptr));
}

TEST_F(FirmwareTest, SmmProtocolsLiveInTheirOwnDatabaseWithNotifications) {
  sim::Smm smm(firmware_);
  EFI_SMM_SYSTEM_TABLE2* smst = smm.Table();
  notified.clear();
  void* registration = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmRegisterProtocolNotify(&kProtocolA, Notified, &registration));
  int interface = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmInstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, &interface));
  EXPECT_EQ(notified, std::vector<EFI_HANDLE>{handle});
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                smst->SmmInstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, &interface));

  void* found = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmLocateProtocol(&kProtocolA, registration, &found));
  EXPECT_EQ(found, &interface);
  EXPECT_STATUS(EFI_NOT_FOUND, smst->SmmLocateProtocol(&kProtocolA, registration, &found));
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmHandleProtocol(handle, &kProtocolA, &found));
  // Not a boot services interface.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateProtocol(&kProtocolA, nullptr, &found));

  ASSERT_STATUS(EFI_SUCCESS, smst->SmmRegisterProtocolNotify(&kProtocolA, nullptr, &registration));
  EFI_HANDLE second = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmInstallProtocolInterface(&second, &kProtocolA, EFI_NATIVE_INTERFACE, &interface));
  EXPECT_EQ(notified.size(), 1u);
  EXPECT_EQ(smm.HandlesWith(kProtocolA), (std::vector<EFI_HANDLE>{handle, second}));
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmUninstallProtocolInterface(handle, &kProtocolA, &interface));
  EXPECT_EQ(smm.HandlesWith(kProtocolA), std::vector<EFI_HANDLE>{second});
  EXPECT_EQ(EffectTexts(sim::EffectKind::ProtocolInstalled).front(), "SMM #1 ProtocolA");
}

TEST_F(FirmwareTest, SmramPoolConfigurationTableAndCpuIo) {
  sim::Smm smm(firmware_);
  EFI_SMM_SYSTEM_TABLE2* smst = smm.Table();
  void* buffer = nullptr;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, smst->SmmAllocatePool(EfiBootServicesData, 16, &buffer));
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmAllocatePool(EfiRuntimeServicesData, 16, &buffer));
  EXPECT_EQ(smm.LivePoolAllocations(), 1u);
  EXPECT_EQ(firmware_.LivePoolAllocations(), 0u);
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmFreePool(buffer));
  EXPECT_EQ(smm.LivePoolAllocations(), 0u);

  int table = 0;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmInstallConfigurationTable(smst, &kProtocolB, &table, sizeof table));
  ASSERT_EQ(smst->NumberOfTableEntries, 1u);
  EXPECT_EQ(smst->SmmConfigurationTable[0].VendorTable, &table);
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmInstallConfigurationTable(smst, &kProtocolB, nullptr, 0));
  EXPECT_EQ(smst->NumberOfTableEntries, 0u);

  UINT16 word = 0x0041;
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmIo.Io.Write(&smst->SmmIo, SMM_IO_UINT16, 0x80, 1, &word));
  EXPECT_EQ(EffectTexts(sim::EffectKind::PortWritten), std::vector<std::string>{"port 0x0080 16-bit 0x0041"});
  EXPECT_STATUS(EFI_INVALID_PARAMETER, smst->SmmStartupThisAp([](void*) __attribute__((ms_abi)){}, 0, nullptr));
}

}  // namespace
}  // namespace sim_test
