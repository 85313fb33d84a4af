#include <gtest/gtest.h>

#include <random>
#include <string_view>
#include <vector>

#include "scan/byte_search_internal.hpp"

namespace id3sniff {
namespace {

// The vector searches find what the byte-at-a-time ones find, from every start to every end of
// a window dense with the bytes they look for, so that every offset of a vector is met.
TEST(ByteSearch, FindsWhatTheByteAtATimeSearchFinds) {
  constexpr std::string_view kBytes("TALB3cX\0\x1F ~\x7F\xFF", 13);
  std::mt19937 rng(20261212);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> window(100);
    for (auto& b : window) b = static_cast<std::uint8_t>(kBytes[rng() % kBytes.size()]);
    for (std::size_t end = 0; end <= window.size(); ++end) {
      for (std::size_t from = 0; from <= end; ++from) {
        ASSERT_EQ(FindPossibleEnd(window.data(), from, end),
                  FindPossibleEndPlain(window.data(), from, end))
            << "from " << from << " to " << end;
        ASSERT_EQ(FindCapturedByte(window.data(), from, end),
                  FindCapturedBytePlain(window.data(), from, end))
            << "from " << from << " to " << end;
        ASSERT_EQ(FindTextEnd(window.data(), from, end), FindTextEndPlain(window.data(), from, end))
            << "from " << from << " to " << end;
      }
    }
  }
}

}  // namespace
}  // namespace id3sniff
