/*
 * Turns a decoded tag into the values of named output fields and writes them as CSV or JSON rows.
 * FieldValue is the hub: friendly names map to ID3v2 frames with ID3v1 fallbacks, "TXXX:" names
 * map to user text, and any other name is read as a frame identifier. The CSV and JSON writers
 * call FieldValue once per requested field, in the order given, so the header and every row line
 * up. The helpers keep no state and only read the DecodedTag they are handed.
 */
#include "decode/fields.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>

#include "report/json_report.hpp"
#include "report/utf8.hpp"

namespace id3sniff {
namespace {

// The ID3v1 genres, 0-79 from its standard and 80-191 as Winamp extended them.
constexpr std::array<std::string_view, 192> kGenres = {"Blues",
                                                       "Classic Rock",
                                                       "Country",
                                                       "Dance",
                                                       "Disco",
                                                       "Funk",
                                                       "Grunge",
                                                       "Hip-Hop",
                                                       "Jazz",
                                                       "Metal",
                                                       "New Age",
                                                       "Oldies",
                                                       "Other",
                                                       "Pop",
                                                       "R&B",
                                                       "Rap",
                                                       "Reggae",
                                                       "Rock",
                                                       "Techno",
                                                       "Industrial",
                                                       "Alternative",
                                                       "Ska",
                                                       "Death Metal",
                                                       "Pranks",
                                                       "Soundtrack",
                                                       "Euro-Techno",
                                                       "Ambient",
                                                       "Trip-Hop",
                                                       "Vocal",
                                                       "Jazz+Funk",
                                                       "Fusion",
                                                       "Trance",
                                                       "Classical",
                                                       "Instrumental",
                                                       "Acid",
                                                       "House",
                                                       "Game",
                                                       "Sound Clip",
                                                       "Gospel",
                                                       "Noise",
                                                       "Alt. Rock",
                                                       "Bass",
                                                       "Soul",
                                                       "Punk",
                                                       "Space",
                                                       "Meditative",
                                                       "Instrumental Pop",
                                                       "Instrumental Rock",
                                                       "Ethnic",
                                                       "Gothic",
                                                       "Darkwave",
                                                       "Techno-Industrial",
                                                       "Electronic",
                                                       "Pop-Folk",
                                                       "Eurodance",
                                                       "Dream",
                                                       "Southern Rock",
                                                       "Comedy",
                                                       "Cult",
                                                       "Gangsta Rap",
                                                       "Top 40",
                                                       "Christian Rap",
                                                       "Pop/Funk",
                                                       "Jungle",
                                                       "Native American",
                                                       "Cabaret",
                                                       "New Wave",
                                                       "Psychedelic",
                                                       "Rave",
                                                       "Showtunes",
                                                       "Trailer",
                                                       "Lo-Fi",
                                                       "Tribal",
                                                       "Acid Punk",
                                                       "Acid Jazz",
                                                       "Polka",
                                                       "Retro",
                                                       "Musical",
                                                       "Rock & Roll",
                                                       "Hard Rock",
                                                       "Folk",
                                                       "Folk-Rock",
                                                       "National Folk",
                                                       "Swing",
                                                       "Fast-Fusion",
                                                       "Bebop",
                                                       "Latin",
                                                       "Revival",
                                                       "Celtic",
                                                       "Bluegrass",
                                                       "Avantgarde",
                                                       "Gothic Rock",
                                                       "Progressive Rock",
                                                       "Psychedelic Rock",
                                                       "Symphonic Rock",
                                                       "Slow Rock",
                                                       "Big Band",
                                                       "Chorus",
                                                       "Easy Listening",
                                                       "Acoustic",
                                                       "Humour",
                                                       "Speech",
                                                       "Chanson",
                                                       "Opera",
                                                       "Chamber Music",
                                                       "Sonata",
                                                       "Symphony",
                                                       "Booty Bass",
                                                       "Primus",
                                                       "Porn Groove",
                                                       "Satire",
                                                       "Slow Jam",
                                                       "Club",
                                                       "Tango",
                                                       "Samba",
                                                       "Folklore",
                                                       "Ballad",
                                                       "Power Ballad",
                                                       "Rhythmic Soul",
                                                       "Freestyle",
                                                       "Duet",
                                                       "Punk Rock",
                                                       "Drum Solo",
                                                       "A Cappella",
                                                       "Euro-House",
                                                       "Dance Hall",
                                                       "Goa",
                                                       "Drum & Bass",
                                                       "Club-House",
                                                       "Hardcore",
                                                       "Terror",
                                                       "Indie",
                                                       "BritPop",
                                                       "Afro-Punk",
                                                       "Polsk Punk",
                                                       "Beat",
                                                       "Christian Gangsta Rap",
                                                       "Heavy Metal",
                                                       "Black Metal",
                                                       "Crossover",
                                                       "Contemporary Christian",
                                                       "Christian Rock",
                                                       "Merengue",
                                                       "Salsa",
                                                       "Thrash Metal",
                                                       "Anime",
                                                       "JPop",
                                                       "Synthpop",
                                                       "Abstract",
                                                       "Art Rock",
                                                       "Baroque",
                                                       "Bhangra",
                                                       "Big Beat",
                                                       "Breakbeat",
                                                       "Chillout",
                                                       "Downtempo",
                                                       "Dub",
                                                       "EBM",
                                                       "Eclectic",
                                                       "Electro",
                                                       "Electroclash",
                                                       "Emo",
                                                       "Experimental",
                                                       "Garage",
                                                       "Global",
                                                       "IDM",
                                                       "Illbient",
                                                       "Industro-Goth",
                                                       "Jam Band",
                                                       "Krautrock",
                                                       "Leftfield",
                                                       "Lounge",
                                                       "Math Rock",
                                                       "New Romantic",
                                                       "Nu-Breakz",
                                                       "Post-Punk",
                                                       "Post-Rock",
                                                       "Psytrance",
                                                       "Shoegaze",
                                                       "Space Rock",
                                                       "Trop Rock",
                                                       "World Music",
                                                       "Neoclassical",
                                                       "Audiobook",
                                                       "Audio Theatre",
                                                       "Neue Deutsche Welle",
                                                       "Podcast",
                                                       "Indie Rock",
                                                       "G-Funk",
                                                       "Dubstep",
                                                       "Garage Rock",
                                                       "Psybient"};

// The friendly names, in the order the man page lists them.
constexpr std::array<std::string_view, 26> kFriendly = {"path",        "title",
                                                        "artist",      "album",
                                                        "albumartist", "date",
                                                        "year",        "track",
                                                        "tracks",      "disc",
                                                        "discs",       "genre",
                                                        "composer",    "comment",
                                                        "cover",       "duration",
                                                        "bitrate",     "sample_rate",
                                                        "channels",    "lyrics",
                                                        "rating",      "musicbrainz_trackid",
                                                        "version",     "warnings",
                                                        "error",       "encoder"};

// The fields whose values are numbers, written as such in JSON where they are.
constexpr std::array<std::string_view, 10> kNumeric = {
    "year",     "track",   "tracks",      "disc",     "discs",
    "duration", "bitrate", "sample_rate", "channels", "rating"};

// Only ASCII digits count, and an empty string is false, so callers leave "" and signed or spaced
// text unchanged.
bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Empty values are skipped so no separator is doubled or left dangling: {"a", "", "b"} gives "a",
// kJoin, "b", and an all-empty list gives "".
std::string Joined(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& value : values) {
    if (value.empty()) continue;
    if (!joined.empty()) joined += kJoin;
    joined += value;
  }
  return joined;
}

// The first entry with the identifier wins, so every helper below ignores later duplicates of a
// frame.
const TagEntry* Entry(const DecodedTag& tag, std::string_view id) {
  for (const TagEntry& entry : tag.entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

// The values of a text (or URL) frame, joined.
std::string Text(const DecodedTag& tag, std::string_view id) {
  // A missing frame and a frame whose values are all empty both give "", which is the case
  // FieldValue's ID3v1 fallback tests for.
  const TagEntry* entry = Entry(tag, id);
  return entry == nullptr ? std::string() : Joined(entry->values);
}

// The member of a record, where it has one.
const Member* Find(const FrameRecord& record, std::string_view name) {
  // As with Entry, only the first member of that name is seen.
  for (const Member& member : record.members) {
    if (member.name == name) return &member;
  }
  return nullptr;
}

// A number written without its leading zeros ("03" is 3), or the text as it is.
std::string Number(std::string_view text) {
  while (text.size() > 1 && text.front() == ' ') text.remove_prefix(1);
  while (text.size() > 1 && text.back() == ' ') text.remove_suffix(1);
  // Spaces are trimmed but never down to nothing. Text that is not all digits then comes back
  // trimmed but otherwise untouched: " 03 " gives "3", "000" gives "0", "3a" stays "3a".
  if (!IsDigits(text)) return std::string(text);
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  return std::string(text);
}

// "3/12": the part before the slash, or after it.
std::string Part(const std::string& value, bool total) {
  // With no slash, the part is the whole value and the total is "". "3/12" has its slash at 1, so
  // the part is "3" and the total "12". "/12" gives a part of "", because Number keeps the empty
  // text.
  const std::size_t slash = value.find('/');
  if (slash == std::string::npos) return total ? std::string() : Number(value);
  return Number(total ? std::string_view(value).substr(slash + 1)
                      : std::string_view(value).substr(0, slash));
}

// A TCON value as names: "(17)" and "17" are Rock, "(17)Rock" is Rock once, "(RX)" Remix,
// "(CR)" Cover, "((" the start of a name that itself begins with "(".
void AddGenres(std::string_view value, std::vector<std::string>& names) {
  // Drops empty names and duplicates and keeps the order of first appearance, so "(17)Rock" yields
  // Rock only once.
  const auto add = [&names](std::string name) {
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(std::move(name));
    }
  };
  // A bare number of one to three digits is an index; from_chars cannot overflow an int here. "17"
  // gives Rock, while "255" has no name and is kept as "255".
  if (IsDigits(value) && value.size() <= 3) {
    int index = 0;
    std::from_chars(value.data(), value.data() + value.size(), index);
    add(std::string(GenreName(index).empty() ? value : GenreName(index)));
    return;
  }
  // Consumes the leading "(…)" references one by one; a leading "((" marks an escaped name and
  // stops the loop. "(17)(RX)" adds Rock, then Remix, and leaves "", which add drops.
  while (value.starts_with('(') && !value.starts_with("((")) {
    const std::size_t close = value.find(')');
    // An unclosed "(" is no reference, so the rest is kept as a name.
    if (close == std::string_view::npos) break;
    const std::string_view inside = value.substr(1, close - 1);
    if (inside == "RX") {
      add("Remix");
    } else if (inside == "CR") {
      add("Cover");
    } else if (IsDigits(inside) && inside.size() <= 3) {
      int index = 0;
      std::from_chars(inside.data(), inside.data() + inside.size(), index);
      // An index with no name gives "", which add drops, so "(200)" adds nothing. A bare "200" is
      // kept instead.
      add(std::string(GenreName(index)));
    } else {
      // The value still starts with this "(", and the whole remainder is added below.
      break;  // a name in parentheses, kept as written
    }
    value.remove_prefix(close + 1);
  }
  // "((Foo)" becomes the name "(Foo)".
  if (value.starts_with("((")) value.remove_prefix(1);
  add(std::string(value));
}

// Every TCON value contributes names. The ID3v1 genre byte is used only when TCON produced none,
// and a byte with no name gives "".
std::string Genre(const DecodedTag& tag) {
  std::vector<std::string> names;
  if (const TagEntry* entry = Entry(tag, "TCON")) {
    for (const std::string& value : entry->values) AddGenres(value, names);
  }
  if (names.empty() && tag.v1.found) return std::string(GenreName(tag.v1.genre));
  return Joined(names);
}

// TDRC is taken whole when present. Otherwise TYER is used, with TDAT added when both fit: TYER
// "1999" and TDAT "3112" give "1999-12-31", with MM taken from TDAT[2..3] and DD from TDAT[0..1].
std::string Date(const DecodedTag& tag) {
  std::string date = Text(tag, "TDRC");
  if (date.empty()) {
    date = Text(tag, "TYER");
    // TDAT is DDMM, the day and month of TYER's year.
    const std::string day_month = Text(tag, "TDAT");
    // Any other shape, such as a two-digit year or a TDAT of "31-1", leaves the year as it is
    // without a day.
    if (date.size() == 4 && day_month.size() == 4 && IsDigits(day_month)) {
      date.append(1, '-').append(day_month, 2, 2).append(1, '-').append(day_month, 0, 2);
    }
  }
  // The ID3v1 year is used only when no ID3v2 date frame gave any text.
  if (date.empty() && tag.v1.found) date = tag.v1.year;
  return date;
}

// The comment a person wrote: COMM without a description first (iTunes keeps its figures
// under descriptions such as iTunNORM), else the first; else ID3v1's.
std::string Comment(const DecodedTag& tag) {
  // A COMM entry that holds no described texts falls through to ID3v1 just as a missing one does.
  if (const TagEntry* entry = Entry(tag, "COMM"); entry != nullptr && !entry->described.empty()) {
    for (const DescribedText& text : entry->described) {
      if (text.description.empty()) return Joined(text.text);
    }
    return Joined(entry->described.front().text);
  }
  return tag.v1.found ? tag.v1.comment : std::string();
}

// Gives the MIME type of the chosen picture, not its data: the first front cover (type 3), else
// the first picture, else "".
std::string Cover(const DecodedTag& tag) {
  const TagEntry* entry = Entry(tag, "APIC");
  if (entry == nullptr || entry->pictures.empty()) return {};
  for (const Picture& picture : entry->pictures) {
    if (picture.type == 3) return picture.mime;  // the front cover
  }
  return entry->pictures.front().mime;
}

// Scans records in order and skips those whose "owner" member differs from owner when one is
// given, or that lack the member. The first hit is returned, with integers written in decimal.
std::string RecordMember(const DecodedTag& tag, std::string_view id, std::string_view name,
                         std::string_view owner = {}) {
  const TagEntry* entry = Entry(tag, id);
  if (entry == nullptr) return {};
  for (const FrameRecord& record : entry->records) {
    if (!owner.empty()) {
      const Member* of = Find(record, "owner");
      if (of == nullptr || of->text != owner) continue;
    }
    if (const Member* member = Find(record, name)) {
      return member->kind == Member::Kind::kInteger ? std::to_string(member->integer)
                                                    : member->text;
    }
  }
  return {};
}

// An exact description match is preferred; only then are descriptions compared with ASCII A-Z
// folded to lower case. Other bytes, including non-ASCII letters, must match exactly.
std::string UserText(const DecodedTag& tag, std::string_view description) {
  const TagEntry* entry = Entry(tag, "TXXX");
  if (entry == nullptr) return {};
  for (const DescribedText& text : entry->described) {
    if (text.description == description) return Joined(text.text);
  }
  const auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    return out;
  };
  for (const DescribedText& text : entry->described) {
    if (lower(text.description) == lower(description)) return Joined(text.text);
  }
  return {};
}

// Any frame by its identifier: a text or URL frame's values, the texts of TXXX, COMM and USLT,
// PCNT's count.
std::string Frame(const DecodedTag& tag, std::string_view id) {
  // Gathers everything the entry holds into one string: plain values, then each described text's
  // texts with their descriptions dropped, then picture MIME types, then counters in decimal.
  // Joined drops the empty ones.
  const TagEntry* entry = Entry(tag, id);
  if (entry == nullptr) return {};
  std::vector<std::string> values = entry->values;
  for (const DescribedText& text : entry->described) {
    values.insert(values.end(), text.text.begin(), text.text.end());
  }
  for (const Picture& picture : entry->pictures) values.push_back(picture.mime);
  for (const std::uint64_t number : entry->numbers) values.push_back(std::to_string(number));
  return Joined(values);
}

// Fixed notation with the given number of decimals, for example 183.5 with 3 gives "183.500".
std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals).ptr;
  return std::string(buffer, end);
}

// Text as well-formed UTF-8: each byte of no character becomes U+FFFD.
std::string Utf8(std::string_view text) {
  // ASCII bytes pass straight through. At other bytes, Utf8SequenceLength gives the length of the
  // character starting there; a length of 0 emits U+FFFD for that single byte and resumes at the
  // next one, so a bad byte never swallows the bytes after it.
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out.push_back(text[i++]);
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

// Values are made UTF-8 first. They are quoted only when they hold a comma, quote, CR or LF, and
// inner quotes are doubled: a,"b" is written as "a,""b""".
void AppendCsvField(std::string& out, std::string_view value) {
  const std::string text = Utf8(value);
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    out += text;
    return;
  }
  out.push_back('"');
  for (const char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

// The column order of the default output.
std::vector<std::string> DefaultFields() {
  return {"path", "artist", "album",    "title",   "track", "disc",
          "year", "genre",  "duration", "bitrate", "cover", "error"};
}

// Accepts a friendly name, "TXXX:" followed by a non-empty description, or any four characters
// from A-Z and 0-9 taken as a frame identifier. Whether a tag holds that frame is not checked.
bool KnownField(std::string_view name) {
  if (std::find(kFriendly.begin(), kFriendly.end(), name) != kFriendly.end()) return true;
  if (name.starts_with("TXXX:") && name.size() > 5) return true;
  return name.size() == 4 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

// An index outside 0-191 gives an empty view, which callers treat as no name.
std::string_view GenreName(int index) {
  return index >= 0 && index < static_cast<int>(kGenres.size())
             ? kGenres[static_cast<std::size_t>(index)]
             : std::string_view();
}

// The order of checks matters: path and error are answered first, then a non-empty error blanks
// every other field. Friendly names are matched before the TXXX prefix, and the final fallback
// reads any other name as a frame identifier.
std::string FieldValue(std::string_view field, std::string_view path, const DecodedTag& tag,
                       std::string_view error) {
  const Id3v1Tag& v1 = tag.v1;
  // The ID3v2 value, else the ID3v1 one.
  const auto either = [&](std::string_view id, const std::string& old) {
    std::string value = Text(tag, id);
    return value.empty() && v1.found ? old : value;
  };
  // With no audio information, every audio field below gives "".
  const AudioInfo* audio = tag.audio ? &*tag.audio : nullptr;
  if (field == "path") return std::string(path);
  if (field == "error") return std::string(error);
  if (!error.empty()) return {};
  if (field == "title") return either("TIT2", v1.title);
  if (field == "artist") return either("TPE1", v1.artist);
  if (field == "album") return either("TALB", v1.album);
  if (field == "albumartist") return Text(tag, "TPE2");
  if (field == "composer") return Text(tag, "TCOM");
  if (field == "date") return Date(tag);
  // The first four characters of the date when they are digits: "1999-12-31" gives "1999", while
  // "99" gives "".
  if (field == "year") {
    const std::string date = Date(tag);
    return date.size() >= 4 && IsDigits(date.substr(0, 4)) ? date.substr(0, 4) : std::string();
  }
  // TRCK "3/12" gives a track of "3" and tracks of "12". With no TRCK, an ID3v1.1 tag supplies the
  // track, but never the total.
  if (field == "track" || field == "tracks") {
    const std::string value = Text(tag, "TRCK");
    if (value.empty() && v1.v11 && field == "track") return std::to_string(v1.track);
    return Part(value, field == "tracks");
  }
  if (field == "disc" || field == "discs") return Part(Text(tag, "TPOS"), field == "discs");
  if (field == "genre") return Genre(tag);
  if (field == "comment") return Comment(tag);
  if (field == "cover") return Cover(tag);
  if (field == "lyrics") return Frame(tag, "USLT");
  if (field == "rating") return RecordMember(tag, "POPM", "rating");
  if (field == "musicbrainz_trackid") {
    return RecordMember(tag, "UFID", "identifier", "http://musicbrainz.org");
  }
  // An ID3v2 tag wins over ID3v1: a major of 3 and a revision of 0 give "2.3.0".
  if (field == "version") {
    if (tag.found)
      return std::to_string(2) + "." + std::to_string(tag.major) + "." +
             std::to_string(tag.revision);
    return v1.found ? (v1.v11 ? "1.1" : "1.0") : std::string();
  }
  // The tag's warnings come first, then the audio warnings, as one joined string.
  if (field == "warnings") {
    std::vector<std::string> all = tag.warnings;
    all.insert(all.end(), tag.audio_warnings.begin(), tag.audio_warnings.end());
    return Joined(all);
  }
  // A missing duration or a bitrate of zero gives "", while sample rate and channels are printed
  // whenever audio is present.
  if (field == "duration") return audio && audio->duration ? Fixed(*audio->duration, 3) : "";
  if (field == "bitrate") return audio && audio->bitrate ? std::to_string(audio->bitrate) : "";
  if (field == "sample_rate") return audio ? std::to_string(audio->sample_rate) : "";
  if (field == "channels") return audio ? std::to_string(audio->channels()) : "";
  if (field == "encoder") return audio ? audio->encoder : "";
  // "TXXX:" with its five characters stripped leaves the description; every other name, such as
  // "TBPM", goes to Frame.
  if (field.starts_with("TXXX:")) return UserText(tag, field.substr(5));
  return Frame(tag, field);
}

// The header cells are the field names themselves, escaped like any other value.
void AppendCsvHeader(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendCsvField(out, fields[i]);
  }
  out.push_back('\n');
}

// One cell per field, in the header's order, so the columns match.
void AppendCsvRow(std::string& out, const std::vector<std::string>& fields, std::string_view path,
                  const DecodedTag& tag, std::string_view error) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendCsvField(out, FieldValue(fields[i], path, tag, error));
  }
  out.push_back('\n');
}

// Writes one object per line, with members in the order of fields.
void AppendFieldsJson(std::string& out, const std::vector<std::string>& fields,
                      std::string_view path, const DecodedTag& tag, std::string_view error) {
  out.push_back('{');
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out.push_back(',');
    if (fields[i] == "path") {
      AppendJsonMember(out, "path", path);  // and path_base64 where it is no UTF-8
      continue;
    }
    const std::string value = FieldValue(fields[i], path, tag, error);
    AppendJsonString(out, fields[i]);
    out.push_back(':');
    // Numbers are left unquoted only for numeric fields whose value is plain decimal: digits with
    // at most one interior dot and no leading zero other than "0" or "0.x". So "183.500" and "0"
    // become numbers, while "03" or "1." stay strings.
    const bool numeric = std::find(kNumeric.begin(), kNumeric.end(), fields[i]) != kNumeric.end();
    const bool number = numeric && !value.empty() &&
                        std::all_of(value.begin(), value.end(),
                                    [](char c) { return (c >= '0' && c <= '9') || c == '.'; }) &&
                        value.front() != '.' && value.back() != '.' &&
                        std::count(value.begin(), value.end(), '.') <= 1 &&
                        (value.size() == 1 || value.front() != '0' || value[1] == '.');
    // An empty value becomes null for every field, not only the numeric ones.
    if (value.empty()) {
      out += "null";
    } else if (number) {
      out += value;
    } else {
      AppendJsonString(out, value);
    }
  }
  out += "}\n";
}

}  // namespace id3sniff
