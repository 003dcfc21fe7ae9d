// The platform configuration database as the PI DXE phase publishes it: EFI_PCD_PROTOCOL with
// all eighteen members, over token spaces of dynamic tokens that the board defines.
//
// The simulator's choices where PI leaves one:
// - Token numbers are local to their space; GetNextToken walks a space in ascending token
//   order and GetNextTokenSpace walks the spaces in the order the board defined them. A NULL
//   token space GUID names the default token space.
// - Reading a token the database lacks, or with a width other than the token's, is a fault
//   (PI calls the result unpredictable) and reads 0.
// - SKU ids run from 1 to 255 beside the default 0: SetSku of another is a fault and changes
//   nothing.
// - Values are kept per SKU. A token without a value for the SKU set is used through its
//   default SKU's value, by writes as by reads (PI: the SKU is not valid for that token).
//   Callbacks run after the value has changed.
// - Each value lives in one buffer of the token's maximum size from its definition on: GetPtr
//   hands out that buffer and SetPtr writes into it, so a pointer kept stays valid.
// - The members serve the most recently built live database; with none alive a call is a fault,
//   a read gives 0 (NULL) and the other members EFI_UNSUPPORTED.
//
// Effects: PcdValueSet "Space 0x5 32-bit 0x00000010" for every value a Set member changed.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/protocols/pcd.h"
#include "sim/core/live_model.h"
#include "sim/text/guid_text.h"

namespace sim {

class Firmware;

class PcdDatabase {
 public:
  enum class Type { U8, U16, U32, U64, Bool, Pointer };
  static constexpr UINTN kDefaultSku = 0;
  static constexpr UINTN kLargestSku = 255;
  static constexpr EFI_GUID kDefaultTokenSpace = {};

  // A value a Set member changed.
  struct Write {
    EFI_GUID space;  // kDefaultTokenSpace for a NULL token space GUID
    UINTN token;
    Type type;
    std::vector<uint8_t> value;
  };

  // The size of a value of the type; 0 for pointer tokens, whose values have any size.
  static size_t SizeOf(Type type);

  PcdDatabase();
  PcdDatabase(const PcdDatabase&) = delete;
  PcdDatabase& operator=(const PcdDatabase&) = delete;

  // Defines a token (number 1 or above) with its value for `sku`, the default SKU's first; a
  // pointer token's buffer holds at most `max_size` bytes (at least the value's size).
  void Define(const EFI_GUID& space, UINTN token, Type type, std::vector<uint8_t> value, UINTN sku = kDefaultSku);
  void Define32(const EFI_GUID& space, UINTN token, UINT32 value);
  void Define64(const EFI_GUID& space, UINTN token, UINT64 value);
  void DefinePointer(const EFI_GUID& space, UINTN token, std::vector<uint8_t> value, UINTN max_size);

  // Installs EFI_PCD_PROTOCOL on a new handle. The database must outlive the firmware's use.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  EFI_PCD_PROTOCOL* Protocol() { return &protocol_; }
  EFI_HANDLE Handle() const { return handle_; }  // null until installed

  // The current value, for inspection; nullopt for an unknown token.
  std::optional<std::vector<uint8_t>> Value(const EFI_GUID& space, UINTN token) const;
  UINTN Sku() const { return sku_; }
  // Every value the Set members changed, in order.
  const std::vector<Write>& Writes() const { return writes_; }

 private:
  // A value in its buffer, which is the token's maximum size long and never moves once the
  // board's set-up is done.
  struct TokenValue {
    std::vector<uint8_t> buffer;
    UINTN size;
    std::vector<uint8_t> Bytes() const { return {buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(size)}; }
  };
  struct Token {
    Type type;
    UINTN max_size;
    std::map<UINTN, TokenValue> by_sku;
    std::vector<EFI_PCD_PROTOCOL_CALLBACK> callbacks;
  };
  struct Space {
    std::map<UINTN, Token> tokens;
  };

  friend struct PcdMembers;
  Token* Find(const EFI_GUID* space, UINTN token);
  const Token* Find(const EFI_GUID* space, UINTN token) const;
  // Both Finds: the token in `database`, as const as the database is.
  template <class Database>
  static std::conditional_t<std::is_const_v<Database>, const Token, Token>* FindIn(Database& database,
                                                                                   const EFI_GUID* space, UINTN token);
  // Makes every SKU's buffer of the token `max_size` long: set-up only, before the driver reads.
  static void SizeBuffers(Token& token, UINTN max_size);
  // The value the current SKU uses: its own, or the default SKU's.
  TokenValue& CurrentValue(Token& token);
  const TokenValue& CurrentValue(const Token& token) const;
  // A Get member's value, or 0 with a fault for a token it does not fit.
  UINT64 Get(const char* member, const EFI_GUID* space, UINTN token, Type type);
  EFI_STATUS Set(const EFI_GUID* space, UINTN token, Type type, const void* value, UINTN size);

  EFI_PCD_PROTOCOL protocol_;
  EFI_HANDLE handle_ = nullptr;
  std::map<EFI_GUID, Space, GuidLess> spaces_;
  std::vector<const EFI_GUID*> space_order_;  // the non-default spaces, as defined
  UINTN sku_ = kDefaultSku;
  std::vector<Write> writes_;
  LiveModel<PcdDatabase> live_{this};
};

}  // namespace sim
