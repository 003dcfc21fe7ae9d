// The SMM model: where the driver runs, and the SMM system table's services.
#include "sim/pi/smm.h"

#include <functional>
#include <map>

#include "sim/core/smm_code.h"
#include "sim/modules/hash_service.h"
#include "sim/pi/pcd_database.h"
#include "sim/pi/smm_communication.h"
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

// What the test's SMM code does when the SMM system table calls it.
std::function<void()> smm_code_does;
EFI_STATUS EFIAPI SmmNotification(const EFI_GUID*, VOID*, EFI_HANDLE) {
  smm_code_does();
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI SmiHandler(EFI_HANDLE, const VOID*, VOID*, UINTN*) {
  smm_code_does();
  return EFI_SUCCESS;
}

class SmmCallOutTest : public FirmwareTest {
 protected:
  SmmCallOutTest() {
    EXPECT_STATUS(EFI_SUCCESS, smm_.Install());
    EXPECT_STATUS(EFI_SUCCESS, communication_.Install());
    pcd_.Define64(kProtocolC, 1, 0x1234);
    EXPECT_STATUS(EFI_SUCCESS, pcd_.Install(firmware_));
    EXPECT_STATUS(EFI_SUCCESS, smram_hash_.InstallInSmm(smm_));
    void* registration = nullptr;
    EXPECT_STATUS(EFI_SUCCESS, smst_->SmmRegisterProtocolNotify(&kProtocolA, SmmNotification, &registration));
    EFI_HANDLE dispatch = nullptr;
    EXPECT_STATUS(EFI_SUCCESS, smst_->SmiHandlerRegister(SmiHandler, &kProtocolB, &dispatch));
    EXPECT_STATUS(EFI_SUCCESS, smst_->SmiHandlerRegister(SmiHandler, nullptr, &dispatch));
  }

  // The three ways the SMM system table calls SMM code after its entry point.
  void Notify() {
    EFI_HANDLE handle = nullptr;
    ASSERT_STATUS(EFI_SUCCESS, smst_->SmmInstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, nullptr));
  }
  void ManageTyped() { ASSERT_STATUS(EFI_SUCCESS, smst_->SmiManage(&kProtocolB, nullptr, nullptr, nullptr)); }
  void ManageRoot() { ASSERT_STATUS(EFI_SUCCESS, smst_->SmiManage(nullptr, nullptr, nullptr, nullptr)); }

  sim::Smm smm_{firmware_};
  EFI_SMM_SYSTEM_TABLE2* smst_ = smm_.Table();
  sim::SmmCommunication communication_{firmware_, smm_};
  sim::PcdDatabase pcd_;
  sim::HashService smram_hash_;
};

TEST_F(SmmCallOutTest, ACallFromSmmCodeOutOfSmmIsAFaultNamingTheServiceAndTheCode) {
  const struct {
    const char* what;
    std::function<void()> raise;
    std::function<void()> code;
    const char* fault;  // none: SMM code may do this
  } cases[] = {
      {"a boot service from an SMM notification", [&] { Notify(); },
       [&] {
         void* found = nullptr;
         static_cast<void>(bs->LocateProtocol(&kProtocolC, nullptr, &found));
       },
       "SMM call-out: LocateProtocol called from the SMM notification for ProtocolA"},
      {"a runtime service from an SMI handler", [&] { ManageTyped(); },
       [&] {
         UINTN size = 0;
         static_cast<void>(rt->GetVariable(u"Any", &kProtocolC, nullptr, &size, nullptr));
       },
       "SMM call-out: GetVariable called from the SMI handler for ProtocolB"},
      {"the PCD protocol from a root SMI handler", [&] { ManageRoot(); },
       [&] { EXPECT_EQ(pcd_.Protocol()->Get64(&kProtocolC, 1), 0x1234u); },
       "SMM call-out: EFI_PCD_PROTOCOL.Get64 called from a root SMI handler"},
      {"the communication protocol from an SMM notification", [&] { Notify(); },
       [&] {
         EFI_SMM_COMMUNICATE_HEADER header{kProtocolC, 0};
         UINTN size = sizeof header;
         static_cast<void>(communication_.Protocol()->Communicate(communication_.Protocol(), &header, &size));
       },
       "SMM call-out: EFI_SMM_COMMUNICATION_PROTOCOL.Communicate called from the SMM notification for ProtocolA"},
      {"SMRAM's own services and protocols", [&] { Notify(); },
       [&] {
         void* buffer = nullptr;
         ASSERT_STATUS(EFI_SUCCESS, smst_->SmmAllocatePool(EfiRuntimeServicesData, 8, &buffer));
         ASSERT_STATUS(EFI_SUCCESS, smst_->SmmFreePool(buffer));
         void* hash = nullptr;
         ASSERT_STATUS(EFI_SUCCESS, smst_->SmmLocateProtocol(&EFI_HASH_PROTOCOL_GUID, nullptr, &hash));
         UINTN size = 0;
         ASSERT_STATUS(EFI_SUCCESS, smram_hash_.Protocol()->GetHashSize(smram_hash_.Protocol(),
                                                                        &EFI_HASH_ALGORITHM_SHA256_GUID, &size));
       },
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    smm_code_does = c.code;
    const size_t faults = firmware_.Faults().size();
    c.raise();
    if (c.fault == nullptr) {
      EXPECT_EQ(firmware_.Faults().size(), faults);
    } else {
      ASSERT_EQ(firmware_.Faults().size(), faults + 1);
      EXPECT_EQ(firmware_.Faults().back(), c.fault);
    }
    // The same call from outside SMM code is no fault.
    c.code();
    EXPECT_EQ(firmware_.Faults().size(), faults + (c.fault == nullptr ? 0 : 1));
  }
  ForgiveFaults();
}

// An SMM driver's entry point runs while DXE does; what the SMM system table calls from it runs
// after it, as far as the rule goes.
// What the test's SMM driver does in its entry point.
std::function<void()> entry_point_does;
EFI_STATUS EFIAPI SmmDriverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  entry_point_does();
  return EFI_SUCCESS;
}

TEST_F(SmmCallOutTest, AnSmmDriversEntryPointMayLeaveSmmButWhatItsCallsRaiseMayNot) {
  auto locate_elsewhere = [&] {
    void* found = nullptr;
    static_cast<void>(bs->LocateProtocol(&kProtocolC, nullptr, &found));
  };
  smm_code_does = locate_elsewhere;
  BOOLEAN in_smm = FALSE;
  entry_point_does = [&] {
    EFI_SMM_BASE2_PROTOCOL* base = nullptr;
    EXPECT_STATUS(EFI_SUCCESS,
                  bs->LocateProtocol(&EFI_SMM_BASE2_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&base)));
    EXPECT_STATUS(EFI_SUCCESS, base->InSmm(base, &in_smm));
    Notify();
    locate_elsewhere();
  };
  static uint8_t state[1];
  sim::LoadOptions options;
  options.in_smram = true;
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver({SmmDriverEntry, state, state + sizeof state}, options));
  EXPECT_EQ(in_smm, TRUE);
  EXPECT_EQ(firmware_.Faults(),
            std::vector<std::string>{"SMM call-out: LocateProtocol called from the SMM notification for ProtocolA"});
  ForgiveFaults();
}

// SmmLocateHandle by registration hands out, one at a time, the handles installed since that
// still carry the protocol; a registration withdrawn has none (EFI_NOT_FOUND), as in the boot
// services, and only a NULL key is EFI_INVALID_PARAMETER.
TEST_F(FirmwareTest, SmmLocateHandleByRegistrationSkipsWhatWasUninstalled) {
  sim::Smm smm(firmware_);
  EFI_SMM_SYSTEM_TABLE2* smst = smm.Table();
  void* registration = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmRegisterProtocolNotify(&kProtocolA, Notified, &registration));
  int interface = 0;
  EFI_HANDLE gone = nullptr;
  EFI_HANDLE kept = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmInstallProtocolInterface(&gone, &kProtocolA, EFI_NATIVE_INTERFACE, &interface));
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmInstallProtocolInterface(&kept, &kProtocolA, EFI_NATIVE_INTERFACE, &interface));
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmUninstallProtocolInterface(gone, &kProtocolA, &interface));

  EFI_HANDLE found = nullptr;
  UINTN size = sizeof found;
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmLocateHandle(ByRegisterNotify, nullptr, registration, &size, &found));
  EXPECT_EQ(found, kept);
  size = sizeof found;
  EXPECT_STATUS(EFI_NOT_FOUND, smst->SmmLocateHandle(ByRegisterNotify, nullptr, registration, &size, &found));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, smst->SmmLocateHandle(ByRegisterNotify, nullptr, nullptr, &size, &found));
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmRegisterProtocolNotify(&kProtocolA, nullptr, &registration));
  EXPECT_STATUS(EFI_NOT_FOUND, smst->SmmLocateHandle(ByRegisterNotify, nullptr, registration, &size, &found));
}

// SMRAM pages come from SMRAM only: pages a caller names by address lie outside the model's
// SMRAM (which has no range to name), so AllocateAddress finds none, even where boot services
// memory was just freed; boot services pages are not SMRAM's to free.
TEST_F(FirmwareTest, SmramPagesComeFromSmramOnly) {
  sim::Smm smm(firmware_);
  EFI_SMM_SYSTEM_TABLE2* smst = smm.Table();
  EFI_PHYSICAL_ADDRESS boot_pages = 0;
  ASSERT_STATUS(EFI_SUCCESS, bs->AllocatePages(AllocateAnyPages, EfiBootServicesData, 1, &boot_pages));
  EXPECT_STATUS(EFI_NOT_FOUND, smst->SmmFreePages(boot_pages, 1));
  ASSERT_STATUS(EFI_SUCCESS, bs->FreePages(boot_pages, 1));
  EFI_PHYSICAL_ADDRESS at = boot_pages;
  EXPECT_STATUS(EFI_NOT_FOUND, smst->SmmAllocatePages(AllocateAddress, EfiRuntimeServicesData, 1, &at));

  EFI_PHYSICAL_ADDRESS smram = 0;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmmAllocatePages(AllocateAnyPages, EfiRuntimeServicesData, 2, &smram));
  EXPECT_STATUS(EFI_NOT_FOUND, bs->FreePages(smram, 2));
  ForgiveFaults();  // freeing pages the boot services never gave
  EXPECT_STATUS(EFI_SUCCESS, smst->SmmFreePages(smram, 2));
}

// The SMM CPU I/O services reach the bus for addresses the system has; a range past the I/O
// space or the address space is EFI_UNSUPPORTED, a width the space lacks EFI_INVALID_PARAMETER,
// and neither reaches the bus.
TEST_F(FirmwareTest, SmmCpuIoRefusesAddressesTheSystemLacks) {
  sim::Smm smm(firmware_);
  EFI_SMM_CPU_IO2_PROTOCOL* io = &smm.Table()->SmmIo;
  UINT64 words[2] = {0, 0};
  const struct {
    const char* name;
    EFI_SMM_CPU_IO2 member;
    EFI_SMM_IO_WIDTH width;
    UINT64 address;
    UINTN count;
    EFI_STATUS status;
  } cases[] = {
      {"the last port", io->Io.Write, SMM_IO_UINT16, 0xFFFE, 1, EFI_SUCCESS},
      {"past the last port", io->Io.Write, SMM_IO_UINT16, 0xFFFF, 1, EFI_UNSUPPORTED},
      {"a run past the last port", io->Io.Read, SMM_IO_UINT8, 0xFFFF, 2, EFI_UNSUPPORTED},
      {"a port beyond the I/O space", io->Io.Read, SMM_IO_UINT8, 0x10000, 1, EFI_UNSUPPORTED},
      {"64-bit ports", io->Io.Read, SMM_IO_UINT64, 0x80, 1, EFI_INVALID_PARAMETER},
      {"memory past the top", io->Mem.Read, SMM_IO_UINT32, ~UINT64{0} - 2, 1, EFI_UNSUPPORTED},
      {"a run past the top", io->Mem.Write, SMM_IO_UINT64, ~UINT64{0} - 15, 3, EFI_UNSUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    firmware_.Effects().Clear();
    EXPECT_STATUS(c.status, c.member(io, c.width, c.address, c.count, words));
    EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::PortWritten) +
                  firmware_.Effects().Count(sim::EffectKind::PortRead) +
                  firmware_.Effects().Count(sim::EffectKind::MmioRead) +
                  firmware_.Effects().Count(sim::EffectKind::MmioWritten),
              c.status == EFI_SUCCESS ? 1u : 0u);
  }
  ForgiveFaults();  // the one port written answers nothing
}

// SMI handlers that answer what a test tells each, in registration order, and the order they ran.
std::map<EFI_HANDLE, EFI_STATUS> answers;
std::vector<EFI_HANDLE> ran;
EFI_STATUS EFIAPI Answer(EFI_HANDLE dispatch, const VOID*, VOID*, UINTN*) {
  ran.push_back(dispatch);
  return answers.at(dispatch);
}

// SmiManage runs the handlers of the type in order. A handler of a GUID type that answers
// EFI_SUCCESS (handled and quiesced) or EFI_INTERRUPT_PENDING (cannot be quiesced) ends the run;
// root handlers all run. Any EFI_SUCCESS or EFI_WARN_INTERRUPT_SOURCE_QUIESCED makes the result
// EFI_SUCCESS; else EFI_INTERRUPT_PENDING when one answered it, else
// EFI_WARN_INTERRUPT_SOURCE_PENDING when one answered it, else (no handler) EFI_NOT_FOUND.
TEST_F(FirmwareTest, SmiManageRunsHandlersUntilOneOfAGuidTypeHasHandledTheInterrupt) {
  const EFI_STATUS kQuiesced = sim::EFI_WARN_INTERRUPT_SOURCE_QUIESCED;
  const EFI_STATUS kSourcePending = sim::EFI_WARN_INTERRUPT_SOURCE_PENDING;
  const EFI_STATUS kPending = sim::EFI_INTERRUPT_PENDING;
  const struct Case {
    const char* name;
    bool root;
    std::vector<EFI_STATUS> answers;
    size_t run;  // how many of the handlers run, from the first
    EFI_STATUS result;
  } cases[] = {
      {"none", false, {}, 0, EFI_NOT_FOUND},
      {"handled", false, {EFI_SUCCESS, EFI_SUCCESS}, 1, EFI_SUCCESS},
      {"quiesced, then pending", false, {kQuiesced, kSourcePending}, 2, EFI_SUCCESS},
      {"source still pending", false, {kSourcePending, kSourcePending}, 2, kSourcePending},
      {"cannot be quiesced", false, {kSourcePending, kPending, EFI_SUCCESS}, 2, kPending},
      {"root: all run", true, {kPending, EFI_SUCCESS, kSourcePending}, 3, EFI_SUCCESS},
      {"root: cannot be quiesced", true, {kSourcePending, kPending}, 2, kPending},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Smm smm(firmware_);
    EFI_SMM_SYSTEM_TABLE2* smst = smm.Table();
    std::vector<EFI_HANDLE> dispatches;
    for (EFI_STATUS answer : c.answers) {
      EFI_HANDLE dispatch = nullptr;
      ASSERT_STATUS(EFI_SUCCESS, smst->SmiHandlerRegister(Answer, c.root ? nullptr : &kProtocolA, &dispatch));
      answers[dispatch] = answer;
      dispatches.push_back(dispatch);
    }
    ran.clear();
    EXPECT_STATUS(c.result, smst->SmiManage(c.root ? nullptr : &kProtocolA, nullptr, nullptr, nullptr));
    EXPECT_EQ(ran, std::vector<EFI_HANDLE>(dispatches.begin(), dispatches.begin() + static_cast<ptrdiff_t>(c.run)));
  }
  EXPECT_TRUE(firmware_.Faults().empty());
}

// A handler answers with one of the four statuses PI gives it; any other is its fault, and
// counts as not having handled the interrupt.
TEST_F(FirmwareTest, AnSmiHandlersAnswerOutsideItsFourStatusesIsAFault) {
  sim::Smm smm(firmware_);
  EFI_SMM_SYSTEM_TABLE2* smst = smm.Table();
  EFI_HANDLE broken = nullptr;
  EFI_HANDLE after = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, smst->SmiHandlerRegister(Answer, &kProtocolA, &broken));
  ASSERT_STATUS(EFI_SUCCESS, smst->SmiHandlerRegister(Answer, &kProtocolA, &after));
  answers[broken] = EFI_DEVICE_ERROR;
  answers[after] = sim::EFI_WARN_INTERRUPT_SOURCE_PENDING;
  ran.clear();
  EXPECT_STATUS(sim::EFI_WARN_INTERRUPT_SOURCE_PENDING, smst->SmiManage(&kProtocolA, nullptr, nullptr, nullptr));
  EXPECT_EQ(ran, (std::vector<EFI_HANDLE>{broken, after}));
  ASSERT_EQ(firmware_.Faults().size(), 1u);
  EXPECT_NE(firmware_.Faults()[0].find("EFI_DEVICE_ERROR"), std::string::npos);
  ForgiveFaults();
}

}  // namespace
}  // namespace sim_test
