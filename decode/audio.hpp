#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What an MP3 file's audio is, from its first frames alone: the frame header, and the info
// frame (Xing, Info or VBRI, with LAME's tag) that encoders write as the first frame.
namespace id3sniff {

struct AudioInfo {
  enum class Version { Mpeg1, Mpeg2, Mpeg25 };
  enum class BitrateMode { Cbr, Vbr, Abr, Unknown };
  enum class ChannelMode { Stereo, JointStereo, DualChannel, Mono };

  Version version = Version::Mpeg1;
  int layer = 3;
  bool free_format = false;   // no frame length is given: no bitrate, no duration
  std::uint32_t bitrate = 0;  // bit/s, the average for VBR and ABR; 0 where not known
  BitrateMode bitrate_mode = BitrateMode::Unknown;  // Unknown: no info frame says
  std::uint32_t sample_rate = 0;                    // Hz
  ChannelMode channel_mode = ChannelMode::Stereo;
  std::optional<double> duration;       // seconds: the gapless length where LAME's tag gives it
  bool duration_estimated = false;      // from the audio's bytes and the bitrate, not a frame count
  std::optional<std::uint64_t> frames;  // the audio frames, the info frame not counted
  std::string encoder;                  // from LAME's tag: "LAME3.100", "Lavc59.37"
  std::optional<int> encoder_delay;     // samples, from LAME's tag
  std::optional<int> encoder_padding;
  std::optional<double> track_gain;  // dB, where LAME's tag sets them
  std::optional<double> album_gain;
  std::uint64_t offset = 0;  // where the first frame starts in the file

  int channels() const { return channel_mode == ChannelMode::Mono ? 1 : 2; }
};

// The bytes FindAudio wants from the audio's start: the first frame and the frames it leads to.
inline constexpr std::size_t kAudioProbe = 4096;

// Returns what bytes (a file's first bytes, or those after its ID3v2 tags) look like when they
// begin another format that hides behind the name .mp3 ("FLAC", "Ogg", "WAV", "MP4", "AAC in
// ADTS", "AMR", "MIDI", "a web page", "a zip archive"); empty when none.
std::string_view OtherFormat(std::string_view bytes);

// Finds the first MPEG audio frame in bytes (the file's bytes from offset on, where its ID3v2
// tags end) and reads the stream into info: a frame counts only where the frames it leads to
// follow with the same version, layer and sample rate, or where it holds an info frame. audio_end
// is where the audio ends in the file (its size less the tags at its end), 0 where it is not
// known (a stream). Returns false when bytes hold no MPEG audio; warnings get why, and what was
// skipped or could not be known.
bool FindAudio(std::string_view bytes, std::uint64_t offset, std::uint64_t audio_end,
               AudioInfo& info, std::vector<std::string>& warnings);

// Appends ,"audio":{...} (the members known, in a fixed order), or ,"audio":null without info.
void AppendAudioJson(std::string& out, const AudioInfo* info);

// The audio in one line: "MPEG-1 Layer III, 128 kbit/s CBR, 44100 Hz, joint stereo, 3:25.4,
// LAME3.100".
std::string AudioLine(const AudioInfo& info);

}  // namespace id3sniff
