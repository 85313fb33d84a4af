// The friendly fields, each from the frame that holds it, and the CSV and JSON they make.
#include "decode/fields.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support/csv.hpp"
#include "test_support/json.hpp"

namespace id3sniff {
namespace {

// Each call appends a new entry, even for an identifier already added, and marks the tag as a
// found version 2.4 tag.
void Add(DecodedTag& tag, const std::string& id, std::vector<std::string> values) {
  tag.found = true;
  tag.major = 4;
  TagEntry entry;
  entry.id = id;
  entry.values = std::move(values);
  tag.entries.push_back(std::move(entry));
}

// The 7 and 17 are the ID3v1 track and genre index, as the rows expecting "7" and "Rock" show; no
// ID3v2 entry is added, so each field falls back to these.
DecodedTag WithV1() {
  DecodedTag tag;
  tag.v1 = {true, true, "Old Title", "Old Artist", "Old Album", "1999", "old comment", 7, 17, {}};
  return tag;
}

// Each field's rule, one row a case: the tags, the field, what it gives.
TEST(Fields, TakeEachFromTheFrameThatHoldsIt) {
  // An empty expected value means the field finds nothing in that tag.
  const struct {
    std::function<void(DecodedTag&)> tag;
    const char* field;
    const char* value;
  } rows[] = {
      {[](DecodedTag& t) {
         // Two values in one frame come out joined by kJoin.
         Add(t, "TIT2", {"Title", "Subtitle"});
       },
       "title", "Title; Subtitle"},
      {[](DecodedTag& t) { t = WithV1(); }, "title", "Old Title"},
      {[](DecodedTag& t) { t = WithV1(), Add(t, "TPE1", {"New"}); }, "artist", "New"},
      {[](DecodedTag& t) { t = WithV1(); }, "album", "Old Album"},
      {[](DecodedTag& t) { t = WithV1(); }, "year", "1999"},
      {[](DecodedTag& t) { t = WithV1(); }, "track", "7"},
      {[](DecodedTag& t) { t = WithV1(); }, "genre", "Rock"},
      {[](DecodedTag& t) { t = WithV1(); }, "comment", "old comment"},
      {[](DecodedTag& t) { t = WithV1(); }, "version", "1.1"},
      {[](DecodedTag& t) { Add(t, "TDRC", {"2019-05-01"}); }, "date", "2019-05-01"},
      {[](DecodedTag& t) { Add(t, "TDRC", {"2019-05-01"}); }, "year", "2019"},
      {[](DecodedTag& t) { Add(t, "TYER", {"2003"}), Add(t, "TDAT", {"0712"}); }, "date",
       "2003-12-07"},
      {[](DecodedTag& t) { Add(t, "TYER", {"2003"}); }, "date", "2003"},
      {[](DecodedTag& t) { Add(t, "TRCK", {"03/12"}); }, "track", "3"},
      {[](DecodedTag& t) { Add(t, "TRCK", {"03/12"}); }, "tracks", "12"},
      {[](DecodedTag& t) { Add(t, "TRCK", {"5"}); }, "tracks", ""},
      {[](DecodedTag& t) { Add(t, "TPOS", {"1/2"}); }, "disc", "1"},
      {[](DecodedTag& t) { Add(t, "TPOS", {"1/2"}); }, "discs", "2"},
      {[](DecodedTag& t) { Add(t, "TCON", {"(17)"}); }, "genre", "Rock"},
      {[](DecodedTag& t) { Add(t, "TCON", {"(17)Rock"}); }, "genre", "Rock"},
      {[](DecodedTag& t) { Add(t, "TCON", {"(17)(Pop)"}); }, "genre", "Rock; (Pop)"},
      {[](DecodedTag& t) {
         // A bare number is read as a genre index like "(17)", and free text passes through
         // unchanged.
         Add(t, "TCON", {"17", "Shoegaze"});
       },
       "genre", "Rock; Shoegaze"},
      {[](DecodedTag& t) { Add(t, "TCON", {"(RX)(CR)"}); }, "genre", "Remix; Cover"},
      {[](DecodedTag& t) { Add(t, "TCON", {"((Nu) Jazz"}); }, "genre", "(Nu) Jazz"},
      {[](DecodedTag& t) { Add(t, "TCON", {"(191)"}); }, "genre", "Psybient"},
      {[](DecodedTag& t) { Add(t, "TPE2", {"Various"}); }, "albumartist", "Various"},
      {[](DecodedTag& t) { Add(t, "TBPM", {"120"}); }, "TBPM", "120"},
      {[](DecodedTag& t) {
         Add(t, "APIC", {});
         // The type 3 picture wins, even though it is listed after the type 4 one.
         t.entries.back().pictures = {{"image/png", 4, "", 10, {}}, {"image/jpeg", 3, "", 20, {}}};
       },
       "cover", "image/jpeg"},
      {[](DecodedTag& t) {
         Add(t, "APIC", {});
         // With no type 3 picture, the only picture is still given.
         t.entries.back().pictures = {{"image/png", 4, "", 10, {}}};
       },
       "cover", "image/png"},
      {[](DecodedTag& t) {
         Add(t, "COMM", {});
         // The comment with the description iTunNORM is passed over for the one with an empty
         // description.
         t.entries.back().described = {{"eng", "iTunNORM", {"x"}, {}, {}},
                                       {"eng", "", {"mine"}, {}, {}}};
       },
       "comment", "mine"},
      {[](DecodedTag& t) {
         Add(t, "TXXX", {});
         // The field asks in lower case, so the TXXX description must match regardless of case.
         t.entries.back().described = {{"", "MusicBrainz Album Id", {"abc"}, {}, {}}};
       },
       "TXXX:musicbrainz album id", "abc"},
      {[](DecodedTag& t) {
         Add(t, "UFID", {});
         const auto text = [](const char* name, const char* value) {
           Member member;
           member.name = name;
           member.text = value;
           return member;
         };
         FrameRecord other;
         other.members = {text("owner", "x"), text("identifier", "no")};
         FrameRecord brainz;
         brainz.members = {text("owner", "http://musicbrainz.org"), text("identifier", "f00d")};
         // The record owned by the musicbrainz.org URL is chosen, although another UFID record
         // comes first.
         t.entries.back().records = {other, brainz};
       },
       "musicbrainz_trackid", "f00d"},
  };
  // Each row starts from a fresh tag with an empty error, so no row's frames reach another row.
  for (const auto& row : rows) {
    DecodedTag tag;
    row.tag(tag);
    // The field and expected value are printed so a failing row can be told apart.
    EXPECT_EQ(FieldValue(row.field, "p", tag, ""), row.value) << row.field << " " << row.value;
  }
}

// Commas, quotes and line breaks in values, and a path that is no UTF-8, read back by a strict
// reader; the same file as a flat JSON object, numbers as numbers.
TEST(Fields, WriteCsvAndFlatJsonThatReadBack) {
  DecodedTag tag;
  // A comma, quotes and a line break in one value force quoting and doubled quotes in the CSV.
  Add(tag, "TIT2", {"a, \"b\"\nc"});
  // "3/12" gives track 3, written in JSON as a number rather than a string.
  Add(tag, "TRCK", {"3/12"});
  Add(tag, "TPE1", {"line\nbreak"});
  AudioInfo audio;
  // The duration 1.5 is written with three decimals, as 1.500.
  audio.duration = 1.5;
  audio.bitrate = 128000;
  tag.audio = audio;
  const std::vector<std::string> fields = {"path",     "title", "artist", "track",
                                           "duration", "genre", "error"};
  std::string csv;
  AppendCsvHeader(csv, fields);
  // Byte FF is not UTF-8, so this row's path must read back as x, then U+FFFD, then .mp3.
  AppendCsvRow(csv, fields, "x\xFF.mp3", tag, "");
  // The same tag with an error gives empty tag fields; only the path and the error text are
  // filled.
  AppendCsvRow(csv, fields, "gone.mp3", tag, "No such file");
  std::string why;
  // A strict reader: why gets the reason for a refusal, printed along with the CSV.
  const auto records = testing::ParseCsv(csv, &why);
  ASSERT_TRUE(records.has_value()) << why << "\n" << csv;
  EXPECT_EQ(*records, (std::vector<std::vector<std::string>>{
                          fields,
                          {"x\xEF\xBF\xBD.mp3", "a, \"b\"\nc", "line\nbreak", "3", "1.500", "", ""},
                          {"gone.mp3", "", "", "", "", "", "No such file"}}));
  std::string json;
  // Absent genre and error become null; the object ends with an LF.
  AppendFieldsJson(json, fields, "x.mp3", tag, "");
  EXPECT_EQ(json,
            "{\"path\":\"x.mp3\",\"title\":\"a, \\\"b\\\"\\nc\",\"artist\":\"line\\nbreak\","
            "\"track\":3,\"duration\":1.500,"
            "\"genre\":null,\"error\":null}\n");
  // The final LF is cut off before parsing, leaving the object alone.
  EXPECT_TRUE(testing::ParseJson(std::string_view(json).substr(0, json.size() - 1)));
  // The reader itself refuses what breaks the rules.
  for (const char* bad : {"a,\"b\n", "a\"b\n", "a,b\nc\n", "\"a\"b\n", "a\r\n", "a"}) {
    // In turn these are an unclosed quote, a quote in an unquoted field, rows of different widths,
    // text after a closing quote, a CR, and a missing final LF.
    EXPECT_FALSE(testing::ParseCsv(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace id3sniff
