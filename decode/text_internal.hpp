#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace id3sniff {

// Returns where the first terminator of the encoding lies in bytes (aligned for UTF-16), and
// its width; npos when there is none.
std::size_t TerminatorAt(int encoding, std::string_view bytes, std::size_t& width);
// One string of the encoding, without terminator, as UTF-8.
std::string DecodeString(int encoding, std::string_view bytes);
// Takes the string up to the first terminator (or the end) off bytes, as UTF-8.
std::string TakeString(int encoding, std::string_view& bytes);
// Text of the given ID3v2 encoding (0 ISO-8859-1, 1 UTF-16 with a byte-order mark or
// little-endian without one, 2 UTF-16BE, 3 UTF-8) as UTF-8, split at each terminator; the
// terminators at the end start no value (nor does an empty text); an ill-formed sequence
// becomes U+FFFD.
std::vector<std::string> DecodeValues(int encoding, std::string_view bytes);

}  // namespace id3sniff
