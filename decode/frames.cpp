#include <algorithm>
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

void AddValues(std::vector<std::string>& to, std::vector<std::string> values, const std::string& id,
               TagBuilder& tag) {
  for (std::string& value : values) to.push_back(tag.Keep(std::move(value), id));
}

void ReadText(FrameBody& body, int encoding, TagBuilder& tag) {
  TagEntry& entry = tag.Entry(body.id);
  AddValues(entry.values, Values(encoding, body.bytes.TakeRest(), body.cut), body.id, tag);
}

// TXXX and COMM: COMM has a language first.
void ReadDescribed(FrameBody& body, int encoding, bool language, TagBuilder& tag) {
  Cursor& in = body.bytes;
  DescribedText text;
  if (language) text.language = DecodeString(0, in.Take(std::min<std::size_t>(3, in.size())));
  std::string_view rest = in.TakeRest();
  text.description = tag.Keep(TakeString(encoding, rest), body.id);
  AddValues(text.text, Values(encoding, rest, body.cut), body.id, tag);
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
    std::string_view rest = in.rest();
    picture.mime = TakeString(0, rest);
    in.Take(in.size() - rest.size());
  }
  if (!in.empty()) picture.type = in.Byte();
  std::string_view rest = in.rest();
  picture.description = tag.Keep(TakeString(encoding, rest), body.id);
  // The encoding byte, then what the head held before the picture's bytes.
  std::uint64_t before = 1 + head - rest.size();
  if (!body.stored.empty()) before = StoredLength(body.stored, before);
  picture.bytes = body.size > before ? body.size - before : 0;
  tag.Entry(body.id).pictures.push_back(std::move(picture));
}

}  // namespace

TagEntry& TagBuilder::Entry(const std::string& id) {
  const auto [found, added] = index_.try_emplace(id, tag_.entries.size());
  if (added) tag_.entries.push_back(TagEntry{id, {}, {}, {}});
  return tag_.entries[found->second];
}

std::string TagBuilder::Keep(std::string value, std::string_view id) {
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

FrameKind KindOf(std::string_view id) {
  switch (Pack(id)) {
    case Pack("TXXX"):
      return FrameKind::kUserText;
    case Pack("COMM"):
      return FrameKind::kComment;
    case Pack("APIC"):
      return FrameKind::kPicture;
    default:
      return !id.empty() && id[0] == 'T' ? FrameKind::kText : FrameKind::kOther;
  }
}

bool ReadsHead(FrameKind kind) { return kind == FrameKind::kPicture; }

void DecodeFrame(FrameKind kind, FrameBody& body, TagBuilder& tag) {
  // Every kind read here starts with its text's encoding.
  const int encoding = body.bytes.empty() ? -1 : body.bytes.Byte();
  if (encoding < 0) {
    tag.Warn(body.id + ": empty frame skipped");
    tag.Skip(body.id);
    return;
  }
  if (encoding > 3) {
    tag.Warn(body.id + ": unknown text encoding " + std::to_string(encoding) + ", frame skipped");
    tag.Skip(body.id);
    return;
  }
  switch (kind) {
    case FrameKind::kText:
      return ReadText(body, encoding, tag);
    case FrameKind::kUserText:
      return ReadDescribed(body, encoding, false, tag);
    case FrameKind::kComment:
      return ReadDescribed(body, encoding, true, tag);
    case FrameKind::kPicture:
      return ReadPicture(body, encoding, tag);
    case FrameKind::kOther:
      return tag.Skip(body.id);
  }
}

}  // namespace id3sniff
