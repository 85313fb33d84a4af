/*
 * Builds MPEG audio frames for tests from a StreamSpec: Header packs the four header bytes,
 * Bitrate and SampleRate look up the spec's indexes, FrameLength sizes a frame from them and Frame
 * zero-fills the header out to that length. XingFrame and VbriFrame write a body after the header,
 * first raising the bitrate through Holding until the frame holds it.
 */
#include "test_support/mpeg_writer.hpp"

#include <array>
#include <cstdlib>
#include <utility>

namespace id3sniff::testing {
namespace {

constexpr std::array<std::array<int, 15>, 5> kKbps = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};

std::string Big32(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
          static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Header(const StreamSpec& s, bool padding) {
  const int version_bits = s.version == 1 ? 3 : s.version == 2 ? 2 : 0;
  return {'\xFF', static_cast<char>(0xE0 | version_bits << 3 | (4 - s.layer) << 1 | 1),
          static_cast<char>(s.bitrate_index << 4 | s.rate_index << 2 | (padding ? 2 : 0)),
          static_cast<char>(s.mode << 6)};
}

// Raises the stream's bitrate until a frame holds size bytes.
StreamSpec Holding(StreamSpec stream, std::size_t size) {
  // Index 0 is 0 in every row of kKbps, so the search starts at 1; it stops at 14 even when the
  // frame is still too short.
  if (stream.bitrate_index == 0) stream.bitrate_index = 1;
  while (stream.bitrate_index < 14 && FrameLength(stream, false) < size) ++stream.bitrate_index;
  return stream;
}

}  // namespace

std::uint32_t Bitrate(const StreamSpec& s) {
  // Version 1 uses rows 0 to 2 by layer; other versions use row 3 for layer 1 and row 4 for layers
  // 2 and 3.
  const std::size_t row = s.version == 1 ? static_cast<std::size_t>(s.layer - 1)
                          : s.layer == 1 ? 3
                                         : 4;
  return static_cast<std::uint32_t>(kKbps[row][static_cast<std::size_t>(s.bitrate_index)]) * 1000;
}

std::uint32_t SampleRate(const StreamSpec& s) {
  static constexpr std::uint32_t kMpeg1[] = {44100, 48000, 32000};
  return kMpeg1[s.rate_index] / (s.version == 1 ? 1 : s.version == 2 ? 2 : 4);
}

int SamplesPerFrame(const StreamSpec& s) {
  return s.layer == 1 ? 384 : s.layer == 2 || s.version == 1 ? 1152 : 576;
}

std::size_t FrameLength(const StreamSpec& s, bool padding) {
  const std::size_t slot = padding ? 1 : 0;
  // e.g. version 1, layer 1, index 1, rate index 0: 12 * 32000 / 44100 = 8, times 4 is 32 bytes.
  if (s.layer == 1) return (12 * Bitrate(s) / SampleRate(s) + slot) * 4;
  // e.g. version 1, layer 3, index 9, rate index 0: 1152 / 8 * 128000 / 44100 = 417, or 418 with
  // padding.
  return static_cast<std::size_t>(SamplesPerFrame(s)) / 8 * Bitrate(s) / SampleRate(s) + slot;
}

std::string Frame(const StreamSpec& stream, bool padding, std::size_t payload) {
  std::string frame = Header(stream, padding);
  // With index 0 the tables give no length, so the frame is the header and payload zero bytes.
  frame.resize(stream.bitrate_index == 0 ? 4 + payload : FrameLength(stream, padding));
  return frame;
}

std::string XingFrame(StreamSpec stream, bool cbr, std::uint32_t frames, std::uint32_t bytes,
                      const LameSpec* lame) {
  const bool mono = stream.mode == 3;
  const std::size_t side = stream.version == 1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  std::string body =
      std::string(side, '\0') + (cbr ? "Info" : "Xing") + Big32(3) + Big32(frames) + Big32(bytes);
  if (lame != nullptr) {
    std::string tag = lame->name;
    // The name is cut or space-padded to 9 bytes; delay and padding then share three bytes, 12
    // bits each, and the tag is zero-filled to 36 bytes.
    tag.resize(9, ' ');
    tag += static_cast<char>(lame->method);
    tag += std::string(5, '\0');  // lowpass, peak
    for (const auto& [gain, name] : {std::pair{lame->track_gain, 1}, {lame->album_gain, 2}}) {
      // name goes in bits 13 and up, 0x200 marks a negative gain, the magnitude sits below; e.g.
      // track gain -5 gives 0x2205, zero gain writes 0.
      const int field = gain == 0 ? 0 : name << 13 | (gain < 0 ? 0x200 : 0) | std::abs(gain);
      tag += {static_cast<char>(field >> 8), static_cast<char>(field)};
    }
    tag += std::string(2, '\0');  // flags, bitrate
    tag += {static_cast<char>(lame->delay >> 4),
            static_cast<char>((lame->delay & 0xF) << 4 | lame->padding >> 8),
            static_cast<char>(lame->padding)};
    tag.resize(36, '\0');
    body += tag;
  }
  stream = Holding(stream, 4 + body.size());
  std::string frame = Frame(stream, false);
  frame.replace(4, body.size(), body);
  return frame;
}

std::string VbriFrame(StreamSpec stream, std::uint32_t frames, std::uint32_t bytes) {
  const std::string body =
      std::string(32, '\0') + "VBRI" + std::string{0, 1, 0, 0, 0, 0} + Big32(bytes) + Big32(frames);
  stream = Holding(stream, 4 + body.size());
  std::string frame = Frame(stream, false);
  frame.replace(4, body.size(), body);
  return frame;
}

}  // namespace id3sniff::testing
