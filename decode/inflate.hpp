#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace id3sniff {

// Returns true when this build inflates compressed frames (it was linked with zlib).
bool CanInflate();

// How an inflation ended.
enum class Inflation {
  kWhole,       // the stream ended, within the limit
  kPastLimit,   // limit bytes came out and the stream went on
  kInputEnded,  // the bytes ended before the stream did
  kBroken,      // not a zlib stream, or no zlib in this build
};

// Inflates the zlib stream in into out (replaced), never more than limit bytes of it, and
// never more memory than the bytes that came out call for.
Inflation Inflate(std::string_view in, std::size_t limit, std::string& out);

}  // namespace id3sniff
