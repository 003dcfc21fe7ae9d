// EFI_PCD_PROTOCOL: the platform configuration database as DXE publishes it. Every value is
// named by a token space GUID and a token number.
#pragma once

#include "../guid.h"

// Gives access to platform settings through a table of typed functions, one getter and one setter
// for each value width, plus pointer and size access. A caller picks the function that matches the
// token's type, since the tokens carry no type in these signatures. Changes can be watched with
// CallbackOnSet, and GetNextTokenSpace and GetNextToken together walk the whole database: spaces
// outside, tokens inside.
inline constexpr EFI_GUID EFI_PCD_PROTOCOL_GUID = {
    0x13A3F0F6, 0x264A, 0x3EF0, {0xF2, 0xE0, 0xDE, 0xC5, 0x12, 0x34, 0x2F, 0x34}};

// Returns nothing, so the caller gets no sign of whether the SKU was accepted.
typedef VOID(EFIAPI* EFI_PCD_PROTOCOL_SET_SKU)(UINTN SkuId);

// The getters return the value itself and have no status, so a failure cannot be told from a
// stored value. The token must be known to exist with this width.
typedef UINT8(EFIAPI* EFI_PCD_PROTOCOL_GET_8)(const EFI_GUID* Guid, UINTN TokenNumber);
typedef UINT16(EFIAPI* EFI_PCD_PROTOCOL_GET_16)(const EFI_GUID* Guid, UINTN TokenNumber);
typedef UINT32(EFIAPI* EFI_PCD_PROTOCOL_GET_32)(const EFI_GUID* Guid, UINTN TokenNumber);
typedef UINT64(EFIAPI* EFI_PCD_PROTOCOL_GET_64)(const EFI_GUID* Guid, UINTN TokenNumber);
// Returns an address without a length; GetSize with the same Guid and TokenNumber supplies it.
typedef VOID*(EFIAPI* EFI_PCD_PROTOCOL_GET_POINTER)(const EFI_GUID* Guid, UINTN TokenNumber);
typedef BOOLEAN(EFIAPI* EFI_PCD_PROTOCOL_GET_BOOLEAN)(const EFI_GUID* Guid, UINTN TokenNumber);
typedef UINTN(EFIAPI* EFI_PCD_PROTOCOL_GET_SIZE)(const EFI_GUID* Guid, UINTN TokenNumber);

// Unlike the getters, the setters report a status, which is the only sign that a value was not
// taken.
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_SET_8)(const EFI_GUID* Guid, UINTN TokenNumber, UINT8 Value);
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_SET_16)(const EFI_GUID* Guid, UINTN TokenNumber, UINT16 Value);
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_SET_32)(const EFI_GUID* Guid, UINTN TokenNumber, UINT32 Value);
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_SET_64)(const EFI_GUID* Guid, UINTN TokenNumber, UINT64 Value);
// *SizeOfValue in: bytes in Buffer; out on EFI_INVALID_PARAMETER: the most the token can hold.
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_SET_POINTER)(const EFI_GUID* Guid, UINTN TokenNumber, UINTN* SizeOfValue,
                                                         VOID* Buffer);
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_SET_BOOLEAN)(const EFI_GUID* Guid, UINTN TokenNumber, BOOLEAN Value);

// TokenData is untyped, so the handler has to go by TokenDataSize and the token it registered for.
typedef VOID(EFIAPI* EFI_PCD_PROTOCOL_CALLBACK)(const EFI_GUID* Guid, UINTN CallBackToken, VOID* TokenData,
                                                UINTN TokenDataSize);
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_CALLBACK_ON_SET)(const EFI_GUID* Guid, UINTN CallBackToken,
                                                             EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);
// Takes the same three arguments as the registration, as no handle is given out: the function
// pointer itself identifies the entry.
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_CANCEL_CALLBACK)(const EFI_GUID* Guid, UINTN CallBackToken,
                                                             EFI_PCD_PROTOCOL_CALLBACK CallBackFunction);

// *TokenNumber 0 asks for the first token of the space; 0 comes back after the last one.
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_GET_NEXT_TOKEN)(const EFI_GUID* Guid, UINTN* TokenNumber);
// *Guid NULL asks for the first token space; NULL comes back after the last one.
typedef EFI_STATUS(EFIAPI* EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE)(const EFI_GUID** Guid);

// Callers reach the functions by offset, so the order is fixed.
struct EFI_PCD_PROTOCOL {
  EFI_PCD_PROTOCOL_SET_SKU SetSku;
  EFI_PCD_PROTOCOL_GET_8 Get8;
  EFI_PCD_PROTOCOL_GET_16 Get16;
  EFI_PCD_PROTOCOL_GET_32 Get32;
  EFI_PCD_PROTOCOL_GET_64 Get64;
  EFI_PCD_PROTOCOL_GET_POINTER GetPtr;
  EFI_PCD_PROTOCOL_GET_BOOLEAN GetBool;
  EFI_PCD_PROTOCOL_GET_SIZE GetSize;
  EFI_PCD_PROTOCOL_SET_8 Set8;
  EFI_PCD_PROTOCOL_SET_16 Set16;
  EFI_PCD_PROTOCOL_SET_32 Set32;
  EFI_PCD_PROTOCOL_SET_64 Set64;
  EFI_PCD_PROTOCOL_SET_POINTER SetPtr;
  EFI_PCD_PROTOCOL_SET_BOOLEAN SetBool;
  EFI_PCD_PROTOCOL_CALLBACK_ON_SET CallbackOnSet;
  EFI_PCD_PROTOCOL_CANCEL_CALLBACK CancelCallback;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN GetNextToken;
  EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE GetNextTokenSpace;
};
// SetSku, Get8 and Get16 come first, 3 * 8 = 0x18.
static_assert(offsetof(EFI_PCD_PROTOCOL, Get32) == 0x18);
static_assert(offsetof(EFI_PCD_PROTOCOL, Get64) == 0x20);
static_assert(offsetof(EFI_PCD_PROTOCOL, GetPtr) == 0x28);
static_assert(offsetof(EFI_PCD_PROTOCOL, GetSize) == 0x38);
static_assert(offsetof(EFI_PCD_PROTOCOL, Set32) == 0x50);
static_assert(offsetof(EFI_PCD_PROTOCOL, Set64) == 0x58);
static_assert(offsetof(EFI_PCD_PROTOCOL, GetNextToken) == 0x80);
// Eighteen pointers of 8 bytes each make 144, or 0x90.
static_assert(sizeof(EFI_PCD_PROTOCOL) == 0x90);

template <>
struct ProtocolGuid<EFI_PCD_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_PCD_PROTOCOL_GUID;
};
