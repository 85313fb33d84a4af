#include "decode/id3v2.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "decode/cursor.hpp"
#include "decode/frames_internal.hpp"
#include "decode/inflate.hpp"
#include "decode/text_internal.hpp"

namespace id3sniff {
namespace {

constexpr std::size_t kHeaderSize = 10;
// The most of a frame read when only its start is decoded: a picture's bytes follow.
constexpr std::size_t kHeadSize = 4096;

// 2.2's identifiers and their later names (CRM, an encrypted meta frame, has none).
constexpr std::array<std::pair<std::string_view, std::string_view>, 72> kOldNames = {{
    {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TAL", "TALB"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"},
    {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"},
    {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"},
    {"TBP", "TBPM"}, {"COM", "COMM"}, {"PIC", "APIC"}, {"ULT", "USLT"}, {"UFI", "UFID"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"}, {"IPL", "IPLS"}, {"CNT", "PCNT"}, {"POP", "POPM"},
    {"GEO", "GEOB"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"RVA", "RVAD"}, {"REV", "RVRB"}, {"MLL", "MLLT"}, {"MCI", "MCDI"}, {"BUF", "RBUF"},
    {"CRA", "AENC"}, {"LNK", "LINK"}, {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"},
    {"TSC", "TSOC"}, {"TSP", "TSOP"}, {"TST", "TSOT"}, {"GP1", "GRP1"}, {"MVN", "MVNM"},
    {"MVI", "MVIN"}, {"CRM", "CRM"},
}};

// Returns the later name of a 2.2 identifier, or the identifier when it has none.
std::string LaterName(std::string_view id) {
  static const std::unordered_map<std::string_view, std::string_view> kLater(kOldNames.begin(),
                                                                             kOldNames.end());
  const auto found = kLater.find(id);
  return std::string(found == kLater.end() ? id : found->second);
}

std::uint8_t At(std::string_view bytes, std::size_t i) {
  return static_cast<std::uint8_t>(bytes[i]);
}

bool IsSyncsafe(std::string_view b) {
  return std::none_of(b.begin(), b.end(), [](char c) { return (c & 0x80) != 0; });
}

// Returns true when bytes start a tag header this reader knows.
bool IsHeader(std::string_view b) {
  return b.size() >= kHeaderSize && b.substr(0, 3) == "ID3" && At(b, 3) >= 2 && At(b, 3) <= 4 &&
         At(b, 4) != 0xFF && IsSyncsafe(b.substr(6, 4));
}

bool IsId(std::string_view id) {
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Returns true for an identifier that breaks the rules the way taggers do (iTunes's "TST " and
// "TP1" with a 00, "Date", "T+LB"): a letter or digit, then printable ASCII, then 00 bytes.
bool IsOddId(std::string_view id) {
  const std::size_t end = id.find_last_not_of('\0') + 1;
  const auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
  return end > 0 && (IsId(id.substr(0, 1)) || (id[0] >= 'a' && id[0] <= 'z')) &&
         std::all_of(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(end), printable);
}

// Undoes unsynchronisation: every FF 00 becomes FF.
std::string Resynchronise(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    if (At(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
  }
  return out;
}

// A tag's bytes: the file's, read through its source (the first kTagSearch of them from
// memory), or, for a tag unsynchronised whole, the tag's after its header in memory. Learns the
// file's end from a read that comes short, where the source could not say it before.
class Bytes {
 public:
  // ahead: where reads ahead are held (kept from file to file, its storage reused).
  // start: the file's first bytes, asked of them (fewer are its end).
  Bytes(TagSource& source, const std::string& start, std::size_t asked, std::string& ahead)
      : source_(&source), start_(&start), ahead_(&ahead) {
    end_ = source.size();
    if (start.size() < asked) end_ = std::min<std::uint64_t>(end_.value_or(~0ULL), start.size());
  }
  explicit Bytes(std::string memory) : memory_(std::move(memory)), end_(memory_.size()) {}

  // The end of the bytes, where known.
  std::optional<std::uint64_t> end() const { return end_; }
  // Sets view to up to count bytes at offset: where they were read already, without a copy;
  // else read into storage. False on a failed read.
  bool View(std::uint64_t offset, std::size_t count, std::string& storage, std::string_view& view) {
    if (const std::optional<std::string_view> held = Held(offset, count)) {
      view = *held;
      return true;
    }
    if (!Read(offset, count, storage)) return false;
    view = storage;
    return true;
  }
  // Sets out to up to count bytes at offset; false on a failed read.
  bool Read(std::uint64_t offset, std::size_t count, std::string& out) {
    if (const std::optional<std::string_view> held = Held(offset, count)) {
      out.assign(*held);
      return true;
    }
    // A small read past the first bytes (a frame's header, the next tag's) is most often
    // followed by others just after it (the next header, the audio's first frames): one read
    // of kReadAhead bytes serves them all. Only where the file's size bounds it (a stream is
    // read no further than asked, as it may hold no more yet) and there is more to read (the
    // read at the file's end keeps what was read ahead).
    if (count < kSmallRead && source_->size() && *end_ - offset > count) {
      const std::size_t ahead =
          static_cast<std::size_t>(std::min<std::uint64_t>(kReadAhead, *end_ - offset));
      if (!source_->Read(offset, ahead, *ahead_)) return false;
      ahead_at_ = offset;
      ahead_held_ = true;
      if (ahead_->size() < ahead) end_ = offset + ahead_->size();
      out.assign(*ahead_, 0, std::min(count, ahead_->size()));
      return true;
    }
    if (!source_->Read(offset, count, out)) return false;
    if (out.size() < count) end_ = offset + out.size();
    return true;
  }

 private:
  // Clamps count to the end, where it is known, and returns the bytes at offset where they are
  // in memory already (none past the end); nothing where they must be read.
  std::optional<std::string_view> Held(std::uint64_t offset, std::size_t& count) const {
    if (end_) {
      if (offset >= *end_) return std::string_view();
      count = static_cast<std::size_t>(std::min<std::uint64_t>(count, *end_ - offset));
    }
    const auto within = [&](std::string_view bytes,
                            std::uint64_t at) -> std::optional<std::string_view> {
      if (offset < at || offset + count > at + bytes.size()) return std::nullopt;
      return bytes.substr(static_cast<std::size_t>(offset - at), count);
    };
    if (source_ == nullptr) return within(memory_, 0);
    if (std::optional<std::string_view> held = within(*start_, 0)) return held;
    return ahead_held_ ? within(*ahead_, ahead_at_) : std::nullopt;
  }

  // A read of fewer bytes past the first ones reads kReadAhead: room for the audio's first
  // frames (kAudioProbe) after a tag's padding.
  static constexpr std::size_t kSmallRead = 1024;
  static constexpr std::size_t kReadAhead = 8192;

  TagSource* source_ = nullptr;
  const std::string* start_ = nullptr;  // the file's first bytes, read once
  std::string memory_;
  std::optional<std::uint64_t> end_;
  std::string* ahead_ = nullptr;  // the bytes of the last read ahead, from ahead_at_
  std::uint64_t ahead_at_ = 0;
  bool ahead_held_ = false;  // ahead_ holds this file's bytes (else another's, or none)
};

// How a tag's frames are laid out.
struct Layout {
  int major = 4;
  bool syncsafe = true;         // frame sizes are syncsafe integers (2.4's, as written)
  bool unsynchronised = false;  // 2.4: every frame is, whatever its own flag says
  std::size_t Header() const { return major == 2 ? 6 : kHeaderSize; }
  std::size_t IdSize() const { return major == 2 ? 3 : 4; }
};

// A frame's header, as the walk found it.
struct FrameHeader {
  std::string id;            // as stored, its trailing 00 bytes left out
  std::uint64_t at = 0;      // where the header starts
  std::uint64_t size = 0;    // the data's size, as claimed
  std::uint8_t flags = 0;    // 2.3, 2.4: the second flag byte
  bool odd = false;          // an identifier that breaks the rules, read for its size
  bool past_stated = false;  // the frame ends past the tag's stated end
};

// The frames one walk found, and how it ended.
struct Walk {
  std::vector<FrameHeader> frames;
  bool clean = true;       // to the padding, the tag's end or the file's end, nothing odd
  std::uint64_t stop = 0;  // where it stopped
  bool no_frame = false;   // stopped inside the tag at bytes that start no frame
  std::string past_tag;    // a frame whose size ran past the tag's end, where it stopped
};

// Sets lands to whether offset holds what may follow a frame: a frame header, the padding, an
// audio frame's sync, or the file's end (not past it).
bool Lands(Bytes& bytes, const Layout& layout, std::uint64_t offset, bool& lands) {
  std::string next;
  if (!bytes.Read(offset - 1, layout.Header() + 1, next)) return false;
  const std::string_view after =
      std::string_view(next).substr(std::min<std::size_t>(1, next.size()));
  lands = !next.empty() &&
          (after.size() < 2 || after[0] == '\0' ||
           (At(after, 0) == 0xFF && (At(after, 1) & 0xE0) == 0xE0) ||
           (after.size() == layout.Header() && IsId(after.substr(0, layout.IdSize()))));
  return true;
}

// Sets whole to whether a frame with an odd identifier ending at next (in a tag that ends at
// end) is followed cleanly: by the tag's end, a frame header, or zero bytes to the tag's end.
bool EndsCleanly(Bytes& bytes, const Layout& layout, std::uint64_t next, std::uint64_t end,
                 bool& whole) {
  whole = next == end;
  if (next >= end) return true;
  std::string after;
  if (!bytes.Read(next,
                  static_cast<std::size_t>(std::min<std::uint64_t>(layout.Header(), end - next)),
                  after)) {
    return false;
  }
  whole = after.find_first_not_of('\0') == std::string::npos ||
          (after.size() == layout.Header() && IsId(after.substr(0, layout.IdSize())));
  return true;
}

// Walks the frames from begin, in a tag that says it ends at end. The one walk both the choice
// of how sizes are read and the decoding use.
bool WalkFrames(Bytes& bytes, const Layout& layout, std::uint64_t begin, std::uint64_t end,
                Walk& walk) {
  walk = Walk{};
  const std::size_t header_size = layout.Header();
  std::string header;
  std::uint64_t at = begin;
  for (;;) {
    if (at < end && at + header_size > end) break;  // no room for a frame: the tag's end
    if (!bytes.Read(at, header_size, header)) return false;
    if (header.size() < header_size) break;  // the file's end
    if (header[0] == '\0') {
      // The padding; a 00 amid a frame's bytes, where a size read the wrong way led, is not
      // taken for it.
      walk.clean = walk.clean && header.find_first_not_of('\0') == std::string::npos;
      break;
    }
    if (at >= end && header.starts_with("ID3")) break;  // the next tag
    FrameHeader frame;
    frame.at = at;
    const std::string_view id = std::string_view(header).substr(0, layout.IdSize());
    frame.id = std::string(id.substr(0, id.find_last_not_of('\0') + 1));
    Cursor fields(std::string_view(header).substr(layout.IdSize()));
    const std::string_view size_bytes = fields.rest().substr(0, layout.major == 2 ? 3 : 4);
    const bool size_valid = !layout.syncsafe || layout.major == 2 || IsSyncsafe(size_bytes);
    frame.size = layout.major == 2 ? fields.Integer(3)
                 : layout.syncsafe ? fields.Syncsafe()
                                   : fields.Integer(4);
    if (layout.major >= 3) frame.flags = At(header, 9);
    const std::uint64_t next = at + header_size + frame.size;
    if (!IsId(id) || !size_valid) {
      // Past the tag's stated end, what is no frame is the audio; inside it, a frame with an odd
      // name is read when its size leads cleanly on.
      if (at >= end) break;
      bool whole = false;
      if (size_valid && IsOddId(id) && !EndsCleanly(bytes, layout, next, end, whole)) {
        return false;
      }
      if (!whole) {
        walk.no_frame = true;
        walk.clean = false;
        break;
      }
      frame.odd = true;
      walk.clean = false;
    }
    if (next > end) {
      // Past the tag's stated end, frames are read while they are whole frames: a tagger that
      // grew the tag may have left its size.
      bool lands = false;
      if (!Lands(bytes, layout, next, lands)) return false;
      if (!lands) {
        if (at < end) {
          walk.past_tag = frame.id;
          walk.clean = false;
        }
        break;
      }
      frame.past_stated = true;
    }
    walk.frames.push_back(std::move(frame));
    at = next;
  }
  walk.stop = at;
  return true;
}

// Skips the extended header, whose size each version writes its own way; returns where the
// frames start.
std::uint64_t FirstFrame(Bytes& bytes, int major, std::uint64_t begin, std::uint64_t end,
                         TagBuilder& tag, bool& ok) {
  std::string size_bytes;
  ok = bytes.Read(begin, 4, size_bytes);
  if (!ok || size_bytes.size() < 4) return begin;
  Cursor size(size_bytes);
  // 2.3's size leaves out its own 4 bytes; 2.4's counts them.
  const std::uint64_t first = major == 3 ? begin + 4 + size.Integer(4) : begin + size.Syncsafe();
  if (first > end || first < begin + 4) {
    tag.Warn("extended header size out of range: read as none");
    return begin;
  }
  return first;
}

// One way to read a tag's frames: its bytes, where the frames start, and how sizes are read.
struct Reading {
  Bytes* bytes = nullptr;
  Layout layout;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  Walk walk;
};

bool ReadFramesIn(std::string_view inside, Layout layout, TagBuilder& tag);

// Reads one frame's data and decodes it; skips what it cannot read, saying why. A frame inside
// another (nested) holds no frames of its own.
bool ReadFrame(Bytes& bytes, const Layout& layout, const FrameHeader& frame, TagBuilder& tag,
               std::string& buffer, bool nested) {
  const std::string id = layout.major == 2 ? LaterName(frame.id) : frame.id;
  if (frame.odd) {
    tag.Warn("\"" + frame.id + "\": a frame whose identifier breaks the rules, read by its size");
  }
  const FrameKind kind = KindOf(id);
  if (kind == FrameKind::kOther) {
    tag.Skip(id);
    return true;
  }
  // The bytes the flags add before the frame's own, in the order of their bits, high first.
  std::size_t extra = 0;
  bool compressed = false;
  bool encrypted = false;
  bool data_length = false;
  bool unsynchronised = layout.unsynchronised;
  const std::uint8_t flags = frame.flags;
  if (layout.major == 3) {
    compressed = (flags & 0x80) != 0;
    encrypted = (flags & 0x40) != 0;
    extra = (compressed ? 4 : 0) + (encrypted ? 1 : 0) + ((flags & 0x20) != 0 ? 1 : 0);
  } else if (layout.major == 4) {
    compressed = (flags & 0x08) != 0;
    encrypted = (flags & 0x04) != 0;
    data_length = (flags & 0x01) != 0;
    unsynchronised = unsynchronised || (flags & 0x02) != 0;
    extra = ((flags & 0x40) != 0 ? 1 : 0) + (encrypted ? 1 : 0) + (data_length ? 4 : 0);
  }
  if (encrypted || (compressed && !CanInflate())) {
    tag.Skip(id);
    tag.Warn(id + (encrypted ? ": encrypted" : ": compressed") + " frame skipped");
    return true;
  }
  if (extra > frame.size) {
    tag.Warn(id + ": frame too short for its flags, skipped");
    tag.Skip(id);
    return true;
  }
  const std::uint64_t data = frame.at + layout.Header();
  const bool head = ReadsHead(kind);
  const std::uint64_t want =
      std::min<std::uint64_t>(frame.size, extra + (head ? kHeadSize : kFrameLimit));
  if (!bytes.Read(data, static_cast<std::size_t>(want), buffer)) return false;
  std::uint64_t held = frame.size;  // what the file holds of the frame
  if (buffer.size() < want) {
    held = buffer.size();
  } else if (head && want < frame.size) {
    // Only the head is read: whether the rest is there, the file's end tells (a stream's is
    // found by reading on).
    std::string last;
    if (!bytes.end() && !bytes.Read(data + frame.size - 1, 1, last)) return false;
    if (bytes.end()) held = std::min(frame.size, *bytes.end() - std::min(*bytes.end(), data));
  }
  bool cut = held < frame.size;
  if (cut) {
    tag.Warn(id + ": cut by the file's end after " + std::to_string(held) + " of " +
             std::to_string(frame.size) + " bytes");
  } else if (!head && want < frame.size) {
    cut = true;
    tag.Warn(id + ": a frame of " + std::to_string(frame.size) + " bytes, read to its first " +
             std::to_string(want));
  }
  Cursor in(buffer);
  Cursor flag_bytes = in.Child(extra);
  if (!in.ok()) {  // cut inside the flags' bytes: said above
    tag.Skip(id);
    return true;
  }
  // The data's size once undone and inflated, where the frame says it: 2.3's compressed frames
  // put it first, 2.4's data length indicator last.
  std::optional<std::uint64_t> claimed;
  if (layout.major == 3 && compressed) claimed = flag_bytes.Integer(4);
  if (data_length) {
    flag_bytes.Take(extra - 4);
    claimed = flag_bytes.Syncsafe();
  }
  FrameBody body;
  body.id = id;
  body.major = layout.major;
  body.cut = cut;
  body.size = held - extra;
  std::string_view stored = in.rest();
  std::string_view data_bytes = stored;
  std::string undone;
  if (unsynchronised) {
    undone = Resynchronise(stored);
    data_bytes = undone;
    if (!head) {
      body.size = undone.size();
    } else if (claimed && !cut) {
      body.size = *claimed;
    } else {
      // Without the data length indicator, the size undone is known only by reading it all:
      // a picture's size counts the bytes as stored instead, which are never read.
      body.stored = stored;
    }
  }
  std::string inflated;
  if (compressed) {
    // Never more than the frame claims, nor than a frame is read to; of a picture, its head.
    const std::size_t limit = static_cast<std::size_t>(
        std::min<std::uint64_t>(claimed.value_or(kFrameLimit), head ? kHeadSize : kFrameLimit));
    const Inflation inflation = Inflate(data_bytes, limit, inflated);
    if (inflation == Inflation::kBroken || (!head && inflation != Inflation::kWhole)) {
      tag.Skip(id);
      tag.Warn(id + (inflation == Inflation::kPastLimit
                         ? ": inflates past " + std::to_string(limit) + " bytes, skipped"
                     : inflation == Inflation::kInputEnded ? ": compressed data cut short, skipped"
                                                           : ": compressed data broken, skipped"));
      return true;
    }
    data_bytes = inflated;
    body.stored = {};
    body.cut = false;
    body.size = head ? claimed.value_or(inflated.size()) : inflated.size();
  }
  body.bytes = Cursor(data_bytes);
  if (!nested) {
    body.read_frames = [&layout](std::string_view inside, TagBuilder& frames) {
      return ReadFramesIn(inside, layout, frames);
    };
  }
  return DecodeFrame(kind, body, tag);
}

// Decodes the frames a walk found, and says how it ended.
bool DecodeFrames(Bytes& bytes, const Layout& layout, const Walk& walk, TagBuilder& tag,
                  bool nested) {
  std::string buffer;
  bool past_said = false;
  for (const FrameHeader& frame : walk.frames) {
    if (frame.past_stated && !past_said) {
      tag.Warn("frames run past the tag's stated size: read on");
      past_said = true;
    }
    if (!ReadFrame(bytes, layout, frame, tag, buffer, nested)) return false;
  }
  if (walk.no_frame) {
    tag.Warn("no frame where one should start, at byte " + std::to_string(walk.stop) +
             ": the rest is left");
  }
  if (!walk.past_tag.empty()) {
    tag.Warn(walk.past_tag + ": frame size runs past the tag's end");
  }
  return true;
}

// Reads the frames inside a frame (a chapter's): a walk of their bytes, in the tag's layout,
// already resynchronised with the frame that holds them.
bool ReadFramesIn(std::string_view inside, Layout layout, TagBuilder& tag) {
  Bytes bytes{std::string(inside)};
  layout.unsynchronised = false;
  Walk walk;
  if (!WalkFrames(bytes, layout, 0, inside.size(), walk)) return false;
  if (!walk.clean && layout.major >= 3) {
    // Sizes are read the other way where only that walks cleanly, as for the tag: its own
    // frames' sizes may not have told (all of them below 128).
    Layout other = layout;
    other.syncsafe = !layout.syncsafe;
    Walk other_walk;
    if (!WalkFrames(bytes, other, 0, inside.size(), other_walk)) return false;
    if (other_walk.clean) return DecodeFrames(bytes, other, other_walk, tag, true);
  }
  return DecodeFrames(bytes, layout, walk, tag, true);
}

// Decodes the frames of the tag whose header is at offset at.
// Sets after to where the tag ends: after its footer, or after the frames read past its stated
// end.
bool ReadTag(Bytes& file, std::uint64_t at, TagBuilder& tag, std::uint64_t& after) {
  std::string header;
  if (!file.Read(at, kHeaderSize, header)) return false;
  Cursor fields(header);
  fields.Take(3);
  const int major = fields.Byte();
  fields.Take(1);
  const std::uint8_t flags = fields.Byte();
  const std::uint64_t begin = at + kHeaderSize;
  const std::uint64_t end = begin + fields.Syncsafe();
  after = end + (major == 4 && (flags & 0x10) != 0 ? kHeaderSize : 0);
  if (major == 2 && (flags & 0x40) != 0) {
    tag.Warn("the tag is compressed: its frames cannot be read");
    return true;
  }
  const std::uint8_t known = major == 2 ? 0xC0 : major == 3 ? 0xE0 : 0xF0;
  if ((flags & ~known) != 0) tag.Warn("unknown tag flags: read as if unset");
  const bool unsynchronised = (flags & 0x80) != 0;
  const bool extended = major >= 3 && (flags & 0x40) != 0;

  // The ways to read the frames, tried in turn; the first that walks cleanly is taken, else the
  // first. An old habit wrote 2.4 sizes as plain integers (and, rarer, 2.3 sizes as syncsafe
  // ones). A 2.2 or 2.3 tag unsynchronised whole is undone first, frame headers included;
  // but some taggers set the flag over bytes never unsynchronised (FF E0 and above stand in
  // them): where only the bytes as stored walk cleanly, the flag is false.
  std::vector<Reading> readings;
  std::optional<Bytes> undone;
  std::optional<Bytes> stored;
  Layout layout;
  layout.major = major;
  layout.syncsafe = major == 4;
  layout.unsynchronised = unsynchronised && major == 4;
  if (unsynchronised && major <= 3) {
    std::string bytes;
    if (!file.Read(begin, static_cast<std::size_t>(end - begin), bytes)) return false;
    undone.emplace(Resynchronise(bytes));
    stored.emplace(std::move(bytes));
    const std::uint64_t size = *undone->end();
    bool ok = true;
    const std::uint64_t first = extended ? FirstFrame(*undone, major, 0, size, tag, ok) : 0;
    if (!ok) return false;
    readings.push_back({&*undone, layout, first, size, {}});
    readings.push_back({&*stored, layout, first, *stored->end(), {}});
  } else {
    bool ok = true;
    const std::uint64_t first = extended ? FirstFrame(file, major, begin, end, tag, ok) : begin;
    if (!ok) return false;
    readings.push_back({&file, layout, first, end, {}});
  }
  if (major >= 3) {
    for (std::size_t i = 0, count = readings.size(); i < count; ++i) {
      Reading other = readings[i];
      other.layout.syncsafe = !other.layout.syncsafe;
      readings.push_back(other);
    }
  }
  std::size_t chosen = 0;
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Reading& reading = readings[i];
    if (!WalkFrames(*reading.bytes, reading.layout, reading.first, reading.end, reading.walk)) {
      return false;
    }
    if (reading.walk.clean) {
      chosen = i;
      break;
    }
  }
  Reading& reading = readings[chosen];
  if (reading.layout.syncsafe != (major == 4)) {
    tag.Warn(reading.layout.syncsafe ? "frame sizes read as syncsafe integers"
                                     : "frame sizes read as plain integers");
  }
  if (stored && reading.bytes == &*stored) {
    tag.Warn("the unsynchronisation flag is false (undoing it breaks the frames): read as stored");
  }
  if (!DecodeFrames(*reading.bytes, reading.layout, reading.walk, tag, false)) return false;
  if (file.end() && end > *file.end()) {
    tag.Warn("the tag's size runs past the file's end: " +
             std::to_string(*file.end() - std::min(*file.end(), begin)) + " of its " +
             std::to_string(end - begin) + " bytes are there");
  }
  if (reading.bytes == &file) after = std::max(after, reading.walk.stop);
  return true;
}

std::string Version(std::string_view header) {
  return "2." + std::to_string(At(header, 3)) + "." + std::to_string(At(header, 4));
}

// Reads a field of an ID3v1 tag into text: ISO-8859-1 (as the run's code pages read it),
// padded with 00 or spaces, which are trimmed. A field that fills its bytes may have been cut
// there, inside a UTF-8 sequence too.
void ReadId3v1Field(std::string_view bytes, std::string& text, std::string& raw, TagBuilder& tag) {
  const std::string_view field =
      bytes.substr(0, bytes.find_last_not_of(std::string_view(" \0", 2)) + 1);
  text = DecodeString(0, field);
  tag.Latin1(text, raw, "ID3v1", field.size() == bytes.size());
}

// Reads an ID3v1 tag (its 128 bytes, "TAG" first).
void ReadId3v1(std::string_view bytes, TagBuilder& tag) {
  Id3v1Tag& v1 = tag.tag().v1;
  Cursor in(bytes);
  in.Take(3);
  v1.found = true;
  ReadId3v1Field(in.Take(30), v1.title, v1.raw[0], tag);
  ReadId3v1Field(in.Take(30), v1.artist, v1.raw[1], tag);
  ReadId3v1Field(in.Take(30), v1.album, v1.raw[2], tag);
  ReadId3v1Field(in.Take(4), v1.year, v1.raw[3], tag);
  std::string_view comment = in.Take(30);
  // 1.1 took the comment's last byte for the track, with a 00 before it.
  v1.v11 = comment[28] == '\0' && comment[29] != '\0';
  if (v1.v11) {
    v1.track = At(comment, 29);
    comment = comment.substr(0, 28);
  }
  ReadId3v1Field(comment, v1.comment, v1.raw[4], tag);
  v1.genre = in.Byte();
}

// Reads the tags at the file's end, where its end is known (a stream's only when it ended within
// what was read): an ID3v1 tag in the last 128 bytes, and an ID3v2.4 tag appended with a footer
// at the end or just before the ID3v1 tag, unless it is one of the tags read (at read_at).
bool ReadEnd(Bytes& file, const std::vector<std::uint64_t>& read_at, TagBuilder& tag,
             std::uint64_t& audio_end) {
  if (!file.end()) return true;
  const std::uint64_t size = *file.end();
  audio_end = size;
  const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(kEndRead, size));
  thread_local std::string tail;  // storage reused from file to file: it is not zeroed again
  if (!file.Read(size - count, count, tail)) return false;
  std::string_view rest = tail;
  if (rest.size() >= 128 && rest.substr(rest.size() - 128, 3) == "TAG") {
    ReadId3v1(rest.substr(rest.size() - 128), tag);
    rest.remove_suffix(128);
    audio_end = size - 128;
  }
  std::uint64_t before = size - (tail.size() - rest.size());  // where the tags read here start
  // An APE tag may stand between an appended tag and the ID3v1 tag: its 32-byte footer
  // ("APETAGEX", then little-endian fields) gives its size, and whether a header comes first.
  if (rest.size() >= 32 && rest.substr(rest.size() - 32, 8) == "APETAGEX") {
    const auto le32 = [&](std::size_t from) {
      std::uint64_t n = 0;
      for (std::size_t i = 4; i-- > 0;) n = n << 8 | At(rest, rest.size() - 32 + from + i);
      return n;
    };
    const std::uint64_t ape = le32(12) + ((le32(20) & 0x80000000U) != 0 ? 32 : 0);
    if (ape + kHeaderSize > before) return true;
    before -= ape;
    audio_end = std::min(audio_end, before);  // the APE tag is no audio either
    rest = rest.substr(
        0, rest.size() - static_cast<std::size_t>(std::min<std::uint64_t>(ape, rest.size())));
  }
  // The footer repeats the header with "3DI" for "ID3"; its size leads back to the header.
  if (before < kHeaderSize) return true;
  const std::uint64_t footer_at = before - kHeaderSize;
  std::string footer;
  if (rest.size() >= kHeaderSize) {
    footer = rest.substr(rest.size() - kHeaderSize);
  } else if (!file.Read(footer_at, kHeaderSize, footer)) {
    return false;
  }
  if (footer.size() < kHeaderSize || !footer.starts_with("3DI")) return true;
  footer.replace(0, 3, "ID3");
  if (!IsHeader(footer) || At(footer, 3) != 4) return true;
  const std::uint64_t tag_size = Cursor(std::string_view(footer).substr(6)).Syncsafe();
  if (footer_at < tag_size + kHeaderSize) return true;
  const std::uint64_t at = footer_at - tag_size - kHeaderSize;
  if (std::find(read_at.begin(), read_at.end(), at) != read_at.end()) return true;
  std::string header;
  if (!file.Read(at, kHeaderSize, header)) return false;
  if (!IsHeader(header) || header.substr(3, 2) != footer.substr(3, 2)) {
    tag.Warn("a footer at byte " + std::to_string(footer_at) + " leads to no tag header: left");
    return true;
  }
  DecodedTag& decoded = tag.tag();
  if (!decoded.found) {
    decoded.found = true;
    decoded.major = At(header, 3);
    decoded.revision = At(header, 4);
  }
  tag.Warn("an ID3v2 tag (" + Version(header) + ") appended at byte " + std::to_string(at) +
           ", with a footer");
  audio_end = std::min(audio_end, at);
  std::uint64_t after = 0;
  return ReadTag(file, at, tag, after);
}

}  // namespace

bool DecodeTag(TagSource& source, DecodedTag& tag) {
  CodePages pages;
  return DecodeTag(source, tag, pages);
}

bool DecodeTag(TagSource& source, DecodedTag& tag, CodePages& pages) {
  tag = DecodedTag{};
  // The reads of a few KiB each file needs, whose storage each thread reuses from file to file:
  // a new string would be zeroed before every read.
  thread_local std::string start;
  thread_local std::string ahead;
  const std::optional<std::uint64_t> size = source.size();
  const std::size_t search =
      static_cast<std::size_t>(std::min<std::uint64_t>(kTagSearch, size.value_or(kTagSearch)));
  // A regular file's first kFirstRead bytes hold most tags whole and the audio's first frames
  // after them; the rest of kTagSearch is read only to look for a tag that is not at byte 0. A
  // stream's first kTagSearch bytes are read at once, as the report reads them.
  std::size_t asked = size ? std::min(search, kFirstRead) : search;
  if (!source.Read(0, asked, start)) return false;
  if (asked < search && start.size() == asked && !IsHeader(start)) {
    asked = search;
    if (!source.Read(0, asked, start)) return false;
  }
  std::size_t at = 0;
  while (at < start.size() && !IsHeader(std::string_view(start).substr(at))) {
    const std::size_t next = start.find("ID3", at + 1);
    at = next == std::string::npos ? start.size() : next;
  }
  Bytes file(source, start, asked, ahead);
  TagBuilder builder(tag, pages);
  std::vector<std::uint64_t> read_at;  // the header of each tag read
  std::uint64_t audio_start = 0;       // where the tags at the file's start end
  if (at < start.size()) {
    if (at > 0) tag.warnings.push_back("tag found at byte " + std::to_string(at));
    tag.found = true;
    tag.major = At(start, at + 3);
    tag.revision = At(start, at + 4);
    // Tags that follow one another directly: an encoder's stub, then the tagger's own tag, which
    // players read on to.
    for (std::uint64_t next = at;;) {
      std::uint64_t after = 0;
      if (!ReadTag(file, next, builder, after)) return false;
      read_at.push_back(next);
      audio_start = after;
      std::string header;
      if (!file.Read(after, kHeaderSize, header)) return false;
      if (!IsHeader(header)) break;
      builder.Warn("a further ID3v2 tag (" + Version(header) + ") at byte " +
                   std::to_string(after) + ": its frames follow");
      next = after;
    }
  }
  std::uint64_t audio_end = 0;
  if (!ReadEnd(file, read_at, builder, audio_end)) return false;
  builder.ReadCodePage();
  // The audio's first frames: from the bytes read already where they hold them, else one read
  // of at most kAudioProbe bytes where the tags end.
  std::string read;
  std::string_view probe;
  if (!file.View(audio_start, kAudioProbe, read, probe)) return false;
  AudioInfo audio;
  if (FindAudio(probe, audio_start, audio_end, audio, tag.audio_warnings)) tag.audio = audio;
  return true;
}

}  // namespace id3sniff
