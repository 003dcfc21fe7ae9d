// SMM as a driver loaded by the SMM IPL meets it: EFI_SMM_BASE2_PROTOCOL in the boot services
// database, and inside SMM the SMM system table with its own handle database and protocol
// notifications, SMRAM pool and pages, SMM configuration table, CPU I/O onto the hardware bus,
// and SMI handlers. One processor; no save states. The members serve the most recently built
// live model; with none alive a call is a fault and EFI_UNSUPPORTED.
//
// InSmm answers, and GetSmstLocation hands out the table, while SMM code runs (an SmmCode of
// sim/core/smm_code.h): the entry point of a driver loaded into SMRAM, and every notification
// and SMI handler the table calls, each of which runs as SMM code that may not leave SMM.
//
// Effects (in the firmware's log, with "SMM " before the text of their boot services forms):
// ProtocolInstalled / ProtocolUninstalled, HandleCreated / HandleDestroyed, PoolAllocated /
// PoolFreed, ConfigurationTableChanged.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/protocols/smm_base2.h"
#include "platform/status.h"
#include "sim/core/effects.h"
#include "sim/core/live_model.h"
#include "sim/text/guid_text.h"

namespace sim {

// The statuses PI adds for SMI handlers and SmiManage, marked as PI's own by bit 61; the driver
// never meets them, so they live with the model.
inline constexpr EFI_STATUS kPiStatusBit = 1ULL << 61;
inline constexpr EFI_STATUS EFI_INTERRUPT_PENDING = EfiError(kPiStatusBit | 0);
inline constexpr EFI_STATUS EFI_WARN_INTERRUPT_SOURCE_PENDING = kPiStatusBit | 0;
inline constexpr EFI_STATUS EFI_WARN_INTERRUPT_SOURCE_QUIESCED = kPiStatusBit | 1;

class Firmware;
class HandleDatabase;
class MemoryManager;

class Smm {
 public:
  explicit Smm(Firmware& firmware);
  ~Smm();
  Smm(const Smm&) = delete;
  Smm& operator=(const Smm&) = delete;

  // Installs EFI_SMM_BASE2_PROTOCOL on a new handle of the boot services database.
  [[nodiscard]] EFI_STATUS Install();

  EFI_SMM_BASE2_PROTOCOL* Base() { return &base_; }
  EFI_HANDLE BaseHandle() const { return handle_; }  // null until installed
  EFI_SMM_SYSTEM_TABLE2* Table() { return &table_; }

  // The SMM handle database, read-only, for tests and reports.
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) const;
  void* InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const;
  // "#1": the SMM database numbers its handles apart from the boot services database.
  std::string HandleName(EFI_HANDLE handle) const;
  size_t LivePoolAllocations() const;
  // The SMM handle database and SMRAM's memory, read-only, for what the fault sweep scans.
  const HandleDatabase& Database() const { return *database_; }
  const MemoryManager& Smram() const { return *smram_; }
  // As the firmware's: the next `successful_allocations` SMRAM allocations succeed, later ones
  // fail until StopFailingAllocations.
  void FailAllocationsAfter(size_t successful_allocations);
  void StopFailingAllocations();

 private:
  friend struct SmmMembers;

  // Registration keys and dispatch handles are the addresses of these records, which are
  // never reused: a withdrawn one keeps its place with a null function.
  struct Notification {
    EFI_GUID protocol;
    EFI_SMM_NOTIFY_FN function;
    std::deque<EFI_HANDLE> pending;  // installations not yet located with the key
  };
  struct SmiHandler {
    std::optional<EFI_GUID> type;  // none: a root handler
    EFI_SMM_HANDLER_ENTRY_POINT2 handler;
  };

  Notification* FindNotification(void* key);
  // The next queued handle that still carries the protocol, left queued; stale ones are dropped.
  std::optional<EFI_HANDLE> NextNotified(Notification& notification);
  void RecordEffect(EffectKind kind, const std::string& text);

  Firmware& firmware_;
  std::unique_ptr<HandleDatabase> database_;
  std::unique_ptr<MemoryManager> smram_;
  EFI_SMM_BASE2_PROTOCOL base_;
  EFI_HANDLE handle_ = nullptr;
  EFI_SMM_SYSTEM_TABLE2 table_{};
  std::u16string firmware_vendor_ = u"PCM Simulator SMM";  // the table's vendor, which is not const
  std::vector<EFI_CONFIGURATION_TABLE> configuration_tables_;
  std::deque<Notification> notifications_;
  std::deque<SmiHandler> smi_handlers_;
  LiveModel<Smm> live_{this};
};

}  // namespace sim
