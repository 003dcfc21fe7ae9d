/*
 * Hashes a message held whole in memory in one call, and tests that code against fixed examples.
 * Sha256 starts from kInitialHash, feeds the full 64-byte blocks to Compress straight from the
 * caller's buffer, then feeds it the padded remainder from a local copy. The working state lives
 * on the stack, so one call leaves nothing behind for the next. CheckSha256 runs the same function
 * over kVectors and reports one check for each of them.
 */
#include "sha256.h"

#include "lib/mem.h"

namespace fwtest {

namespace {

constexpr UINT32 kRoundConstants[64] = {
    0x428A2F98, 0x71374491, 0xB5C0FBCF, 0xE9B5DBA5, 0x3956C25B, 0x59F111F1, 0x923F82A4, 0xAB1C5ED5,
    0xD807AA98, 0x12835B01, 0x243185BE, 0x550C7DC3, 0x72BE5D74, 0x80DEB1FE, 0x9BDC06A7, 0xC19BF174,
    0xE49B69C1, 0xEFBE4786, 0x0FC19DC6, 0x240CA1CC, 0x2DE92C6F, 0x4A7484AA, 0x5CB0A9DC, 0x76F988DA,
    0x983E5152, 0xA831C66D, 0xB00327C8, 0xBF597FC7, 0xC6E00BF3, 0xD5A79147, 0x06CA6351, 0x14292967,
    0x27B70A85, 0x2E1B2138, 0x4D2C6DFC, 0x53380D13, 0x650A7354, 0x766A0ABB, 0x81C2C92E, 0x92722C85,
    0xA2BFE8A1, 0xA81A664B, 0xC24B8B70, 0xC76C51A3, 0xD192E819, 0xD6990624, 0xF40E3585, 0x106AA070,
    0x19A4C116, 0x1E376C08, 0x2748774C, 0x34B0BCB5, 0x391C0CB3, 0x4ED8AA4A, 0x5B9CCA4F, 0x682E6FF3,
    0x748F82EE, 0x78A5636F, 0x84C87814, 0x8CC70208, 0x90BEFFFA, 0xA4506CEB, 0xBEF9A3F7, 0xC67178F2,
};
constexpr UINT32 kInitialHash[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                    0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};
constexpr UINTN kBlockBytes = 64;

// `n` must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
constexpr UINT32 Rotate(UINT32 x, int n) { return x >> n | x << (32 - n); }

void Compress(UINT32 (&hash)[8], const UINT8* block) {
  UINT32 w[64];
  // The words are read big-endian, a byte at a time, so the block needs no alignment. For "abc"
  // with its marker byte, w[0] is 0x61626380.
  for (UINTN t = 0; t < 16; ++t)
    w[t] =
        UINT32{block[4 * t]} << 24 | UINT32{block[4 * t + 1]} << 16 | UINT32{block[4 * t + 2]} << 8 | block[4 * t + 3];
  for (UINTN t = 16; t < 64; ++t) {
    const UINT32 s0 = Rotate(w[t - 15], 7) ^ Rotate(w[t - 15], 18) ^ w[t - 15] >> 3;
    const UINT32 s1 = Rotate(w[t - 2], 17) ^ Rotate(w[t - 2], 19) ^ w[t - 2] >> 10;
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  UINT32 v[8];
  for (UINTN i = 0; i < 8; ++i) v[i] = hash[i];
  for (UINTN t = 0; t < 64; ++t) {
    const UINT32 e = v[4];
    const UINT32 a = v[0];
    const UINT32 t1 =
        v[7] + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & v[5]) ^ (~e & v[6])) + kRoundConstants[t] + w[t];
    const UINT32 t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & v[1]) ^ (a & v[2]) ^ (v[1] & v[2]));
    // Copying from the top down keeps each value until it has moved. v[4] then holds the old v[3],
    // to which t1 is added, so t1 and t2 had to be computed before the shift.
    for (UINTN i = 7; i > 0; --i) v[i] = v[i - 1];
    v[4] += t1;
    v[0] = t1 + t2;
  }
  for (UINTN i = 0; i < 8; ++i) hash[i] += v[i];
}

struct Vector {
  const char* message;
  Sha256Digest digest;
};

// FIPS 180-4's examples: one block, no data, and a message whose padding takes a second block.
constexpr Vector kVectors[] = {
    {"abc", {{0xBA, 0x78, 0x16, 0xBF, 0x8F, 0x01, 0xCF, 0xEA, 0x41, 0x41, 0x40, 0xDE, 0x5D, 0xAE, 0x22, 0x23,
              0xB0, 0x03, 0x61, 0xA3, 0x96, 0x17, 0x7A, 0x9C, 0xB4, 0x10, 0xFF, 0x61, 0xF2, 0x00, 0x15, 0xAD}}},
    {"", {{0xE3, 0xB0, 0xC4, 0x42, 0x98, 0xFC, 0x1C, 0x14, 0x9A, 0xFB, 0xF4, 0xC8, 0x99, 0x6F, 0xB9, 0x24,
           0x27, 0xAE, 0x41, 0xE4, 0x64, 0x9B, 0x93, 0x4C, 0xA4, 0x95, 0x99, 0x1B, 0x78, 0x52, 0xB8, 0x55}}},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     {{0x24, 0x8D, 0x6A, 0x61, 0xD2, 0x06, 0x38, 0xB8, 0xE5, 0xC0, 0x26, 0x93, 0x0C, 0x3E, 0x60, 0x39,
       0xA3, 0x3C, 0xE4, 0x59, 0x64, 0xFF, 0x21, 0x67, 0xF6, 0xEC, 0xED, 0xD4, 0x19, 0xDB, 0x06, 0xC1}}},
};

UINT64 Length(const char* text) {
  UINT64 length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

}  // namespace

Sha256Digest Sha256(const void* message, UINT64 size) {
  UINT32 hash[8];
  for (UINTN i = 0; i < 8; ++i) hash[i] = kInitialHash[i];
  const auto* bytes = static_cast<const UINT8*>(message);
  UINT64 left = size;
  // Leaves 0 to 63 bytes in `left`, so the remainder, the marker and the length fit in the
  // two-block tail.
  for (; left >= kBlockBytes; left -= kBlockBytes, bytes += kBlockBytes) Compress(hash, bytes);

  // The rest, the 0x80 marker, zeros, and the message's length in bits: one block or two.
  UINT8 tail[2 * kBlockBytes] = {};
  pcm::MemCopy(tail, bytes, left);
  tail[left] = 0x80;
  // The marker takes one byte and the length eight: 55 bytes left make exactly 64 and fit one
  // block, 56 make 65 and need two.
  const UINTN tail_bytes = left + 1 + 8 <= kBlockBytes ? kBlockBytes : 2 * kBlockBytes;
  const UINT64 bits = size * 8;
  // The length goes big-endian into the last eight bytes of the final block, lowest byte last.
  for (UINTN i = 0; i < 8; ++i) tail[tail_bytes - 1 - i] = static_cast<UINT8>(bits >> (8 * i));
  for (UINTN offset = 0; offset < tail_bytes; offset += kBlockBytes) Compress(hash, tail + offset);

  Sha256Digest digest;
  // Each word is written high byte first: byte 5 comes from hash[1], shifted right by 16.
  for (UINTN i = 0; i < 32; ++i) digest.bytes[i] = static_cast<UINT8>(hash[i / 4] >> (24 - 8 * (i % 4)));
  return digest;
}

bool CheckSha256(Report& report) {
  bool all = true;
  for (const Vector& vector : kVectors) {
    const Sha256Digest digest = Sha256(vector.message, Length(vector.message));
    const bool right = pcm::MemCompare(digest.bytes, vector.digest.bytes, sizeof digest.bytes) == 0;
    Text detail("got");
    for (UINT8 byte : digest.bytes) detail.Add(" ").AddHex(byte);
    // The check stands left of && so that later vectors are still reported after one has failed.
    all = report.Check(Text("the probe's SHA-256 of \"").Add(vector.message).Add("\" is the standard's"), right,
                       detail) &&
          all;
  }
  return all;
}

}  // namespace fwtest
