/*
 * Checks whether bytes start with one well-formed UTF-8 character, from its lead byte's length and
 * the allowed range of its second byte.
 */
#include "report/utf8.hpp"

#include <cstdint>

namespace id3sniff {

std::size_t Utf8SequenceLength(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  std::size_t length = 0;
  std::uint8_t second_low = 0x80;   // the range of the second byte, which rules out overlong
  std::uint8_t second_high = 0xBF;  // forms, surrogates and code points past U+10FFFF
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_low = 0xA0;
    if (lead == 0xED) second_high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_low = 0x90;
    if (lead == 0xF4) second_high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of bytes counts as none.
  if (bytes.size() < length) return 0;
  const auto second = static_cast<std::uint8_t>(bytes[1]);
  // E0 80 80 (overlong) fails at 0x80 < 0xA0; ED A0 80 (a surrogate) fails at 0xA0 > 0x9F.
  if (second < second_low || second > second_high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(bytes[i]);
    if (next < 0x80 || next > 0xBF) return 0;
  }
  return length;
}

}  // namespace id3sniff
