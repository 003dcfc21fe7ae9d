// The variable services and their errors.
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

// The attribute bits are those of the UEFI specification: non-volatile 0x1, boot service access
// 0x2, runtime access 0x4. The unions below therefore work out as kBsRt = 0x6 and kNvBsRt = 0x7,
// and the effect text checked further down spells out that 0x6.
constexpr UINT32 kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr UINT32 kNvBs = EFI_VARIABLE_NON_VOLATILE | kBs;
// A request bit for a single call, not a property of the variable. The tests OR it onto a full
// attribute set, and it must not show up in the attributes that are stored.
constexpr UINT32 kAppend = EFI_VARIABLE_APPEND_WRITE;
constexpr UINT32 kBsRt = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
constexpr UINT32 kNvBsRt = EFI_VARIABLE_NON_VOLATILE | kBsRt;
// A second namespace beside EFI_GLOBAL_VARIABLE. A variable is identified by name and GUID
// together, so ConOut under this GUID is a different variable from the global ConOut.
constexpr EFI_GUID kVendor = {0x7A7A0000, 0x0006, 0x0006, {1, 2, 3, 4, 5, 6, 7, 8}};

// Set goes through the runtime services table, the interface under test, while Stored reads the
// model directly through firmware_. A check made with Stored therefore doesn't depend on
// GetVariable working, and it can also see variables that the services hide.
class VariablesTest : public FirmwareTest {
 protected:
  EFI_STATUS Set(const char16_t* name, UINT32 attributes, const std::vector<uint8_t>& data,
                 const EFI_GUID& guid = EFI_GLOBAL_VARIABLE) {
    // An empty vector becomes size 0 with an explicit null pointer, because data() of an empty
    // vector may or may not be null. Cases that need a null pointer with a non-zero size must call
    // rt->SetVariable themselves.
    return rt->SetVariable(name, &guid, attributes, data.size(), data.empty() ? nullptr : data.data());
  }
  // The limit is asked of the firmware, so the size tests follow whatever the model reports and
  // hold no number of their own.
  UINT64 LargestVariable() {
    UINT64 maximum = 0, remaining = 0, largest = 0;
    EXPECT_STATUS(EFI_SUCCESS, rt->QueryVariableInfo(kBsRt, &maximum, &remaining, &largest));
    return largest;
  }
  // An absent variable and one without data both come back as an empty vector. The tests can read
  // empty as absent since a size of zero deletes a variable.
  std::vector<uint8_t> Stored(const char16_t* name, const EFI_GUID& guid = EFI_GLOBAL_VARIABLE) {
    auto variable = firmware_.GetVariable(name, guid);
    return variable ? variable->data : std::vector<uint8_t>{};
  }
};

TEST_F(VariablesTest, GetVariableReportsSizeAndAttributes) {
  firmware_.SetVariable(u"ConOut", EFI_GLOBAL_VARIABLE, kNvBsRt, {1, 2, 3, 4, 5});
  uint8_t data[8] = {};
  UINT32 attributes = 0;
  UINTN size = 2;
  // Two bytes can't hold the five stored ones, so the call fails but puts the needed size, 5, into
  // size. This is how a caller learns how much to allocate.
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, rt->GetVariable(u"ConOut", &EFI_GLOBAL_VARIABLE, &attributes, &size, data));
  EXPECT_EQ(5u, size);
  // Size is both input and output: it goes in as the capacity, 8, and comes back as the length of
  // the data, 5.
  size = sizeof data;
  ASSERT_STATUS(EFI_SUCCESS, rt->GetVariable(u"ConOut", &EFI_GLOBAL_VARIABLE, &attributes, &size, data));
  EXPECT_EQ(5u, size);
  EXPECT_EQ(kNvBsRt, attributes);
  EXPECT_EQ(0, std::memcmp(data, "\1\2\3\4\5", 5));
  // The attributes pointer is optional. Size is still 5 from the call before, so this also shows
  // that a buffer of exactly the right size is enough.
  EXPECT_STATUS(EFI_SUCCESS, rt->GetVariable(u"ConOut", &EFI_GLOBAL_VARIABLE, nullptr, &size, data));
}

TEST_F(VariablesTest, GetVariableErrors) {
  firmware_.SetVariable(u"ConOut", EFI_GLOBAL_VARIABLE, kBs, {1, 2, 3});
  uint8_t data[8];
  UINTN size = sizeof data;
  EXPECT_STATUS(EFI_NOT_FOUND, rt->GetVariable(u"ConIn", &EFI_GLOBAL_VARIABLE, nullptr, &size, data));
  // The name exists, but under the other GUID, so the lookup must compare both.
  EXPECT_STATUS(EFI_NOT_FOUND, rt->GetVariable(u"ConOut", &kVendor, nullptr, &size, data));
  // Size must still be at least 3 here. With a smaller one the call would report the short buffer
  // before it got to the missing one, as the next check shows.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetVariable(u"ConOut", &EFI_GLOBAL_VARIABLE, nullptr, &size, nullptr));
  size = 1;  // too small wins over the missing buffer
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, rt->GetVariable(u"ConOut", &EFI_GLOBAL_VARIABLE, nullptr, &size, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetVariable(nullptr, &EFI_GLOBAL_VARIABLE, nullptr, &size, data));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetVariable(u"ConOut", nullptr, nullptr, &size, data));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetVariable(u"ConOut", &EFI_GLOBAL_VARIABLE, nullptr, nullptr, data));
}

// One SetVariable call on a ConOutDev that already holds {7, 7} with kBsRt, together with the
// status and the contents it must leave behind.
struct SetCase {
  const char* name;
  UINT32 attributes;
  std::vector<uint8_t> data;
  EFI_STATUS expected;
  std::vector<uint8_t> stored;  // what ConOutDev holds afterwards; empty: absent
};

TEST_F(VariablesTest, SetVariableWritesDeletesAndRefuses) {
  const std::vector<uint8_t> old_data = {7, 7};
  // Size zero or attributes zero delete, but a size of zero with the append bit changes nothing
  // and succeeds. Attributes that differ from the stored ones are refused even for a delete or an
  // empty append, so that check must come before the size is acted on. Attributes of exactly 0 are
  // the exception and delete whatever the stored attributes are. The last row asks for one byte
  // more than the reported limit.
  const SetCase cases[] = {
      {"rewrite with the same attributes", kBsRt, {1, 2}, EFI_SUCCESS, {1, 2}},
      {"rewrite with other attributes", kNvBsRt, {1, 2}, EFI_INVALID_PARAMETER, old_data},
      {"runtime access without boot service access", EFI_VARIABLE_RUNTIME_ACCESS, {1}, EFI_INVALID_PARAMETER, old_data},
      {"size zero deletes", kBsRt, {}, EFI_SUCCESS, {}},
      {"attributes zero delete", 0, {1, 2, 3}, EFI_SUCCESS, {}},
      {"delete with other attributes", kBs, {}, EFI_INVALID_PARAMETER, old_data},
      {"append", kBsRt | kAppend, {8}, EFI_SUCCESS, {7, 7, 8}},
      {"append nothing", kBsRt | kAppend, {}, EFI_SUCCESS, old_data},
      {"append with other attributes", kNvBsRt | kAppend, {8}, EFI_INVALID_PARAMETER, old_data},
      {"append nothing with other attributes", kNvBsRt | kAppend, {}, EFI_INVALID_PARAMETER, old_data},
      {"undefined attribute bit", kBsRt | 0x100, {1}, EFI_INVALID_PARAMETER, old_data},
      {"authenticated write",
       kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
       {1},
       EFI_UNSUPPORTED,
       old_data},
      {"larger than a variable may be", kBsRt, std::vector<uint8_t>(LargestVariable() + 1), EFI_INVALID_PARAMETER,
       old_data},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeded anew for every case, since an earlier one may have rewritten, extended or deleted the
    // variable. Without this the expected contents would depend on the order of the table.
    firmware_.SetVariable(u"ConOutDev", EFI_GLOBAL_VARIABLE, kBsRt, old_data);
    EXPECT_STATUS(c.expected, Set(u"ConOutDev", c.attributes, c.data));
    EXPECT_EQ(c.stored, Stored(u"ConOutDev"));
  }
}

TEST_F(VariablesTest, SetVariableOfAnAbsentVariable) {
  EXPECT_STATUS(EFI_NOT_FOUND, Set(u"Gone", kBsRt, {}));
  EXPECT_STATUS(EFI_NOT_FOUND, Set(u"Gone", 0, {1}));
  // An empty append succeeds on an existing variable, but here there is none to leave unchanged,
  // so the result is the same as for a delete.
  EXPECT_STATUS(EFI_NOT_FOUND, Set(u"Gone", kBsRt | kAppend, {}));
  // Appending data to an absent variable creates it.
  EXPECT_STATUS(EFI_SUCCESS, Set(u"New", kBsRt | kAppend, {3}));
  EXPECT_EQ(std::vector<uint8_t>{3}, Stored(u"New"));
  // The stored attributes are 0x6: the append bit was used up by the call and not kept. If it were
  // kept, a later write with plain kBsRt would no longer match.
  EXPECT_EQ(kBsRt, firmware_.GetVariable(u"New", EFI_GLOBAL_VARIABLE)->attributes);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, Set(u"", kBsRt, {1}));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->SetVariable(nullptr, &EFI_GLOBAL_VARIABLE, kBsRt, 1, "x"));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->SetVariable(u"X", nullptr, kBsRt, 1, "x"));
  // A null data pointer is an error here because the size is 1; with size 0 the same pointer is a
  // valid way to delete.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->SetVariable(u"X", &EFI_GLOBAL_VARIABLE, kBsRt, 1, nullptr));
}

TEST_F(VariablesTest, WritesAndDeletesAreEffects) {
  ASSERT_STATUS(EFI_SUCCESS, Set(u"ConOutDev", kBsRt, {1, 2, 3}));
  ASSERT_STATUS(EFI_SUCCESS, Set(u"ConOutDev", kBsRt, {}));
  // Exactly one write is expected, so the delete must not be logged as a write of size 0 as well.
  // Attributes 0x6 is kBsRt.
  EXPECT_EQ(std::vector<std::string>{"ConOutDev GlobalVariable attributes 0x6 size 3"},
            EffectTexts(sim::EffectKind::VariableWritten));
  EXPECT_EQ(std::vector<std::string>{"ConOutDev GlobalVariable"}, EffectTexts(sim::EffectKind::VariableDeleted));
}

TEST_F(VariablesTest, InjectedFailureHitsEveryWriteUntilCleared) {
  firmware_.SetVariable(u"ConOutDev", EFI_GLOBAL_VARIABLE, kBsRt, {1});
  // The injected status stays in force over several calls, and a delete fails just as a write
  // does.
  firmware_.FailSetVariable(EFI_DEVICE_ERROR);
  EXPECT_STATUS(EFI_DEVICE_ERROR, Set(u"ConOutDev", kBsRt, {2}));
  EXPECT_STATUS(EFI_DEVICE_ERROR, Set(u"ConOutDev", kBsRt, {}));
  EXPECT_EQ(std::vector<uint8_t>{1}, Stored(u"ConOutDev"));
  // A refused call leaves no effect, and neither does the seeding through firmware_.SetVariable
  // above. The effects record what was done through the services, not how a test prepared the
  // store.
  EXPECT_EQ(0u, firmware_.Effects().Count(sim::EffectKind::VariableWritten));
  // EFI_SUCCESS is the value that clears the injection.
  firmware_.FailSetVariable(EFI_SUCCESS);
  EXPECT_STATUS(EFI_SUCCESS, Set(u"ConOutDev", kBsRt, {2}));
}

TEST_F(VariablesTest, StorageRunsOut) {
  // Staying 64 bytes under the limit leaves room for the name, as names are charged to the storage
  // too: Var0 with its terminator takes 10 bytes.
  std::vector<uint8_t> big(LargestVariable() - 64);
  EFI_STATUS status = EFI_SUCCESS;
  int written = 0;
  // Bumping the last character gives a new name each time, so every round adds a variable and none
  // overwrites another. The count goes up after the refused write as well, so written is the
  // number of attempts. The cap of 100 ends the loop should the storage never fill, and the status
  // check below then fails.
  for (char16_t name[] = u"Var0"; status == EFI_SUCCESS && written < 100; ++name[3], ++written)
    status = Set(name, kBsRt, big, kVendor);
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, status);
  UINT64 maximum = 0, remaining = 0, largest = 0;
  ASSERT_STATUS(EFI_SUCCESS, rt->QueryVariableInfo(kBsRt, &maximum, &remaining, &largest));
  EXPECT_LT(remaining, largest);
  // The last attempt stored nothing, hence written - 1. If the fourth write is refused, three
  // variables of big.size() bytes must fit within maximum.
  EXPECT_GE(maximum, (written - 1) * big.size());
}

TEST_F(VariablesTest, GetNextVariableNameWalksEveryVariableOnce) {
  firmware_.SetVariable(u"ConIn", EFI_GLOBAL_VARIABLE, kBsRt, {1});
  firmware_.SetVariable(u"Mine", kVendor, kBs, {1});
  firmware_.SetVariable(u"ConOutDev", EFI_GLOBAL_VARIABLE, kBsRt, {1});
  std::vector<std::u16string> names;
  // An empty name starts the walk. After that, name and guid carry the position: each call reads
  // the previous variable from them and overwrites them with the next.
  CHAR16 name[32] = {};
  EFI_GUID guid{};
  for (;;) {
    // Size must be reset every round because the call replaces it with the length of the name it
    // returned. Left at the 10 bytes of Mine, it would be too small for ConOutDev, which needs 20.
    UINTN size = sizeof name;
    EFI_STATUS status = rt->GetNextVariableName(&size, name, &guid);
    if (status == EFI_NOT_FOUND) break;
    ASSERT_STATUS(EFI_SUCCESS, status);
    // The size is in bytes and includes the terminator: ConIn gives (5 + 1) * 2 = 12.
    EXPECT_EQ((std::u16string(name).size() + 1) * 2, size);
    names.push_back(name);
  }
  // The model returns variables in the order they were first set, across both GUIDs.
  EXPECT_EQ((std::vector<std::u16string>{u"ConIn", u"Mine", u"ConOutDev"}), names);
}

TEST_F(VariablesTest, GetNextVariableNameErrors) {
  firmware_.SetVariable(u"ConOutDev", EFI_GLOBAL_VARIABLE, kBsRt, {1});
  CHAR16 name[32] = {};
  EFI_GUID guid{};
  UINTN size = 4;
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, rt->GetNextVariableName(&size, name, &guid));
  // The needed size is reported in bytes with the terminator: 10 characters of 2 bytes make 20.
  EXPECT_EQ(sizeof(u"ConOutDev"), size);
  CHAR16 unknown[] = u"Nobody";
  size = sizeof unknown;
  // A name that is well formed but matches no variable can't serve as a position in the walk. That
  // is an invalid argument, distinct from the EFI_NOT_FOUND that marks the end.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetNextVariableName(&size, unknown, &guid));
  size = 4;  // no terminator within the given size
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetNextVariableName(&size, unknown, &guid));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetNextVariableName(nullptr, name, &guid));
}

// Only whole characters within VariableNameSize count: an odd size leaves the terminator's
// second byte outside, so the name has no terminator.
TEST_F(VariablesTest, GetNextVariableNameReadsNoMoreThanItsSize) {
  firmware_.SetVariable(u"ConIn", EFI_GLOBAL_VARIABLE, kBsRt, {1});
  // ConIn now has a successor, so a call that accepted the name would succeed. The refusals below
  // can then come only from the size.
  firmware_.SetVariable(u"ConOut", EFI_GLOBAL_VARIABLE, kBsRt, {1});
  // ConIn takes 12 bytes with its terminator, so this is 11: five whole characters and half of the
  // terminator.
  constexpr UINTN kOddSize = sizeof(u"ConIn") - 1;
  CHAR16 name[] = u"ConIn";
  EFI_GUID guid = EFI_GLOBAL_VARIABLE;
  UINTN size = kOddSize;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetNextVariableName(&size, name, &guid));
  // The refused call must leave size alone as well as the name; the second call below passes the
  // same 11 again.
  EXPECT_EQ(kOddSize, size);
  EXPECT_EQ(std::u16string(u"ConIn"), name);

  // A buffer of exactly that size: the address sanitizer reports any read past it.
  std::unique_ptr<uint8_t[]> tight(new uint8_t[kOddSize]);
  std::memcpy(tight.get(), u"ConIn", kOddSize);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->GetNextVariableName(&size, reinterpret_cast<CHAR16*>(tight.get()), &guid));
}

TEST_F(VariablesTest, AfterExitBootServicesOnlyRuntimeVariablesExist) {
  firmware_.SetVariable(u"Boot", kVendor, kBs, {1});
  firmware_.SetVariable(u"Run", kVendor, kBsRt, {2});
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  uint8_t data[4];
  UINTN size = sizeof data;
  EXPECT_STATUS(EFI_NOT_FOUND, rt->GetVariable(u"Boot", &kVendor, nullptr, &size, data));
  EXPECT_STATUS(EFI_SUCCESS, rt->GetVariable(u"Run", &kVendor, nullptr, &size, data));
  CHAR16 name[16] = {};
  EFI_GUID guid{};
  size = sizeof name;
  // Boot was set first, yet the walk starts at Run: hidden variables are skipped and don't end the
  // walk.
  ASSERT_STATUS(EFI_SUCCESS, rt->GetNextVariableName(&size, name, &guid));
  EXPECT_EQ(std::u16string(u"Run"), name);
  size = sizeof name;
  EXPECT_STATUS(EFI_NOT_FOUND, rt->GetNextVariableName(&size, name, &guid));
}

// There is no field for the contents afterwards. A refused case is checked by comparing the
// variable with its state before the call.
struct RuntimeWriteCase {
  const char* name;
  const char16_t* variable;
  UINT32 attributes;
  std::vector<uint8_t> data;
  EFI_STATUS expected;
};

TEST_F(VariablesTest, AfterExitBootServicesOnlyNonVolatileRuntimeVariablesCanBeWritten) {
  // The status depends on what is visible at runtime. Changing an existing volatile variable is
  // EFI_WRITE_PROTECTED, while creating one is EFI_INVALID_PARAMETER. Boot is hidden, so deleting
  // it finds nothing, but writing under its name is refused even with attributes that could create
  // a new variable, as for NewNvRun.
  const RuntimeWriteCase cases[] = {
      {"rewrite a non-volatile runtime variable", u"NvRun", kNvBsRt, {3}, EFI_SUCCESS},
      {"append to it", u"NvRun", kNvBsRt | kAppend, {3}, EFI_SUCCESS},
      {"delete it", u"NvRun", 0, {}, EFI_SUCCESS},
      {"create one", u"NewNvRun", kNvBsRt, {3}, EFI_SUCCESS},
      {"rewrite a volatile runtime variable", u"Run", kBsRt, {3}, EFI_WRITE_PROTECTED},
      {"append to it", u"Run", kBsRt | kAppend, {3}, EFI_WRITE_PROTECTED},
      {"append nothing to it", u"Run", kBsRt | kAppend, {}, EFI_WRITE_PROTECTED},
      {"delete it by size", u"Run", kBsRt, {}, EFI_WRITE_PROTECTED},
      {"delete it by attributes", u"Run", 0, {3}, EFI_WRITE_PROTECTED},
      {"create a volatile runtime variable", u"NewRun", kBsRt, {3}, EFI_INVALID_PARAMETER},
      {"create a boot service variable", u"NewBoot", kNvBs, {3}, EFI_INVALID_PARAMETER},
      {"write without runtime access", u"NvRun", kNvBs, {3}, EFI_INVALID_PARAMETER},
      {"write a hidden boot service variable", u"Boot", kBs, {3}, EFI_INVALID_PARAMETER},
      {"write over a hidden boot service variable", u"Boot", kNvBsRt, {3}, EFI_INVALID_PARAMETER},
      {"delete a hidden boot service variable", u"Boot", 0, {}, EFI_NOT_FOUND},
  };
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  // Reads through firmware_, so hidden Boot is seen too. An absent variable becomes attributes 0
  // with no data, which lets a refused creation compare equal before and after.
  auto state = [&](const char16_t* name) {
    std::optional<sim::Variable> variable = firmware_.GetVariable(name, kVendor);
    return variable ? std::pair(variable->attributes, variable->data) : std::pair(0u, std::vector<uint8_t>{});
  };
  for (const RuntimeWriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Seeding works after ExitBootServices because it goes to the model directly; the service
    // would refuse to create Boot or Run by now. It is repeated per case because some cases
    // rewrite or delete NvRun.
    firmware_.SetVariable(u"Boot", kVendor, kNvBs, {1});
    firmware_.SetVariable(u"Run", kVendor, kBsRt, {2});
    firmware_.SetVariable(u"NvRun", kVendor, kNvBsRt, {2});
    auto before = state(c.variable);
    EXPECT_STATUS(c.expected, Set(c.variable, c.attributes, c.data, kVendor));
    if (EFI_ERROR(c.expected)) {
      EXPECT_EQ(before, state(c.variable));
    }
  }
  // NewNvRun is never seeded, so its contents can only come from the case that creates it.
  EXPECT_EQ((std::vector<uint8_t>{3}), Stored(u"NewNvRun", kVendor));
}

TEST_F(VariablesTest, QueryVariableInfoChecksAttributes) {
  UINT64 maximum = 0, remaining = 0, largest = 0;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->QueryVariableInfo(0, &maximum, &remaining, &largest));
  // Runtime access is valid only together with boot service access, the same rule that SetVariable
  // applies.
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                rt->QueryVariableInfo(EFI_VARIABLE_RUNTIME_ACCESS, &maximum, &remaining, &largest));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->QueryVariableInfo(kBs, nullptr, &remaining, &largest));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, rt->QueryVariableInfo(kBs | 0x100, &maximum, &remaining, &largest));
  EXPECT_STATUS(EFI_UNSUPPORTED, rt->QueryVariableInfo(kBs | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
                                                       &maximum, &remaining, &largest));
  ASSERT_STATUS(EFI_SUCCESS, rt->QueryVariableInfo(kNvBsRt, &maximum, &remaining, &largest));
  // Nothing has been stored yet, so the whole of the storage is still free.
  EXPECT_EQ(maximum, remaining);
  // The variable is volatile while the query asks about non-volatile ones. The free space shrinks
  // all the same: the model keeps one pool for both.
  firmware_.SetVariable(u"ConIn", EFI_GLOBAL_VARIABLE, kBsRt, std::vector<uint8_t>(100));
  ASSERT_STATUS(EFI_SUCCESS, rt->QueryVariableInfo(kNvBsRt, &maximum, &remaining, &largest));
  // A variable costs its data plus its name with terminator: 100 + 12 = 112 bytes.
  EXPECT_EQ(maximum - 100 - sizeof(u"ConIn"), remaining);
}

}  // namespace
}  // namespace sim_test
