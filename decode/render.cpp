/*
 * Renders a DecodedTag in two forms: one JSON object ending in a newline, and indented lines of
 * text written through a LineWriter. Both walk the same data in the same order: the tag's entries,
 * which hold strings, described texts, pictures, nested records or numbers, then the ID3v1 fields,
 * the audio, the skipped frame IDs and the warnings. Records nest: a record member may hold
 * further records or whole frame lists, so the record and entry writers of each form call one
 * another for every deeper level. In JSON, bytes read in a code page other than their tag's travel
 * beside the text as base64 members. The text form escapes control characters so each value keeps
 * its own line.
 */
#include "decode/render.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "report/json_report.hpp"

namespace id3sniff {
namespace {

// Joins the major version and the revision after a fixed "2.": major 4 and revision 0 give
// "2.4.0".
std::string Version(const DecodedTag& tag) {
  return "2." + std::to_string(tag.major) + "." + std::to_string(tag.revision);
}

// Writes a JSON array of strings, each escaped by AppendJsonString; an empty vector gives [].
void AppendStrings(std::string& out, const std::vector<std::string>& strings) {
  out.push_back('[');
  for (std::size_t i = 0; i < strings.size(); ++i) {
    if (i > 0) out.push_back(',');
    AppendJsonString(out, strings[i]);
  }
  out.push_back(']');
}

// Returns text as the text form shows it, one value a line: a line break or another control
// character of the value (C0, DEL, C1) cannot start a line of its own, nor drive a terminal,
// so it is shown escaped, as \n, \r, \t or \u00XX. A backslash is kept as it is: the JSON
// keeps every value exactly.
std::string Shown(std::string_view text) {
  // Scans first for any byte that could need escaping; 0xC2 is the UTF-8 lead byte of the C1
  // range, so finding it only means the loop below must look at the byte that follows.
  if (std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || b == 0xC2;
      })) {
    return std::string(text);  // nothing to escape, as most values
  }
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](unsigned code) {
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    switch (code) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[code >> 4]);
        out.push_back(kHex[code & 0xF]);
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      escape(static_cast<unsigned char>(text[++i]));  // U+0080 to U+009F
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// The text fields of an ID3v1 tag, by the names both forms give them.
std::array<std::pair<std::string_view, const std::string&>, 5> Id3v1Fields(const Id3v1Tag& v1) {
  // The references point into v1, so the array must not outlive it; the order here matches the
  // index into v1.raw that each field's raw bytes are read from.
  return {{{"title", v1.title},
           {"artist", v1.artist},
           {"album", v1.album},
           {"year", v1.year},
           {"comment", v1.comment}}};
}

// Appends ,"key_base64":"..." where raw holds the bytes that the text under key was read from in
// another code page than its tag said.
void AppendRaw(std::string& out, std::string_view key, std::string_view raw) {
  // An empty raw means the text was read as its tag said, so no member is written.
  if (!raw.empty()) AppendBase64Member(out, key, raw);
}

// Appends ,"key_base64":[...] where a value of count was so read: each value's bytes, or null
// where it was read as its tag said.
void AppendRaws(std::string& out, std::string_view key, const std::vector<std::string>& raws,
                std::size_t count) {
  // Writes nothing when every raw is empty, including when raws itself is empty, so values read as
  // their tags said add no key at all.
  if (std::all_of(raws.begin(), raws.end(), [](const std::string& raw) { return raw.empty(); })) {
    return;
  }
  out += ",\"";
  out += key;
  out += "_base64\":[";
  // The array runs to count, not to raws.size(): a value with no raw entry gets null, which keeps
  // the positions aligned with the values array.
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(',');
    if (i < raws.size() && !raws[i].empty()) {
      out.push_back('"');
      AppendBase64(out, raws[i]);
      out.push_back('"');
    } else {
      out += "null";
    }
  }
  out.push_back(']');
}

// Starts with a comma, so a member must already have been written in the current object.
void AppendKey(std::string& out, std::string_view key) {
  out.push_back(',');
  AppendJsonString(out, key);
  out.push_back(':');
}

std::string Real(double value) {
  std::array<char, 32> digits{};
  // std::to_chars with no format gives the shortest text that reads back as the same double.
  const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return std::string(digits.data(), result.ptr);
}

// Only these frame IDs carry a language in their described texts, in both forms.
bool HasLanguage(std::string_view id) { return id == "COMM" || id == "USLT"; }

void AppendEntriesJson(std::string& out, const std::vector<TagEntry>& entries, bool first);

void AppendRecordJson(std::string& out, const FrameRecord& record) {
  out.push_back('{');
  for (std::size_t i = 0; i < record.members.size(); ++i) {
    const Member& member = record.members[i];
    if (i > 0) out.push_back(',');
    if (member.kind == Member::Kind::kBytes) {
      AppendJsonMember(out, member.name, member.text);  // with its base64 when it is no text
      continue;
    }
    // Every kind handled below first gets its "name": prefix here.
    AppendJsonString(out, member.name);
    out.push_back(':');
    switch (member.kind) {
      case Member::Kind::kText:
      case Member::Kind::kBytes:
        AppendJsonString(out, member.text);
        // Text whose bytes were read in another code page gets a name_base64 member right after
        // it.
        AppendRaw(out, member.name, member.raw);
        break;
      case Member::Kind::kInteger:
        out += std::to_string(member.integer);
        break;
      case Member::Kind::kReal:
        out += Real(member.real);
        break;
      case Member::Kind::kFlag:
        out += member.flag ? "true" : "false";
        break;
      case Member::Kind::kTexts:
        AppendStrings(out, member.texts);
        break;
      case Member::Kind::kRecords:
        out.push_back('[');
        for (std::size_t k = 0; k < member.records.size(); ++k) {
          if (k > 0) out.push_back(',');
          // Each nested record recurses into this function and becomes its own object in the
          // array.
          AppendRecordJson(out, member.records[k]);
        }
        out.push_back(']');
        break;
      case Member::Kind::kFrames:
        out.push_back('{');
        // first is true because the opening brace was just written, so the first frame takes no
        // leading comma.
        AppendEntriesJson(out, member.frames, true);
        out.push_back('}');
        break;
    }
  }
  out.push_back('}');
}

// Appends "ID":[...] for each entry, each after a comma but the first when first is true.
void AppendEntriesJson(std::string& out, const std::vector<TagEntry>& entries, bool first) {
  for (const TagEntry& entry : entries) {
    if (!first) out.push_back(',');
    first = false;
    AppendJsonString(out, entry.id);
    out.push_back(':');
    // Only the first non-empty list among pictures, described texts, records and numbers is
    // written; an entry with none of these writes its plain values.
    if (!entry.pictures.empty()) {
      out.push_back('[');
      for (std::size_t i = 0; i < entry.pictures.size(); ++i) {
        const Picture& picture = entry.pictures[i];
        out += i > 0 ? ",{\"mime\":" : "{\"mime\":";
        AppendJsonString(out, picture.mime);
        out += ",\"type\":" + std::to_string(picture.type) + ",\"description\":";
        AppendJsonString(out, picture.description);
        AppendRaw(out, "description", picture.raw_description);
        // Only the picture's size in bytes is written, not its data.
        out += ",\"bytes\":" + std::to_string(picture.bytes) + "}";
      }
      out.push_back(']');
    } else if (!entry.described.empty()) {
      out.push_back('[');
      for (std::size_t i = 0; i < entry.described.size(); ++i) {
        const DescribedText& text = entry.described[i];
        out += i > 0 ? ",{" : "{";
        // For COMM and USLT a language member comes first in each object.
        if (HasLanguage(entry.id)) {
          out += "\"language\":";
          AppendJsonString(out, text.language);
          out += ",";
        }
        out += "\"description\":";
        AppendJsonString(out, text.description);
        AppendRaw(out, "description", text.raw_description);
        out += ",\"text\":";
        AppendStrings(out, text.text);
        AppendRaws(out, "text", text.raw_text, text.text.size());
        out += "}";
      }
      out.push_back(']');
    } else if (!entry.records.empty()) {
      out.push_back('[');
      for (std::size_t i = 0; i < entry.records.size(); ++i) {
        if (i > 0) out.push_back(',');
        AppendRecordJson(out, entry.records[i]);
      }
      out.push_back(']');
    } else if (!entry.numbers.empty()) {
      out.push_back('[');
      for (std::size_t i = 0; i < entry.numbers.size(); ++i) {
        if (i > 0) out.push_back(',');
        out += std::to_string(entry.numbers[i]);
      }
      out.push_back(']');
    } else {
      AppendStrings(out, entry.values);
      // The raw key is the frame ID itself, so raw values of a TIT2 entry go under TIT2_base64.
      AppendRaws(out, entry.id, entry.raw_values, entry.values.size());
    }
  }
}

// The members of a record that fit on its line ("name=value, ..."), as the text form shows
// them.
std::string Scalars(const FrameRecord& record) {
  std::string line;
  for (const Member& member : record.members) {
    std::string value;
    switch (member.kind) {
      case Member::Kind::kText:
      case Member::Kind::kBytes:
        value = Shown(member.text);
        break;
      case Member::Kind::kInteger:
        value = std::to_string(member.integer);
        break;
      case Member::Kind::kReal:
        value = Real(member.real);
        break;
      case Member::Kind::kFlag:
        value = member.flag ? "yes" : "no";
        break;
      case Member::Kind::kTexts:
        value = "[";
        for (const std::string& text : member.texts) {
          // Texts are joined by spaces inside brackets: "a" and "b" give [a b]. Before the first
          // text value holds only "[", hence the size check.
          if (value.size() > 1) value += ' ';
          value += Shown(text);
        }
        value += ']';
        break;
      case Member::Kind::kRecords:
      case Member::Kind::kFrames:
        // Nested records and frames get lines of their own from AppendRecordText, so they add no
        // name=value pair here.
        continue;
    }
    if (!line.empty()) line += ", ";
    line += member.name;
    line += '=';
    line += value;
  }
  return line;
}

void AppendEntriesText(LineWriter& lines, const std::vector<TagEntry>& entries,
                       const std::string& indent);

// Appends a record's line, then a line for each of its nested records and frames, indented.
void AppendRecordText(LineWriter& lines, std::string_view head, const FrameRecord& record,
                      const std::string& indent) {
  // A record whose members are all nested still gets this line, with nothing after the colon.
  lines.Append(indent).Append(head).Append(": ").Append(Scalars(record)).EndLine();
  for (const Member& member : record.members) {
    for (const FrameRecord& nested : member.records) {
      // A nested record is headed by the name of the member that holds it, two spaces further in;
      // each level of recursion adds two more.
      AppendRecordText(lines, member.name, nested, indent + "  ");
    }
    AppendEntriesText(lines, member.frames, indent + "  ");
  }
}

void AppendEntriesText(LineWriter& lines, const std::vector<TagEntry>& entries,
                       const std::string& indent) {
  // Unlike the JSON form, every list of an entry is printed, each value on its own line with the
  // frame ID in front.
  for (const TagEntry& entry : entries) {
    for (const std::string& value : entry.values) {
      lines.Append(indent).Append(entry.id).Append(": ").Append(Shown(value)).EndLine();
    }
    for (const DescribedText& text : entry.described) {
      for (const std::string& value : text.text) {
        lines.Append(indent).Append(entry.id).Append(": ");
        // A described text prints as ID: [language] description: value, with the bracketed part
        // only for COMM and USLT.
        if (HasLanguage(entry.id)) lines.Append("[").Append(Shown(text.language)).Append("] ");
        lines.Append(Shown(text.description)).Append(": ").Append(Shown(value)).EndLine();
      }
    }
    for (const Picture& picture : entry.pictures) {
      lines.Append(indent)
          .Append(entry.id)
          .Append(": ")
          .Append(Shown(picture.mime))
          .Append(", type ")
          .Append(picture.type)
          .Append(", \"")
          .Append(Shown(picture.description))
          .Append("\", ")
          .Append(std::to_string(picture.bytes))
          .Append(" bytes")
          .EndLine();
    }
    for (const FrameRecord& record : entry.records)
      AppendRecordText(lines, entry.id, record, indent);
    for (const std::uint64_t number : entry.numbers) {
      lines.Append(indent).Append(entry.id).Append(": ").Append(std::to_string(number)).EndLine();
    }
  }
}

}  // namespace

void AppendDecodedJson(std::string& out, std::string_view path, const DecodedTag& tag) {
  out.push_back('{');
  // path opens the object, so every later member, frames included, can begin with a comma; this is
  // why first is false below.
  AppendJsonMember(out, "path", path);
  AppendKey(out, "ID3v2");
  if (tag.found) {
    AppendJsonString(out, Version(tag));
  } else {
    out += "null";
  }
  // Frame IDs become members of the top-level object itself, right after the ID3v2 version.
  AppendEntriesJson(out, tag.entries, false);
  AppendKey(out, "ID3v1");
  const Id3v1Tag& v1 = tag.v1;
  if (v1.found) {
    out += v1.v11 ? "{\"version\":\"1.1\"" : "{\"version\":\"1.0\"";
    const auto fields = Id3v1Fields(v1);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const auto& [key, value] = fields[i];
      // Empty fields are left out, and their raw bytes with them.
      if (value.empty()) continue;
      AppendKey(out, key);
      AppendJsonString(out, value);
      AppendRaw(out, key, v1.raw[i]);
    }
    // A track number is written only for ID3v1.1, and a genre of 255 is left out.
    if (v1.v11) out += ",\"track\":" + std::to_string(v1.track);
    if (v1.genre != 255) out += ",\"genre\":" + std::to_string(v1.genre);
    out.push_back('}');
  } else {
    out += "null";
  }
  // A null pointer is passed when tag.audio is empty.
  AppendAudioJson(out, tag.audio ? &*tag.audio : nullptr);
  if (!tag.skipped.empty()) {
    AppendKey(out, "skipped");
    AppendStrings(out, tag.skipped);
  }
  if (!tag.warnings.empty() || !tag.audio_warnings.empty()) {
    AppendKey(out, "warnings");
    // Tag and audio warnings are joined into one array, tag warnings first; the copy leaves tag
    // unchanged.
    std::vector<std::string> warnings = tag.warnings;
    warnings.insert(warnings.end(), tag.audio_warnings.begin(), tag.audio_warnings.end());
    AppendStrings(out, warnings);
  }
  // The newline ends the object, so each file's tag takes exactly one line of output.
  out += "}\n";
}

void AppendDecodedText(std::string& out, std::string_view path, const DecodedTag& tag,
                       Destination destination) {
  LineWriter lines(out, destination);
  lines.Append(path).EndLine();
  // Frames are printed right after the version line, before any ID3v1 lines.
  lines.Append(tag.found ? "ID3v" + Version(tag) : "no ID3v2 tag").EndLine();
  const Id3v1Tag& v1 = tag.v1;
  AppendEntriesText(lines, tag.entries, "");
  if (v1.found) {
    lines.Append(v1.v11 ? "ID3v1.1" : "ID3v1.0").EndLine();
    for (const auto& [key, value] : Id3v1Fields(v1)) {
      if (!value.empty())
        lines.Append("ID3v1 ").Append(key).Append(": ").Append(Shown(value)).EndLine();
    }
    if (v1.v11) lines.Append("ID3v1 track: ").Append(v1.track).EndLine();
    if (v1.genre != 255) lines.Append("ID3v1 genre: ").Append(v1.genre).EndLine();
  }
  if (tag.audio) lines.Append("audio: ").Append(AudioLine(*tag.audio)).EndLine();
  if (!tag.skipped.empty()) {
    lines.Append("skipped:");
    for (const std::string& id : tag.skipped) lines.Append(" ").Append(id);
    lines.EndLine();
  }
  // Tag warnings print before audio warnings, the same order as the JSON array.
  for (const auto* warnings : {&tag.warnings, &tag.audio_warnings}) {
    for (const std::string& warning : *warnings) {
      lines.Append("warning: ").Append(warning).EndLine();
    }
  }
  // The empty line separates this file's block from the next one.
  lines.EndLine();
}

}  // namespace id3sniff
