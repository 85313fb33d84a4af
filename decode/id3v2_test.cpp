// The decoder against tags written from frames, and against the habits of taggers.
#include "decode/id3v2.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "decode/render.hpp"
#include "decode/stream_source.hpp"
#include "test_support/chunked_bytes.hpp"
#include "test_support/json.hpp"
#include "test_support/memory_source.hpp"
#include "test_support/tag_writer.hpp"

namespace id3sniff {
namespace {

using testing::FrameSpec;
using testing::Id3v1Spec;
using testing::MemorySource;
using testing::TagSpec;
using testing::WriteId3v1;
using testing::WriteTag;

// Decodes bytes, or what counted holds; pages: how text called ISO-8859-1 is read (the random
// round trip writes such text at random, and reads it as the standard says).
DecodedTag Decode(const std::string& bytes, MemorySource* counted = nullptr,
                  const std::string& pages = {}) {
  MemorySource own(bytes);
  MemorySource& source = counted != nullptr ? *counted : own;
  DecodedTag tag;
  CodePages code_pages(pages);
  EXPECT_TRUE(DecodeTag(source, tag, code_pages));
  return tag;
}

// What a decoded entry looks like, as one comparable text per value.
std::vector<std::string> Flatten(const std::vector<TagEntry>& entries);

std::string Flat(const FrameRecord& record) {
  std::string flat = "{";
  for (const Member& member : record.members) {
    flat += member.name + "=" + member.text + std::to_string(member.integer) + "," +
            std::to_string(member.real) + "," + std::to_string(static_cast<int>(member.flag));
    for (const std::string& text : member.texts) flat += "[" + text + "]";
    for (const FrameRecord& nested : member.records) flat += Flat(nested);
    for (const std::string& frame : Flatten(member.frames)) flat += "[" + frame + "]";
    flat += ";";
  }
  return flat + "}";
}

std::vector<std::string> Flatten(const std::vector<TagEntry>& entries) {
  std::vector<std::string> flat;
  for (const TagEntry& entry : entries) {
    for (const FrameRecord& record : entry.records) flat.push_back(entry.id + Flat(record));
    for (const std::uint64_t n : entry.numbers) flat.push_back(entry.id + "#" + std::to_string(n));
    for (const std::string& value : entry.values) flat.push_back(entry.id + "=" + value);
    for (const DescribedText& text : entry.described) {
      for (const std::string& value : text.text) {
        flat.push_back(entry.id + "[" + text.language + "]" + text.description + "=" + value);
      }
    }
    for (const Picture& picture : entry.pictures) {
      flat.push_back(entry.id + "=" + picture.mime + "," + std::to_string(picture.type) + "," +
                     picture.description + "," + std::to_string(picture.bytes));
    }
  }
  return flat;
}

// The 00 bytes unsynchronisation puts into a picture's bytes as the writer makes them.
std::size_t Stuffed(std::size_t picture_bytes) {
  std::size_t stuffed = 0;
  for (std::size_t i = 0; i < picture_bytes; ++i) {
    const auto next = static_cast<std::uint8_t>((i + 1) * 7);
    stuffed += static_cast<std::uint8_t>(i * 7) == 0xFF &&
               (i + 1 == picture_bytes || next >= 0xE0 || next == 0);
  }
  return stuffed;
}

// The frames as the decoder counts them: a picture unsynchronised frame by frame, compressed
// or with no data length indicator, is counted as stored.
std::vector<FrameSpec> AsRead(std::vector<FrameSpec> frames, const TagSpec& layout) {
  for (FrameSpec& frame : frames) {
    if (frame.id == "APIC" && layout.major == 4 && layout.unsynchronised && !layout.data_length &&
        !frame.compressed) {
      frame.picture_bytes += Stuffed(frame.picture_bytes);
    }
  }
  return frames;
}

Member Named(std::string name, Member::Kind kind, std::string text, std::int64_t integer = 0) {
  Member member;
  member.name = std::move(name);
  member.kind = kind;
  member.text = std::move(text);
  member.integer = integer;
  return member;
}
Member Text(std::string name, std::string text) {
  return Named(std::move(name), Member::Kind::kText, std::move(text));
}
Member Number(std::string name, std::int64_t n) {
  return Named(std::move(name), Member::Kind::kInteger, "", n);
}
std::vector<std::string> Expected(const std::vector<FrameSpec>& frames);

// The record a frame of the other kinds is read as, in the JSON's shapes; none for the rest.
FrameRecord ExpectedRecord(const FrameSpec& f) {
  const auto bytes = static_cast<std::int64_t>(f.picture_bytes);
  FrameRecord record;
  std::vector<Member>& m = record.members;
  if (f.id == "WXXX") m = {Text("description", f.description), Text("url", f.values[0])};
  if (f.id == "UFID") m = {Text("owner", f.owner), Text("identifier", f.identifier)};
  if (f.id == "PRIV") m = {Text("owner", f.owner), Number("bytes", bytes)};
  if (f.id == "MCDI") m = {Number("bytes", bytes)};
  if (f.id == "GEOB") {
    m = {Text("mime", f.mime), Text("filename", f.filename), Text("description", f.description),
         Number("bytes", bytes)};
  }
  if (f.id == "POPM") {
    m = {Text("email", f.owner), Number("rating", f.rating)};
    if (f.count >= 0) m.push_back(Number("count", f.count));
  }
  if (f.id == "SYLT") {
    m = {Text("language", f.language), Number("format", 2), Number("type", 1),
         Text("description", f.description), Named("lines", Member::Kind::kRecords, "")};
    for (const auto& [time, text] : f.lines) {
      m.back().records.push_back(FrameRecord{{Number("time", time), Text("text", text)}});
    }
  }
  if (f.id == "RVA2") {
    m = {Text("identification", f.owner), Named("channels", Member::Kind::kRecords, "")};
    for (const auto& [type, adjustment] : f.channels) {
      Member db = Named("adjustment", Member::Kind::kReal, "");
      db.real = adjustment / 512.0;
      m.back().records.push_back(FrameRecord{{Number("type", type), db}});
    }
  }
  if (f.id == "CHAP") m = {Text("id", f.owner), Number("start", f.start), Number("end", f.end)};
  if (f.id == "CTOC") {
    m = {Text("id", f.owner), Named("top_level", Member::Kind::kFlag, ""),
         Named("ordered", Member::Kind::kFlag, ""), Named("children", Member::Kind::kTexts, "")};
    m[1].flag = f.top_level;
    m[2].flag = f.ordered;
    m[3].texts = f.children;
  }
  if (f.id == "CHAP" || f.id == "CTOC") {
    // Their frames are compared flattened: the members of each, in the same order.
    Member own = Named("frames", Member::Kind::kFrames, "");
    for (const std::string& flat : Expected(f.frames)) own.texts.push_back(flat);
    m.push_back(std::move(own));
  }
  return record;
}

// The entries the frames make: each identifier where first met, its frames' values after one
// another.
std::vector<std::string> Expected(const std::vector<FrameSpec>& frames) {
  std::vector<std::string> order;
  for (const FrameSpec& frame : frames) {
    if (std::find(order.begin(), order.end(), frame.id) == order.end()) order.push_back(frame.id);
  }
  std::vector<TagEntry> entries;
  for (const std::string& id : order) {
    TagEntry entry{id, {}, {}, {}, {}, {}, {}};
    for (const FrameSpec& frame : frames) {
      if (frame.id != id) continue;
      if (id == "APIC") {
        entry.pictures.push_back(
            {frame.mime, frame.picture_type, frame.description, frame.picture_bytes, {}});
      } else if (id == "TXXX" || id == "COMM" || id == "USLT") {
        entry.described.push_back(
            {id == "TXXX" ? "" : frame.language, frame.description, frame.values, {}, {}});
      } else if (id == "PCNT" || id == "PCST") {
        entry.numbers.push_back(static_cast<std::uint64_t>(frame.count));
      } else if (FrameRecord record = ExpectedRecord(frame); !record.members.empty()) {
        entry.records.push_back(std::move(record));
      } else {
        entry.values.insert(entry.values.end(), frame.values.begin(), frame.values.end());
      }
    }
    entries.push_back(entry);
  }
  return Flatten(entries);
}

std::string RandomText(std::minstd_rand& random, bool latin1) {
  // The first 11 are ISO-8859-1 (DEL, a line break and U+0080 among them); then the ends of
  // each UTF-8 length and of the ranges around the surrogates, which UTF-16 writes as pairs
  // above U+FFFF.
  static const std::vector<std::string> kPieces = [] {
    std::vector<std::string> pieces;
    std::istringstream all(
        "a|Z| |9|-|\xC3\xA9|\xC3\x9F|\x7F|\xC2\x80|\xC3\xBF|\n|\xCE\xA9|\xD0\x80|\xDF\xBF|"
        "\xE0\xA0\x80|\xE6\x97\xA5|\xED\x9F\xBF|\xEE\x80\x80|\xEF\xBF\xBF|\xF0\x90\x80\x80|"
        "\xF0\x9F\x98\x80|\xF4\x8F\xBF\xBF");
    for (std::string piece; std::getline(all, piece, '|');) pieces.push_back(piece);
    return pieces;
  }();
  std::string text;
  const std::size_t length = random() % 12;
  for (std::size_t i = 0; i < length; ++i) {
    text += kPieces[random() % (latin1 ? 11 : kPieces.size())];
  }
  return text;
}

// Random frames of every kind the version has, with frames of their own when nested is true.
std::vector<FrameSpec> RandomFrames(std::minstd_rand& random, int major, bool nested = true) {
  // Those after the 2.2 names have none in 2.2.
  static const std::vector<std::string> kIds = {
      "TIT2", "TPE1", "TALB", "TCON", "TRCK", "TYER", "TXXX", "COMM", "APIC", "USLT",
      "WOAR", "WXXX", "SYLT", "UFID", "POPM", "PCNT", "GEOB", "MCDI", "IPLS", "GRP1",
      "MVNM", "MVIN", "PRIV", "RVA2", "PCST", "WFED", "TIPL", "CHAP", "CTOC"};
  const std::size_t kinds = major == 2 ? 22 : nested ? kIds.size() : kIds.size() - 2;
  std::vector<FrameSpec> frames(1 + random() % 6);
  for (FrameSpec& frame : frames) {
    frame.id = kIds[random() % kinds];
    frame.owner = RandomText(random, true);
    frame.identifier = "id-" + std::to_string(random());
    frame.mime = random() % 2 == 0 ? "image/png" : "image/jpeg";
    frame.rating = static_cast<int>(random() % 256);
    frame.count = random() % 3 == 0 ? -1 : static_cast<long long>(random() % 0xFFFFFFFF);
    if (frame.id == "PCNT" || frame.id == "PCST") frame.count = frame.count < 0 ? 0 : frame.count;
    frame.start = static_cast<unsigned>(random());
    frame.end = static_cast<unsigned>(random());
    frame.top_level = random() % 2 == 0;
    frame.ordered = random() % 2 == 0;
    for (std::size_t i = random() % 4; i > 0; --i) {
      frame.children.push_back(RandomText(random, true));
      const auto type = static_cast<int>(random() % 256);  // drawn in order, whatever the compiler
      frame.channels.emplace_back(type, static_cast<int>(random() % 65536) - 32768);
    }
    if (nested && (frame.id == "CHAP" || frame.id == "CTOC")) {
      frame.frames = RandomFrames(random, major, false);
    }
    if (frame.id == "MCDI" || frame.id == "PRIV" || frame.id == "GEOB") {
      frame.picture_bytes = random() % 300;
    }
    frame.encoding = static_cast<int>(random() % (major == 4 ? 4 : 2));
    frame.big_endian_bom = random() % 2 == 0;
    const bool latin1 = frame.encoding == 0;
    frame.description = RandomText(random, latin1);
    frame.filename = RandomText(random, latin1);
    frame.language = random() % 2 == 0 ? "eng" : "deu";
    if (major >= 3) {
      frame.compressed = testing::CanCompress() && random() % 5 == 0;
      frame.group = random() % 4 == 0 ? static_cast<int>(random() % 256) : -1;
      // The status flags (2.3's top three bits, 2.4's next three), which change no value.
      frame.status = static_cast<char>((random() % 8) << (major == 3 ? 5 : 4));
    }
    if (frame.id == "APIC") {
      frame.mime = random() % 2 == 0 ? "image/png" : "image/jpeg";
      frame.picture_type = static_cast<int>(random() % 21);
      frame.picture_bytes = random() % 3 == 0 ? 20000 + random() % 20000 : random() % 300;
      continue;
    }
    // A URL is one value, in ISO-8859-1.
    const bool url = frame.id[0] == 'W' && frame.id != "WFED";
    const std::size_t count = url ? 1 : 1 + random() % 3;
    for (std::size_t i = 0; i < count; ++i) {
      std::string value = RandomText(random, latin1 || url);
      if (value.empty() && i + 1 == count) value = "x";  // an empty last value has no end
      frame.values.push_back(value);
      const auto time = static_cast<unsigned>(random());
      frame.lines.emplace_back(time, RandomText(random, latin1));
    }
    frame.final_terminator = random() % 2 == 0 && !url;
  }
  return frames;
}

TagSpec RandomLayout(std::minstd_rand& random, int major) {
  TagSpec layout;
  layout.major = major;
  layout.unsynchronised = random() % 3 == 0;
  layout.padding = random() % 2 == 0 ? 0 : random() % 2000;
  if (layout.major >= 3) layout.extended_header = random() % 4 == 0;
  if (layout.major == 4) {
    layout.header_flag_only = layout.unsynchronised && random() % 2 == 0;
    layout.data_length = random() % 3 == 0;
    layout.plain_sizes = random() % 4 == 0;
  }
  return layout;
}

// Latin-1 text as an ID3v1 tag gives it back: its trailing spaces trimmed.
std::string Trimmed(const std::string& text) {
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Random tags written in every version, encoding and layout read back as they were written: a
// first tag, sometimes a second right after it, a 2.4 tag appended with its footer, an ID3v1
// tag; one read for a lone tag within the first 16384 bytes (and one at the end), no picture's
// bytes read; and a stream handed over in small pieces read as the file is.
TEST(DecodeTag, ReadsBackWhatWasWrittenInEveryVersionAndLayout) {
  std::minstd_rand random(19);
  for (int round = 0; round < 600; ++round) {
    std::string file;
    std::vector<FrameSpec> written;  // as the decoder counts them, in the order of the file
    std::vector<std::string> allowed = {"frame sizes read as plain integers"};
    bool plain_sizes = false;
    const auto add_tag = [&](const TagSpec& layout) {
      const std::vector<FrameSpec> frames = RandomFrames(random, layout.major);
      const std::vector<FrameSpec> read = AsRead(frames, layout);
      written.insert(written.end(), read.begin(), read.end());
      plain_sizes = plain_sizes || layout.plain_sizes;
      file += WriteTag(layout, frames);
    };
    const TagSpec layout = RandomLayout(random, 2 + round % 3);
    add_tag(layout);
    const std::size_t first_tag = file.size();
    const bool second = random() % 6 == 0;
    if (second) {
      const TagSpec next = RandomLayout(random, 2 + static_cast<int>(random() % 3));
      allowed.push_back("a further ID3v2 tag (2." + std::to_string(next.major) + ".0) at byte " +
                        std::to_string(file.size()) + ": its frames follow");
      add_tag(next);
    }
    file += std::string("\xFF\xFB\x90\x00", 4) + std::string(3000, 'a');
    const bool appended = random() % 6 == 0;
    if (appended) {
      TagSpec last = RandomLayout(random, 4);
      last.footer = true;
      allowed.push_back("an ID3v2 tag (2.4.0) appended at byte " + std::to_string(file.size()) +
                        ", with a footer");
      add_tag(last);
    }
    Id3v1Spec v1;
    const bool has_v1 = random() % 4 == 0;
    if (has_v1) {
      v1 = {RandomText(random, true),
            RandomText(random, true),
            RandomText(random, true),
            std::to_string(1900 + random() % 200),
            RandomText(random, true),
            random() % 2 == 0 ? -1 : static_cast<int>(1 + random() % 255),
            static_cast<int>(random() % 256),
            random() % 2 == 0};
      file += WriteId3v1(v1);
    }
    MemorySource source(file);
    const DecodedTag tag = Decode("", &source, std::string(kLatin1));
    const std::string shown =
        "round " + std::to_string(round) + ", version 2." + std::to_string(layout.major);
    ASSERT_TRUE(tag.found) << shown;
    EXPECT_EQ(tag.major, layout.major) << shown;
    EXPECT_EQ(Flatten(tag.entries), Expected(written)) << shown;
    EXPECT_TRUE(tag.skipped.empty()) << shown;
    for (const std::string& warning : tag.warnings) {
      EXPECT_TRUE(std::find(allowed.begin() + (plain_sizes ? 0 : 1), allowed.end(), warning) !=
                  allowed.end())
          << shown << ": " << warning;
    }
    EXPECT_EQ(tag.v1.found, has_v1) << shown;
    if (has_v1) {
      const std::vector<std::string> fields = {tag.v1.title, tag.v1.artist, tag.v1.album,
                                               tag.v1.year, tag.v1.comment};
      const std::vector<std::string> wanted = {Trimmed(v1.title), Trimmed(v1.artist),
                                               Trimmed(v1.album), v1.year, Trimmed(v1.comment)};
      EXPECT_EQ(fields, wanted) << shown;
      EXPECT_EQ(tag.v1.v11 ? tag.v1.track : -1, v1.track) << shown;
      EXPECT_EQ(tag.v1.genre, v1.genre) << shown;
    }
    // The first read holds a tag and the audio after it where they fit; one more reads the end.
    if (first_tag + kAudioProbe <= kFirstRead && !second && !appended && !layout.plain_sizes) {
      EXPECT_EQ(source.reads, file.size() <= kFirstRead ? 1U : 2U) << shown;
    }
    std::size_t pictures = 0;
    for (const FrameSpec& frame : written) pictures += frame.picture_bytes;
    if (!layout.unsynchronised && !second && !appended && pictures > 2 * kTagSearch) {
      EXPECT_LT(source.read_bytes, pictures) << shown;
    }
    std::string from_file;
    AppendDecodedJson(from_file, "f", tag);
    std::string why;
    const std::optional<testing::Json> parsed =
        testing::ParseJson(from_file.substr(0, from_file.size() - 1), &why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_TRUE(tag.warnings.empty() || parsed->Find("warnings") != nullptr) << shown;
    if (file.size() <= kTagSearch) {
      std::vector<std::size_t> pieces(5);
      for (std::size_t& piece : pieces) piece = 1 + random() % 700;
      testing::ChunkedBytes stream(file, pieces, 7);
      StreamTagSource stream_source(stream);
      DecodedTag streamed;
      CodePages latin1(std::string{kLatin1});
      ASSERT_TRUE(DecodeTag(stream_source, streamed, latin1)) << shown;
      std::string from_stream;
      AppendDecodedJson(from_stream, "f", streamed);
      EXPECT_EQ(from_stream, from_file) << shown;
    }
  }
}

std::string Syncsafe(std::size_t n) {
  return {static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F),
          static_cast<char>(n >> 7 & 0x7F), static_cast<char>(n & 0x7F)};
}

// A 2.4 frame, and a 2.4 tag header that says size.
std::string Frame24(const std::string& id, const std::string& data) {
  return id + Syncsafe(data.size()) + std::string(2, '\0') + data;
}
std::string Header24(std::size_t size) { return std::string("ID3\x04\0\0", 6) + Syncsafe(size); }
// A 2.3 frame (a plain size), and a 2.3 tag header with its flags.
std::string Frame23(const std::string& id, const std::string& data) {
  std::string size(4, '\0');
  for (int i = 0; i < 4; ++i) size[i] = static_cast<char>(data.size() >> (24 - 8 * i));
  return id + size + std::string(2, '\0') + data;
}
std::string Header23(std::size_t size, char flags = 0) {
  return std::string("ID3\x03\0", 5) + flags + Syncsafe(size);
}

// The habits of taggers, and damage: what is read, and the warning that says how.
// What the decoder reads of a regular file: a usual tag and the audio after it in one read, its
// end in one more, and a cover's frames not at all (the audio after them is read with the frame
// header that ends the tag).
TEST(DecodeTag, ReadsAFileInAFewSmallReads) {
  FrameSpec title;
  title.id = "TIT2";
  title.values = {"Title"};
  FrameSpec cover;
  cover.id = "APIC";
  cover.picture_bytes = 30000;
  TagSpec padded;
  padded.padding = 100;
  const std::string small = WriteTag(padded, {title});
  const std::string with_cover = WriteTag(padded, {title, cover});
  const std::string audio(100000, '\xFF');
  struct Row {
    const char* what;
    std::string file;
    std::size_t reads;
    std::size_t bytes;
  };
  const std::vector<Row> rows = {
      {"a small file", small + std::string(3000, '\xFF'), 1, small.size() + 3000},
      {"a small tag", small + audio, 2, kFirstRead + kEndRead},
      {"a cover", with_cover + audio, 3, kFirstRead + 8192 + kEndRead},
      // No tag at byte 0: the rest of the bytes a tag is looked for in.
      {"a tag after junk", std::string(9000, 'x') + small + audio, 3,
       kFirstRead + kTagSearch + kEndRead},
  };
  for (const Row& row : rows) {
    MemorySource source(row.file);
    const DecodedTag tag = Decode("", &source, std::string(kLatin1));
    EXPECT_TRUE(tag.found) << row.what;
    EXPECT_EQ(source.reads, row.reads) << row.what;
    EXPECT_EQ(source.read_bytes, row.bytes) << row.what;
  }
}

TEST(DecodeTag, ForgivesTheHabitsOfTaggers) {
  const std::string title = Frame24("TIT2", std::string("\x03Title", 6));
  const std::string album = Frame24("TALB", std::string("\3Album", 6));
  struct Row {
    const char* what;
    std::string bytes;
    std::vector<std::string> values;
    std::string warning;  // one of the warnings, or none
    std::vector<std::string> skipped = {};
    bool ends_file = false;  // the bytes are the whole file, with nothing after them
  };
  std::string compressed = Frame24("TPE1", std::string("\x03xyz", 4));
  compressed[9] = 0x08;
  const std::vector<Row> rows = {
      {"bytes before the tag",
       std::string("\x01\x02\x03", 3) + Header24(title.size()) + title,
       {"TIT2=Title"},
       "tag found at byte 3"},
      {"a tag size too small",
       Header24(title.size()) + title + album + std::string(20, '\0'),
       {"TIT2=Title", "TALB=Album"},
       "frames run past the tag's stated size: read on"},
      {"a frame running past the end",
       Header24(title.size() + 40) + title + "TALB" + std::string("\x00\x7F\x7F\x7F\0\0", 6) +
           std::string(30, 'x'),
       {"TIT2=Title"},
       "TALB: frame size runs past the tag's end"},
      {"an unknown encoding",
       Header24(title.size() + 11) + Frame24("TPE1", "\7x") + title,
       {"TIT2=Title"},
       "TPE1: unknown text encoding 7, frame skipped",
       {"TPE1"}},
      {"a compressed frame",
       Header24(compressed.size() + title.size()) + compressed + title,
       {"TIT2=Title"},
       "TPE1: compressed data broken, skipped",
       {"TPE1"}},
      {"frames it does not decode",
       Header24(24 + title.size()) + Frame24("SYTC", "ab") + Frame24("ETCO", "cd") + title,
       {"TIT2=Title"},
       "",
       {"SYTC", "ETCO"}},
      {"UTF-16 without a byte-order mark, an odd last byte",
       Header24(16) + Frame24("TIT2", std::string("\1A\0B", 4)),
       {"TIT2=A\xEF\xBF\xBD"},
       ""},
      {"a lone surrogate in UTF-16",
       Header24(18) + Frame24("TIT2", std::string("\1\xFF\xFE\0\330A\0", 7)),
       {"TIT2=\xEF\xBF\275A"},
       ""},
      {"UTF-8 that is not",
       Header24(14) + Frame24("TIT2", "\x03\xC3(\xFF"),
       {"TIT2=\xEF\xBF\xBD(\xEF\xBF\xBD"},
       ""},
      {"an identifier with a space",
       Header23(3 * title.size()) + Frame23("TIT2", "\x03Title") +
           Frame23("TST ", std::string("\0Sort", 5)) + Frame23("TALB", "\3Album"),
       {"TIT2=Title", "TST =Sort", "TALB=Album"},
       "\"TST \": a frame whose identifier breaks the rules, read by its size"},
      {"a 2.2 name and a 00 before the padding",
       Header24(title.size() + 20) + Frame24(std::string("TP1\0", 4), "\x03Me") + title,
       {"TP1=Me", "TIT2=Title"},
       "\"TP1\": a frame whose identifier breaks the rules, read by its size"},
      {"terminators at a value's end, a frame of zero bytes",
       Header24(55 + 1000) + Frame24("COMM", std::string("\0engiTunPGAP\0000\0\0", 16)) +
           Frame24("TIT2", std::string(1000, '\0')) +
           Frame24("TALB", std::string("\1\xFF\376A\0\0\0\0\0", 9)),
       {"COMM[eng]iTunPGAP=0", "TALB=A"},
       ""},
      {"a value cut by the file's end",
       Header24(title.size() + 15) + title + "TDRC" + Syncsafe(5) + std::string(2, '\0') + "\00320",
       {"TIT2=Title"},
       "TDRC: cut by the file's end after 3 of 5 bytes",
       {},
       true},
      {"values before the cut kept whole, the cut one left out",
       Header24(310) + "TPE1" + Syncsafe(300) + std::string(2, '\0') +
           std::string("\x03One\0Two\0Thr", 12),
       {"TPE1=One", "TPE1=Two"},
       "TPE1: cut by the file's end after 12 of 300 bytes",
       {},
       true},
      {"a tag size far beyond the file",
       Header24(1000) + title,
       {"TIT2=Title"},
       "the tag's size runs past the file's end: 16 of its 1000 bytes are there",
       {},
       true},
      {"a false unsynchronisation flag",
       Header23(45, '\x80') + Frame23("TPE1", std::string("\0\xFF\0A", 4)) +
           Frame23("TIT2", std::string("\0B", 2)) + Frame23("TALB", std::string("\0\xFF\xE0", 3)),
       {"TPE1=\xC3\xBF", "TPE1=A", "TIT2=B", "TALB=\xC3\xBF\xC3\xA0"},
       "the unsynchronisation flag is false (undoing it breaks the frames): read as stored"},
      {"2.2 names of later frames, skipped",
       std::string("ID3\x02\0\0", 6) + Syncsafe(15) + "STC" + std::string("\0\0\x03", 3) + "abc" +
           "CRM" + std::string("\0\0\0", 3),
       {},
       "",
       {"SYTC", "CRM"}},
      {"padding that is not zero",
       Header24(title.size() + 12) + title + "junk!!!!!!!!",
       {"TIT2=Title"},
       "no frame where one should start, at byte 26: the rest is left"},
  };
  std::vector<Row> all = rows;
  // An appended tag with its footer, then an APE tag (a header, 10 bytes of items, its footer:
  // version 2000, size 42, no item, a header), then an ID3v1 tag.
  const std::string ape_fields =
      std::string("\xD0\7\0\0*\0\0\0\0\0\0\0\0\0\0\x80", 16) + std::string(8, '\0');
  FrameSpec last;
  last.id = "TPE1";
  last.values = {"End"};
  TagSpec appended;
  appended.footer = true;
  all.push_back({"an appended tag, an APE tag and ID3v1 after it",
                 "\xFF\xFB\x90" + std::string(17000, 'a') + WriteTag(appended, {last}) +
                     "APETAGEX" + ape_fields + std::string(10, 'i') + "APETAGEX" + ape_fields +
                     WriteId3v1({}),
                 {"TPE1=End"},
                 "an ID3v2 tag (2.4.0) appended at byte 17003, with a footer",
                 {},
                 true});
  if (testing::CanCompress()) {
    // A compressed frame that inflates past its claim: its data length indicator (after the
    // frame's header) says 2 bytes.
    FrameSpec packed;
    packed.id = "TPE1";
    packed.values = {"Someone"};
    packed.compressed = true;
    std::string bytes = WriteTag({}, {packed}) + title;
    bytes.replace(20, 4, Syncsafe(2));
    all.push_back({"a frame that inflates past its claim",
                   Header24(bytes.size() - 10) + bytes.substr(10),
                   {"TIT2=Title"},
                   "TPE1: inflates past 2 bytes, skipped",
                   {"TPE1"}});
    packed.values = {"Someone else"};
    all.push_back({"a compressed frame", WriteTag({}, {packed}), {"TPE1=Someone else"}, ""});
  }
  for (const Row& row : all) {
    const DecodedTag tag = Decode(row.bytes + std::string(row.ends_file ? 0 : 100, '\0'));
    EXPECT_TRUE(tag.found) << row.what;
    EXPECT_EQ(Flatten(tag.entries), row.values) << row.what;
    EXPECT_EQ(tag.skipped, row.skipped) << row.what;
    if (row.warning.empty()) {
      EXPECT_TRUE(tag.warnings.empty()) << row.what << ": " << tag.warnings.front();
    } else {
      EXPECT_NE(std::find(tag.warnings.begin(), tag.warnings.end(), row.warning),
                tag.warnings.end())
          << row.what;
    }
  }
  // No tag: nothing, whatever the bytes; a header of an unknown version is none.
  for (const std::string& bytes : {std::string(), std::string(20000, '\xFF'),
                                   std::string("ID3\x05\0\0\0\0\0\x10", 10) + title}) {
    EXPECT_FALSE(Decode(bytes).found);
  }
}

}  // namespace
}  // namespace id3sniff

namespace id3sniff {
namespace {

// The text form keeps one value a line: a value's line breaks and control characters, C0, DEL
// and C1, are shown escaped; the characters at their edges are kept; a terminal is shown the
// same.
TEST(DecodedText, ShowsOneValueALine) {
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"x\nTPE1: forged", "x\\nTPE1: forged"},
      {"a\rb\tc", "a\\rb\\tc"},
      {"\x1B[2J\x1F \x7F~", "\\u001B[2J\\u001F \\u007F~"},
      {"\xC2\x80\xC2\x9F\xC2\xA0\xC2\x7F", "\\u0080\\u009F\xC2\xA0\xC2\\u007F"},
      {"\\n", "\\n"},
  };
  for (const auto& [value, shown] : rows) {
    DecodedTag tag;
    tag.found = true;
    tag.major = 4;
    tag.entries.push_back(
        TagEntry{"TIT2", {value}, {{"", value, {value}, {}, {}}}, {}, {}, {}, {}});
    for (const Destination destination : {Destination::PipeOrFile, Destination::Terminal}) {
      std::string text;
      AppendDecodedText(text, "f.mp3", tag, destination);
      std::string expected = "f.mp3\nID3v2.4.0\nTIT2: ";
      for (const std::string_view part :
           {std::string_view(shown), std::string_view("\nTIT2: "), std::string_view(shown),
            std::string_view(": "), std::string_view(shown), std::string_view("\n\n")}) {
        expected += part;
      }
      EXPECT_EQ(text, expected) << value;
    }
  }
}

}  // namespace
}  // namespace id3sniff
