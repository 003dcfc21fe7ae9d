// What a directive of the format ("%-08.3lx" and the like) asks of its item. Every item starts
// from the defaults: no width, precision 1 not given, no flags.
#pragma once

#include "platform/types.h"

namespace pcm {

struct Directive {
  bool left_justify = false;
  bool plus = false;        // prefix "+" to non-negative numbers
  bool blank = false;       // prefix a blank to non-negative numbers
  bool group = false;       // thousands commas in decimal numbers
  bool zero_fill = false;   // pad numbers with zeros up to the width
  bool wide_value = false;  // the integer argument is 64-bit
  bool width_given = false;
  bool precision_given = false;
  UINT64 width = 0;
  UINT64 precision = 1;

  // A number in the directive: the precision once "." was seen, else the width.
  void SetNumber(UINT64 number) {
    if (precision_given) {
      precision = number;
    } else {
      width = number;
      width_given = true;
    }
  }
};

}  // namespace pcm
