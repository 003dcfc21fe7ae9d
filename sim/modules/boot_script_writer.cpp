/*
 * Plays a second recorder of the boot script, with the configuration database as the meeting
 * point. Record first settles which record is in use, the published one or a new one of its own,
 * and then adds a filled table only if that record names none. The record's fields are written
 * last, once the table's bytes are in place.
 */
#include "sim/modules/boot_script_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/memory.h"
#include "shared_values.h"
#include "sim/core/firmware.h"
#include "sim/pi/pcd_database.h"

namespace sim {

namespace {

constexpr uint8_t kTableFiller = 0xEE;
// Where the DXE-side record's address is published.
constexpr const shared_values::PcdToken& kRecordToken = shared_values::DxeBootScriptRecordAddress;

UINT64 PublishedRecord(PcdDatabase& pcd) {
  EFI_PCD_PROTOCOL* protocol = pcd.Protocol();
  return protocol->Get64(kRecordToken.space, kRecordToken.number);
}

}  // namespace

BootScriptWriter::BootScriptWriter(Firmware& firmware, PcdDatabase& pcd, UINT32 script_length, UINT16 table_pages)
    : firmware_(firmware), pcd_(pcd), script_length_(script_length), table_pages_(table_pages) {}

// AllocateMaxAddress reads *address as the highest address allowed and overwrites it with the
// address of the pages, so the ceiling is set again for each call.
EFI_STATUS BootScriptWriter::AllocateBelow4GiB(UINTN pages, EFI_PHYSICAL_ADDRESS* address) {
  *address = shared_values::BootScriptRecordMaxAddress;
  return firmware_.BootServices()->AllocatePages(AllocateMaxAddress, EfiReservedMemoryType, pages, address);
}

EFI_STATUS BootScriptWriter::Record() {
  UINT64 published = PublishedRecord(pcd_);
  if (published == 0) {
    EFI_PHYSICAL_ADDRESS page = 0;
    EFI_STATUS status = AllocateBelow4GiB(1, &page);
    if (EFI_ERROR(status)) return status;
    own_record_ = reinterpret_cast<BOOT_SCRIPT_RECORD*>(page);
    *own_record_ = {};
    EFI_PCD_PROTOCOL* protocol = pcd_.Protocol();
    status = protocol->Set64(kRecordToken.space, kRecordToken.number, page);
    if (EFI_ERROR(status)) return status;
    published = page;
  }
  auto* record = reinterpret_cast<BOOT_SCRIPT_RECORD*>(published);
  // A table recorded earlier is left alone, and Table() keeps its value.
  if (record->TableAddress != 0) return EFI_SUCCESS;
  EFI_STATUS status = AllocateBelow4GiB(table_pages_, &table_);
  if (EFI_ERROR(status)) return status;
  const size_t table_bytes = size_t{table_pages_} * EFI_PAGE_SIZE;
  auto* table = reinterpret_cast<uint8_t*>(table_);
  std::memset(table, kTableFiller, table_bytes);
  // The script bytes count up and wrap: with a length of 0x102, byte 0x101 holds 1 and the bytes
  // from 0x102 on stay filler. The smaller bound keeps a script longer than its table inside the
  // pages.
  for (size_t i = 0; i < std::min<size_t>(script_length_, table_bytes); ++i) table[i] = static_cast<uint8_t>(i);
  // The header's total length is written when the table is closed.
  constexpr shared_values::Field kTotalLength = shared_values::BootScriptTableHeader::TotalLength;
  std::memset(table + kTotalLength.offset, 0, kTotalLength.size);
  record->TableAddress = table_;
  record->ScriptLength = script_length_;
  record->TablePages = table_pages_;
  return EFI_SUCCESS;
}

}  // namespace sim
