/*
 * Turns the text bytes of an ID3v2 frame, in one of four encodings, into UTF-8 strings.
 * DecodeValues trims trailing terminators, then calls TakeString repeatedly; TakeString finds the
 * next terminator with TerminatorAt and hands the text before it to DecodeString. DecodeString
 * picks FromLatin1, FromUtf16 or FromUtf8, and each of these writes its output through AppendUtf8.
 * Ill-formed input becomes U+FFFD rather than failing.
 */
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/text_internal.hpp"
#include "report/utf8.hpp"

namespace id3sniff {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes a code point as 1 to 4 UTF-8 bytes; for example, U+00E9 gives 0xC0|(0xE9>>6) = 0xC3, then
// 0x80|(0xE9&0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | c >> 6));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | c >> 12));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | c >> 18));
    out.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Each Latin-1 byte is its own code point, so byte 0xE9 becomes the two bytes C3 A9.
std::string FromLatin1(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) AppendUtf8(out, static_cast<std::uint8_t>(b));
  return out;
}

std::string FromUtf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    // A length of 0 means no well-formed sequence starts here: one U+FFFD is written and only that
    // byte is skipped, so decoding picks up again at the next byte.
    const std::size_t length = Utf8SequenceLength(bytes.substr(i));
    if (length == 0) {
      AppendUtf8(out, kReplacement);
      ++i;
    } else {
      out.append(bytes.substr(i, length));
      i += length;
    }
  }
  return out;
}

// UTF-16 of one string: a byte-order mark at its start decides the order, else big_endian.
std::string FromUtf16(std::string_view bytes, bool big_endian) {
  if (bytes.size() >= 2) {
    const auto b0 = static_cast<std::uint8_t>(bytes[0]);
    const auto b1 = static_cast<std::uint8_t>(bytes[1]);
    // FF FE marks little-endian and FE FF big-endian; the mark is removed so it does not show up
    // in the text.
    if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
      big_endian = b0 == 0xFE;
      bytes.remove_prefix(2);
    }
  }
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<std::uint8_t>(bytes[i]);
    const auto b = static_cast<std::uint8_t>(bytes[i + 1]);
    return big_endian ? char32_t{a} << 8 | b : char32_t{b} << 8 | a;
  };
  std::string out;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char32_t c = unit(i);
    // A high surrogate followed by a low one forms a single code point: D83D DE00 gives 0x10000 +
    // (0x3D<<10) + 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate with no partner becomes U+FFFD.
    AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? kReplacement : c);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);  // an odd last byte
  return out;
}

}  // namespace

std::size_t TerminatorAt(int encoding, std::string_view bytes, std::size_t& width) {
  if (encoding == 1 || encoding == 2) {
    width = 2;
    // Only even offsets are checked, so in 41 00 00 42 the zeros at offsets 1 and 2, which belong
    // to different units, do not count as a terminator.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
      if (bytes[i] == '\0' && bytes[i + 1] == '\0') return i;
    }
    return std::string_view::npos;
  }
  width = 1;
  return bytes.find('\0');
}

std::string DecodeString(int encoding, std::string_view bytes) {
  // ASCII reads the same in ISO-8859-1 and UTF-8, and is most text.
  if ((encoding == 0 || encoding == 3) && std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return static_cast<std::uint8_t>(c) < 0x80;
      })) {
    // Pure ASCII is returned byte for byte, with no per-byte conversion.
    return std::string(bytes);
  }
  switch (encoding) {
    case 0:
      return FromLatin1(bytes);
    case 1:
      return FromUtf16(bytes, false);
    case 2:
      return FromUtf16(bytes, true);
    // Encoding 3, and any other value, is read as UTF-8.
    default:
      return FromUtf8(bytes);
  }
}

std::string TakeString(int encoding, std::string_view& bytes) {
  std::size_t width = 1;
  const std::size_t end = TerminatorAt(encoding, bytes, width);
  const std::string_view text = bytes.substr(0, end);
  // Without a terminator all the bytes are consumed; otherwise the terminator is consumed as well.
  bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + width);
  return DecodeString(encoding, text);
}

std::vector<std::string> DecodeValues(int encoding, std::string_view bytes) {
  // Terminators at the end (iTunes writes two after a comment; a zero-filled frame is nothing
  // else) end the last value and start none. Those of UTF-16 count in aligned pairs.
  const std::size_t width = encoding == 1 || encoding == 2 ? 2 : 1;
  // Trimming only happens when the length is a multiple of the width, so an odd-length UTF-16 text
  // keeps its trailing zeros. For example, "a\0b\0\0" in encoding 0 trims to "a\0b".
  if (bytes.size() % width == 0) {
    std::size_t end = bytes.size();
    while (end >= width &&
           bytes.substr(end - width, width).find_first_not_of('\0') == std::string_view::npos) {
      end -= width;
    }
    bytes = bytes.substr(0, end);
  }
  std::vector<std::string> values;
  while (!bytes.empty()) values.push_back(TakeString(encoding, bytes));
  return values;
}

}  // namespace id3sniff
