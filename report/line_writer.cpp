/*
 * Masks control characters for terminals and writes report lines to a stream or into a string.
 * LineWriter::Append passes bytes through AppendShownOnTerminal when the destination is a
 * terminal, then appends them to the text or writes them with fwrite. EndLine ends the line and,
 * for a stream, flushes it. AppendMessageLine builds a failure line, masking only the path.
 */
#include "report/line_writer.hpp"

#include <charconv>
#include <cstdint>

#include "report/utf8.hpp"

namespace id3sniff {

void AppendShownOnTerminal(std::string_view bytes, std::string& out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b < 0x20 || b == 0x7F ? '?' : bytes[i]);
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(bytes.substr(i));
    if (length == 0) {
      // A byte outside any character: 0x80..0x9F is a C1 control on an 8-bit terminal.
      out.push_back(b <= 0x9F ? '?' : bytes[i]);
      ++i;
      continue;
    }
    // U+0080..U+009F, the C1 controls, which UTF-8 terminals honour too.
    const bool c1 = b == 0xC2 && static_cast<std::uint8_t>(bytes[i + 1]) <= 0x9F;
    if (c1) {
      out.push_back('?');
    } else {
      out.append(bytes.substr(i, length));
    }
    // A well-formed character is copied or replaced whole, so its continuation bytes are never
    // tested alone.
    i += length;
  }
}

void AppendMessageLine(std::string& out, std::string_view program, const std::string* path,
                       std::string_view reason, Destination destination) {
  out.append(program).append(": ");
  if (path != nullptr) {
    if (destination == Destination::Terminal) {
      AppendShownOnTerminal(*path, out);
    } else {
      out.append(*path);
    }
    out.append(": ");
  }
  out.append(reason).push_back('\n');
}

LineWriter::LineWriter(std::FILE* out, Destination destination)
    : out_(out), destination_(destination) {}

LineWriter::LineWriter(std::string& text, Destination destination)
    : text_(&text), destination_(destination) {}

LineWriter& LineWriter::Append(std::string_view bytes) {
  if (destination_ == Destination::Terminal) {
    // shown_ is reused across calls; bytes then points into it until this call returns.
    shown_.clear();
    AppendShownOnTerminal(bytes, shown_);
    bytes = shown_;
  }
  if (text_ != nullptr) {
    text_->append(bytes);
  } else if (!bytes.empty()) {  // an empty view may hold no pointer, which fwrite must not get
    std::fwrite(bytes.data(), 1, bytes.size(), out_);
  }
  return *this;
}

LineWriter& LineWriter::Append(int number) {
  char digits[16];
  // A 32-bit int takes at most 11 characters with its sign; to_chars adds no terminator, so the
  // length comes from result.ptr.
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  return Append(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void LineWriter::EndLine() {
  if (text_ != nullptr) {
    text_->push_back('\n');
    return;
  }
  std::putc('\n', out_);
  std::fflush(out_);
}

}  // namespace id3sniff
