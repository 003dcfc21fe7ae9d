/*
 * Compares the flash contents and the recorded hash and PCD calls with the layout and parts the
 * platform is expected to have. CheckFlashLayout reads the flash map and recomputes each region's
 * digest, CheckRegionsVerified goes through the log of hashed ranges, and CheckFlashIdentification
 * goes through the PCD log. The last one also needs a snapshot taken before the driver started, to
 * compare with the flash as it reads afterwards. The flash is read directly through its memory
 * address throughout.
 */
#include "system_flash.h"

#include "hash_service.h"
#include "lib/mem.h"
#include "lib/unaligned.h"
#include "pcd_database.h"
#include "sha256.h"

namespace fwtest {

namespace {

using namespace platform;

const UINT8* FlashAt(UINT64 address) { return reinterpret_cast<const UINT8*>(address); }

Text Bytes(const UINT8* bytes, UINTN count) {
  Text text;
  for (UINTN i = 0; i < count; ++i) text.Add(i == 0 ? "" : " ").AddHex(bytes[i]);
  return text;
}

// The header fields EntryOf needs, loaded once. `length` and `entry_offset` both count from the
// start of the table.
struct FlashMap {
  const UINT8* table;
  UINT32 length;
  UINT32 entry_offset;
  UINT32 entry_size;
};

// The map's entry of the region's type, or null.
const UINT8* EntryOf(const FlashMap& map, const FlashRegion& region) {
  // An entry is looked at only if it fits up to the end of its digest within the map's length. The
  // step must not be zero or the loop would not end; CheckFlashLayout rules that out before it
  // gets here. The first entry of the type wins.
  for (UINT64 at = map.entry_offset; at + kEntryDigest + sizeof(Sha256Digest) <= map.length; at += map.entry_size)
    if (pcm::MemCompare(map.table + at, &region.type, sizeof region.type) == 0) return map.table + at;
  return nullptr;
}

void CheckRegionEntry(Report& report, const FlashMap& map, const FlashRegion& region) {
  const UINT8* entry = EntryOf(map, region);
  const Text name = Text("the flash map lists the ")
                        .Add(region.name)
                        .Add(" at ")
                        .AddHex(kFlashBase + region.offset)
                        .Add(", ")
                        .AddHex(region.size)
                        .Add(" bytes, verified by the SHA-256 of its contents");
  // A missing entry is a failed check of its own, and the return keeps the loads below from using
  // a null pointer.
  if (entry == nullptr) {
    report.Check(name, false, Text("no entry of its type"));
    return;
  }
  const UINT64 offset = pcm::LoadU64(entry + kEntryRegionOffset);
  const UINT64 size = pcm::LoadU64(entry + kEntryRegionSize);
  const UINT32 attributes = pcm::LoadU32(entry + kEntryAttributes);
  // The digest is taken over the place where the platform put the region, not where the entry
  // says, so a wrong offset in the map cannot steer this read.
  const Sha256Digest digest = Sha256(FlashAt(kFlashBase + region.offset), region.size);
  const bool same_digest = pcm::MemCompare(entry + kEntryDigest, digest.bytes, sizeof digest.bytes) == 0;
  report.Check(name,
               offset == region.offset && size == region.size && (attributes & kUnverifiedRegion) == 0 && same_digest,
               Text("offset ")
                   .AddHex(offset)
                   .Add(", size ")
                   .AddHex(size)
                   .Add(", attributes ")
                   .AddHex(attributes)
                   .Add(same_digest ? "" : ", another digest"));
}

// Only an exact match counts: a region hashed in two halves, or as part of a larger range, is not
// covered.
bool Covers(const HashedRange& range, const FlashRegion& region) {
  return range.address == kFlashBase + region.offset && range.size == region.size;
}

}  // namespace

FlashSnapshot TakeFlashSnapshot() {
  FlashSnapshot snapshot;
  pcm::MemCopy(snapshot.bytes, FlashAt(kIdAddress), sizeof snapshot.bytes);
  return snapshot;
}

void CheckFlashLayout(Report& report) {
  const UINT8* table = FlashAt(kFlashMapAddress);
  const FlashMap map = {table, pcm::LoadU32(table + kMapLengthOffset), pcm::LoadU32(table + kMapEntryOffsetOffset),
                        pcm::LoadU32(table + kMapEntrySizeOffset)};
  // The entry size must hold at least everything up to the end of the digest, which the walk over
  // the entries relies on. A larger entry is accepted.
  const bool header = pcm::LoadU32(table) == kFlashMapSignature && table[kMapHashTypeOffset] == kHashSha256 &&
                      pcm::LoadU64(table + kMapFlashBaseOffset) == kFlashBase &&
                      map.entry_size >= kEntryDigest + sizeof(Sha256Digest);
  // Without a valid header the offsets and sizes mean nothing, so the regions are not checked
  // after a failure here.
  if (!report.Check(
          Text("a SHA-256 flash map for the flash at ").AddHex(kFlashBase).Add(" sits at ").AddHex(kFlashMapAddress),
          header, Text("header bytes ").Add(Bytes(table, kMapHeaderBytes))))
    return;
  for (const FlashRegion& region : kFlashRegions) CheckRegionEntry(report, map, region);
}

void CheckRegionsVerified(Report& report) {
  for (const FlashRegion& region : kFlashRegions) {
    UINTN times = 0;
    // Hashing a region more than once is accepted; the count goes into a note and the check asks
    // for at least one.
    for (UINTN i = 0; i < HashedRangeCount(); ++i) times += Covers(HashedRangeAt(i), region) ? 1 : 0;
    report.Note(Text("hashes of the ").Add(region.name).Add(": ").AddDecimal(times));
    report.Check(Text("the driver verified the ").Add(region.name).Add(" through the hash protocol"), times > 0,
                 Text("never hashed"));
  }
  // The reverse of the loop above: each logged range must match some region exactly, and the
  // others are collected as the failure detail.
  Text strays;
  for (UINTN i = 0; i < HashedRangeCount(); ++i) {
    const HashedRange& range = HashedRangeAt(i);
    bool known = false;
    for (const FlashRegion& region : kFlashRegions) known = known || Covers(range, region);
    if (!known) strays.AddHex(range.size).Add(" bytes at ").AddHex(range.address).Add("; ");
  }
  // Ranges the log had no room for cannot be judged, so losing any fails the check even when the
  // logged ones are all known.
  report.Check(Text("the driver hashed nothing but the flash map's regions"), strays.Empty() && HashedRangesLost() == 0,
               strays.Empty() ? Text("more ranges than the log holds") : strays);
}

bool CandidateProbed(const FlashCandidate& candidate) {
  return PcdLogged(PcdMember::GetPtr, kInterfaceParamsSpace, candidate.token);
}

void CheckFlashIdentification(Report& report, const FlashSnapshot& before) {
  Text probed;
  for (UINTN i = 0; i < PcdCallCount(); ++i) {
    const PcdCall& call = PcdCallAt(i);
    // The space is compared by address. A token read twice is listed twice, since the list follows
    // the log.
    if (call.member == PcdMember::GetPtr && call.space == &kInterfaceParamsSpace) probed.Add(" ").AddHex(call.token);
  }
  report.Note(Text("flash parts the driver probed, in order, by token:").Add(probed));

  const UINT64 selected = PcdValue(kDeviceInfoSpace, kSelectedPartToken);
  // Both the write and the final value are required: the value alone could have been there from
  // the start, and a write alone could have been of another token.
  const bool written = PcdLogged(PcdMember::Set32, kDeviceInfoSpace, kSelectedPartToken);
  report.Check(Text("QEMU's parallel flash identified by the one-cycle sequence, its token ")
                   .AddHex(kSystemFlashCandidate.token)
                   .Add(" written to the PCD"),
               written && selected == kSystemFlashCandidate.token,
               Text(written ? "the PCD holds token " : "nothing written; the PCD holds token ").AddHex(selected));
  // Passing needs a logged probe as well, so a driver that never tried this part does not count as
  // having rejected it.
  report.Check(Text("the ").Add(kOtherParallelCandidate.name).Add(" probed and not identified"),
               CandidateProbed(kOtherParallelCandidate) && selected != kOtherParallelCandidate.token,
               Text(CandidateProbed(kOtherParallelCandidate) ? "identified" : "never probed"));

  // Equal snapshots alone would not show that the array is being read, so the bytes must also
  // begin with the flash map's signature.
  const FlashSnapshot after = TakeFlashSnapshot();
  report.Check(Text("the flash reads its own contents at ").AddHex(kIdAddress).Add(" again (the exit command worked)"),
               pcm::MemCompare(before.bytes, after.bytes, sizeof after.bytes) == 0 &&
                   pcm::LoadU32(after.bytes) == kFlashMapSignature,
               Text("reads ").Add(Bytes(after.bytes, 8)).Add(", read ").Add(Bytes(before.bytes, 8)).Add(" before"));
}

}  // namespace fwtest
