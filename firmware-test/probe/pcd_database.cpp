#include "pcd_database.h"

#include "firmware.h"
#include "lib/mem.h"
#include "platform/protocols/pcd.h"
#include "platform/status.h"
#include "platform_values.h"
#include "unexpected_call.h"

namespace fwtest {

namespace {

using namespace platform;

enum class Width : UINT8 { U32, U64, Buffer };

// The largest value the platform holds: a part's interface parameters.
constexpr UINTN kValueCapacity = sizeof(InterfaceParams);

struct Token {
  const EFI_GUID* space;
  UINTN number;
  Width width;
  UINTN size;
  UINT8 bytes[kValueCapacity];
};

constexpr Token Number(const EFI_GUID& space, UINTN number, Width width, UINT64 value) {
  Token token{&space, number, width, width == Width::U32 ? 4u : 8u, {}};
  for (UINTN i = 0; i < token.size; ++i) token.bytes[i] = static_cast<UINT8>(value >> (8 * i));
  return token;
}

template <UINTN N>
constexpr Token Buffer(const EFI_GUID& space, UINTN number, const UINT8 (&bytes)[N]) {
  static_assert(N <= kValueCapacity);
  Token token{&space, number, Width::Buffer, N, {}};
  for (UINTN i = 0; i < N; ++i) token.bytes[i] = bytes[i];
  return token;
}

constexpr UINTN kCandidateCount = sizeof kFlashCandidates / sizeof kFlashCandidates[0];
constexpr UINTN kTokenCount = 5 + 4 * kCandidateCount;

struct TokenTable {
  Token tokens[kTokenCount];
};

// Each space lists its tokens in table order. The part chosen so far (none) is listed after the
// first candidate, so that the candidates' walk meets it, and the generic SPI part after it.
constexpr TokenTable PlatformTokens() {
  TokenTable table{};
  UINTN next = 0;
  table.tokens[next++] = Number(kFlashMapSpace, kFlashMapToken, Width::U64, kFlashMapAddress);
  table.tokens[next++] = Number(kBootScriptSpace, kBootScriptRecordToken, Width::U64, 0);
  table.tokens[next++] = Number(kBootScriptSpace, kSmmBootScriptRecordToken, Width::U64, 0);
  table.tokens[next++] = Number(kBiosMappingSpace, kBiosMappedBaseToken, Width::U32, 0);
  for (UINTN i = 0; i < kCandidateCount; ++i) {
    table.tokens[next++] = Buffer(kDeviceInfoSpace, kFlashCandidates[i]->token, kFlashCandidates[i]->info.bytes);
    if (i == 0) table.tokens[next++] = Number(kDeviceInfoSpace, kSelectedPartToken, Width::U32, 0);
  }
  for (const FlashCandidate* candidate : kFlashCandidates)
    table.tokens[next++] = Buffer(kInterfaceParamsSpace, candidate->token, candidate->params.bytes);
  for (const FlashCandidate* candidate : kFlashCandidates)
    table.tokens[next++] = Buffer(kDeviceField1Space, candidate->token, candidate->field1.bytes);
  for (const FlashCandidate* candidate : kFlashCandidates)
    table.tokens[next++] = Buffer(kDeviceField2Space, candidate->token, candidate->field2.bytes);
  return table;
}

constinit TokenTable database = PlatformTokens();

constexpr UINTN kCallCapacity = 160;
constinit PcdCall calls[kCallCapacity] = {};
constinit UINTN call_count = 0;
constinit UINTN calls_lost = 0;
constinit UINTN fault_count = 0;
constinit Text first_fault;

const EFI_GUID* KnownSpace(const EFI_GUID* guid) {
  if (guid == nullptr) return nullptr;
  for (const Token& token : database.tokens)
    if (*token.space == *guid) return token.space;
  return nullptr;
}

Token* Find(const EFI_GUID* space, UINTN number) {
  const EFI_GUID* known = KnownSpace(space);
  for (Token& token : database.tokens)
    if (token.space == known && token.number == number) return &token;
  return nullptr;
}

void Fault(const Text& what) {
  if (fault_count++ == 0) first_fault = what;
}

void FaultAt(const char* what, const EFI_GUID* space, UINTN number) {
  Text text(what);
  text.Add(" of ");
  if (space == nullptr) {
    text.Add("a null space");
  } else {
    text.AddGuid(*space);
  }
  Fault(text.Add(" ").AddHex(number));
}

void UnexpectedMember() { Fault(Text("a call of a PCD member that no module of this platform needs")); }

void Log(PcdMember member, const EFI_GUID* space, UINTN number, UINT64 value = 0) {
  if (call_count == kCallCapacity) {
    ++calls_lost;
    return;
  }
  calls[call_count++] = {member, KnownSpace(space), number, value};
}

// The token, when the database holds it with this width.
Token* Expect(const char* member, const EFI_GUID* space, UINTN number, Width width) {
  Token* token = Find(space, number);
  if (token == nullptr) {
    FaultAt(Text(member).Add(": no token").Chars(), space, number);
    return nullptr;
  }
  if (token->width != width) {
    FaultAt(Text(member).Add(": a token of another width").Chars(), space, number);
    return nullptr;
  }
  return token;
}

UINT64 Load(const Token& token) {
  UINT64 value = 0;
  pcm::MemCopy(&value, token.bytes, token.size);
  return value;
}

UINT64 Get(PcdMember member, const char* name, const EFI_GUID* space, UINTN number, Width width) {
  Log(member, space, number);
  const Token* token = Expect(name, space, number, width);
  return token == nullptr ? 0 : Load(*token);
}

EFI_STATUS Set(PcdMember member, const char* name, const EFI_GUID* space, UINTN number, Width width, UINT64 value) {
  Log(member, space, number, value);
  Token* token = Expect(name, space, number, width);
  if (token == nullptr) return EFI_NOT_FOUND;
  pcm::MemCopy(token->bytes, &value, token->size);
  return EFI_SUCCESS;
}

UINT32 EFIAPI Get32(const EFI_GUID* Guid, UINTN TokenNumber) {
  return static_cast<UINT32>(Get(PcdMember::Get32, "Get32", Guid, TokenNumber, Width::U32));
}

UINT64 EFIAPI Get64(const EFI_GUID* Guid, UINTN TokenNumber) {
  return Get(PcdMember::Get64, "Get64", Guid, TokenNumber, Width::U64);
}

// Any token's value can be read through its buffer.
VOID* EFIAPI GetPtr(const EFI_GUID* Guid, UINTN TokenNumber) {
  Log(PcdMember::GetPtr, Guid, TokenNumber);
  Token* token = Find(Guid, TokenNumber);
  if (token == nullptr) FaultAt("GetPtr: no token", Guid, TokenNumber);
  return token == nullptr ? nullptr : token->bytes;
}

UINTN EFIAPI GetSize(const EFI_GUID* Guid, UINTN TokenNumber) {
  Log(PcdMember::GetSize, Guid, TokenNumber);
  const Token* token = Find(Guid, TokenNumber);
  if (token == nullptr) FaultAt("GetSize: no token", Guid, TokenNumber);
  return token == nullptr ? 0 : token->size;
}

EFI_STATUS EFIAPI Set32(const EFI_GUID* Guid, UINTN TokenNumber, UINT32 Value) {
  return Set(PcdMember::Set32, "Set32", Guid, TokenNumber, Width::U32, Value);
}

EFI_STATUS EFIAPI Set64(const EFI_GUID* Guid, UINTN TokenNumber, UINT64 Value) {
  return Set(PcdMember::Set64, "Set64", Guid, TokenNumber, Width::U64, Value);
}

// 0 asks for the first token of the space; 0 comes back after its last one.
EFI_STATUS EFIAPI GetNextToken(const EFI_GUID* Guid, UINTN* TokenNumber) {
  if (TokenNumber == nullptr) {
    Fault(Text("GetNextToken without a token number"));
    return EFI_INVALID_PARAMETER;
  }
  const EFI_GUID* space = KnownSpace(Guid);
  if (space == nullptr) {
    FaultAt("GetNextToken: no such space", Guid, *TokenNumber);
    return EFI_NOT_FOUND;
  }
  bool after = *TokenNumber == 0;
  for (const Token& token : database.tokens) {
    if (token.space != space) continue;
    if (after) {
      *TokenNumber = token.number;
      Log(PcdMember::GetNextToken, space, token.number);
      return EFI_SUCCESS;
    }
    after = token.number == *TokenNumber;
  }
  if (!after) {
    FaultAt("GetNextToken: no token", space, *TokenNumber);
    return EFI_NOT_FOUND;
  }
  *TokenNumber = 0;
  Log(PcdMember::GetNextToken, space, 0);
  return EFI_SUCCESS;
}

template <typename Function>
constexpr Function Unused() {
  return Unexpected<UnexpectedMember, Function>();
}

constinit EFI_PCD_PROTOCOL protocol = {
    Unused<EFI_PCD_PROTOCOL_SET_SKU>(),
    Unused<EFI_PCD_PROTOCOL_GET_8>(),
    Unused<EFI_PCD_PROTOCOL_GET_16>(),
    Get32,
    Get64,
    GetPtr,
    Unused<EFI_PCD_PROTOCOL_GET_BOOLEAN>(),
    GetSize,
    Unused<EFI_PCD_PROTOCOL_SET_8>(),
    Unused<EFI_PCD_PROTOCOL_SET_16>(),
    Set32,
    Set64,
    Unused<EFI_PCD_PROTOCOL_SET_POINTER>(),
    Unused<EFI_PCD_PROTOCOL_SET_BOOLEAN>(),
    Unused<EFI_PCD_PROTOCOL_CALLBACK_ON_SET>(),
    Unused<EFI_PCD_PROTOCOL_CANCEL_CALLBACK>(),
    GetNextToken,
    Unused<EFI_PCD_PROTOCOL_GET_NEXT_TOKEN_SPACE>(),
};

}  // namespace

EFI_STATUS InstallPcdDatabase() {
  EFI_HANDLE handle = nullptr;
  return firmware.boot->InstallProtocolInterface(&handle, &kPcdProtocol, EFI_NATIVE_INTERFACE, &protocol);
}

UINTN PcdCallCount() { return call_count; }
const PcdCall& PcdCallAt(UINTN index) { return calls[index]; }
UINTN PcdCallsLost() { return calls_lost; }
UINTN PcdFaultCount() { return fault_count; }
const Text& PcdFirstFault() { return first_fault; }

UINT64 PcdValue(const EFI_GUID& space, UINTN token) {
  const Token* found = Find(&space, token);
  return found == nullptr ? 0 : Load(*found);
}

bool PcdLogged(PcdMember member, const EFI_GUID& space, UINTN token) {
  const EFI_GUID* known = KnownSpace(&space);
  for (UINTN i = 0; i < call_count; ++i)
    if (calls[i].member == member && calls[i].space == known && calls[i].token == token) return true;
  return false;
}

}  // namespace fwtest
