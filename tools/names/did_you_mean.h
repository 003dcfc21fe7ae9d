// "Did you mean" for a name that is none of the known ones: what fwsim's board files and
// flashmap's layouts both say about a likely typo, so that the two read alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace names {

// `; did you mean "path"?` when one of the known names is a likely typo of `name` (two edits
// or fewer, ignoring case), else empty.
std::string DidYouMean(std::string_view name, const std::vector<std::string_view>& known);

}  // namespace names
