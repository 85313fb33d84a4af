/*
 * Finds and describes the first MPEG audio frame in a buffer of file bytes. FindAudio first rules
 * out other formats by their magic bytes. It then scans for 0xFF sync bytes and parses each
 * candidate with ParseHeader. A candidate is accepted only when it holds an info frame, or when
 * the frames it leads to parse with the same key. The accepted header and its info frame, if any,
 * go to Describe, which fills AudioInfo and reads LAME's tag where one is present; AppendAudioJson
 * and AudioLine then render a filled AudioInfo as JSON members or as one text line.
 */
#include "decode/audio.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "report/json_report.hpp"

namespace id3sniff {
namespace {

// Bytes skipped before the first frame that are worth no warning: a few bytes of padding past a
// tag's stated size.
constexpr std::size_t kFewBytes = 16;
// The frames after a candidate that must follow it, where the bytes hold them.
constexpr int kFramesToConfirm = 3;

// Bitrates in kbit/s by index 1-14: MPEG 1 layers I, II, III; MPEG 2 and 2.5 layer I; layers
// II and III.
constexpr std::array<std::array<std::uint16_t, 15>, 5> kBitrates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
}};
// Sample rates in Hz by index 0-2: MPEG 1, 2, 2.5.
constexpr std::array<std::array<std::uint32_t, 3>, 3> kSampleRates = {{
    {44100, 48000, 32000},
    {22050, 24000, 16000},
    {11025, 12000, 8000},
}};

// Reads four bytes as a big-endian unsigned integer; the caller must have four readable bytes at
// p.
std::uint32_t Big32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A frame header, as its 4 bytes say.
struct Header {
  AudioInfo::Version version;
  int layer;
  std::uint32_t bitrate;  // bit/s; 0: free format
  std::uint32_t sample_rate;
  AudioInfo::ChannelMode mode;
  int samples;          // per frame
  std::size_t length;   // bytes; 0: free format, whose length no header gives
  std::uint8_t key[2];  // the bits a frame of the same stream repeats: version, layer, rate
};

// Parses the four bytes at p, which must all be readable, or returns nothing when the sync bits
// are not all set or a field holds a reserved value: version bits 1, layer bits 0, bitrate index
// 15, sample rate index 3, or emphasis bits 2.
std::optional<Header> ParseHeader(const std::uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  const int version_bits = p[1] >> 3 & 3;
  const int layer_bits = p[1] >> 1 & 3;
  const int bitrate_index = p[2] >> 4;
  const int rate_index = p[2] >> 2 & 3;
  if (version_bits == 1 || layer_bits == 0 || bitrate_index == 15 || rate_index == 3 ||
      (p[3] & 3) == 2) {
    return std::nullopt;
  }
  Header h{};
  h.version = version_bits == 3   ? AudioInfo::Version::Mpeg1
              : version_bits == 2 ? AudioInfo::Version::Mpeg2
                                  : AudioInfo::Version::Mpeg25;
  const bool mpeg1 = h.version == AudioInfo::Version::Mpeg1;
  // Layer bits 3, 2 and 1 stand for layers I, II and III.
  h.layer = 4 - layer_bits;
  const std::size_t row = mpeg1 ? static_cast<std::size_t>(h.layer - 1) : h.layer == 1 ? 3 : 4;
  // Index 0 gives 0, the free-format case, which leaves length at 0 below.
  h.bitrate = kBitrates[row][static_cast<std::size_t>(bitrate_index)] * 1000u;
  h.sample_rate =
      kSampleRates[static_cast<std::size_t>(mpeg1                                    ? 0
                                            : h.version == AudioInfo::Version::Mpeg2 ? 1
                                                                                     : 2)]
                  [static_cast<std::size_t>(rate_index)];
  h.mode = static_cast<AudioInfo::ChannelMode>(p[3] >> 6);
  h.samples = h.layer == 1 ? 384 : h.layer == 2 || mpeg1 ? 1152 : 576;
  const std::size_t padding = p[2] >> 1 & 1;
  if (h.layer == 1) {
    h.length = (12 * h.bitrate / h.sample_rate + padding) * 4;
  } else {
    // Dividing samples by 8 first keeps this in integers: MPEG 1 layer III at 128000 bit/s and
    // 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, truncated, plus one byte when padded.
    h.length = static_cast<std::size_t>(h.samples) / 8 * h.bitrate / h.sample_rate + padding;
  }
  // The key drops the protection bit of byte 1 and keeps only the sample rate bits of byte 2, so
  // frames that differ in bitrate, padding or CRC still count as one stream.
  h.key[0] = p[1] & 0xFE;
  h.key[1] = p[2] & 0x0C;
  return h;
}

bool SameStream(const Header& a, const Header& b) {
  return a.key[0] == b.key[0] && a.key[1] == b.key[1];
}

// What an info frame says.
struct InfoFrame {
  AudioInfo::BitrateMode mode = AudioInfo::BitrateMode::Unknown;
  std::optional<std::uint32_t> frames;
  std::optional<std::uint32_t> bytes;
  const std::uint8_t* lame = nullptr;  // LAME's tag, where the frame holds one
};

// Reads the info frame that the frame at p (of length bytes, all there) may hold.
std::optional<InfoFrame> ParseInfoFrame(const std::uint8_t* p, const Header& h,
                                        std::size_t length) {
  const std::uint8_t* end = p + length;
  InfoFrame info;
  // Xing and Info tags follow the header and the side information, whose size depends on version
  // and channel mode; they are looked for only in layer III.
  if (h.layer == 3) {
    const bool mono = h.mode == AudioInfo::ChannelMode::Mono;
    const std::size_t side =
        h.version == AudioInfo::Version::Mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    const std::uint8_t* x = p + 4 + side;
    // The tag name and its 4-byte flags must fit inside the frame.
    if (x + 8 <= end && (std::memcmp(x, "Xing", 4) == 0 || std::memcmp(x, "Info", 4) == 0)) {
      // An Info tag marks the stream CBR and a Xing tag marks it VBR, which LAME's tag may refine
      // later.
      info.mode = x[0] == 'I' ? AudioInfo::BitrateMode::Cbr : AudioInfo::BitrateMode::Vbr;
      const std::uint32_t flags = Big32(x + 4);
      const std::uint8_t* at = x + 8;
      // Flag 1 holds a frame count and flag 2 a byte count, each read only where it fits; the
      // offset advances past a flagged field whether or not it was read.
      if ((flags & 1) != 0 && at + 4 <= end) info.frames = Big32(at);
      at += (flags & 1) != 0 ? 4 : 0;
      if ((flags & 2) != 0 && at + 4 <= end) info.bytes = Big32(at);
      // Skips the byte count, a 100-byte table under flag 4 and a 4-byte field under flag 8,
      // reaching where LAME's tag begins.
      at += ((flags & 2) != 0 ? 4 : 0) + ((flags & 4) != 0 ? 100 : 0) + ((flags & 8) != 0 ? 4 : 0);
      // LAME's tag: 36 bytes, its name of letters and digits first.
      if (at + 36 <= end && std::all_of(at, at + 4, [](std::uint8_t c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
          })) {
        info.lame = at;
      }
      return info;
    }
  }
  // A VBRI tag sits a fixed 32 bytes after the header in any layer; 18 bytes cover its byte count
  // at 10 and its frame count at 14.
  const std::uint8_t* v = p + 4 + 32;
  if (v + 18 <= end && std::memcmp(v, "VBRI", 4) == 0) {
    info.mode = AudioInfo::BitrateMode::Vbr;
    info.bytes = Big32(v + 10);
    info.frames = Big32(v + 14);
    return info;
  }
  // Neither tag is present, so the frame is plain audio.
  return std::nullopt;
}

// A gain of LAME's tag in dB, where its name says it is set.
std::optional<double> Gain(const std::uint8_t* p, int name) {
  // The 16 bits hold a 3-bit name at the top, a sign at bit 9 and tenths of dB in the low 9 bits;
  // 0x2219 reads as name 1, sign set, 25 tenths: -2.5 dB. Any other name, 0 included, yields
  // nothing.
  const int value = p[0] << 8 | p[1];
  if ((value >> 13) != name) return std::nullopt;
  const double db = (value & 0x1FF) / 10.0;
  return (value & 0x200) != 0 ? -db : db;
}

void ReadLameTag(const std::uint8_t* lame, AudioInfo& info) {
  std::size_t n = 0;
  while (n < 9 && lame[n] > 0x20 && lame[n] < 0x7F) ++n;
  // The name ends at its first byte outside printable, non-space ASCII, or after 9 bytes.
  info.encoder.assign(reinterpret_cast<const char*>(lame), n);
  const int method = lame[9] & 0x0F;
  // Only a stream that the info frame called VBR is refined: methods 1 and 8 make it CBR, methods
  // 2 and 9 make it ABR, and any other method leaves it VBR; an Info tag's CBR is kept.
  if (info.bitrate_mode == AudioInfo::BitrateMode::Vbr) {
    if (method == 1 || method == 8) info.bitrate_mode = AudioInfo::BitrateMode::Cbr;
    if (method == 2 || method == 9) info.bitrate_mode = AudioInfo::BitrateMode::Abr;
  }
  // Track gain is kept only with name 1, album gain only with name 2.
  info.track_gain = Gain(lame + 15, 1);
  info.album_gain = Gain(lame + 17, 2);
  // Delay and padding are 12-bit values packed in bytes 21 to 23; bytes 0x24 0x04 0xD4 give delay
  // 576 and padding 1236.
  info.encoder_delay = lame[21] << 4 | lame[22] >> 4;
  info.encoder_padding = (lame[22] & 0x0F) << 8 | lame[23];
}

// The stream from its first frame h at offset, holding info (or none), in a file whose audio
// ends at audio_end (0: not known).
void Describe(const Header& h, const std::optional<InfoFrame>& frame, std::uint64_t offset,
              std::uint64_t audio_end, AudioInfo& info) {
  // These fields come from the first frame's header, which for a stream led by an info frame is
  // that frame's own header.
  info.version = h.version;
  info.layer = h.layer;
  info.bitrate = h.bitrate;
  info.sample_rate = h.sample_rate;
  info.channel_mode = h.mode;
  info.offset = offset;
  info.free_format = h.length == 0;
  // Bytes from the first frame to the audio's end; 0 when audio_end is 0 or not past offset.
  const std::uint64_t audio_bytes = audio_end > offset ? audio_end - offset : 0;
  if (!frame) {
    if (h.bitrate != 0 && audio_bytes != 0) {
      // Without an info frame the duration is estimated from the bytes and the header's bitrate:
      // 1,600,000 bytes at 128000 bit/s give 100 s. Free format or an unknown end leaves the
      // duration unset.
      info.duration = static_cast<double>(audio_bytes) * 8 / h.bitrate;
      info.duration_estimated = true;
    }
    return;
  }
  info.bitrate_mode = frame->mode;
  if (frame->lame != nullptr) ReadLameTag(frame->lame, info);
  // The info frame's own header gives no average.
  if (frame->mode != AudioInfo::BitrateMode::Cbr) info.bitrate = 0;
  // Without a nonzero frame count there is no duration and no average, so a VBR stream keeps
  // bitrate 0.
  if (!frame->frames || *frame->frames == 0) return;
  info.frames = *frame->frames;
  // Frame count times samples per frame, in 64 bits: 7866 frames of 1152 give 9,061,632 samples.
  std::uint64_t samples = *frame->frames * static_cast<std::uint64_t>(h.samples);
  // seconds holds the full length before any gap is removed; the average below uses it.
  const double seconds = static_cast<double>(samples) / h.sample_rate;
  // The gap is removed only when both LAME values exist and their sum is below the sample count:
  // delay 576 and padding 1236 leave 9,059,820 samples, 205.438 s at 44100 Hz.
  if (info.encoder_delay && info.encoder_padding) {
    const std::uint64_t gap = static_cast<std::uint64_t>(*info.encoder_delay) +
                              static_cast<std::uint64_t>(*info.encoder_padding);
    if (gap < samples) samples -= gap;
  }
  info.duration = static_cast<double>(samples) / h.sample_rate;
  // CBR keeps the header's bitrate.
  if (frame->mode == AudioInfo::BitrateMode::Cbr) return;
  // The average over the audio frames: the stream's bytes less the info frame's own.
  std::uint64_t bytes = frame->bytes.value_or(0);
  // Without a byte count, the bytes from offset to the audio's end stand in; either way they
  // include the info frame.
  if (bytes == 0) bytes = audio_bytes;
  // 1,000,417 bytes less a 417-byte info frame, over 50 s, give 1,000,000 * 8 / 50 = 160000 bit/s.
  // seconds is positive here because frames is nonzero, and the cap keeps the result within 32
  // bits.
  if (bytes > h.length) {
    info.bitrate = static_cast<std::uint32_t>(
        std::lround(std::min<double>(static_cast<double>(bytes - h.length) * 8 / seconds, 1e9)));
  }
}

// Writes value with exactly decimals digits after the point, using std::to_chars, so no locale
// affects it.
void AppendNumber(std::string& out, double value, int decimals) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  out.append(buffer, result.ptr);
}

// The last enumerator, and any value not listed, reaches the return after the switch; ModeName and
// ChannelName below work the same way.
const char* VersionName(AudioInfo::Version version) {
  switch (version) {
    case AudioInfo::Version::Mpeg1:
      return "1";
    case AudioInfo::Version::Mpeg2:
      return "2";
    case AudioInfo::Version::Mpeg25:
      break;
  }
  return "2.5";
}

const char* ModeName(AudioInfo::BitrateMode mode) {
  switch (mode) {
    case AudioInfo::BitrateMode::Cbr:
      return "CBR";
    case AudioInfo::BitrateMode::Vbr:
      return "VBR";
    case AudioInfo::BitrateMode::Abr:
      return "ABR";
    case AudioInfo::BitrateMode::Unknown:
      break;
  }
  return "unknown";
}

const char* ChannelName(AudioInfo::ChannelMode mode) {
  switch (mode) {
    case AudioInfo::ChannelMode::Stereo:
      return "stereo";
    case AudioInfo::ChannelMode::JointStereo:
      return "joint stereo";
    case AudioInfo::ChannelMode::DualChannel:
      return "dual channel";
    case AudioInfo::ChannelMode::Mono:
      break;
  }
  return "mono";
}

}  // namespace

// Checks the magic bytes in order, and the first match wins.
std::string_view OtherFormat(std::string_view bytes) {
  // Matches only where bytes are long enough to hold magic at offset at, so short input never
  // matches.
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return bytes.size() >= at + magic.size() && bytes.substr(at, magic.size()) == magic;
  };
  if (starts("fLaC")) return "FLAC";
  if (starts("OggS")) return "Ogg";
  if (starts("RIFF") && starts("WAVE", 8)) return "WAV";
  // An MP4 file carries its box type at offset 4, after a 4-byte size.
  if (starts("ftyp", 4)) return "MP4";
  if (starts("#!AMR")) return "AMR";
  if (starts("MThd")) return "MIDI";
  if (starts("PK\x03\x04")) return "a zip archive";
  // Twelve sync bits with layer bits 00 mark ADTS; ParseHeader rejects those layer bits, so an
  // ADTS header is never read as MPEG audio.
  if (bytes.size() >= 2 && static_cast<std::uint8_t>(bytes[0]) == 0xFF &&
      (static_cast<std::uint8_t>(bytes[1]) & 0xF6) == 0xF0) {
    return "AAC in ADTS";
  }
  // A web page saved as .mp3: its first tag, in any case, after any spaces.
  const std::size_t first = bytes.substr(0, 64).find_first_not_of(" \t\r\n");
  // Only the first 64 bytes are searched; with no non-space byte there, or one other than '<', the
  // bytes are no web page.
  if (first == std::string_view::npos || bytes[first] != '<') return {};
  std::string start;
  // Lowercases ASCII letters up to byte 64, so "<!DOCTYPE HTML" matches.
  for (const char c : bytes.substr(first, 64 - first)) {
    start.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
  }
  if (start.starts_with("<!doctype html") || start.starts_with("<html")) return "a web page";
  return {};
}

bool FindAudio(std::string_view bytes, std::uint64_t offset, std::uint64_t audio_end,
               AudioInfo& info, std::vector<std::string>& warnings) {
  // info is reset first, so a false return leaves it at its defaults.
  info = AudioInfo();
  // A known other format ends the search at once with one warning.
  if (const std::string_view other = OtherFormat(bytes); !other.empty()) {
    warnings.push_back("not MPEG audio: looks like " + std::string(other));
    return false;
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t unconfirmed = std::string_view::npos;  // the first header no frame confirmed
  for (std::size_t i = 0; i + 4 <= size; ++i) {
    // memchr jumps to the next 0xFF byte; finding none, or one in the last three bytes, ends the
    // scan.
    if (data[i] != 0xFF) {
      const void* next = std::memchr(data + i, 0xFF, size - i);
      if (next == nullptr) break;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - data);
      if (i + 4 > size) break;
    }
    const std::optional<Header> h = ParseHeader(data + i);
    if (!h) continue;
    std::optional<InfoFrame> frame;
    // An info frame is looked for only where the whole frame lies within bytes.
    if (h->length != 0 && i + h->length <= size) frame = ParseInfoFrame(data + i, *h, h->length);
    int confirmed = 0;
    bool mismatch = false;
    if (h->length == 0) {
      // Free format: the next frame of the stream starts with the same three bytes, but for
      // the padding bit.
      for (std::size_t j = i + 4; j + 4 <= size && confirmed == 0; ++j) {
        // The mask 0xFD ignores the padding bit, bit 1 of byte 2, and the loop stops at the first
        // match.
        if (data[j] == data[i] && data[j + 1] == data[i + 1] &&
            (data[j + 2] & 0xFD) == (data[i + 2] & 0xFD)) {
          confirmed = 1;
        }
      }
    } else {
      // Walks up to three following frames, each starting where the last one's length ends;
      // running past the bytes is no mismatch, so a candidate can pass on the followers it
      // reached.
      for (std::size_t at = i + h->length; !mismatch && confirmed < kFramesToConfirm;) {
        if (at + 4 > size) break;
        const std::optional<Header> next = ParseHeader(data + at);
        // A follower that does not parse, carries another key or is free format rejects the walk.
        if (!next || !SameStream(*h, *next) || next->length == 0) {
          mismatch = true;
        } else {
          ++confirmed;
          at += next->length;
        }
      }
    }
    // A candidate passes with an info frame alone, or with at least one confirming frame and no
    // mismatch; without an info frame, a mismatch rejects it even after some confirmations.
    if (!frame && (confirmed == 0 || mismatch)) {
      // Only the first candidate that ran out of bytes with nothing confirmed is kept for the
      // warning; mismatched candidates are never kept.
      if (unconfirmed == std::string_view::npos && !mismatch) unconfirmed = i;
      continue;
    }
    // Up to 16 skipped bytes pass without a warning; the warning says zero bytes when every
    // skipped byte is 0, and junk otherwise.
    if (i > kFewBytes) {
      const bool zeros = std::all_of(data, data + i, [](std::uint8_t b) { return b == 0; });
      warnings.push_back(std::to_string(i) + (zeros ? " zero bytes" : " bytes of junk") +
                         " before the first MPEG audio frame, skipped");
    }
    if (h->length == 0) {
      warnings.push_back("free-format MPEG audio: its bitrate and duration are not known");
    }
    // The reported offset is a file position: the buffer's offset plus the bytes skipped.
    Describe(*h, frame, offset + i, audio_end, info);
    return true;
  }
  // On failure at most one warning is added, picked in this order; empty bytes after a tag add
  // none.
  if (size == 0) {
    // Nothing after a tag: "audio":null says it all.
    if (offset == 0) warnings.push_back("not MPEG audio: the file is empty");
  } else if (std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; })) {
    // Only the wording tells zero bytes after a tag apart from a file of zeros, by offset being
    // nonzero.
    warnings.push_back("not MPEG audio: only zero bytes" +
                       std::string(offset == 0 ? "" : " after the ID3v2 tag"));
  } else if (unconfirmed != std::string_view::npos) {
    warnings.push_back("an MPEG audio frame header at byte " +
                       std::to_string(offset + unconfirmed) +
                       " that no further frame confirms: not read as audio");
  } else {
    warnings.push_back("no MPEG audio frame found");
  }
  return false;
}

void AppendAudioJson(std::string& out, const AudioInfo* info) {
  out += ",\"audio\":";
  // Only the whole object is ever null; members with no known value are left out instead.
  if (info == nullptr) {
    out += "null";
    return;
  }
  // Each member appended piece by piece: g++ 12 warns of overlaps that are not there in a chain
  // of operator+ at -O3.
  const auto integer = [&out](const char* key, std::uint64_t value) {
    out += key;
    out += std::to_string(value);
  };
  const auto real = [&out](const char* key, double value, int decimals) {
    out += key;
    AppendNumber(out, value, decimals);
  };
  out += "{\"version\":\"";
  out += VersionName(info->version);
  // This key begins with the quote that closes the version string.
  integer("\",\"layer\":", static_cast<std::uint64_t>(info->layer));
  // A zero bitrate, as with free format or a VBR stream without an average, is left out.
  if (info->bitrate != 0) integer(",\"bitrate\":", info->bitrate);
  out += ",\"bitrate_mode\":\"";
  out += ModeName(info->bitrate_mode);
  integer("\",\"sample_rate\":", info->sample_rate);
  integer(",\"channels\":", static_cast<std::uint64_t>(info->channels()));
  out += ",\"channel_mode\":\"";
  out += ChannelName(info->channel_mode);
  out += "\"";
  if (info->duration) {
    // Duration is written to three decimals and gains to one; duration_estimated appears only with
    // a duration.
    real(",\"duration\":", *info->duration, 3);
    out +=
        info->duration_estimated ? ",\"duration_estimated\":true" : ",\"duration_estimated\":false";
  }
  if (info->frames) integer(",\"frames\":", *info->frames);
  if (!info->encoder.empty()) {
    out += ",\"encoder\":";
    // The encoder name is the only member taken as text from the file, so it alone goes through
    // AppendJsonString.
    AppendJsonString(out, info->encoder);
  }
  if (info->encoder_delay) {
    integer(",\"encoder_delay\":", static_cast<std::uint64_t>(*info->encoder_delay));
  }
  if (info->encoder_padding) {
    integer(",\"encoder_padding\":", static_cast<std::uint64_t>(*info->encoder_padding));
  }
  if (info->track_gain) real(",\"track_gain\":", *info->track_gain, 1);
  if (info->album_gain) real(",\"album_gain\":", *info->album_gain, 1);
  integer(",\"offset\":", info->offset);
  out += "}";
}

std::string AudioLine(const AudioInfo& info) {
  static constexpr const char* kLayers[] = {"I", "II", "III"};
  std::string line = "MPEG-";
  line += VersionName(info.version);
  line += " Layer ";
  // Clamping keeps the index within the table for any layer value.
  line += kLayers[std::clamp(info.layer, 1, 3) - 1];
  // Free format shows no bitrate; otherwise a known bitrate shows with its mode, and a known mode
  // shows alone.
  if (info.free_format) {
    line += ", free format";
  } else if (info.bitrate != 0) {
    // Rounded to the nearest kbit/s: 127500 bit/s gives 128.
    line += ", " + std::to_string((info.bitrate + 500) / 1000) + " kbit/s";
    if (info.bitrate_mode != AudioInfo::BitrateMode::Unknown) {
      line += " ";
      line += ModeName(info.bitrate_mode);
    }
  } else if (info.bitrate_mode != AudioInfo::BitrateMode::Unknown) {
    line += ", ";
    line += ModeName(info.bitrate_mode);
  }
  line += ", " + std::to_string(info.sample_rate) + " Hz, ";
  line += ChannelName(info.channel_mode);
  if (info.duration) {
    // Rounds to tenths before splitting the time, so 3723.25 s gives 37233 tenths, shown as
    // 1:02:03.3.
    const auto tenths = static_cast<std::uint64_t>(std::llround(*info.duration * 10));
    const std::uint64_t seconds = tenths / 10;
    // h:mm:ss.t from an hour on, else m:ss.t.
    const auto two_digits = [&line](std::uint64_t n) {
      line.push_back(static_cast<char>('0' + n / 10));
      line.push_back(static_cast<char>('0' + n % 10));
    };
    line += ", ";
    if (seconds >= 3600) {
      line += std::to_string(seconds / 3600);
      line.push_back(':');
      // Minutes are padded to two digits only after an hour.
      two_digits(seconds / 60 % 60);
    } else {
      line += std::to_string(seconds / 60);
    }
    line.push_back(':');
    two_digits(seconds % 60);
    line.push_back('.');
    line.push_back(static_cast<char>('0' + tenths % 10));
    if (info.duration_estimated) line += " (estimated)";
  }
  if (!info.encoder.empty()) line += ", " + info.encoder;
  return line;
}

}  // namespace id3sniff
