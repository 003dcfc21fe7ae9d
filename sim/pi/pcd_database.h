// The platform configuration database as the PI DXE phase publishes it: EFI_PCD_PROTOCOL with
// all eighteen members, over token spaces of dynamic tokens that the board defines.
//
// The simulator's choices where PI leaves one:
// - Token numbers are local to their space; GetNextToken walks a space in ascending token
//   order and GetNextTokenSpace walks the spaces in the order the board defined them. A NULL
//   token space GUID names the default token space.
// - Reading a token the database lacks, or with a width other than the token's, is a fault
//   (PI calls the result unpredictable) and reads 0.
// - Values are kept per SKU; a SKU without a value of its own reads the default SKU's, and a
//   write changes the current SKU's value. Callbacks run after the value has changed.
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

  // Defines a token (number 1 or above) with its value for `sku`; a pointer token's buffer
  // holds at most `max_size` bytes (at least the value's size).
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
  struct Token {
    Type type;
    UINTN max_size;
    std::map<UINTN, std::vector<uint8_t>> by_sku;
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
  std::vector<uint8_t>& CurrentValue(Token& token);
  const std::vector<uint8_t>& CurrentValue(const Token& token) const;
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
