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
  using Search = std::size_t (*)(const std::uint8_t*, std::size_t, std::size_t);
  const std::vector<std::pair<Search, Search>> kSearches = {
      {FindPossibleEnd, FindPossibleEndPlain},
      {FindCapturedByte, FindCapturedBytePlain},
      {FindTextEnd, FindTextEndPlain}};
  constexpr std::string_view kBytes("TALB3cX\0\x1F ~\x7F\xFF", 13);
  std::mt19937 rng(20261212);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> w(100);
    for (auto& b : w) b = static_cast<std::uint8_t>(kBytes[rng() % kBytes.size()]);
    for (std::size_t end = 0; end <= w.size(); ++end) {
      for (std::size_t from = 0; from <= end; ++from) {
        for (std::size_t s = 0; s < kSearches.size(); ++s) {
          const auto& [vector, plain] = kSearches[s];
          ASSERT_EQ(vector(w.data(), from, end), plain(w.data(), from, end))
              << "search " << s << " from " << from << " to " << end;
        }
      }
    }
  }
}

}  // namespace
}  // namespace id3sniff
