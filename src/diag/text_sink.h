// Where the characters of one formatting call go: into the caller's buffer, never at or past
// its last character (kept for the terminator), or nowhere while they are only counted.
#pragma once

#include "diag/format_text.h"
#include "platform/types.h"

namespace pcm {

// Writes `count` copies of `character` in `width` bytes each; returns the new position.
inline UINT8* FillChars(UINT8* position, UINT64 count, UINT16 character, UINT8 width) {
  for (; count > 0; --count) {
    position[0] = static_cast<UINT8>(character);
    if (width == 2) position[1] = static_cast<UINT8>(character >> 8);
    position += width;
  }
  return position;
}

// The room left is counted in characters, never as an end address: a size near 2^64, which a
// build without a length limit takes, would put that address past the top of memory.
class TextSink {
 public:
  // In count-only mode the buffer and size take no part.
  TextSink(void* buffer, UINT64 size, UINT8 width, bool count_only)
      : start_(static_cast<UINT8*>(buffer)),
        position_(start_),
        room_(count_only ? 0 : size - 1),
        width_(width),
        count_only_(count_only) {}

  bool Full() const { return !count_only_ && room_ == 0; }

  void Put(UINT16 character) { Repeat(character, 1); }

  void Repeat(UINT16 character, UINT64 count) {
    if (count_only_) {
      Count(count);
    } else {
      position_ = FillChars(position_, Fit(count), character, width_);
    }
  }

  void PutText(const Text& text) {
    if (count_only_) {
      Count(text.length);
      return;
    }
    UINT64 n = Fit(text.length);
    // Through a local pointer: a byte stored through the member could, for the compiler, be the
    // member itself.
    UINT8* to = position_;
    if (text.width == 1 && width_ == 1) {
      const UINT8* from = static_cast<const UINT8*>(text.chars);
      for (UINT64 i = 0; i < n; ++i) to[i] = from[i];
      position_ = to + n;
      return;
    }
    for (UINT64 i = 0; i < n; ++i) to = FillChars(to, 1, text.At(i), width_);
    position_ = to;
  }

  // Terminates what was written, in the character kept for it; returns its length in
  // characters (in count-only mode, the count).
  UINT64 Finish() {
    if (count_only_) return counted_;
    FillChars(position_, 1, 0, width_);
    return static_cast<UINT64>(position_ - start_) / width_;
  }

 private:
  // As many of `characters` as there is room for, taken from the room.
  UINT64 Fit(UINT64 characters) {
    UINT64 n = characters < room_ ? characters : room_;
    room_ -= n;
    return n;
  }
  // Widths and precisions from the arguments can ask for more characters than a count holds;
  // the count then stays at its largest value rather than wrap to a small one.
  void Count(UINT64 characters) {
    if (__builtin_add_overflow(counted_, characters, &counted_)) counted_ = ~0ULL;
  }

  UINT8* start_;
  UINT8* position_;
  UINT64 room_;  // characters that may still be written before the terminator
  UINT64 counted_ = 0;
  UINT8 width_;
  bool count_only_;
};

}  // namespace pcm
