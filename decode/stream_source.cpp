#include "decode/stream_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace id3sniff {
namespace {}  // namespace

bool StreamTagSource::Read(std::uint64_t offset, std::size_t count, std::string& out) {
  const std::uint64_t wanted = offset + count;
  while (!ended_ && held_.size() < wanted) {
    // Read into a buffer of its own, not into held_ grown for each read: a pipe that gives a
    // byte a read would make every read clear a chunk.
    if (chunk_.empty()) chunk_.resize(kChunk);
    const auto chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, wanted - held_.size()));
    const ssize_t n = bytes_.Read(chunk_.data(), chunk);
    if (n < 0 && errno != EINTR) return false;
    if (n > 0)
      held_.append(reinterpret_cast<const char*>(chunk_.data()), static_cast<std::size_t>(n));
    ended_ = n == 0;
  }
  const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(offset, held_.size()));
  out.assign(held_, from, std::min(count, held_.size() - from));
  return true;
}

}  // namespace id3sniff
