#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writes MPEG audio frames from the tables of the frame header, for the tests of the audio
// reader: plain frames of zero bytes, and the info frames encoders put first (Xing, Info, VBRI,
// with LAME's tag).
namespace id3sniff::testing {

struct StreamSpec {
  int version = 1;        // 1, 2, or 25 for MPEG 2.5
  int layer = 3;          // 1 to 3
  int bitrate_index = 9;  // 1 to 14; 0 free format
  int rate_index = 0;     // 0 to 2
  int mode = 1;           // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
};

struct LameSpec {
  std::string name = "LAME3.100";  // 9 bytes
  int method = 3;                  // VBR method: 1 CBR, 2 ABR, 3-6 VBR
  int delay = 576;                 // samples, 12 bits
  int padding = 1000;              // samples, 12 bits
  int track_gain = 0;              // tenths of a dB, 0: unset
  int album_gain = 0;
};

// The bitrate (bit/s), sample rate (Hz) and samples of a frame of the stream.
std::uint32_t Bitrate(const StreamSpec& stream);
std::uint32_t SampleRate(const StreamSpec& stream);
int SamplesPerFrame(const StreamSpec& stream);
// A frame's length in bytes (0 for free format).
std::size_t FrameLength(const StreamSpec& stream, bool padding);
// A frame: its header, then zero bytes to its length (free format: payload bytes of them).
std::string Frame(const StreamSpec& stream, bool padding, std::size_t payload = 0);
// The first frame of an encoder: "Xing" (or "Info" with cbr) with the frame count and bytes,
// and LAME's tag where lame is given; its bitrate the stream's, or the least that holds it.
std::string XingFrame(StreamSpec stream, bool cbr, std::uint32_t frames, std::uint32_t bytes,
                      const LameSpec* lame);
// Fraunhofer's first frame, VBRI, with the frame count and bytes.
std::string VbriFrame(StreamSpec stream, std::uint32_t frames, std::uint32_t bytes);

}  // namespace id3sniff::testing
