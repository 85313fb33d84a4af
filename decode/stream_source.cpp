#include "decode/stream_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace id3sniff {
namespace {

// The most asked of the stream at once: what a pipe holds.
constexpr std::size_t kChunk = 65536;

}  // namespace

bool StreamTagSource::Read(std::uint64_t offset, std::size_t count, std::string& out) {
  const std::uint64_t wanted = offset + count;
  while (!ended_ && held_.size() < wanted) {
    const std::size_t before = held_.size();
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, wanted - before));
    held_.resize(before + chunk);
    const ssize_t n = bytes_.Read(reinterpret_cast<std::uint8_t*>(held_.data() + before), chunk);
    held_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno != EINTR) return false;
    ended_ = n == 0;
  }
  const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, held_.size()));
  out.assign(held_, from, std::min(count, held_.size() - from));
  return true;
}

}  // namespace id3sniff
