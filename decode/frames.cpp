#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "decode/frames_internal.hpp"
#include "decode/text_internal.hpp"

namespace id3sniff {
namespace {

// Packs an identifier of up to 4 bytes into a number, for a switch on it.
constexpr std::uint32_t Pack(std::string_view id) {
  std::uint32_t n = 0;
  for (const char c : id) n = n << 8 | static_cast<std::uint8_t>(c);
  return n;
}

// The values of a text, of which a cut frame holds only the start: the value that the cut
// ends is left out, not shown as if whole.
std::vector<std::string> Values(int encoding, std::string_view text, bool cut) {
  if (cut) {
    std::size_t width = 1;
    std::size_t whole = 0;  // the bytes up to and with the last terminator
    for (std::string_view rest = text;;) {
      const std::size_t at = TerminatorAt(encoding, rest, width);
      if (at == std::string_view::npos) break;
      whole += at + width;
      rest.remove_prefix(at + width);
    }
    text = text.substr(0, whole);
  }
  return DecodeValues(encoding, text);
}

// Returns how many of the stored bytes undo to the first decoded ones (a 00 after FF is
// dropped in undoing).
std::size_t StoredLength(std::string_view stored, std::size_t decoded) {
  std::size_t i = 0;
  for (; i < stored.size() && decoded > 0; ++i, --decoded) {
    if (stored[i] == '\xFF' && i + 1 < stored.size() && stored[i + 1] == '\0') ++i;
  }
  return i;
}

// Adds values of the encoding to to, and to raw_to the bytes of those read in another code page
// than ISO-8859-1 (encoding -1: a URL, always ISO-8859-1).
void AddValues(std::vector<std::string>& to, std::vector<std::string>& raw_to,
               std::vector<std::string> values, int encoding, const std::string& id,
               TagBuilder& tag) {
  for (std::string& value : values) {
    to.push_back(tag.Keep(std::move(value), id));
    if (encoding != 0) continue;
    std::string raw;
    tag.Latin1(to.back(), raw, id);
    if (raw.empty()) continue;
    raw_to.resize(to.size());
    raw_to.back() = std::move(raw);
  }
}

// Takes a string of the encoding up to its terminator (or the end) off in, as UTF-8.
std::string TakeText(Cursor& in, int encoding) {
  std::string_view rest = in.rest();
  std::string text = TakeString(encoding, rest);
  in.Take(in.size() - rest.size());
  return text;
}

Member Text(std::string name, std::string text) {
  Member member;
  member.name = std::move(name);
  member.text = std::move(text);
  return member;
}

// A member that holds text of the frame's encoding, kept within the file's values.
Member EncodedText(std::string name, std::string text, int encoding, const std::string& id,
                   TagBuilder& tag) {
  Member member = Text(std::move(name), tag.Keep(std::move(text), id));
  if (encoding == 0) tag.Latin1(member.text, member.raw, id);
  return member;
}

Member Integer(std::string name, std::int64_t value) {
  Member member;
  member.name = std::move(name);
  member.kind = Member::Kind::kInteger;
  member.integer = value;
  return member;
}

// A counter of any width, big-endian, held to what a JSON reader takes whole.
std::int64_t Counter(std::string_view bytes) {
  std::uint64_t n = 0;
  for (const char b : bytes) {
    if (n > (std::uint64_t{1} << 53)) return std::int64_t{1} << 53;
    n = n << 8 | static_cast<std::uint8_t>(b);
  }
  return static_cast<std::int64_t>(std::min(n, std::uint64_t{1} << 53));
}

void AddRecord(FrameBody& body, std::vector<Member> members, TagBuilder& tag) {
  tag.Entry(body.id).records.push_back(FrameRecord{std::move(members)});
}

void ReadText(FrameBody& body, int encoding, TagBuilder& tag) {
  TagEntry& entry = tag.Entry(body.id);
  AddValues(entry.values, entry.raw_values, Values(encoding, body.bytes.TakeRest(), body.cut),
            encoding, body.id, tag);
}

// TXXX; COMM and USLT, which have a language first.
void ReadDescribed(FrameBody& body, int encoding, bool language, TagBuilder& tag) {
  Cursor& in = body.bytes;
  DescribedText text;
  if (language) text.language = DecodeString(0, in.Take(std::min<std::size_t>(3, in.size())));
  text.description = tag.Keep(TakeText(in, encoding), body.id);
  if (encoding == 0) tag.Latin1(text.description, text.raw_description, body.id);
  AddValues(text.text, text.raw_text, Values(encoding, in.TakeRest(), body.cut), encoding, body.id,
            tag);
  tag.Entry(body.id).described.push_back(std::move(text));
}

void ReadPicture(FrameBody& body, int encoding, TagBuilder& tag) {
  Cursor& in = body.bytes;
  const std::size_t head = in.size();
  Picture picture;
  if (body.major == 2) {
    // 2.2 names the image's format in 3 letters where later versions have a MIME type.
    const std::string format = DecodeString(0, in.Take(std::min<std::size_t>(3, in.size())));
    picture.mime = format == "JPG" ? "image/jpeg" : format == "PNG" ? "image/png" : format;
  } else {
    picture.mime = TakeText(in, 0);
  }
  if (!in.empty()) picture.type = in.Byte();
  picture.description = tag.Keep(TakeText(in, encoding), body.id);
  if (encoding == 0) tag.Latin1(picture.description, picture.raw_description, body.id);
  // The encoding byte, then what the head held before the picture's bytes.
  std::uint64_t before = 1 + head - in.size();
  if (!body.stored.empty()) before = StoredLength(body.stored, before);
  picture.bytes = body.size > before ? body.size - before : 0;
  tag.Entry(body.id).pictures.push_back(std::move(picture));
}

// The bytes of a frame after what was taken of its head (with its encoding byte, if any).
std::int64_t CountedBytes(const FrameBody& body, std::size_t head, std::size_t left,
                          bool encoding) {
  std::uint64_t before = (encoding ? 1 : 0) + head - left;
  if (!body.stored.empty()) before = StoredLength(body.stored, before);
  return static_cast<std::int64_t>(body.size > before ? body.size - before : 0);
}

// A URL, ISO-8859-1 to the frame's end or a 00; a cut one is left out.
void ReadUrl(FrameBody& body, TagBuilder& tag) {
  std::vector<std::string> values = Values(0, body.bytes.TakeRest(), body.cut);
  if (values.size() > 1) values.resize(1);
  TagEntry& entry = tag.Entry(body.id);
  AddValues(entry.values, entry.raw_values, std::move(values), -1, body.id, tag);
}

void ReadUserUrl(FrameBody& body, int encoding, TagBuilder& tag) {
  Member description =
      EncodedText("description", TakeText(body.bytes, encoding), encoding, body.id, tag);
  std::vector<std::string> url = Values(0, body.bytes.TakeRest(), body.cut);
  AddRecord(body,
            {std::move(description),
             Text("url", url.empty() ? std::string() : tag.Keep(std::move(url[0]), body.id))},
            tag);
}

void ReadSyncedLyrics(FrameBody& body, int encoding, TagBuilder& tag) {
  Cursor& in = body.bytes;
  std::vector<Member> members = {Text("language", DecodeString(0, in.Take(3)))};
  members.push_back(Integer("format", in.Byte()));
  members.push_back(Integer("type", in.Byte()));
  members.push_back(EncodedText("description", TakeText(in, encoding), encoding, body.id, tag));
  Member lines;
  lines.name = "lines";
  lines.kind = Member::Kind::kRecords;
  while (in.ok() && !in.empty()) {
    std::string text = TakeText(in, encoding);
    const auto time = static_cast<std::int64_t>(in.Integer(4));
    if (!in.ok()) break;  // a pair cut short: left out
    lines.records.push_back(FrameRecord{
        {Integer("time", time), EncodedText("text", std::move(text), encoding, body.id, tag)}});
  }
  members.push_back(std::move(lines));
  AddRecord(body, std::move(members), tag);
}

void ReadFileId(FrameBody& body, TagBuilder& tag) {
  std::string owner = TakeText(body.bytes, 0);
  Member identifier = Text("identifier", std::string(body.bytes.TakeRest()));
  identifier.kind = Member::Kind::kBytes;
  AddRecord(body, {Text("owner", std::move(owner)), std::move(identifier)}, tag);
}

void ReadPopularimeter(FrameBody& body, TagBuilder& tag) {
  Cursor& in = body.bytes;
  std::vector<Member> members = {Text("email", tag.Keep(TakeText(in, 0), body.id))};
  members.push_back(Integer("rating", in.Byte()));
  if (in.ok() && !in.empty()) members.push_back(Integer("count", Counter(in.TakeRest())));
  AddRecord(body, std::move(members), tag);
}

void ReadPrivate(FrameBody& body, TagBuilder& tag) {
  const std::size_t head = body.bytes.size();
  std::string owner = TakeText(body.bytes, 0);
  AddRecord(body,
            {Text("owner", std::move(owner)),
             Integer("bytes", CountedBytes(body, head, body.bytes.size(), false))},
            tag);
}

void ReadObject(FrameBody& body, int encoding, TagBuilder& tag) {
  Cursor& in = body.bytes;
  const std::size_t head = in.size();
  std::vector<Member> members = {Text("mime", TakeText(in, 0))};
  members.push_back(EncodedText("filename", TakeText(in, encoding), encoding, body.id, tag));
  members.push_back(EncodedText("description", TakeText(in, encoding), encoding, body.id, tag));
  members.push_back(Integer("bytes", CountedBytes(body, head, in.size(), true)));
  AddRecord(body, std::move(members), tag);
}

// The frames at the end of a chapter or a table of contents, as the tag's own.
bool ReadOwnFrames(FrameBody& body, std::vector<Member>& members, TagBuilder& tag) {
  Member frames;
  frames.name = "frames";
  frames.kind = Member::Kind::kFrames;
  if (!body.bytes.empty()) {
    if (!body.read_frames) {
      tag.Warn(body.id + ": frames inside a chapter's own frames left");
    } else {
      DecodedTag inner;
      TagBuilder builder(inner, tag);
      if (!body.read_frames(body.bytes.TakeRest(), builder)) return false;
      frames.frames = std::move(inner.entries);
      for (std::string& id : inner.skipped) tag.Skip(body.id + "/" + id);
      for (std::string& warning : inner.warnings) tag.Warn(body.id + "/" + warning);
    }
  }
  members.push_back(std::move(frames));
  return true;
}

bool ReadChapter(FrameBody& body, TagBuilder& tag) {
  Cursor& in = body.bytes;
  std::vector<Member> members = {Text("id", TakeText(in, 0))};
  members.push_back(Integer("start", static_cast<std::int64_t>(in.Integer(4))));
  members.push_back(Integer("end", static_cast<std::int64_t>(in.Integer(4))));
  in.Take(8);  // the start and end offsets, in bytes: FF FF FF FF when unused
  if (!ReadOwnFrames(body, members, tag)) return false;
  AddRecord(body, std::move(members), tag);
  return true;
}

bool ReadToc(FrameBody& body, TagBuilder& tag) {
  Cursor& in = body.bytes;
  std::vector<Member> members = {Text("id", TakeText(in, 0))};
  const std::uint8_t flags = in.Byte();
  Member top_level;
  top_level.name = "top_level";
  top_level.kind = Member::Kind::kFlag;
  top_level.flag = (flags & 0x02) != 0;
  Member ordered = top_level;
  ordered.name = "ordered";
  ordered.flag = (flags & 0x01) != 0;
  members.push_back(std::move(top_level));
  members.push_back(std::move(ordered));
  Member children;
  children.name = "children";
  children.kind = Member::Kind::kTexts;
  for (std::size_t count = in.Byte(); count > 0 && !in.empty(); --count) {
    children.texts.push_back(TakeText(in, 0));
  }
  members.push_back(std::move(children));
  if (!ReadOwnFrames(body, members, tag)) return false;
  AddRecord(body, std::move(members), tag);
  return true;
}

void ReadVolume(FrameBody& body, TagBuilder& tag) {
  Cursor& in = body.bytes;
  std::vector<Member> members = {Text("identification", TakeText(in, 0))};
  Member channels;
  channels.name = "channels";
  channels.kind = Member::Kind::kRecords;
  while (in.size() >= 4) {
    const std::uint8_t type = in.Byte();
    // A signed 16-bit count of 1/512 dB.
    const auto adjustment = static_cast<std::int16_t>(static_cast<std::uint16_t>(in.Integer(2)));
    in.Take((in.Byte() + 7) / 8);  // the peak, which is not shown
    if (!in.ok()) break;
    Member db;
    db.name = "adjustment";
    db.kind = Member::Kind::kReal;
    db.real = adjustment / 512.0;
    channels.records.push_back(FrameRecord{{Integer("type", type), std::move(db)}});
  }
  members.push_back(std::move(channels));
  AddRecord(body, std::move(members), tag);
}

// The kinds whose frames start with a text encoding byte.
bool HasEncoding(FrameKind kind) {
  switch (kind) {
    case FrameKind::kText:
    case FrameKind::kUserText:
    case FrameKind::kComment:
    case FrameKind::kPicture:
    case FrameKind::kUserUrl:
    case FrameKind::kSyncedLyrics:
    case FrameKind::kObject:
      return true;
    default:
      return false;
  }
}

}  // namespace

TagEntry& TagBuilder::Entry(const std::string& id) {
  std::vector<TagEntry>& entries = tag_.entries;
  // A tag has a few dozen identifiers: a look along them beats hashing. Past that (a tag of
  // thousands of distinct frames) the index keeps each look constant.
  constexpr std::size_t kLookAlong = 32;
  if (entries.size() <= kLookAlong) {
    for (TagEntry& entry : entries) {
      if (entry.id == id) return entry;
    }
    if (entries.size() < kLookAlong) {
      entries.emplace_back().id = id;
      return entries.back();
    }
    for (std::size_t i = 0; i < entries.size(); ++i) index_.emplace(entries[i].id, i);
  }
  const auto [found, added] = index_.try_emplace(id, entries.size());
  if (added) entries.emplace_back().id = id;
  return entries[found->second];
}

std::string TagBuilder::Keep(std::string value, std::string_view id) {
  if (root_ != this) return root_->Keep(std::move(value), id);
  const std::uint64_t left = kValuesLimit - std::min(value_bytes_, kValuesLimit);
  if (value.size() > left) {
    std::size_t keep = static_cast<std::size_t>(left);
    // Cut before a UTF-8 sequence, not inside one.
    while (keep > 0 && (static_cast<std::uint8_t>(value[keep]) & 0xC0) == 0x80) --keep;
    value.resize(keep);
    if (value_bytes_ < kValuesLimit) {
      Warn(std::string(id) + ": the file's values pass " + std::to_string(kValuesLimit) +
           " bytes: cut there");
    }
    value_bytes_ = kValuesLimit;
    return value;
  }
  value_bytes_ += value.size();
  return value;
}

void TagBuilder::Latin1(std::string& text, std::string& raw, std::string_view id, bool cut_end) {
  if (root_ != this) return root_->Latin1(text, raw, id, cut_end);
  // ISO-8859-1 decoded each byte to one character: where all are ASCII, nothing else reads
  // them otherwise.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<std::uint8_t>(c) < 0x80; }) ||
      pages_->choice() == kLatin1) {
    return;
  }
  raw.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    raw.push_back(lead < 0x80 ? static_cast<char>(lead)
                              : static_cast<char>((lead & 0x03) << 6 | (text[++i] & 0x3F)));
  }
  const auto note = [&id](std::vector<std::string>& ids) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.emplace_back(id);
  };
  if (!pages_->detect()) {
    std::string converted;
    if (pages_->converters().Convert(pages_->choice(), {raw, cut_end}, converted)) {
      text = std::move(converted);
    } else {
      raw.clear();  // iconv opened it when the run began; where it cannot now, as it stands
    }
    return;
  }
  std::size_t whole = 0;
  if (IsMultibyteUtf8(raw, cut_end, whole)) {
    text = raw.substr(0, whole);
    raw.clear();
    note(utf8_ids_);
    return;
  }
  note(kept_ids_);  // as ISO-8859-1 with its bytes until the file's code page is known
}

namespace {

// Calls visit(text, raw, false) for each text of entries kept with its bytes (raw not empty).
template <typename Visit>
void ForEachRaw(std::vector<TagEntry>& entries, const Visit& visit);

template <typename Visit>
void ForEachRaw(FrameRecord& record, const Visit& visit) {
  for (Member& member : record.members) {
    if (!member.raw.empty()) visit(member.text, member.raw, false);
    for (FrameRecord& nested : member.records) ForEachRaw(nested, visit);
    ForEachRaw(member.frames, visit);
  }
}

template <typename Visit>
void ForEachRaw(std::vector<std::string>& texts, std::vector<std::string>& raws,
                const Visit& visit) {
  for (std::size_t i = 0; i < raws.size() && i < texts.size(); ++i) {
    if (!raws[i].empty()) visit(texts[i], raws[i], false);
  }
}

template <typename Visit>
void ForEachRaw(std::vector<TagEntry>& entries, const Visit& visit) {
  for (TagEntry& entry : entries) {
    ForEachRaw(entry.values, entry.raw_values, visit);
    for (DescribedText& text : entry.described) {
      if (!text.raw_description.empty()) visit(text.description, text.raw_description, false);
      ForEachRaw(text.text, text.raw_text, visit);
    }
    for (Picture& picture : entry.pictures) {
      if (!picture.raw_description.empty()) {
        visit(picture.description, picture.raw_description, false);
      }
    }
    for (FrameRecord& record : entry.records) ForEachRaw(record, visit);
  }
}

std::string Joined(const std::vector<std::string>& ids) {
  std::string joined;
  for (const std::string& id : ids) {
    if (!joined.empty()) joined += ", ";
    joined += id;
  }
  return joined;
}

}  // namespace

void TagBuilder::ReadCodePage() {
  if (!utf8_ids_.empty()) {
    Warn(Joined(utf8_ids_) + ": text called ISO-8859-1 is UTF-8: read as UTF-8");
  }
  if (kept_ids_.empty()) return;
  Id3v1Tag& v1 = tag_.v1;
  const std::array<std::string*, 5> v1_texts = {&v1.title, &v1.artist, &v1.album, &v1.year,
                                                &v1.comment};
  // Each field's size: one that fills it may have been cut there.
  const std::array<std::size_t, 5> v1_sizes = {30, 30, 30, 4, v1.v11 ? 28U : 30U};
  const auto for_each = [&](const auto& visit) {
    ForEachRaw(tag_.entries, visit);
    for (std::size_t i = 0; i < v1.raw.size(); ++i) {
      if (!v1.raw[i].empty()) visit(*v1_texts[i], v1.raw[i], v1.raw[i].size() == v1_sizes[i]);
    }
  };
  std::vector<Latin1Text> texts;
  for_each([&texts](const std::string&, const std::string& raw, bool cut_end) {
    texts.push_back({raw, cut_end});
  });
  std::vector<std::string> converted;
  const std::string code_page =
      DetectCodePage(texts, pages_->converters(), pages_->detector(), converted);
  std::size_t next = 0;  // the texts come in the order they were given
  for_each([&](std::string& text, std::string& raw, bool) {
    if (code_page.empty()) {
      raw.clear();  // ISO-8859-1 it was read as, and stays
    } else {
      text = std::move(converted[next++]);
    }
  });
  if (!code_page.empty()) {
    Warn(Joined(kept_ids_) + ": text called ISO-8859-1 read as " + code_page +
         ", which its bytes leave no doubt of");
  }
}

FrameKind KindOf(std::string_view id) {
  switch (Pack(id)) {
    case Pack("TXXX"):
      return FrameKind::kUserText;
    case Pack("COMM"):
    case Pack("USLT"):
      return FrameKind::kComment;
    case Pack("APIC"):
      return FrameKind::kPicture;
    case Pack("WXXX"):
      return FrameKind::kUserUrl;
    // iTunes writes these as text frames, WFED too, though its name is a URL frame's.
    case Pack("IPLS"):
    case Pack("GRP1"):
    case Pack("MVNM"):
    case Pack("MVIN"):
    case Pack("WFED"):
      return FrameKind::kText;
    case Pack("SYLT"):
      return FrameKind::kSyncedLyrics;
    case Pack("UFID"):
      return FrameKind::kFileId;
    case Pack("POPM"):
      return FrameKind::kPopularimeter;
    case Pack("PCNT"):
    case Pack("PCST"):
      return FrameKind::kCount;
    case Pack("PRIV"):
      return FrameKind::kPrivate;
    case Pack("GEOB"):
      return FrameKind::kObject;
    case Pack("MCDI"):
      return FrameKind::kCdToc;
    case Pack("CHAP"):
      return FrameKind::kChapter;
    case Pack("CTOC"):
      return FrameKind::kToc;
    case Pack("RVA2"):
      return FrameKind::kVolume;
    default:
      if (!id.empty() && id[0] == 'T') return FrameKind::kText;
      if (!id.empty() && id[0] == 'W') return FrameKind::kUrl;
      return FrameKind::kOther;
  }
}

bool ReadsHead(FrameKind kind) {
  return kind == FrameKind::kPicture || kind == FrameKind::kObject || kind == FrameKind::kPrivate ||
         kind == FrameKind::kCdToc;
}

bool DecodeFrame(FrameKind kind, FrameBody& body, TagBuilder& tag) {
  if (body.bytes.empty() && kind != FrameKind::kCdToc) {
    tag.Warn(body.id + ": empty frame skipped");
    tag.Skip(body.id);
    return true;
  }
  const int encoding = HasEncoding(kind) ? body.bytes.Byte() : 0;
  if (encoding > 3) {
    tag.Warn(body.id + ": unknown text encoding " + std::to_string(encoding) + ", frame skipped");
    tag.Skip(body.id);
    return true;
  }
  switch (kind) {
    case FrameKind::kText:
      ReadText(body, encoding, tag);
      break;
    case FrameKind::kUserText:
      ReadDescribed(body, encoding, false, tag);
      break;
    case FrameKind::kComment:
      ReadDescribed(body, encoding, true, tag);
      break;
    case FrameKind::kPicture:
      ReadPicture(body, encoding, tag);
      break;
    case FrameKind::kUrl:
      ReadUrl(body, tag);
      break;
    case FrameKind::kUserUrl:
      ReadUserUrl(body, encoding, tag);
      break;
    case FrameKind::kSyncedLyrics:
      ReadSyncedLyrics(body, encoding, tag);
      break;
    case FrameKind::kFileId:
      ReadFileId(body, tag);
      break;
    case FrameKind::kPopularimeter:
      ReadPopularimeter(body, tag);
      break;
    case FrameKind::kCount:
      tag.Entry(body.id).numbers.push_back(
          static_cast<std::uint64_t>(Counter(body.bytes.TakeRest())));
      break;
    case FrameKind::kPrivate:
      ReadPrivate(body, tag);
      break;
    case FrameKind::kObject:
      ReadObject(body, encoding, tag);
      break;
    case FrameKind::kCdToc:
      AddRecord(body, {Integer("bytes", static_cast<std::int64_t>(body.size))}, tag);
      break;
    case FrameKind::kChapter:
      return ReadChapter(body, tag);
    case FrameKind::kToc:
      return ReadToc(body, tag);
    case FrameKind::kVolume:
      ReadVolume(body, tag);
      break;
    case FrameKind::kOther:
      tag.Skip(body.id);
      break;
  }
  return true;
}

}  // namespace id3sniff
