// A small LZ77 code for read-only data the driver carries but rarely reads: encoded while the
// driver is compiled, decoded into a buffer when it is needed. Each token is a literal (a 0
// bit, then the byte) or a copy of output already written (a 1 bit, the length less one as a
// gamma code, the distance less one: its high part plus one as a gamma code, then its low
// byte). Bits are gathered eight to a byte, least significant first, and a bit byte stands in
// the stream where its first bit is needed, with whole bytes between: the decoder never
// assembles a byte from bits. A gamma code of a value of n significant bits is n - 1 pairs of
// a 1 and the next bit from the top, then a 0. Encoding parses the whole input for the fewest
// bits, so that the decoder stays a loop of a few instructions.
#pragma once

#include "platform/types.h"

namespace pcm::lz {

inline constexpr UINT32 kLiteralBits = 9;
inline constexpr UINT32 kDistanceLowBits = 8;

class BitReader {
 public:
  constexpr explicit BitReader(const UINT8* in) : in_(in) {}

  constexpr UINT32 Bit() {
    if (bits_ == kEmpty) bits_ = UINT32{*in_++} | kEmpty << 8;
    UINT32 bit = bits_ & 1;
    bits_ >>= 1;
    return bit;
  }
  constexpr UINT8 Byte() { return *in_++; }
  // Inline: each copy reads two, and a call costs more than the loop.
  [[gnu::always_inline]] constexpr UINT32 Gamma() {
    UINT32 value = 1;
    while (Bit() != 0) value = value << 1 | Bit();
    return value;
  }

 private:
  // The bits left of the current bit byte sit below a marker bit.
  static constexpr UINT32 kEmpty = 1;
  const UINT8* in_;
  UINT32 bits_ = kEmpty;
};

// Writes exactly `size` bytes of output from `in`. Copies never reach before the output, as
// the encoder writes them; the size bounds a stream that would run longer.
constexpr void Decode(const UINT8* in, UINT8* out, UINT32 size) {
  BitReader stream(in);
  for (UINT32 at = 0; at < size;) {
    if (stream.Bit() == 0) {
      out[at++] = stream.Byte();
      continue;
    }
    UINT32 length = stream.Gamma() + 1;
    UINT32 distance_high = stream.Gamma() - 1;
    UINT32 distance = (distance_high << kDistanceLowBits | stream.Byte()) + 1;
    for (; length > 0 && at < size; --length, ++at) out[at] = out[at - distance];
  }
}

// Below this everything is encoded at compile time only.

constexpr UINT32 GammaBits(UINT32 value) {
  UINT32 bits = 0;
  for (; value != 0; value >>= 1) ++bits;
  return 2 * bits - 1;
}

constexpr UINT32 CopyBits(UINT32 length, UINT32 distance) {
  return 1 + GammaBits(length - 1) + GammaBits(((distance - 1) >> kDistanceLowBits) + 1) + kDistanceLowBits;
}

// The most bytes `N` input bytes can take: all literals.
constexpr UINT32 EncodedCapacity(UINT32 n) { return (n * kLiteralBits + 7) / 8; }

template <UINT32 N>
struct Encoded {
  UINT8 bytes[EncodedCapacity(N)];
  UINT32 size;
};

class BitWriter {
 public:
  constexpr explicit BitWriter(UINT8* out) : out_(out) {}

  constexpr void Bit(UINT32 bit) {
    if (mask_ == 0) {
      bit_byte_ = size_++;
      mask_ = 1;
    }
    if (bit != 0) out_[bit_byte_] |= mask_;
    mask_ = static_cast<UINT8>(mask_ << 1);
  }
  constexpr void Byte(UINT8 byte) { out_[size_++] = byte; }
  constexpr void Gamma(UINT32 value) {
    UINT32 top = GammaBits(value) / 2;  // the bits after the leading one
    while (top-- > 0) {
      Bit(1);
      Bit(value >> top & 1);
    }
    Bit(0);
  }
  constexpr UINT32 Size() const { return size_; }

 private:
  UINT8* out_;
  UINT32 size_ = 0;
  UINT32 bit_byte_ = 0;
  UINT8 mask_ = 0;
};

// The encoded stream of `input`. Every earlier occurrence of each position's first two bytes
// is tried, nearest first: a nearer copy never costs more bits.
template <UINT32 N>
constexpr Encoded<N> Encode(const UINT8 (&input)[N]) {
  constexpr UINT32 kNone = 0xFFFFFFFF;
  UINT32 last_seen[0x10000] = {};  // the last position of each byte pair, plus one
  UINT32 earlier[N] = {};          // the position before of the same byte pair, or kNone
  for (UINT32 i = 0; i + 1 < N; ++i) {
    UINT32 pair = input[i] | UINT32{input[i + 1]} << 8;
    earlier[i] = last_seen[pair] - 1;
    last_seen[pair] = i + 1;
  }
  earlier[N - 1] = kNone;

  // The fewest bits that encode the input from each position on, and the first token to get them.
  UINT32 cost[N + 1] = {};
  UINT32 length[N] = {};
  UINT32 distance[N] = {};
  for (UINT32 i = N; i-- > 0;) {
    cost[i] = kLiteralBits + cost[i + 1];
    length[i] = 1;
    UINT32 longest = 1;
    for (UINT32 from = earlier[i]; from != kNone && i + longest < N; from = earlier[from]) {
      // Only a copy longer than the longest so far can lower the cost.
      if (input[from + longest] != input[i + longest]) continue;
      UINT32 match = 2;
      while (i + match < N && input[from + match] == input[i + match]) ++match;
      for (UINT32 l = longest + 1; l <= match; ++l) {
        UINT32 bits = CopyBits(l, i - from) + cost[i + l];
        if (bits < cost[i]) {
          cost[i] = bits;
          length[i] = l;
          distance[i] = i - from;
        }
      }
      if (match > longest) longest = match;
    }
  }

  Encoded<N> encoded{};
  BitWriter out(encoded.bytes);
  for (UINT32 i = 0; i < N; i += length[i]) {
    if (length[i] == 1) {
      out.Bit(0);
      out.Byte(input[i]);
      continue;
    }
    out.Bit(1);
    out.Gamma(length[i] - 1);
    out.Gamma(((distance[i] - 1) >> kDistanceLowBits) + 1);
    out.Byte(static_cast<UINT8>(distance[i] - 1));
  }
  encoded.size = out.Size();
  return encoded;
}

// The first `Size` bytes of an encoding, for storage that holds no more than the stream.
template <UINT32 Size>
struct Stream {
  UINT8 bytes[Size];
};

template <UINT32 Size, UINT32 N>
constexpr Stream<Size> Trimmed(const Encoded<N>& encoded) {
  Stream<Size> stream{};
  for (UINT32 i = 0; i < Size; ++i) stream.bytes[i] = encoded.bytes[i];
  return stream;
}

// Whether `stream` decodes to exactly `input`.
template <UINT32 N>
constexpr bool DecodesTo(const UINT8* stream, const UINT8 (&input)[N]) {
  UINT8 decoded[N] = {};
  Decode(stream, decoded, N);
  for (UINT32 i = 0; i < N; ++i)
    if (decoded[i] != input[i]) return false;
  return true;
}

}  // namespace pcm::lz
