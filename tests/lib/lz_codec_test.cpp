// The compression the image stores its string package with: what the encoder writes must decode
// to the input byte for byte, whatever its copies reach back to, and the decoder must write no
// more than it is asked for.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/lz_codec.h"

namespace {

template <UINT32 N>
struct Input {
  UINT8 bytes[N];
};

// Deterministic bytes with no repeats a copy could use.
template <UINT32 N>
Input<N> Noise(UINT32 seed) {
  Input<N> input{};
  for (UINT8& byte : input.bytes) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<UINT8>(seed >> 16);
  }
  return input;
}

template <UINT32 N>
std::vector<UINT8> Decoded(const pcm::lz::Encoded<N>& encoded, UINT32 size) {
  std::vector<UINT8> out(size);
  pcm::lz::Decode(encoded.bytes, out.data(), size);
  return out;
}

// Encodes `input`, checks that it decodes back and returns the encoded size.
template <UINT32 N>
UINT32 RoundTrip(const Input<N>& input) {
  const auto encoded = pcm::lz::Encode(input.bytes);
  EXPECT_LE(encoded.size, pcm::lz::EncodedCapacity(N));
  EXPECT_EQ(Decoded(encoded, N), std::vector<UINT8>(input.bytes, input.bytes + N));
  return encoded.size;
}

TEST(LzCodec, EveryKindOfInputDecodesToItself) {
  // One literal: a bit byte and the byte.
  EXPECT_EQ(RoundTrip(Input<1>{{0x41}}), 2u);

  // A run is one literal and one copy that overlaps what it writes.
  Input<300> run{};
  std::memset(run.bytes, 0xAA, sizeof run.bytes);
  EXPECT_LE(RoundTrip(run), 6u);

  // Noise cannot be compressed and takes its nine bits a byte at most.
  EXPECT_GE(RoundTrip(Noise<1024>(7)), 1024u);

  // A block seen again 600 bytes back: a copy whose distance needs a high part and whose length
  // passes 255.
  const Input<600> block = Noise<600>(11);
  Input<1200> twice{};
  std::memcpy(twice.bytes, block.bytes, 600);
  std::memcpy(twice.bytes + 600, block.bytes, 600);
  EXPECT_LE(RoundTrip(twice), pcm::lz::EncodedCapacity(600) + 8);

  // UCS-2 text as the string package holds it.
  const char16_t text[] = u"Boot Device Boot Order Boot Manager Device Manager Boot Options";
  Input<sizeof text> ucs2{};
  std::memcpy(ucs2.bytes, text, sizeof text);
  EXPECT_LT(RoundTrip(ucs2), sizeof text / 2);
}

TEST(LzCodec, TheDecoderWritesNoMoreThanItIsAsked) {
  Input<64> input{};
  std::memset(input.bytes, 'x', sizeof input.bytes);
  const auto encoded = pcm::lz::Encode(input.bytes);
  std::vector<UINT8> out(64, 0xEE);
  pcm::lz::Decode(encoded.bytes, out.data(), 10);  // the one copy is cut at the size
  EXPECT_EQ(std::vector<UINT8>(out.begin(), out.begin() + 10), std::vector<UINT8>(10, 'x'));
  EXPECT_EQ(std::vector<UINT8>(out.begin() + 10, out.end()), std::vector<UINT8>(54, 0xEE));
}

}  // namespace
