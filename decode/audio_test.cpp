// The audio's first frames read back to what a writer of frames put there.
#include "decode/audio.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "test_support/mpeg_writer.hpp"

namespace id3sniff {
namespace {

using namespace std::string_literals;
using testing::LameSpec;
using testing::StreamSpec;

// One FindAudio result: whether audio was found, what was read, and the warnings.
struct Read {
  bool found = false;
  AudioInfo info;
  std::vector<std::string> warnings;
};

// Reads bytes as if they began at offset in a file whose audio ends right after them, so the
// estimate covers all of bytes.
Read ReadBack(const std::string& bytes, std::uint64_t offset = 0) {
  Read read;
  read.found = FindAudio(bytes, offset, offset + bytes.size(), read.info, read.warnings);
  return read;
}

// Random streams of every version, layer, bitrate, sample rate and mode, with and without an
// info frame, after junk or zero bytes: read back to the header's figures, the duration the
// frames give (gapless with LAME's tag), or the one the bytes give, said to be an estimate.
TEST(Audio, ReadsBackEveryStreamItsFramesDescribe) {
  // A fixed seed makes every round repeatable, and where names the failing round.
  std::mt19937 random(7);
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (int round = 0; round < 2000; ++round) {
    StreamSpec stream;
    // The values 1, 2 and 25 map to the enum values 0, 1 and 2, as checked below.
    stream.version = std::vector<int>{1, 2, 25}[static_cast<std::size_t>(pick(0, 2))];
    stream.layer = pick(1, 3);
    // Indexes 1 to 14 avoid free format and the reserved index 15.
    stream.bitrate_index = pick(1, 14);
    stream.rate_index = pick(0, 2);
    stream.mode = pick(0, 3);
    const int count = pick(4, 12);
    std::string audio;
    // Each frame is padded or not at random, so frame lengths vary while the stream's key stays
    // the same.
    for (int i = 0; i < count; ++i) audio += testing::Frame(stream, pick(0, 1) == 1);
    // Only layer III may get a Xing or Info frame, as the reader looks for those tags only there;
    // other layers get either no info frame or a VBRI one.
    const int kind = stream.layer == 3 ? pick(0, 3) : pick(0, 1) * 3;  // none, Xing, Info, VBRI
    // CBR is chosen only for kind 2 with frames of at least 200 bytes; otherwise kinds 1 and 2
    // build the same frame with cbr false.
    const bool cbr = kind == 2 && testing::FrameLength(stream, false) >= 200;
    LameSpec lame;
    // Method 1 reads back as CBR, method 2 as ABR, and methods 3 to 6 stay VBR.
    lame.method = cbr ? 1 : pick(2, 6);
    lame.delay = pick(0, 2000);
    lame.padding = pick(0, 2000);
    lame.track_gain = pick(-100, 100);
    // LAME's tag only goes with a Xing or Info frame, never with VBRI.
    const bool with_lame = kind != 3 && pick(0, 1) == 1;
    std::string first;
    if (kind == 1 || kind == 2) {
      first = testing::XingFrame(stream, cbr, static_cast<std::uint32_t>(count), 0,
                                 with_lame ? &lame : nullptr);
    } else if (kind == 3) {
      first = testing::VbriFrame(stream, static_cast<std::uint32_t>(count), 0);
    }
    const std::size_t junk = static_cast<std::size_t>(pick(0, 40));
    std::string before(junk, '\0');
    if (pick(0, 1) == 1) {
      // Junk bytes run from 1 to 0xFE: never a sync byte and never all zero, so the warning always
      // says junk.
      for (char& c : before) c = static_cast<char>(pick(1, 0xFE));
    }
    const std::uint64_t offset = static_cast<std::uint64_t>(pick(0, 100000));
    before += first;
    before += audio;
    const Read read = ReadBack(before, offset);
    const std::string where = "round " + std::to_string(round);
    ASSERT_TRUE(read.found) << where;
    const AudioInfo& info = read.info;
    EXPECT_EQ(static_cast<int>(info.version), stream.version == 1   ? 0
                                              : stream.version == 2 ? 1
                                                                    : 2)
        << where;
    EXPECT_EQ(info.layer, stream.layer) << where;
    EXPECT_EQ(info.sample_rate, testing::SampleRate(stream)) << where;
    EXPECT_EQ(static_cast<int>(info.channel_mode), stream.mode) << where;
    EXPECT_EQ(info.offset, offset + junk) << where;
    // A warning is expected only past 16 skipped bytes, matching the reader's limit.
    EXPECT_EQ(read.warnings.size(), junk > 16 ? 1u : 0u) << where;
    const double rate = testing::SampleRate(stream);
    const double frames_seconds = count * testing::SamplesPerFrame(stream) / rate;
    ASSERT_TRUE(info.duration.has_value()) << where;
    // Without an info frame the test expects the header's bitrate, no mode, no frame count, and a
    // duration estimated from audio.size(), since the audio ends right after it.
    if (kind == 0) {
      EXPECT_EQ(info.bitrate, testing::Bitrate(stream)) << where;
      EXPECT_EQ(info.bitrate_mode, AudioInfo::BitrateMode::Unknown) << where;
      EXPECT_TRUE(info.duration_estimated) << where;
      EXPECT_DOUBLE_EQ(*info.duration, audio.size() * 8.0 / testing::Bitrate(stream)) << where;
      EXPECT_FALSE(info.frames) << where;
      continue;
    }
    EXPECT_FALSE(info.duration_estimated) << where;
    EXPECT_EQ(info.frames, static_cast<std::uint64_t>(count)) << where;
    // The gap counts only where delay plus padding is below the total samples, as in the reader.
    const bool gapless =
        with_lame && lame.delay + lame.padding < count * testing::SamplesPerFrame(stream);
    const double gap = gapless ? lame.delay + lame.padding : 0;
    EXPECT_NEAR(*info.duration, (count * testing::SamplesPerFrame(stream) - gap) / rate, 1e-9)
        << where;
    EXPECT_EQ(info.encoder, with_lame ? "LAME3.100" : "") << where;
    if (with_lame) {
      EXPECT_EQ(info.encoder_delay, lame.delay) << where;
      EXPECT_EQ(info.encoder_padding, lame.padding) << where;
      // A zero gain is expected to read back as none, and any other gain in tenths of dB.
      EXPECT_EQ(info.track_gain,
                lame.track_gain == 0 ? std::nullopt : std::optional(lame.track_gain / 10.0))
          << where;
      EXPECT_FALSE(info.album_gain) << where;
    }
    if (cbr) {
      EXPECT_EQ(info.bitrate_mode, AudioInfo::BitrateMode::Cbr) << where;
      EXPECT_EQ(info.bitrate, testing::Bitrate(stream)) << where;
    } else {
      const auto mode = kind == 3 || !with_lame || lame.method > 2 ? AudioInfo::BitrateMode::Vbr
                                                                   : AudioInfo::BitrateMode::Abr;
      EXPECT_EQ(info.bitrate_mode, mode) << where;
      // The average counts the bytes after the info frame over the full length of count frames,
      // within 1 bit/s for rounding.
      EXPECT_NEAR(info.bitrate, audio.size() * 8.0 / frames_seconds, 1) << where;
    }
  }
}

// What is not a stream of MPEG audio says what it is, and no frame is made up.
TEST(Audio, SaysWhatIsNotMpegAudio) {
  StreamSpec stream;
  const std::string frame = testing::Frame(stream, false);
  std::string cut = frame + frame.substr(0, 100);
  // A false sync of 44 bytes, four header bytes and 40 of 'j', ahead of three real frames; it is
  // expected to be skipped as junk rather than reported as an unconfirmed header.
  std::string false_sync = std::string("\xFF\xFB\x90\x00", 4) + std::string(40, 'j');
  const struct {
    std::string bytes;
    std::string warning;  // "" where the audio is found
  } rows[] = {
      {"fLaC\0\0\0\x22"s, "not MPEG audio: looks like FLAC"},
      {"OggS\0\x02"s, "not MPEG audio: looks like Ogg"},
      {"RIFF\x24\0\0\0WAVEfmt "s, "not MPEG audio: looks like WAV"},
      {"\0\0\0\x20"
       "ftypM4A "s,
       "not MPEG audio: looks like MP4"},
      {"\xFF\xF1\x50\x80\x02\x1F\xFC", "not MPEG audio: looks like AAC in ADTS"},
      {"MThd\0\0\0\x06"s, "not MPEG audio: looks like MIDI"},
      {"PK\x03\x04\x14\0"s, "not MPEG audio: looks like a zip archive"},
      {"\n <!DOCTYPE HTML><html>", "not MPEG audio: looks like a web page"},
      {"#!AMR\n", "not MPEG audio: looks like AMR"},
      {"", "not MPEG audio: the file is empty"},
      {std::string(5000, '\0'), "not MPEG audio: only zero bytes"},
      // One frame and the start of the next: no frame confirms the first.
      {frame.substr(0, 300),
       "an MPEG audio frame header at byte 0 that no further frame "
       "confirms: not read as audio"},
      // A false sync in junk before the real first frame, and a first frame cut short after
      // one that its successor confirms.
      {false_sync + frame + frame + frame,
       "44 bytes of junk before the first MPEG audio frame, skipped"},
      {cut, ""},
  };
  for (const auto& row : rows) {
    const Read read = ReadBack(row.bytes);
    // Audio counts as found only where no warning is expected or the warning is about skipped
    // bytes.
    EXPECT_EQ(read.found, row.warning.empty() || row.warning.find("skipped") != std::string::npos)
        << row.warning;
    ASSERT_EQ(read.warnings.size(), row.warning.empty() ? 0u : 1u) << row.warning;
    if (!row.warning.empty()) {
      EXPECT_EQ(read.warnings[0], row.warning);
    }
  }
  // Free format: a header without a length, another of the stream after it.
  stream.bitrate_index = 0;
  const std::string free = testing::Frame(stream, false, 300);
  const Read read = ReadBack(free + free);
  ASSERT_TRUE(read.found);
  EXPECT_TRUE(read.info.free_format);
  EXPECT_FALSE(read.info.duration);
  EXPECT_EQ(AudioLine(read.info), "MPEG-1 Layer III, free format, 44100 Hz, joint stereo");
}

// The line and the JSON members of a file LAME wrote, with the figures of the example.
TEST(Audio, WritesTheLineAndTheMembers) {
  StreamSpec stream;
  LameSpec lame;
  lame.method = 1;
  lame.padding = 1236;
  std::string audio = testing::XingFrame(stream, true, 7866, 0, &lame);
  for (int i = 0; i < 4; ++i) audio += testing::Frame(stream, false);
  // The bytes are read as if they followed a 4096-byte tag, so the offset member says 4096.
  Read read = ReadBack(audio, 4096);
  ASSERT_TRUE(read.found);
  EXPECT_EQ(AudioLine(read.info),
            "MPEG-1 Layer III, 128 kbit/s CBR, 44100 Hz, joint stereo, 3:25.4, LAME3.100");
  std::string json;
  AppendAudioJson(json, &read.info);
  // The duration, 205.438 s, is 7866 * 1152 samples less 576 + 1236, over 44100 Hz; the delay of
  // 576 is read back though this test never sets it.
  EXPECT_EQ(json,
            ",\"audio\":{\"version\":\"1\",\"layer\":3,\"bitrate\":128000,\"bitrate_mode\":\"CBR\","
            "\"sample_rate\":44100,\"channels\":2,\"channel_mode\":\"joint stereo\","
            "\"duration\":205.438,\"duration_estimated\":false,\"frames\":7866,"
            "\"encoder\":\"LAME3.100\",\"encoder_delay\":576,\"encoder_padding\":1236,"
            "\"offset\":4096}");
  json.clear();
  AppendAudioJson(json, nullptr);
  EXPECT_EQ(json, ",\"audio\":null");
  // 3723.25 s rounds to 37233 tenths and, being past an hour, shows as h:mm:ss.t.
  read.info.duration = 3723.25;
  read.info.duration_estimated = true;
  EXPECT_NE(AudioLine(read.info).find(", 1:02:03.3 (estimated),"), std::string::npos);
}

}  // namespace
}  // namespace id3sniff
