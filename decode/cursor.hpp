#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace id3sniff {

// Reads a span of bytes front to back and never past its end. A read that would pass the end
// takes nothing, gives zero or an empty span, and marks the cursor failed; every read after it
// does the same, so a run of reads needs one check at the end (LLVM's DataExtractor::Cursor).
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

  // Returns false once a read went past the end.
  bool ok() const { return ok_; }
  bool empty() const { return bytes_.empty(); }
  std::size_t size() const { return bytes_.size(); }
  // Returns what is left, without taking it.
  std::string_view rest() const { return bytes_; }

  // Takes count bytes.
  std::string_view Take(std::size_t count) {
    if (!ok_ || count > bytes_.size()) {
      ok_ = false;
      return {};
    }
    const std::string_view taken = bytes_.substr(0, count);
    bytes_.remove_prefix(count);
    return taken;
  }
  // Takes what is left.
  std::string_view TakeRest() { return Take(bytes_.size()); }
  // Takes a big-endian integer of count bytes (at most 8).
  std::uint64_t Integer(std::size_t count) {
    std::uint64_t n = 0;
    for (const char b : Take(count)) n = n << 8 | static_cast<std::uint8_t>(b);
    return n;
  }
  // Takes a 4-byte syncsafe integer: 7 bits a byte, the top bit of each left out.
  std::uint32_t Syncsafe() {
    std::uint32_t n = 0;
    for (const char b : Take(4)) n = n << 7 | (static_cast<std::uint8_t>(b) & 0x7F);
    return n;
  }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(Integer(1)); }
  // Takes a child span of count bytes, which its own reads cannot pass; failed, as this one is,
  // when there are not that many.
  Cursor Child(std::size_t count) {
    Cursor child(Take(count));
    child.ok_ = ok_;
    return child;
  }

 private:
  std::string_view bytes_;
  bool ok_ = true;
};

}  // namespace id3sniff
