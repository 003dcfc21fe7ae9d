/*
 * Converts single device path nodes between bytes and text, driven in both directions by one table
 * of node kinds. A kind lists the fixed record's fields in text order, the constant bytes that
 * identify it and the form of whatever follows the record. DeviceNodeToText takes the first
 * matching kind that can express the node exactly, and otherwise prints the generic Path form.
 * AppendDeviceNode finds the kind by name, builds the node in a scratch vector, fills in its
 * Length last and touches the caller's path only on success.
 */
#include "sim/text/device_path_node_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/protocols/device_path.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"

namespace sim {

namespace {

using dp_text::Charset;
using dp_text::EisaIdText;
using dp_text::HexData;
using dp_text::ParseEisaId;
using dp_text::ParseGuid;
using dp_text::ParseHexData;
using dp_text::ParseNumber;
using dp_text::TextFits;
using dp_text::TextToUcs2;
using dp_text::Ucs2ToText;

// How a fixed field is written as text. FieldText and ParseField both switch on it, so a new
// format needs a case in each.
enum class Format {
  Hex,            // 0x1F
  Decimal,        // 115200
  EisaId,         // PNP0A03; a value that is no EISA ID prints in hex
  Guid,           // 8-4-4-4-12
  Parity,         // D N E O M S
  StopBits,       // D 1 1.5 2
  DiskSignature,  // two arguments, MBR,0x1234ABCD or GPT,<guid>, and the two type bytes behind
};

// What follows the fixed record, if anything.
enum class Tail {
  // Bytes behind the record then rule the kind out when printing, since its text could not show
  // them.
  None,
  VendorData,     // one optional hex argument
  MoreAdrs,       // further _ADR values, one argument each
  AcpiExStrings,  // HIDSTR,UIDSTR,CIDSTR in the node; HIDSTR,CIDSTR,UIDSTR in the text
  QuotedUcs2,     // "text", without a terminator in the node
  BareUcs2Path,   // the whole node text; NUL-terminated in the node
};

// One argument of the text form and the place in the record it comes from.
struct Field {
  Format format;
  size_t offset;  // from the node's start, header included
  size_t size;
  // The record's member name, shown to the user in usage and error messages.
  const char* name;
};

// Takes offset, size and name from the record's own declaration, so the table cannot drift from
// the struct. The offset counts from the node's start because each record begins with the node
// header.
#define FIELD(format, Record, member) \
  Field { Format::format, offsetof(Record, member), sizeof(Record::member), #member }

// One row of the table: everything needed to print and to parse a node of this kind.
struct NodeKind {
  const char* name;
  UINT8 type;
  UINT8 subtype;
  // Header and fixed fields together. A shorter node cannot be of this kind, and the tail begins
  // at this offset.
  size_t record_size;
  std::vector<Field> fields;  // in text order
  Tail tail;
  // Bytes that give a node this name rather than a more general one (a HID, a vendor GUID),
  // or that must be zero (reserved fields).
  size_t constant_offset;
  // Compared when printing and copied in when parsing; empty when type and subtype are enough.
  std::vector<uint8_t> constant;
};

// Lets table rows leave out the tail and the constant, which most kinds do not need.
NodeKind Kind(const char* name, UINT8 type, UINT8 subtype, size_t record_size, std::vector<Field> fields,
              Tail tail = Tail::None, size_t constant_offset = 0, std::vector<uint8_t> constant = {}) {
  return {name, type, subtype, record_size, std::move(fields), tail, constant_offset, std::move(constant)};
}

// Lowest byte first: the value 0x0A03 in 2 bytes becomes 03 0A. Bits beyond the size are dropped.
std::vector<uint8_t> LittleEndian(uint64_t value, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  return bytes;
}

// An ACPI node whose HID is implied by its name, which leaves UID as the only argument.
// EISA_PNP_ID puts the product number above the compressed "PNP" code 0x41D0, so 0x0A03 gives
// 0x0A0341D0 and the constant bytes D0 41 03 0A.
NodeKind AcpiShorthand(const char* name, UINT32 product) {
  return Kind(name, ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH), {FIELD(Hex, ACPI_HID_DEVICE_PATH, UID)},
              Tail::None, offsetof(ACPI_HID_DEVICE_PATH, HID), LittleEndian(EISA_PNP_ID(product), 4));
}

// A vendor messaging node whose GUID is implied by its name, so it prints without arguments, as in
// VenVt100(). With data behind the GUID the node fails here and prints as VenMsg instead.
NodeKind Terminal(const char* name, const EFI_GUID& guid) {
  std::vector<uint8_t> guid_bytes(sizeof guid);
  std::memcpy(guid_bytes.data(), &guid, sizeof guid);
  return Kind(name, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, sizeof(VENDOR_DEVICE_PATH), {}, Tail::None,
              offsetof(VENDOR_DEVICE_PATH, Guid), guid_bytes);
}

// The general vendor form: the GUID is an argument, and the data behind it is an optional second
// one.
NodeKind Vendor(const char* name, UINT8 type, UINT8 subtype) {
  return Kind(name, type, subtype, sizeof(VENDOR_DEVICE_PATH), {FIELD(Guid, VENDOR_DEVICE_PATH, Guid)},
              Tail::VendorData);
}

// Printing tries the kinds of a node's type and subtype in this order, so shorthands come
// before the general form they specialise.
const std::vector<NodeKind>& Kinds() {
  // Built on the first call and shared afterwards, so iterators taken from separate calls belong
  // to the same vector.
  static const std::vector<NodeKind> kinds = {
      Kind("Pci", HARDWARE_DEVICE_PATH, HW_PCI_DP, sizeof(PCI_DEVICE_PATH),
           {FIELD(Hex, PCI_DEVICE_PATH, Device), FIELD(Hex, PCI_DEVICE_PATH, Function)}),
      Kind("PcCard", HARDWARE_DEVICE_PATH, HW_PCCARD_DP, sizeof(PCCARD_DEVICE_PATH),
           {FIELD(Hex, PCCARD_DEVICE_PATH, FunctionNumber)}),
      Kind("MemoryMapped", HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, sizeof(MEMMAP_DEVICE_PATH),
           {FIELD(Hex, MEMMAP_DEVICE_PATH, MemoryType), FIELD(Hex, MEMMAP_DEVICE_PATH, StartingAddress),
            FIELD(Hex, MEMMAP_DEVICE_PATH, EndingAddress)}),
      Vendor("VenHw", HARDWARE_DEVICE_PATH, HW_VENDOR_DP),
      Kind("Ctrl", HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, sizeof(CONTROLLER_DEVICE_PATH),
           {FIELD(Hex, CONTROLLER_DEVICE_PATH, ControllerNumber)}),

      AcpiShorthand("PciRoot", 0x0A03),
      AcpiShorthand("PcieRoot", 0x0A08),
      AcpiShorthand("Floppy", 0x0604),
      AcpiShorthand("Keyboard", 0x0301),
      AcpiShorthand("Serial", 0x0501),
      AcpiShorthand("ParallelPort", 0x0401),
      Kind("Acpi", ACPI_DEVICE_PATH, ACPI_DP, sizeof(ACPI_HID_DEVICE_PATH),
           {FIELD(EisaId, ACPI_HID_DEVICE_PATH, HID), FIELD(Hex, ACPI_HID_DEVICE_PATH, UID)}),
      Kind("AcpiEx", ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, sizeof(ACPI_EXTENDED_HID_DEVICE_PATH),
           {FIELD(EisaId, ACPI_EXTENDED_HID_DEVICE_PATH, HID), FIELD(EisaId, ACPI_EXTENDED_HID_DEVICE_PATH, CID),
            FIELD(Hex, ACPI_EXTENDED_HID_DEVICE_PATH, UID)},
           Tail::AcpiExStrings),
      Kind("AcpiAdr", ACPI_DEVICE_PATH, ACPI_ADR_DP, sizeof(ACPI_ADR_DEVICE_PATH),
           {FIELD(Hex, ACPI_ADR_DEVICE_PATH, ADR)}, Tail::MoreAdrs),

      Kind("Scsi", MESSAGING_DEVICE_PATH, MSG_SCSI_DP, sizeof(SCSI_DEVICE_PATH),
           {FIELD(Hex, SCSI_DEVICE_PATH, Pun), FIELD(Hex, SCSI_DEVICE_PATH, Lun)}),
      Kind("USB", MESSAGING_DEVICE_PATH, MSG_USB_DP, sizeof(USB_DEVICE_PATH),
           {FIELD(Hex, USB_DEVICE_PATH, ParentPortNumber), FIELD(Hex, USB_DEVICE_PATH, InterfaceNumber)}),
      Kind("UsbClass", MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, sizeof(USB_CLASS_DEVICE_PATH),
           {FIELD(Hex, USB_CLASS_DEVICE_PATH, VendorId), FIELD(Hex, USB_CLASS_DEVICE_PATH, ProductId),
            FIELD(Hex, USB_CLASS_DEVICE_PATH, DeviceClass), FIELD(Hex, USB_CLASS_DEVICE_PATH, DeviceSubClass),
            FIELD(Hex, USB_CLASS_DEVICE_PATH, DeviceProtocol)}),
      Kind("UsbWwid", MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, sizeof(USB_WWID_DEVICE_PATH),
           {FIELD(Hex, USB_WWID_DEVICE_PATH, VendorId), FIELD(Hex, USB_WWID_DEVICE_PATH, ProductId),
            FIELD(Hex, USB_WWID_DEVICE_PATH, InterfaceNumber)},
           Tail::QuotedUcs2),
      Kind("Uart", MESSAGING_DEVICE_PATH, MSG_UART_DP, sizeof(UART_DEVICE_PATH),
           {FIELD(Decimal, UART_DEVICE_PATH, BaudRate), FIELD(Decimal, UART_DEVICE_PATH, DataBits),
            FIELD(Parity, UART_DEVICE_PATH, Parity), FIELD(StopBits, UART_DEVICE_PATH, StopBits)},
           Tail::None, offsetof(UART_DEVICE_PATH, Reserved), LittleEndian(0, sizeof(UART_DEVICE_PATH::Reserved))),
      Terminal("VenPcAnsi", EFI_PC_ANSI_GUID),
      Terminal("VenVt100", EFI_VT_100_GUID),
      Terminal("VenVt100Plus", EFI_VT_100_PLUS_GUID),
      Terminal("VenUtf8", EFI_VT_UTF8_GUID),
      Vendor("VenMsg", MESSAGING_DEVICE_PATH, MSG_VENDOR_DP),
      Kind("Sata", MESSAGING_DEVICE_PATH, MSG_SATA_DP, sizeof(SATA_DEVICE_PATH),
           {FIELD(Hex, SATA_DEVICE_PATH, HBAPortNumber), FIELD(Hex, SATA_DEVICE_PATH, PortMultiplierPortNumber),
            FIELD(Hex, SATA_DEVICE_PATH, Lun)}),

      Kind("HD", MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, sizeof(HARDDRIVE_DEVICE_PATH),
           {FIELD(Decimal, HARDDRIVE_DEVICE_PATH, PartitionNumber),
            FIELD(DiskSignature, HARDDRIVE_DEVICE_PATH, Signature), FIELD(Hex, HARDDRIVE_DEVICE_PATH, PartitionStart),
            FIELD(Hex, HARDDRIVE_DEVICE_PATH, PartitionSize)}),
      Kind("CDROM", MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, sizeof(CDROM_DEVICE_PATH),
           {FIELD(Hex, CDROM_DEVICE_PATH, BootEntry), FIELD(Hex, CDROM_DEVICE_PATH, PartitionStart),
            FIELD(Hex, CDROM_DEVICE_PATH, PartitionSize)}),
      Vendor("VenMedia", MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP),
      Kind("File", MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, sizeof(FILEPATH_DEVICE_PATH), {}, Tail::BareUcs2Path),
      Kind("FvFile", MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH),
           {FIELD(Guid, MEDIA_FW_VOL_FILEPATH_DEVICE_PATH, FvFileName)}),
      Kind("Fv", MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, sizeof(MEDIA_FW_VOL_DEVICE_PATH),
           {FIELD(Guid, MEDIA_FW_VOL_DEVICE_PATH, FvName)}),
  };
  return kinds;
}

#undef FIELD

// Runs from the last byte down, shifting what it has: 34 12 gives 0x12 and then 0x1234. More than
// eight bytes would push the upper ones out of the value.
uint64_t LoadLittleEndian(std::span<const uint8_t> bytes) {
  uint64_t value = 0;
  for (size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

// Cuts off high bits that do not fit the span, so callers check the range first.
void StoreLittleEndian(std::span<uint8_t> bytes, uint64_t value) {
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Copies the bytes because a GUID inside a packed node need not be aligned for EFI_GUID. The span
// must hold at least 16 bytes.
EFI_GUID LoadGuid(std::span<const uint8_t> bytes) {
  EFI_GUID guid;
  std::memcpy(&guid, bytes.data(), sizeof guid);
  return guid;
}

void StoreGuid(std::span<uint8_t> bytes, const EFI_GUID& guid) { std::memcpy(bytes.data(), &guid, sizeof guid); }

// Puts commas between the parts without spaces; no parts give an empty string, so a kind without
// arguments prints as Name().
std::string Join(const std::vector<std::string>& parts) {
  std::string text;
  for (size_t i = 0; i < parts.size(); ++i) text += (i == 0 ? "" : ",") + parts[i];
  return text;
}

// ---- Printing: each piece is nullopt when the bytes have no exact text ----

std::optional<std::string> DiskSignatureText(std::span<const uint8_t> node) {
  // One table field stands for three record members here: the signature and the two type bytes
  // that say how to read it.
  std::span<const uint8_t> signature = node.subspan(offsetof(HARDDRIVE_DEVICE_PATH, Signature), 16);
  UINT8 mbr_type = node[offsetof(HARDDRIVE_DEVICE_PATH, MBRType)];
  UINT8 signature_type = node[offsetof(HARDDRIVE_DEVICE_PATH, SignatureType)];
  if (signature_type == SIGNATURE_TYPE_MBR && mbr_type == MBR_TYPE_PCAT) {
    // An MBR signature fills only the first 4 of the 16 bytes. Anything in the other 12 would be
    // lost in the text, so such a node is left to the generic form.
    if (std::any_of(signature.begin() + 4, signature.end(), [](uint8_t b) { return b != 0; })) return std::nullopt;
    char text[24];
    // Padded to eight digits: a signature of 0x1234 prints as MBR,0x00001234.
    std::snprintf(text, sizeof text, "MBR,0x%08llX",
                  static_cast<unsigned long long>(LoadLittleEndian(signature.first(4))));
    return text;
  }
  if (signature_type == SIGNATURE_TYPE_GUID && mbr_type == MBR_TYPE_EFI_PARTITION_TABLE_HEADER)
    return "GPT," + GuidText(LoadGuid(signature));
  // Mixed or unknown type bytes have no name in the text, so the node prints as Path() with its
  // raw bytes.
  return std::nullopt;
}

// Expects a node at least as long as the kind's record, which KindText has checked; subspan does
// no check of its own.
std::optional<std::string> FieldText(const Field& field, std::span<const uint8_t> node) {
  std::span<const uint8_t> bytes = node.subspan(field.offset, field.size);
  switch (field.format) {
    case Format::Hex: return HexNumber(LoadLittleEndian(bytes));
    case Format::Decimal: return std::to_string(LoadLittleEndian(bytes));
    case Format::EisaId: {
      auto id = static_cast<uint32_t>(LoadLittleEndian(bytes));
      // ParseField accepts both forms too, trying the EISA ID before the plain number.
      return EisaIdText(id).value_or(HexNumber(id));
    }
    case Format::Guid: return GuidText(LoadGuid(bytes));
    case Format::Parity:
      // Values 0 to 5 index the letters, so 1 prints as N; 6 and above have no letter.
      if (bytes[0] >= 6) return std::nullopt;
      return std::string(1, "DNEOMS"[bytes[0]]);
    case Format::StopBits: {
      static constexpr const char* kStopBits[] = {"D", "1", "1.5", "2"};
      // The stored value is an index, not a count: 2 prints as 1.5 and 3 prints as 2.
      if (bytes[0] >= 4) return std::nullopt;
      return kStopBits[bytes[0]];
    }
    case Format::DiskSignature: return DiskSignatureText(node);
  }
  return std::nullopt;
}

// Turns the bytes behind the record into arguments. An empty list means there is nothing to add,
// while nullopt means the bytes have no exact text and the kind must be given up.
std::optional<std::vector<std::string>> TailText(Tail tail, std::span<const uint8_t> rest) {
  using Args = std::vector<std::string>;
  switch (tail) {
    case Tail::None:
      if (!rest.empty()) return std::nullopt;
      return Args{};
    case Tail::VendorData:
      // Without data there is no argument at all, so the text ends after the GUID with no trailing
      // comma.
      if (rest.empty()) return Args{};
      return Args{HexData(rest)};
    case Tail::MoreAdrs: {
      // Each further _ADR takes 4 bytes: 8 bytes give two arguments, while 6 would leave half a
      // value that the text could not show.
      if (rest.size() % 4 != 0) return std::nullopt;
      Args adrs;
      for (size_t i = 0; i < rest.size(); i += 4) adrs.push_back(HexNumber(LoadLittleEndian(rest.subspan(i, 4))));
      return adrs;
    }
    case Tail::AcpiExStrings: {
      Args strings;  // HIDSTR, UIDSTR, CIDSTR
      for (int i = 0; i < 3; ++i) {
        // Each string has to end inside the node. The search starts at what the previous round
        // left over, and an empty string is just its NUL.
        auto nul = std::find(rest.begin(), rest.end(), 0);
        if (nul == rest.end()) return std::nullopt;
        std::string text(rest.begin(), nul);
        // The same test that ParseTail applies, so a string printed here is accepted again there.
        if (!TextFits(text, Charset::BareAscii)) return std::nullopt;
        strings.push_back(text);
        rest = rest.subspan(text.size() + 1);
      }
      // Bytes after the third NUL would vanish from the text.
      if (!rest.empty()) return std::nullopt;
      // Swaps the last two from node order into text order; ParseTail swaps them back.
      return Args{strings[0], strings[2], strings[1]};
    }
    case Tail::QuotedUcs2: {
      std::optional<std::string> text = Ucs2ToText(rest, Charset::Quoted);
      if (!text) return std::nullopt;
      return Args{'"' + *text + '"'};
    }
    case Tail::BareUcs2Path: {
      // Four bytes are the least that can hold one character and its terminator. An empty path is
      // left to the generic form, just as ParseTail refuses an empty argument.
      if (rest.size() < 4 || rest[rest.size() - 2] != 0 || rest[rest.size() - 1] != 0) return std::nullopt;
      std::optional<std::string> text = Ucs2ToText(rest.first(rest.size() - 2), Charset::Bare);
      if (!text) return std::nullopt;
      return Args{*text};
    }
  }
  return std::nullopt;
}

// Gives the text only if every part of the node can be expressed; one failing piece rejects the
// whole kind, and DeviceNodeToText moves on to the next.
std::optional<std::string> KindText(const NodeKind& kind, std::span<const uint8_t> node) {
  // Has to come first: the constant, the fields and the tail are all read at offsets that rely on
  // the full record being there.
  if (node.size() < kind.record_size) return std::nullopt;
  if (!std::equal(kind.constant.begin(), kind.constant.end(),
                  node.begin() + static_cast<std::ptrdiff_t>(kind.constant_offset)))
    return std::nullopt;
  std::vector<std::string> args;
  for (const Field& field : kind.fields) {
    std::optional<std::string> text = FieldText(field, node);
    if (!text) return std::nullopt;
    args.push_back(*text);
  }
  std::optional<std::vector<std::string>> tail = TailText(kind.tail, node.subspan(kind.record_size));
  if (!tail) return std::nullopt;
  // A file path stands alone, without File( ) around it. That kind has no fields, so no collected
  // argument is lost here.
  if (kind.tail == Tail::BareUcs2Path) return tail->front();
  args.insert(args.end(), tail->begin(), tail->end());
  return std::string(kind.name) + "(" + Join(args) + ")";
}

// The form that fits any node, since it shows type, subtype and all bytes after the header as they
// are. A bare header of type 1 and subtype 9 gives Path(1,9).
std::string GenericNodeText(std::span<const uint8_t> node) {
  std::string text = "Path(" + std::to_string(node[0]) + "," + std::to_string(node[1]);
  if (node.size() > sizeof(EFI_DEVICE_PATH_PROTOCOL)) text += "," + HexData(node.subspan(4));
  return text + ")";
}

// ---- Parsing: each piece returns false with `error` empty when its argument is missing ----

class Arguments {
 public:
  // Keeps a view only, so the argument texts must outlive this object.
  explicit Arguments(std::span<const std::string_view> args) : args_(args) {}
  // Hands out the arguments in order. At the end it returns false and leaves arg alone, which the
  // caller takes as an error or as an omitted optional argument.
  bool Next(std::string_view& arg) {
    if (next_ == args_.size()) return false;
    arg = args_[next_++];
    return true;
  }
  // AppendDeviceNode asks this after parsing, which is how surplus arguments are caught.
  bool AllTaken() const { return next_ == args_.size(); }

 private:
  std::span<const std::string_view> args_;
  size_t next_ = 0;
};

// Returns false so that a parser can set the message and give up in one statement. A Function of
// 0x100 reads: Function "0x100" does not fit the field.
bool Refuse(std::string& error, std::string what, std::string_view arg, const char* problem) {
  error = std::move(what) + " \"" + std::string(arg) + "\" " + problem;
  return false;
}

// Builds the expected form from the same table row that drives parsing, for example
// Pci(Device,Function). Square brackets mark arguments that may be left out.
std::string Usage(const NodeKind& kind) {
  std::vector<std::string> names;
  for (const Field& field : kind.fields)
    names.push_back(field.format == Format::DiskSignature ? "MBR|GPT,Signature" : field.name);
  switch (kind.tail) {
    case Tail::None: break;
    case Tail::VendorData: names.push_back("[HexData]"); break;
    case Tail::MoreAdrs: names.push_back("[ADR...]"); break;
    case Tail::AcpiExStrings: names.insert(names.end(), {"HIDSTR", "CIDSTR", "UIDSTR"}); break;
    case Tail::QuotedUcs2: names.push_back("\"SerialNumber\""); break;
    case Tail::BareUcs2Path: names.push_back("PathName"); break;
  }
  return std::string(kind.name) + "(" + Join(names) + ")";
}

// Takes two arguments for one table field, and sets both type bytes to the pair that
// DiskSignatureText recognises.
bool ParseDiskSignature(Arguments& args, std::span<uint8_t> node, std::string& error) {
  std::string_view type, signature;
  if (!args.Next(type) || !args.Next(signature)) return false;
  std::span<uint8_t> field = node.subspan(offsetof(HARDDRIVE_DEVICE_PATH, Signature), 16);
  UINT8& mbr_type = node[offsetof(HARDDRIVE_DEVICE_PATH, MBRType)];
  UINT8& signature_type = node[offsetof(HARDDRIVE_DEVICE_PATH, SignatureType)];
  if (type == "MBR") {
    std::optional<uint64_t> value = ParseNumber(signature);
    if (!value || *value > UINT32_MAX) return Refuse(error, "MBR signature", signature, "is not a 32-bit number");
    // Writes 4 of the 16 bytes. The rest are still zero from ParseKind, as DiskSignatureText
    // requires of an MBR signature.
    StoreLittleEndian(field.first(4), *value);
    mbr_type = MBR_TYPE_PCAT;
    signature_type = SIGNATURE_TYPE_MBR;
    return true;
  }
  if (type == "GPT") {
    std::optional<EFI_GUID> guid = ParseGuid(signature);
    if (!guid) return Refuse(error, "GPT signature", signature, "is not a GUID");
    StoreGuid(field, *guid);
    mbr_type = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
    signature_type = SIGNATURE_TYPE_GUID;
    return true;
  }
  return Refuse(error, "partition table type", type, "is neither MBR nor GPT");
}

// Takes the next argument and writes it at the field's offset; node must already have the full
// record size.
bool ParseField(const Field& field, Arguments& args, std::span<uint8_t> node, std::string& error) {
  // Branches off before an argument is taken, because a disk signature fetches its own two.
  if (field.format == Format::DiskSignature) return ParseDiskSignature(args, node, error);
  std::string_view arg;
  if (!args.Next(arg)) return false;
  std::span<uint8_t> bytes = node.subspan(field.offset, field.size);
  switch (field.format) {
    case Format::Hex:
    case Format::Decimal:
    case Format::EisaId: {
      // An EISA ID field also accepts a plain number, which is how values that are no EISA ID are
      // printed.
      std::optional<uint64_t> value = field.format == Format::EisaId ? ParseEisaId(arg) : std::nullopt;
      if (!value) value = ParseNumber(arg);
      if (!value) return Refuse(error, field.name, arg, "is not a number");
      // For a one-byte field 0xFF >> 8 is 0 and passes, while 0x100 >> 8 is 1 and is refused.
      // Eight-byte fields skip the test, since shifting a 64-bit value by 64 is undefined and any
      // value fits them.
      if (field.size < 8 && *value >> (8 * field.size) != 0)
        return Refuse(error, field.name, arg, "does not fit the field");
      StoreLittleEndian(bytes, *value);
      return true;
    }
    case Format::Guid: {
      std::optional<EFI_GUID> guid = ParseGuid(arg);
      if (!guid) return Refuse(error, field.name, arg, "is not a GUID");
      StoreGuid(bytes, *guid);
      return true;
    }
    case Format::Parity: {
      size_t parity = std::string_view("DNEOMS").find(arg);
      // The length test is needed because find looks for substrings: "NE" would be found at 1 and
      // an empty argument at 0.
      if (arg.size() != 1 || parity == std::string_view::npos)
        return Refuse(error, field.name, arg, "is not one of D N E O M S");
      bytes[0] = static_cast<uint8_t>(parity);
      return true;
    }
    case Format::StopBits: {
      static constexpr std::string_view kStopBits[] = {"D", "1", "1.5", "2"};
      auto stop_bits = std::find(std::begin(kStopBits), std::end(kStopBits), arg);
      if (stop_bits == std::end(kStopBits)) return Refuse(error, field.name, arg, "is not one of D 1 1.5 2");
      // The position in the list is the stored value, so "1.5" is written as 2.
      bytes[0] = static_cast<uint8_t>(stop_bits - std::begin(kStopBits));
      return true;
    }
    case Format::DiskSignature: break;
  }
  return false;
}

// Appends to a node whose record is already filled in. The None case takes nothing, so leftover
// arguments show up in the AllTaken check.
bool ParseTail(Tail tail, Arguments& args, std::vector<uint8_t>& node, std::string& error) {
  std::string_view arg;
  switch (tail) {
    case Tail::None: return true;
    case Tail::VendorData: {
      // The data is optional, so a missing argument ends the node after the GUID and is not an
      // error.
      if (!args.Next(arg)) return true;
      std::optional<std::vector<uint8_t>> data = ParseHexData(arg);
      if (!data) return Refuse(error, "vendor data", arg, "is not an even number of hex digits");
      node.insert(node.end(), data->begin(), data->end());
      return true;
    }
    case Tail::MoreAdrs:
      // Consumes all remaining arguments, which may be none. Each adds 4 bytes, lowest first.
      while (args.Next(arg)) {
        std::optional<uint64_t> adr = ParseNumber(arg);
        if (!adr || *adr > UINT32_MAX) return Refuse(error, "ADR", arg, "is not a 32-bit number");
        std::vector<uint8_t> bytes = LittleEndian(*adr, 4);
        node.insert(node.end(), bytes.begin(), bytes.end());
      }
      return true;
    case Tail::AcpiExStrings: {
      std::string_view hid, cid, uid;
      // All three strings must be given; a missing one returns with error empty and leads to the
      // usage message.
      if (!args.Next(hid) || !args.Next(cid) || !args.Next(uid)) return false;
      // Written in node order, with UIDSTR before CIDSTR, although the text names CIDSTR first.
      for (std::string_view text : {hid, uid, cid}) {
        if (!TextFits(text, Charset::BareAscii))
          return Refuse(error, "ACPI string", text, "holds characters the text form cannot carry");
        node.insert(node.end(), text.begin(), text.end());
        node.push_back(0);
      }
      return true;
    }
    case Tail::QuotedUcs2: {
      if (!args.Next(arg)) return false;
      std::optional<std::vector<uint8_t>> text;
      // The length test keeps a single quote character from counting as both the opening and the
      // closing one. Two quotes alone give an empty text.
      if (arg.size() >= 2 && arg.front() == '"' && arg.back() == '"')
        text = TextToUcs2(arg.substr(1, arg.size() - 2), Charset::Quoted);
      if (!text) return Refuse(error, "serial number", arg, "is not a quoted UCS-2 text");
      node.insert(node.end(), text->begin(), text->end());
      return true;
    }
    case Tail::BareUcs2Path: {
      if (!args.Next(arg)) return false;
      std::optional<std::vector<uint8_t>> text = TextToUcs2(arg, Charset::Bare);
      if (arg.empty() || !text)
        return Refuse(error, "file path", arg, "is empty or holds characters the text form cannot carry");
      node.insert(node.end(), text->begin(), text->end());
      // The two zero bytes are one UCS-2 terminator, which the printer expects and strips.
      node.insert(node.end(), {0, 0});
      return true;
    }
  }
  return false;
}

// Builds the node in layers: zeros, header, constant bytes, fields, then the tail. The fields need
// the full record in place, and the tail grows the vector behind it.
bool ParseKind(const NodeKind& kind, Arguments& args, std::vector<uint8_t>& node, std::string& error) {
  // The zeros also stand in for the Length in bytes 2 and 3 until AppendDeviceNode writes it.
  node.assign(kind.record_size, 0);
  node[0] = kind.type;
  node[1] = kind.subtype;
  // Supplies what the name implies and the arguments do not mention, such as the HID behind
  // PciRoot.
  std::copy(kind.constant.begin(), kind.constant.end(),
            node.begin() + static_cast<std::ptrdiff_t>(kind.constant_offset));
  for (const Field& field : kind.fields)
    if (!ParseField(field, args, node, error)) return false;
  return ParseTail(kind.tail, args, node, error);
}

// Reads the form that GenericNodeText prints: type, subtype and optional hex data, with no check
// against the known kinds.
bool ParseGenericNode(Arguments& args, std::vector<uint8_t>& node, std::string& error) {
  std::string_view type_text, subtype_text, data_text;
  if (!args.Next(type_text) || !args.Next(subtype_text)) return false;
  std::optional<uint64_t> type = ParseNumber(type_text), subtype = ParseNumber(subtype_text);
  if (!type || !subtype || *type > 0xFF || *subtype > 0xFF) {
    error = "Path type and subtype must be numbers below 256";
    return false;
  }
  // An end node inside the path would cut it short for anyone walking it. Only the two defined end
  // subtypes are refused.
  if (*type == END_DEVICE_PATH_TYPE &&
      (*subtype == END_ENTIRE_DEVICE_PATH_SUBTYPE || *subtype == END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
    error = "end nodes are not written as Path(); instances are separated by ','";
    return false;
  }
  node = {static_cast<uint8_t>(*type), static_cast<uint8_t>(*subtype), 0, 0};
  if (!args.Next(data_text)) return true;
  std::optional<std::vector<uint8_t>> data = ParseHexData(data_text);
  if (!data) return Refuse(error, "Path data", data_text, "is not an even number of hex digits");
  node.insert(node.end(), data->begin(), data->end());
  return true;
}

}  // namespace

// The span must hold at least the two bytes of type and subtype, which are read unchecked. Its
// size, not the Length stored in the node, decides where the node ends.
std::string DeviceNodeToText(std::span<const uint8_t> node) {
  for (const NodeKind& kind : Kinds()) {
    if (kind.type != node[0] || kind.subtype != node[1]) continue;
    // A kind that cannot express the node does not end the search. A PciRoot row fails on a
    // foreign HID, and the Acpi row further down then prints it.
    if (std::optional<std::string> text = KindText(kind, node)) return *text;
  }
  return GenericNodeText(node);
}

// On failure path is left as it was and error holds the reason. The caller should pass error
// empty, because text already in it would be kept in place of the usage message.
bool AppendDeviceNode(std::string_view name, std::span<const std::string_view> arg_texts, std::vector<uint8_t>& path,
                      std::string& error) {
  Arguments args(arg_texts);
  std::vector<uint8_t> node;
  std::string usage;
  bool parsed;
  if (name == "Path") {
    usage = "Path(Type,SubType[,HexData])";
    parsed = ParseGenericNode(args, node, error);
  } else {
    // The match is exact, including case. Names are unique in the table, so unlike in printing the
    // order of the rows does not matter.
    auto kind = std::find_if(Kinds().begin(), Kinds().end(), [&](const NodeKind& k) { return name == k.name; });
    if (kind == Kinds().end()) {
      error = "unknown node type \"" + std::string(name) + "\"";
      return false;
    }
    usage = Usage(*kind);
    parsed = ParseKind(*kind, args, node, error);
  }
  if (!parsed || !args.AllTaken()) {
    // With no message set, the number of arguments was wrong, too few or too many, and the usage
    // text explains that best.
    if (error.empty()) error = "expected " + usage;
    return false;
  }
  // Long vendor data or paths can get here. The check has to precede the store below, which would
  // silently keep only the low 16 bits.
  if (node.size() > UINT16_MAX) {
    error = "node of " + std::to_string(node.size()) + " bytes is longer than a node's 16-bit Length";
    return false;
  }
  // Length counts header, record and tail, so it is known only now. Pci(0x1F,0x2) is 6 bytes long
  // and becomes 01 01 06 00 02 1F, with Function ahead of Device in the node.
  StoreLittleEndian(std::span(node).subspan(2, 2), node.size());
  path.insert(path.end(), node.begin(), node.end());
  return true;
}

}  // namespace sim
