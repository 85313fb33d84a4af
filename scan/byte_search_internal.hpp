#pragma once

// Internal to the scan: included by scan/ and its tests alone; everyone else includes
// scan/scan_tag.hpp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace id3sniff {

// The last bytes of the identifiers and markers, and the bytes three before them: "T", "A" and
// "L" start the four-byte ones, and "A" is the second byte of "LAME3".
inline constexpr std::string_view kLastBytes = "B21CREXc3";
inline constexpr std::string_view kFirstBytes = "TAL";

constexpr std::array<bool, 256> MemberTable(std::string_view members) {
  std::array<bool, 256> table{};
  for (char c : members) table[static_cast<std::uint8_t>(c)] = true;
  return table;
}
inline constexpr std::array<bool, 256> kIsLastByte = MemberTable(kLastBytes);
inline constexpr std::array<bool, 256> kIsFirstByte = MemberTable(kFirstBytes);

// Returns true when an identifier or marker could end at window position k: byte k is the last
// byte of one and byte k - 3 the first byte of a four-byte one or the second of "LAME3".
inline bool MayEndIdentifier(const std::uint8_t* window, std::size_t k) {
  return k >= 3 && kIsLastByte[window[k]] && kIsFirstByte[window[k - 3]];
}

// Returns the first position in [from, end) at which MayEndIdentifier holds, or end.
std::size_t FindPossibleEnd(const std::uint8_t* window, std::size_t from, std::size_t end);

// Returns the first position in [from, end) holding a byte of 32 or more, or end. The bytes below
// 32 are neither captured nor part of an identifier or marker, so a run of them changes nothing.
std::size_t FindCapturedByte(const std::uint8_t* window, std::size_t from, std::size_t end);

// Returns the first position in [from, end) holding a byte outside 32 to 126, or one at which
// MayEndIdentifier holds, or end. A text whose accumulator holds a byte takes the bytes before
// it as they are.
std::size_t FindTextEnd(const std::uint8_t* window, std::size_t from, std::size_t end);

// The same searches a byte at a time: machines without SSE2 use them, and tests compare them
// with the vector ones.
std::size_t FindPossibleEndPlain(const std::uint8_t* window, std::size_t from, std::size_t end);
std::size_t FindCapturedBytePlain(const std::uint8_t* window, std::size_t from, std::size_t end);
std::size_t FindTextEndPlain(const std::uint8_t* window, std::size_t from, std::size_t end);

}  // namespace id3sniff
