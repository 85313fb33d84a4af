#include "decode/inflate.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#ifdef ID3SNIFF_HAVE_ZLIB
#include <zlib.h>
#endif

namespace id3sniff {

#ifdef ID3SNIFF_HAVE_ZLIB

namespace {

// The first room given to the output: most frames' text fits, and the room doubles as it fills.
constexpr std::size_t kFirstRoom = 4096;

// Ends a zlib stream whatever way the inflation leaves.
class InflateStream {
 public:
  InflateStream() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~InflateStream() {
    if (ok_) inflateEnd(&stream_);
  }
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;
  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

bool CanInflate() { return true; }

Inflation Inflate(std::string_view in, std::size_t limit, std::string& out) {
  out.clear();
  InflateStream inflater;
  if (!inflater.ok()) return Inflation::kBroken;
  z_stream& stream = inflater.stream();
  // zlib's counts are unsigned int: a frame's bytes are held far below that by kFrameLimit.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  stream.avail_in = static_cast<uInt>(in.size());
  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (produced == limit) {
        // Full: one byte more tells whether the stream goes on past the limit.
        char probe = 0;
        stream.next_out = reinterpret_cast<Bytef*>(&probe);
        stream.avail_out = 1;
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END && stream.avail_out == 1) return Inflation::kWhole;
        return stream.avail_out == 0   ? Inflation::kPastLimit
               : status == Z_BUF_ERROR ? Inflation::kInputEnded
                                       : Inflation::kBroken;
      }
      out.resize(std::min(limit, std::max(kFirstRoom, 2 * out.size())));
    }
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
    stream.avail_out = static_cast<uInt>(out.size() - produced);
    const int status = inflate(&stream, Z_NO_FLUSH);
    produced = out.size() - stream.avail_out;
    if (status == Z_STREAM_END) {
      out.resize(produced);
      return Inflation::kWhole;
    }
    if (status == Z_BUF_ERROR && stream.avail_in == 0) {
      out.resize(produced);
      return Inflation::kInputEnded;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      out.resize(produced);
      return Inflation::kBroken;
    }
  }
}

#else

bool CanInflate() { return false; }

Inflation Inflate(std::string_view, std::size_t, std::string& out) {
  out.clear();
  return Inflation::kBroken;
}

#endif

}  // namespace id3sniff
