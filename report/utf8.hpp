#pragma once

#include <cstddef>
#include <string_view>

namespace id3sniff {

// Returns the length of the well-formed UTF-8 sequence that bytes (not empty) starts with: the
// shortest form of a code point up to U+10FFFF, not a surrogate; 0 when it starts with none.
std::size_t Utf8SequenceLength(std::string_view bytes);

}  // namespace id3sniff
