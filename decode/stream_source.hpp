#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/id3v2.hpp"
#include "scan/scan_tag.hpp"

namespace id3sniff {

// A file that is read front to back (a FIFO, a pipe, a character device, a /proc file whose size
// says 0) as the decoder reads files: what was read is kept, and the reads go on only as far as
// the decoder asks, so that the bytes held are the bytes read.
class StreamTagSource final : public TagSource {
 public:
  explicit StreamTagSource(ByteSource& bytes) : bytes_(bytes) {}
  std::optional<std::uint64_t> size() const override { return std::nullopt; }
  bool Read(std::uint64_t offset, std::size_t count, std::string& out) override;

 private:
  // The most asked of the stream at once: what a pipe holds.
  static constexpr std::size_t kChunk = 65536;

  ByteSource& bytes_;
  std::vector<std::uint8_t> chunk_;  // each read's bytes, on their way to held_
  std::string held_;                 // every byte read so far
  bool ended_ = false;               // a read gave the end of the file
};

}  // namespace id3sniff
