// The S3 boot script as the firmware modules that write it and the resume path that replays it
// share it: the record whose address the platform configuration database publishes, the two
// things of the table every module agrees on (its total length and the terminate entry), and
// the lock boxes the resume path restores from SMRAM.
#pragma once

#include "guid.h"

// Saved byte for byte into a lock box, so its layout is fixed.
struct BOOT_SCRIPT_RECORD {
  EFI_PHYSICAL_ADDRESS TableAddress;  // 0 while no table exists
  UINT32 ScriptLength;                // bytes of the table in use, the terminate entry not counted
  UINT16 TablePages;                  // the table's memory, in 4 KiB pages
  UINT8 SmmCopy;                      // an SMM-side record filled from the DXE-side one
  UINT8 RuntimePhase;                 // the SMM side has seen the runtime phase begin
  UINT32 BootTimeLength;              // the boot-time script with its terminate entry
  UINT8 Locked;                       // closed and saved at DXE SMM ready-to-lock
  UINT8 ResumeCopy;                   // set only in the copy saved for the resume path
  UINT8 Reserved[2];
};
static_assert(offsetof(BOOT_SCRIPT_RECORD, ScriptLength) == 8);
static_assert(offsetof(BOOT_SCRIPT_RECORD, TablePages) == 12);
static_assert(offsetof(BOOT_SCRIPT_RECORD, SmmCopy) == 14);
static_assert(offsetof(BOOT_SCRIPT_RECORD, RuntimePhase) == 15);
static_assert(offsetof(BOOT_SCRIPT_RECORD, BootTimeLength) == 16);
static_assert(offsetof(BOOT_SCRIPT_RECORD, Locked) == 20);
static_assert(offsetof(BOOT_SCRIPT_RECORD, ResumeCopy) == 21);
static_assert(sizeof(BOOT_SCRIPT_RECORD) == 24);

// The table's header holds the table's total length, 32-bit, at this unaligned offset.
inline constexpr UINTN BOOT_SCRIPT_TABLE_LENGTH_OFFSET = 5;
// Opcode 0x00FF, entry length 3.
inline constexpr UINT8 BOOT_SCRIPT_TERMINATE_ENTRY[] = {0xFF, 0x00, 0x03};

// 64-bit tokens holding the records' addresses, 0 while there is none.
inline constexpr EFI_GUID BOOT_SCRIPT_TOKEN_SPACE_GUID = {
    0xA1AFF049, 0xFDEB, 0x442A, {0xB3, 0x20, 0x13, 0xAB, 0x4C, 0xB7, 0x2B, 0xBC}};
inline constexpr UINTN BOOT_SCRIPT_RECORD_TOKEN = 0x30000;
inline constexpr UINTN SMM_BOOT_SCRIPT_RECORD_TOKEN = 0x30001;

// The whole table memory.
inline constexpr EFI_GUID BOOT_SCRIPT_TABLE_LOCK_BOX_GUID = {
    0xAEA6B965, 0xDCF5, 0x4311, {0xB4, 0xB8, 0x0F, 0x12, 0x46, 0x44, 0x94, 0xD2}};
// The record's TableAddress, saved from the record itself.
inline constexpr EFI_GUID BOOT_SCRIPT_TABLE_ADDRESS_LOCK_BOX_GUID = {
    0x1810AB4A, 0x2314, 0x4DF6, {0x81, 0xEB, 0x67, 0xC6, 0xEC, 0x05, 0x85, 0x91}};
// The script as it stood when the runtime phase began, terminate entry included.
inline constexpr EFI_GUID BOOT_TIME_SCRIPT_LOCK_BOX_GUID = {
    0xB5AF1D7A, 0xB8CF, 0x4EB3, {0x89, 0x25, 0xA8, 0x20, 0xE1, 0x6B, 0x68, 0x7D}};
// The whole record, with ResumeCopy set.
inline constexpr EFI_GUID BOOT_SCRIPT_RECORD_LOCK_BOX_GUID = {
    0x627EE2DA, 0x3BF9, 0x439B, {0x92, 0x9F, 0x2E, 0x0E, 0x6E, 0x9D, 0xBA, 0x62}};
