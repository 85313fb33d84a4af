// Text tags call ISO-8859-1, written in the code pages taggers used (encoded by iconv here), read
// back from whole files.
#include "decode/charset.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decode/id3v2.hpp"
#include "decode/render.hpp"
#include "test_support/base64.hpp"
#include "test_support/code_page.hpp"
#include "test_support/json.hpp"
#include "test_support/memory_source.hpp"
#include "test_support/tag_writer.hpp"

namespace id3sniff {
namespace {

// text (UTF-8) in code_page.
std::string Encoded(const std::string& text, const std::string& code_page) {
  const std::optional<std::string> encoded = testing::InCodePage(text, code_page);
  EXPECT_TRUE(encoded) << text << " in " << code_page;
  return encoded.value_or("");
}

// bytes as the test writer takes ISO-8859-1 text: each byte the character of that number.
std::string AsLatin1(const std::string& bytes) {
  std::string out;
  for (const char b : bytes) {
    const auto c = static_cast<unsigned char>(b);
    if (c < 0x80) {
      out.push_back(b);
    } else {
      out.push_back(static_cast<char>(0xC0 | c >> 6));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// A file whose title, artist and album are bytes (in encoding 0) in an ID3v2.3 tag and in an
// ID3v1 tag, where each field is cut at its 30 bytes.
constexpr const char* kIds[] = {"TIT2", "TPE1", "TALB"};

std::string FileOf(const std::vector<std::string>& bytes) {
  std::vector<testing::FrameSpec> frames;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    testing::FrameSpec frame;
    frame.id = kIds[i];
    frame.values = {AsLatin1(bytes[i])};
    frame.encoding = 0;
    frames.push_back(frame);
  }
  testing::TagSpec tag;
  tag.major = 3;
  testing::Id3v1Spec v1;
  v1.title = AsLatin1(bytes[0].substr(0, 30));
  v1.artist = AsLatin1(bytes[1].substr(0, 30));
  v1.album = AsLatin1(bytes[2].substr(0, 30));
  v1.year = "2001";
  return testing::WriteTag(tag, frames) + std::string(500, '\0') + testing::WriteId3v1(v1);
}

// The whole characters of text (UTF-8) whose bytes in code_page lie within the first 30.
std::string Within30Bytes(const std::string& text, const std::string& code_page) {
  std::string kept;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    while (i + length < text.size() &&
           (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
      ++length;
    }
    const std::string character = text.substr(i, length);
    bytes += Encoded(character, code_page).size();
    if (bytes > 30) break;
    kept += character;
    i += length;
  }
  return kept;
}

DecodedTag Decoded(const std::string& file, const std::string& charset = {}) {
  testing::MemorySource source(file);
  CodePages pages(charset);
  DecodedTag tag;
  EXPECT_TRUE(DecodeTag(source, tag, pages));
  return tag;
}

std::string Value(const DecodedTag& tag, const std::string& id) {
  for (const TagEntry& entry : tag.entries) {
    if (entry.id == id && !entry.values.empty()) return entry.values[0];
  }
  return "(none)";
}

struct Row {
  std::string code_page;  // that the text is written in, as iconv names it
  std::string read_as;    // that it is read in; empty: ISO-8859-1, as the tag says
  std::vector<std::string> text;
};

// The file's text as read: ID3v2's title, artist, album, then ID3v1's.
std::vector<std::string> TextOf(const DecodedTag& tag) {
  return {Value(tag, "TIT2"), Value(tag, "TPE1"), Value(tag, "TALB"),
          tag.v1.title,       tag.v1.artist,      tag.v1.album};
}

TEST(CodePages, ReadsEachFamilyWhereItsBytesLeaveNoDoubtAndWesternTextAsItSays) {
  if (!DetectsCodePages()) GTEST_SKIP() << "built without uchardet: no code page is detected";
  const std::vector<Row> rows = {
      {"CP1251", "WINDOWS-1251", {"Лучшие песни", "Кино", "Группа крови"}},
      {"CP1251", "WINDOWS-1251", {"Я хочу быть с тобой", "Наутилус Помпилиус", "Титаник"}},
      {"KOI8-R", "KOI8-R", {"Звезда по имени Солнце", "Кино", "Звезда по имени Солнце"}},
      {"CP1253", "WINDOWS-1253", {"Άσπρη μέρα και για μας", "Μίκης Θεοδωράκης", "Ρωμιοσύνη"}},
      {"ISO-8859-7", "ISO-8859-7", {"Συννεφιασμένη Κυριακή", "Βασίλης Τσιτσάνης", "Τα τραγούδια"}},
      {"SHIFT_JIS", "CP932", {"ファースト・ラヴ", "宇多田ヒカル", "First Love"}},
      {"SHIFT_JIS", "CP932", {"川の流れのように", "美空ひばり", "川の流れのように"}},
      {"GBK", "GB18030", {"月亮代表我的心", "邓丽君", "岛国之情歌第四集"}},
      // Each of these, read in another family's code page, passed for it until a check of
      // the family's words stopped it.
      {"GBK", "GB18030", {"吻别", "张学友", "吻别"}},
      {"GBK", "GB18030", {"红豆", "林俊杰", "童话"}},
      {"GBK", "GB18030", {"江南", "Beyond", "吻别"}},
      {"BIG5", "CP950", {"愛情釀的酒", "紅螞蟻", "紅螞蟻"}},
      {"BIG5", "CP950", {"甜蜜蜜", "周華健", "朋友"}},
      // The detector says Big5, whose bytes GBK's are too: the bytes leave a doubt.
      {"GBK", "", {"演员", "杨臣刚", "叶惠美"}},
      {"EUC-KR", "CP949", {"사랑했지만", "김광석", "김광석 세번째"}},
      {"EUC-KR", "CP949", {"봄날", "방탄소년단", "You Never Walk Alone"}},
      // Western names, in the code pages their taggers wrote: all read as ISO-8859-1 says.
      {"LATIN1", "", {"Jóga", "Björk", "Homogenic"}},
      {"LATIN1", "", {"Þú ert jörðin", "Ólafur Arnalds", "Ísland"}},
      {"LATIN1", "", {"Tous les garçons et les filles", "Françoise Hardy", "Mon amie la rose"}},
      {"LATIN1", "", {"Straße der Sehnsucht", "Herbert Grönemeyer", "Ö"}},
      {"LATIN1", "", {"Saudade", "Kent", "Ö"}},  // the detector says Cyrillic of one byte
      {"LATIN1", "", {"¿Dónde jugarán los niños?", "Maná", "Señorita ©1992"}},
      {"LATIN1", "", {"Søvnløs", "Anne Linnet", "Kærlighed"}},
      {"LATIN1", "", {"Vårvindar friska", "Åge Aleksandersen", "Älska mig"}},
      {"CP1252", "", {"Cœur de pirate", "Mötley Crüe", "½ Price – Zeitgeist ®"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> bytes;
    for (const std::string& text : row.text) bytes.push_back(Encoded(text, row.code_page));
    const DecodedTag tag = Decoded(FileOf(bytes));
    std::vector<std::string> wanted = row.text;
    std::vector<std::string> latin1;
    for (std::size_t i = 0; i < 3; ++i) latin1.push_back(AsLatin1(bytes[i]));
    if (row.read_as.empty()) wanted = latin1;
    // ID3v1 holds each text's first 30 bytes: a character they cut is left out.
    for (std::size_t i = 0; i < 3; ++i) {
      wanted.push_back(row.read_as.empty() ? AsLatin1(bytes[i].substr(0, 30))
                                           : Within30Bytes(row.text[i], row.code_page));
    }
    EXPECT_EQ(TextOf(tag), wanted) << row.code_page << ": " << row.text[0];
    std::string warning;
    for (std::size_t i = 0; i < 3; ++i) {
      if (bytes[i] != row.text[i]) warning += std::string(kIds[i]) + ", ";
    }
    warning += "ID3v1: text called ISO-8859-1 read as " + row.read_as +
               ", which its bytes leave no doubt of";
    EXPECT_EQ(tag.warnings,
              row.read_as.empty() ? std::vector<std::string>{} : std::vector<std::string>{warning})
        << row.text[0];
    // Nothing is lost: the JSON holds the bytes of what was converted.
    std::string json;
    AppendDecodedJson(json, "f", tag);
    const std::optional<testing::Json> parsed = testing::ParseJson(json.substr(0, json.size() - 1));
    ASSERT_TRUE(parsed);
    const testing::Json* raw = parsed->Find("TIT2_base64");
    EXPECT_EQ(raw != nullptr, !row.read_as.empty()) << row.text[0];
    if (raw != nullptr) {
      ASSERT_EQ(raw->items.size(), 1U);
      EXPECT_EQ(testing::DecodeBase64(raw->items[0].text), bytes[0]) << row.text[0];
    }
  }
}

// Each text of a row written in its own code page (UTF-8 under encoding 0 among them).
struct NamedRow {
  std::string charset;                                    // --charset's choice; empty: detected
  std::vector<std::pair<std::string, std::string>> text;  // UTF-8, and the code page it is in
  std::vector<std::string> wanted;                        // TextOf the file
  std::vector<std::string> warnings;
};

TEST(CodePages, ReadsUtf8AsUtf8AndTextInTheCodePageNamed) {
  const std::string kino_cp1251 = AsLatin1(Encoded("Кино", "CP1251"));
  const std::vector<NamedRow> rows = {
      {"",
       {{"Björk — Jóga", "UTF-8"}, {"А Лучшие песни группы Кино", "UTF-8"}, {"Homogenic", "UTF-8"}},
       {"Björk — Jóga", "А Лучшие песни группы Кино", "Homogenic", "Björk — Jóga",
        // 30 bytes cut the artist inside a character, which is left out.
        Within30Bytes("А Лучшие песни группы Кино", "UTF-8"), "Homogenic"},
       {"TIT2, TPE1, ID3v1: text called ISO-8859-1 is UTF-8: read as UTF-8"}},
      // One tagger's UTF-8 beside another's Windows-1251: each read as what it is.
      {"",
       {{"Кино", "UTF-8"}, {"Группа крови", "CP1251"}, {"Звезда по имени Солнце", "CP1251"}},
       {"Кино", "Группа крови", "Звезда по имени Солнце", "Кино", "Группа крови",
        "Звезда по имени Солнце"},
       {"TIT2, ID3v1: text called ISO-8859-1 is UTF-8: read as UTF-8",
        "TPE1, TALB, ID3v1: text called ISO-8859-1 read as WINDOWS-1251, which its bytes leave no "
        "doubt of"}},
      {"CP1250",
       {{"Zażółć gęślą jaźń", "CP1250"}, {"Czesław Niemen", "CP1250"}, {"Dziwny jest", "CP1250"}},
       {"Zażółć gęślą jaźń", "Czesław Niemen", "Dziwny jest", "Zażółć gęślą jaźń", "Czesław Niemen",
        "Dziwny jest"},
       {}},
      {std::string(kLatin1),
       {{"Кино", "CP1251"}, {"Кино", "UTF-8"}, {"Группа крови", "CP1251"}},
       {kino_cp1251, AsLatin1("Кино"), AsLatin1(Encoded("Группа крови", "CP1251")), kino_cp1251,
        AsLatin1("Кино"), AsLatin1(Encoded("Группа крови", "CP1251"))},
       {}},
  };
  for (const NamedRow& row : rows) {
    if (row.warnings.size() > 1 && !DetectsCodePages()) continue;  // no detector in this build
    std::vector<std::string> bytes;
    for (const auto& [text, code_page] : row.text) bytes.push_back(Encoded(text, code_page));
    const DecodedTag tag = Decoded(FileOf(bytes), row.charset);
    EXPECT_EQ(TextOf(tag), row.wanted) << row.charset;
    EXPECT_EQ(tag.warnings, row.warnings) << row.charset;
  }
}

// Tags made at random of a family's words: none read in a code page that is not theirs (Western
// words never in any), and most read in theirs.
TEST(CodePages, ReadsNoTagInACodePageNotItsOwn) {
  if (!DetectsCodePages()) GTEST_SKIP() << "built without uchardet: no code page is detected";
  struct Family {
    std::string code_page;             // the words are written in
    std::vector<std::string> read_as;  // the code pages that read them right; none: ISO-8859-1
    int right_percent;                 // at least this share is read right
    std::vector<std::string> words;
  };
  const std::vector<Family> families = {
      {"CP1251",
       {"WINDOWS-1251"},
       90,
       {"Лучшие", "песни", "Кино", "Группа", "крови", "Звезда", "Солнце", "Алиса", "осень", "ДДТ",
        "Земфира", "Аквариум", "вишня", "Ёлка"}},
      {"KOI8-R",
       {"KOI8-R"},
       90,
       {"Лучшие", "песни", "Кино", "Группа", "крови", "Звезда", "Солнце"}},
      {"CP1253",
       {"WINDOWS-1253", "ISO-8859-7"},
       90,
       {"Άσπρη", "μέρα", "Χάρις", "Αλεξίου", "Κυριακή", "τραγούδια", "Ζωή", "Βίσση", "θάλασσα"}},
      {"GBK",
       {"GB18030"},
       60,
       {"月亮", "代表", "我的心", "邓丽君", "甜蜜蜜", "周杰伦", "童话", "光良", "后来", "朋友"}},
      {"BIG5",
       {"CP950"},
       60,
       {"月亮", "代表", "我的心", "鄧麗君", "甜蜜蜜", "周杰倫", "童話", "光良", "後來", "朋友"}},
      {"EUC-KR",
       {"CP949", "EUC-KR"},
       60,
       {"사랑했지만", "김광석", "아리랑", "조용필", "바람의", "노래", "좋은", "날", "아이유"}},
      {"SHIFT_JIS",
       {"CP932"},
       60,
       {"東京", "くるり", "千本桜", "初音ミク", "残酷な", "天使の", "テーゼ", "宇多田", "ヒカル"}},
      {"LATIN1", {}, 100, {"Björk",   "Jóga",      "Sigur",  "Rós",   "Ágætis", "Þú",     "ert",
                           "jörðin",  "Françoise", "Céline", "Ärzte", "Maná",   "¿Dónde", "Ö",
                           "Søvnløs", "Åge",       "½",      "©1974", "Mötley", "Crüe"}},
  };
  std::mt19937 random(28);
  for (const Family& family : families) {
    int right = 0;
    constexpr int kTags = 60;
    for (int n = 0; n < kTags; ++n) {
      std::vector<std::string> text(3);
      for (std::string& field : text) {
        for (std::size_t words = 1 + random() % 3; words > 0; --words) {
          field += (field.empty() ? "" : " ") + family.words[random() % family.words.size()];
        }
      }
      std::vector<std::string> bytes;
      bytes.reserve(text.size());
      for (const std::string& field : text) bytes.push_back(Encoded(field, family.code_page));
      const DecodedTag tag = Decoded(FileOf(bytes));
      const bool latin1 = tag.warnings.empty() && Value(tag, "TIT2") == AsLatin1(bytes[0]);
      const bool as_written = Value(tag, "TIT2") == text[0] && Value(tag, "TPE1") == text[1] &&
                              Value(tag, "TALB") == text[2];
      const bool named = std::any_of(
          family.read_as.begin(), family.read_as.end(), [&](const std::string& code_page) {
            return tag.warnings.size() == 1 &&
                   tag.warnings[0].find(" read as " + code_page + ",") != std::string::npos;
          });
      EXPECT_TRUE(latin1 || (as_written && named))
          << family.code_page << ": " << text[0] << " | " << text[1] << " | " << text[2];
      right += family.read_as.empty() ? latin1 : as_written && named;
    }
    EXPECT_GE(right * 100, family.right_percent * kTags) << family.code_page;
  }
}

TEST(CodePages, NamesEveryIconvCodePageAndEachNameOfLatin1) {
  EXPECT_EQ(CodePageNamed("latin1"), std::string(kLatin1));
  EXPECT_EQ(CodePageNamed("ISO_8859-1"), std::string(kLatin1));
  EXPECT_EQ(CodePageNamed("cp1250"), "cp1250");
  EXPECT_EQ(CodePageNamed("Shift_JIS"), "Shift_JIS");
  EXPECT_EQ(CodePageNamed("klingon"), std::nullopt);
  EXPECT_EQ(CodePageNamed(""), std::nullopt);
  EXPECT_EQ(CodePageNamed("UTF-8//IGNORE"), std::nullopt);
}

}  // namespace
}  // namespace id3sniff
