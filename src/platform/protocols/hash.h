// EFI_HASH_PROTOCOL with its algorithm GUIDs and digest types.
#pragma once

#include "../guid.h"

// Describes the hashing service of UEFI firmware: the caller names an algorithm by GUID, can ask
// for its digest size, and passes a message together with a union that points at its own digest
// buffer. The algorithm GUID decides which member of that union counts, since nothing in the union
// records it. ProtocolGuid maps EFI_HASH_PROTOCOL to its GUID; the service binding GUID stands
// alone.
inline constexpr EFI_GUID EFI_HASH_SERVICE_BINDING_PROTOCOL_GUID = {
    0x42881C98, 0xA4F3, 0x44B0, {0xA3, 0x9D, 0xDF, 0xA1, 0x86, 0x67, 0xD8, 0xCD}};
inline constexpr EFI_GUID EFI_HASH_PROTOCOL_GUID = {
    0xC5184932, 0xDBA5, 0x46DB, {0xA5, 0xBA, 0xCC, 0x0B, 0xDA, 0x9C, 0x14, 0x35}};

inline constexpr EFI_GUID EFI_HASH_ALGORITHM_SHA1_GUID = {
    0x2AE9D80F, 0x3FB2, 0x4095, {0xB7, 0xB1, 0xE9, 0x31, 0x57, 0xB9, 0x46, 0xB6}};
inline constexpr EFI_GUID EFI_HASH_ALGORITHM_SHA224_GUID = {
    0x8DF01A06, 0x9BD5, 0x4BF7, {0xB0, 0x21, 0xDB, 0x4F, 0xD9, 0xCC, 0xF4, 0x5B}};
inline constexpr EFI_GUID EFI_HASH_ALGORITHM_SHA256_GUID = {
    0x51AA59DE, 0xFDF2, 0x4EA3, {0xBC, 0x63, 0x87, 0x5F, 0xB7, 0x84, 0x2E, 0xE9}};
inline constexpr EFI_GUID EFI_HASH_ALGORITHM_SHA384_GUID = {
    0xEFA96432, 0xDE33, 0x4DD2, {0xAE, 0xE6, 0x32, 0x8C, 0x33, 0xDF, 0x77, 0x7A}};
inline constexpr EFI_GUID EFI_HASH_ALGORITHM_SHA512_GUID = {
    0xCAA4381E, 0x750C, 0x4770, {0xB8, 0x70, 0x7A, 0x23, 0xB4, 0xE4, 0x21, 0x30}};

// Array types rather than byte pointers, so the digest length is part of the type:
// sizeof(EFI_SHA256_HASH) is 32, which is 256 bits in bytes.
typedef UINT8 EFI_MD5_HASH[16];
typedef UINT8 EFI_SHA1_HASH[20];
typedef UINT8 EFI_SHA224_HASH[28];
typedef UINT8 EFI_SHA256_HASH[32];
typedef UINT8 EFI_SHA384_HASH[48];
typedef UINT8 EFI_SHA512_HASH[64];

// The caller points the member of its algorithm at its digest buffer.
union EFI_HASH_OUTPUT {
  EFI_MD5_HASH* Md5Hash;
  EFI_SHA1_HASH* Sha1Hash;
  EFI_SHA224_HASH* Sha224Hash;
  EFI_SHA256_HASH* Sha256Hash;
  EFI_SHA384_HASH* Sha384Hash;
  EFI_SHA512_HASH* Sha512Hash;
};
// The members are pointers sharing the same 8 bytes, so the size does not depend on the digest
// length; a target with 4-byte pointers fails here.
static_assert(sizeof(EFI_HASH_OUTPUT) == 8);

struct EFI_HASH_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_HASH_GET_HASH_SIZE)(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm,
                                                   UINTN* HashSize);
// Extend FALSE starts a new digest over Message; TRUE continues the one held in *Hash.
typedef EFI_STATUS(EFIAPI* EFI_HASH_HASH)(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm, BOOLEAN Extend,
                                          const UINT8* Message, UINT64 MessageSize, EFI_HASH_OUTPUT* Hash);

struct EFI_HASH_PROTOCOL {
  EFI_HASH_GET_HASH_SIZE GetHashSize;
  EFI_HASH_HASH Hash;
};
static_assert(sizeof(EFI_HASH_PROTOCOL) == 16);

template <>
struct ProtocolGuid<EFI_HASH_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_HASH_PROTOCOL_GUID;
};
