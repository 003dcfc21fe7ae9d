#include "flash/flash_part_identify.h"

#include "boot/runtime_pointers.h"
#include "flash/flash_part_probe.h"
#include "lib/mem.h"
#include "lib/pcd.h"
#include "platform/status.h"

namespace pcm {

namespace {

DRIVER_STATE constinit FlashCandidate Candidate = {};
DRIVER_STATE constinit UINT8 MappedParamsCopy[kFlashInterfaceParamsBytes] = {};
DRIVER_STATE constinit UINT8 SpiParamsCopy[kFlashInterfaceParamsBytes] = {};
DRIVER_STATE constinit FlashDevice TriedFlashDevice = {};
DRIVER_STATE constinit RegisteredPointer CurrentFlashDeviceRegistration;

// What a candidate's length counts beyond its device information.
constexpr UINTN kCandidateHeaderBytes = 12;

// The token after `token` that is a candidate. The two special tokens are stepped over
// wherever the database puts them.
UINTN NextCandidateToken(UINTN token) {
  do {
    token = PcdNextToken(FlashDeviceInfoTokenSpace, token);
  } while (token == SelectedTokenNumber || token == SfdpCandidateToken);
  return token;
}

// Copies at most `capacity` bytes of the value and zeroes the rest, so that nothing of an
// earlier candidate stays behind a shorter value. The value's size; 0 when there is none.
UINTN CopyValue(const EFI_GUID& space, UINTN token, UINT8* destination, UINTN capacity) {
  MemZero(destination, capacity);
  UINTN size = PcdReadSize(space, token);
  const void* value = PcdReadPointer(space, token);
  if (value == nullptr) return 0;
  MemCopy(destination, value, size < capacity ? size : capacity);
  return size;
}

}  // namespace

FlashCandidate* FlashDeviceIdentify() {
  UINTN remembered = PcdRead32(FlashDeviceInfoTokenSpace, SelectedTokenNumber);
  // Two passes over the candidates: the first tries only the part of the last boot, the second
  // every other candidate from the first. A remembered token that is no candidate (none yet,
  // one the database lacks, the generic part's, also recorded when nothing answered) is never
  // read, and no part before the remembered one is lost.
  FlashCandidate* found = nullptr;
  UINTN token = 0;
  bool second_pass = false;
  while (found == nullptr) {
    token = NextCandidateToken(token);
    if (token == 0) {
      if (second_pass) break;
      second_pass = true;
    } else if ((token == remembered) != second_pass) {
      found = FlashCandidateLoad(token);
    }
  }
  if (found == nullptr) {
    token = SfdpCandidateToken;
    found = FlashCandidateLoad(token);
  }
  PcdWrite32(FlashDeviceInfoTokenSpace, SelectedTokenNumber, static_cast<UINT32>(token));
  return found;
}

FlashCandidate* FlashCandidateLoad(UINTN token) {
  UINTN info_size = CopyValue(FlashDeviceInfoTokenSpace, token, Candidate.DeviceInfo, kFlashDeviceInfoBytes);
  if (info_size == 0) return nullptr;
  Candidate.Length = static_cast<UINT32>(info_size + kCandidateHeaderBytes);
  UINT8 type = Candidate.DeviceInfo[0];
  if (type > kFlashSpi) return nullptr;
  Candidate.InterfaceParams = type == kFlashSpi ? SpiParamsCopy : MappedParamsCopy;
  if (!FlashParamsComplete(type, CopyValue(FlashInterfaceParamsTokenSpace, token, Candidate.InterfaceParams,
                                           kFlashInterfaceParamsBytes)))
    return nullptr;
  // Fields without a value stay zero.
  static_cast<void>(CopyValue(DeviceField1TokenSpace, token, Candidate.DeviceField1, kFlashDeviceFieldBytes));
  static_cast<void>(CopyValue(DeviceField2TokenSpace, token, Candidate.DeviceField2, kFlashDeviceFieldBytes));
  return EFI_ERROR(FlashCandidateTry(&Candidate)) ? nullptr : &Candidate;
}

EFI_STATUS FlashCandidateTry(FlashCandidate* candidate) {
  EFI_STATUS status = FlashDeviceConvert(candidate, &TriedFlashDevice);
  if (EFI_ERROR(status)) return status;
  static_cast<void>(FlashDeviceSetCurrent(&TriedFlashDevice));  // not null
  return FlashDeviceProbe();
}

EFI_STATUS FlashPointerStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  CurrentFlashDeviceRegistration.Register(reinterpret_cast<void**>(&CurrentFlashDevice));
  return EFI_SUCCESS;
}

EFI_STATUS FlashPointerShutdown(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  CurrentFlashDeviceRegistration.Unregister();
  return EFI_SUCCESS;
}

EFI_STATUS FlashDeviceStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // No part found leaves the generic candidate's token recorded; start-up goes on either way.
  FlashDeviceIdentify();
  return EFI_SUCCESS;
}

}  // namespace pcm
