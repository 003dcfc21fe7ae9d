#include "sim/pi/pcd_database.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/core/set_up_error.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

[[noreturn]] void SetUpMistake(const std::string& message) { throw SetUpError("PCD database: " + message); }

// The value's bytes in the host's own order. Get copies them back with memcpy, so both directions
// agree.
template <typename T>
std::vector<uint8_t> BytesOf(T value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Names a token in fault messages and also begins the PcdValueSet effect text, so a change of
// format here shows in both.
std::string TokenText(const EFI_GUID* space, UINTN token) {
  return (space == nullptr ? std::string("default space") : GuidName(*space)) + " " + HexNumber(token, 1);
}

}  // namespace

// The protocol's members: no `This`, so each serves the newest live database. With none alive
// a call is a fault: reads give 0 (or NULL) and the other members EFI_UNSUPPORTED.
struct PcdMembers {
  // A boot services protocol: gone after ExitBootServices, and an SMM call-out from SMM code.
  static PcdDatabase* Db(const char* member) {
    const std::string name = std::string("EFI_PCD_PROTOCOL.") + member;
    EnterService(name.c_str(), TPL_NOTIFY);
    return LiveModel<PcdDatabase>::Newest(name);
  }

  static UINT64 Get(const char* member, const EFI_GUID* Guid, UINTN Token, PcdDatabase::Type type) {
    PcdDatabase* db = Db(member);
    return db == nullptr ? 0 : db->Get(member, Guid, Token, type);
  }

  template <typename T>
  static EFI_STATUS Set(const char* member, const EFI_GUID* Guid, UINTN Token, PcdDatabase::Type type, T Value) {
    PcdDatabase* db = Db(member);
    return db == nullptr ? EFI_UNSUPPORTED : db->Set(Guid, Token, type, &Value, sizeof Value);
  }

  // PI's SKU ids are 1 to 255 beside the default 0; setting another asserts in firmware.
  static VOID EFIAPI SetSku(UINTN SkuId) {
    PcdDatabase* db = Db("SetSku");
    if (db == nullptr) return;
    if (SkuId > PcdDatabase::kLargestSku) {
      Firmware::Current().RecordFault("PCD SetSku of SKU id " + std::to_string(SkuId) + ", beyond " +
                                      std::to_string(PcdDatabase::kLargestSku));
      return;
    }
    db->sku_ = SkuId;
  }

  static UINT8 EFIAPI Get8(const EFI_GUID* Guid, UINTN Token) {
    return static_cast<UINT8>(Get("Get8", Guid, Token, PcdDatabase::Type::U8));
  }
  static UINT16 EFIAPI Get16(const EFI_GUID* Guid, UINTN Token) {
    return static_cast<UINT16>(Get("Get16", Guid, Token, PcdDatabase::Type::U16));
  }
  static UINT32 EFIAPI Get32(const EFI_GUID* Guid, UINTN Token) {
    return static_cast<UINT32>(Get("Get32", Guid, Token, PcdDatabase::Type::U32));
  }
  static UINT64 EFIAPI Get64(const EFI_GUID* Guid, UINTN Token) {
    return Get("Get64", Guid, Token, PcdDatabase::Type::U64);
  }
  static BOOLEAN EFIAPI GetBool(const EFI_GUID* Guid, UINTN Token) {
    return static_cast<BOOLEAN>(Get("GetBool", Guid, Token, PcdDatabase::Type::Bool));
  }

  // Any token's value can be read through its buffer.
  static VOID* EFIAPI GetPtr(const EFI_GUID* Guid, UINTN Token) {
    PcdDatabase* db = Db("GetPtr");
    if (db == nullptr) return nullptr;
    PcdDatabase::Token* token = db->Find(Guid, Token);
    if (token == nullptr) {
      Firmware::Current().RecordFault("PCD GetPtr of " + TokenText(Guid, Token) + ", which the database lacks");
      return nullptr;
    }
    return db->CurrentValue(*token).buffer.data();
  }

  static UINTN EFIAPI GetSize(const EFI_GUID* Guid, UINTN Token) {
    PcdDatabase* db = Db("GetSize");
    if (db == nullptr) return 0;
    PcdDatabase::Token* token = db->Find(Guid, Token);
    if (token == nullptr) {
      Firmware::Current().RecordFault("PCD GetSize of " + TokenText(Guid, Token) + ", which the database lacks");
      return 0;
    }
    return db->CurrentValue(*token).size;
  }

  static EFI_STATUS EFIAPI Set8(const EFI_GUID* Guid, UINTN Token, UINT8 Value) {
    return Set("Set8", Guid, Token, PcdDatabase::Type::U8, Value);
  }
  static EFI_STATUS EFIAPI Set16(const EFI_GUID* Guid, UINTN Token, UINT16 Value) {
    return Set("Set16", Guid, Token, PcdDatabase::Type::U16, Value);
  }
  static EFI_STATUS EFIAPI Set32(const EFI_GUID* Guid, UINTN Token, UINT32 Value) {
    return Set("Set32", Guid, Token, PcdDatabase::Type::U32, Value);
  }
  static EFI_STATUS EFIAPI Set64(const EFI_GUID* Guid, UINTN Token, UINT64 Value) {
    return Set("Set64", Guid, Token, PcdDatabase::Type::U64, Value);
  }
  static EFI_STATUS EFIAPI SetBool(const EFI_GUID* Guid, UINTN Token, BOOLEAN Value) {
    return Set("SetBool", Guid, Token, PcdDatabase::Type::Bool, Value);
  }

  // Too large a value is refused with the most the token holds in *SizeOfValue.
  static EFI_STATUS EFIAPI SetPtr(const EFI_GUID* Guid, UINTN Token, UINTN* SizeOfValue, VOID* Buffer) {
    PcdDatabase* db = Db("SetPtr");
    if (db == nullptr) return EFI_UNSUPPORTED;
    if (SizeOfValue == nullptr || (Buffer == nullptr && *SizeOfValue != 0)) return EFI_INVALID_PARAMETER;
    PcdDatabase::Token* token = db->Find(Guid, Token);
    if (token == nullptr) return EFI_NOT_FOUND;
    if (token->type != PcdDatabase::Type::Pointer) return EFI_INVALID_PARAMETER;
    if (*SizeOfValue > token->max_size) {
      *SizeOfValue = token->max_size;
      return EFI_INVALID_PARAMETER;
    }
    return db->Set(Guid, Token, PcdDatabase::Type::Pointer, Buffer, *SizeOfValue);
  }

  static EFI_STATUS EFIAPI CallbackOnSet(const EFI_GUID* Guid, UINTN Token, EFI_PCD_PROTOCOL_CALLBACK Function) {
    PcdDatabase* db = Db("CallbackOnSet");
    if (db == nullptr) return EFI_UNSUPPORTED;
    if (Function == nullptr) return EFI_INVALID_PARAMETER;
    PcdDatabase::Token* token = db->Find(Guid, Token);
    if (token == nullptr) return EFI_NOT_FOUND;
    if (std::find(token->callbacks.begin(), token->callbacks.end(), Function) == token->callbacks.end())
      token->callbacks.push_back(Function);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI CancelCallback(const EFI_GUID* Guid, UINTN Token, EFI_PCD_PROTOCOL_CALLBACK Function) {
    PcdDatabase* db = Db("CancelCallback");
    if (db == nullptr) return EFI_UNSUPPORTED;
    if (Function == nullptr) return EFI_INVALID_PARAMETER;
    PcdDatabase::Token* token = db->Find(Guid, Token);
    if (token == nullptr) return EFI_NOT_FOUND;
    auto it = std::find(token->callbacks.begin(), token->callbacks.end(), Function);
    if (it == token->callbacks.end()) return EFI_INVALID_PARAMETER;
    token->callbacks.erase(it);
    return EFI_SUCCESS;
  }

  // 0 asks for the first token; 0 comes back after the last. A token or space the database
  // lacks is EFI_NOT_FOUND, with *TokenNumber left alone.
  static EFI_STATUS EFIAPI GetNextToken(const EFI_GUID* Guid, UINTN* TokenNumber) {
    PcdDatabase* db = Db("GetNextToken");
    if (db == nullptr) return EFI_UNSUPPORTED;
    if (TokenNumber == nullptr) return EFI_INVALID_PARAMETER;
    auto space = db->spaces_.find(Guid == nullptr ? PcdDatabase::kDefaultTokenSpace : *Guid);
    if (space == db->spaces_.end() || space->second.tokens.empty()) return EFI_NOT_FOUND;
    const std::map<UINTN, PcdDatabase::Token>& tokens = space->second.tokens;
    if (*TokenNumber == 0) {
      *TokenNumber = tokens.begin()->first;
      return EFI_SUCCESS;
    }
    auto at = tokens.find(*TokenNumber);
    if (at == tokens.end()) return EFI_NOT_FOUND;
    ++at;
    *TokenNumber = at == tokens.end() ? 0 : at->first;
    return EFI_SUCCESS;
  }

  // *Guid NULL asks for the first space; NULL comes back after the last.
  static EFI_STATUS EFIAPI GetNextTokenSpace(const EFI_GUID** Guid) {
    PcdDatabase* db = Db("GetNextTokenSpace");
    if (db == nullptr) return EFI_UNSUPPORTED;
    if (Guid == nullptr) return EFI_INVALID_PARAMETER;
    const std::vector<const EFI_GUID*>& order = db->space_order_;
    if (*Guid == nullptr) {
      *Guid = order.empty() ? nullptr : order.front();
      return order.empty() ? EFI_NOT_FOUND : EFI_SUCCESS;
    }
    auto at = std::find_if(order.begin(), order.end(), [&](const EFI_GUID* space) { return *space == **Guid; });
    if (at == order.end()) return EFI_NOT_FOUND;
    ++at;
    *Guid = at == order.end() ? nullptr : *at;
    return EFI_SUCCESS;
  }
};

size_t PcdDatabase::SizeOf(Type type) {
  switch (type) {
    case Type::U8:
    case Type::Bool: return 1;
    case Type::U16: return 2;
    case Type::U32: return 4;
    case Type::U64: return 8;
    case Type::Pointer: return 0;
  }
  return 0;
}

PcdDatabase::PcdDatabase()
    : protocol_{PcdMembers::SetSku,         PcdMembers::Get8,         PcdMembers::Get16,
                PcdMembers::Get32,          PcdMembers::Get64,        PcdMembers::GetPtr,
                PcdMembers::GetBool,        PcdMembers::GetSize,      PcdMembers::Set8,
                PcdMembers::Set16,          PcdMembers::Set32,        PcdMembers::Set64,
                PcdMembers::SetPtr,         PcdMembers::SetBool,      PcdMembers::CallbackOnSet,
                PcdMembers::CancelCallback, PcdMembers::GetNextToken, PcdMembers::GetNextTokenSpace} {}

void PcdDatabase::Define(const EFI_GUID& space, UINTN token, Type type, std::vector<uint8_t> value, UINTN sku) {
  if (token == 0) SetUpMistake("token number 0 is not a token");
  size_t size = SizeOf(type);
  if (type != Type::Pointer && value.size() != size)
    SetUpMistake("a value of " + std::to_string(value.size()) + " bytes for a " + std::to_string(size) + "-byte token");
  auto [it, new_space] = spaces_.try_emplace(space);
  if (new_space && space != kDefaultTokenSpace) space_order_.push_back(&it->first);
  Token& defined = it->second.tokens.try_emplace(token, Token{type, value.size(), {}, {}}).first->second;
  if (defined.type != type) SetUpMistake("token " + TokenText(&space, token) + " defined with two types");
  if (sku != kDefaultSku && !defined.by_sku.contains(kDefaultSku))
    SetUpMistake("token " + TokenText(&space, token) + " given a value for SKU " + std::to_string(sku) +
                 " before its default, which SKUs without a value of their own read");
  const UINTN value_size = value.size();
  defined.by_sku[sku] = TokenValue{std::move(value), value_size};
  SizeBuffers(defined, std::max(defined.max_size, value_size));
}

void PcdDatabase::SizeBuffers(Token& token, UINTN max_size) {
  token.max_size = max_size;
  for (auto& [sku, value] : token.by_sku) value.buffer.resize(max_size);
}

void PcdDatabase::Define32(const EFI_GUID& space, UINTN token, UINT32 value) {
  Define(space, token, Type::U32, BytesOf(value));
}

void PcdDatabase::Define64(const EFI_GUID& space, UINTN token, UINT64 value) {
  Define(space, token, Type::U64, BytesOf(value));
}

void PcdDatabase::DefinePointer(const EFI_GUID& space, UINTN token, std::vector<uint8_t> value, UINTN max_size) {
  Define(space, token, Type::Pointer, std::move(value));
  Token& defined = *Find(&space, token);
  SizeBuffers(defined, std::max(defined.max_size, max_size));
}

EFI_STATUS PcdDatabase::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &shared_values::EFI_PCD_PROTOCOL_GUID, &protocol_);
}

std::optional<std::vector<uint8_t>> PcdDatabase::Value(const EFI_GUID& space, UINTN token) const {
  const Token* found = Find(&space, token);
  if (found == nullptr) return std::nullopt;
  return CurrentValue(*found).Bytes();
}

template <class Database>
std::conditional_t<std::is_const_v<Database>, const PcdDatabase::Token, PcdDatabase::Token>* PcdDatabase::FindIn(
    Database& database, const EFI_GUID* space, UINTN token) {
  auto it = database.spaces_.find(space == nullptr ? kDefaultTokenSpace : *space);
  if (it == database.spaces_.end()) return nullptr;
  auto found = it->second.tokens.find(token);
  return found == it->second.tokens.end() ? nullptr : &found->second;
}

PcdDatabase::Token* PcdDatabase::Find(const EFI_GUID* space, UINTN token) { return FindIn(*this, space, token); }

const PcdDatabase::Token* PcdDatabase::Find(const EFI_GUID* space, UINTN token) const {
  return FindIn(*this, space, token);
}

PcdDatabase::TokenValue& PcdDatabase::CurrentValue(Token& token) {
  auto it = token.by_sku.find(sku_);
  return it != token.by_sku.end() ? it->second : token.by_sku.at(kDefaultSku);
}

const PcdDatabase::TokenValue& PcdDatabase::CurrentValue(const Token& token) const {
  auto it = token.by_sku.find(sku_);
  return it != token.by_sku.end() ? it->second : token.by_sku.at(kDefaultSku);
}

UINT64 PcdDatabase::Get(const char* member, const EFI_GUID* space, UINTN token, Type type) {
  Token* found = Find(space, token);
  if (found == nullptr || found->type != type) {
    Firmware::Current().RecordFault(std::string("PCD ") + member + " of " + TokenText(space, token) +
                                    (found == nullptr ? ", which the database lacks" : ", a token of another width"));
    return 0;
  }
  UINT64 value = 0;
  const TokenValue& current = CurrentValue(*found);
  std::memcpy(&value, current.buffer.data(), current.size);
  return value;
}

EFI_STATUS PcdDatabase::Set(const EFI_GUID* space, UINTN token, Type type, const void* value, UINTN size) {
  Token* found = Find(space, token);
  if (found == nullptr) return EFI_NOT_FOUND;
  if (found->type != type) return EFI_INVALID_PARAMETER;
  TokenValue& stored = CurrentValue(*found);
  if (size != 0) std::memcpy(stored.buffer.data(), value, size);
  stored.size = size;

  std::string text = TokenText(space, token) + " ";
  if (type == Type::Pointer) {
    text += std::to_string(size) + " bytes";
  } else {
    UINT64 number = 0;
    std::memcpy(&number, value, size);
    text += std::to_string(8 * size) + "-bit " + HexNumber(number, static_cast<int>(2 * size));
  }
  Firmware::Current().Effects().Record(EffectKind::PcdValueSet, text);
  writes_.push_back({space == nullptr ? kDefaultTokenSpace : *space, token, type, stored.Bytes()});
  for (EFI_PCD_PROTOCOL_CALLBACK callback : std::vector<EFI_PCD_PROTOCOL_CALLBACK>(found->callbacks))
    callback(space, token, stored.buffer.data(), stored.size);
  return EFI_SUCCESS;
}

}  // namespace sim
