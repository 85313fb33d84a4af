#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "decode/cursor.hpp"
#include "decode/id3v2.hpp"

// The kinds of frame the decoder reads, one place each; only the tag reader uses them.
namespace id3sniff {

// What decoding one file gathers, with the index that finds an identifier's entry in constant
// time, the count that holds its values to kValuesLimit, and what the file's text called
// ISO-8859-1 is read as.
class TagBuilder {
 public:
  TagBuilder(DecodedTag& tag, CodePages& pages) : tag_(tag), root_(this), pages_(&pages) {}
  // A builder of the frames inside a frame (a chapter's) counts its values with its parent's,
  // and reads their text with the file's.
  TagBuilder(DecodedTag& tag, TagBuilder& parent) : tag_(tag), root_(parent.root_) {}
  DecodedTag& tag() { return tag_; }
  // Returns the entry of id, made where it is first met.
  TagEntry& Entry(const std::string& id);
  void Warn(std::string warning) { tag_.warnings.push_back(std::move(warning)); }
  // Lists a frame that is not decoded.
  void Skip(const std::string& id) { tag_.skipped.push_back(id); }
  // Keeps value within what is left of the file's values: cut, with a warning, past it.
  std::string Keep(std::string value, std::string_view id);
  // Reads text, which the frame id called ISO-8859-1 and was decoded as such, as the run's code
  // pages say, where it holds a byte of 0x80 or more: as UTF-8 where it is that, else in the
  // code page chosen, keeping its bytes in raw (as ISO-8859-1 with them, until the file's code
  // page is known). cut_end: a UTF-8 sequence may be cut by its end (an ID3v1 field's).
  void Latin1(std::string& text, std::string& raw, std::string_view id, bool cut_end = false);
  // Once every tag of the file is read: reads the text kept as ISO-8859-1 with its bytes in
  // the code page those bytes leave no doubt of, or lets it be, and says which it did.
  void ReadCodePage();

 private:
  DecodedTag& tag_;
  TagBuilder* root_;                                    // the file's builder, which counts
  std::unordered_map<std::string, std::size_t> index_;  // each identifier's entry
  std::uint64_t value_bytes_ = 0;                       // the values' bytes held so far
  // The root's alone: the run's code pages, and the frames whose text was read as UTF-8 or is
  // kept for the file's code page (each identifier once).
  CodePages* pages_ = nullptr;
  std::vector<std::string> utf8_ids_;
  std::vector<std::string> kept_ids_;
};

// Reads the frames that bytes hold (a chapter's) into frames; false when a read fails.
using ReadFrames = std::function<bool(std::string_view bytes, TagBuilder& frames)>;

// One frame's data as its kind's reader gets it.
struct FrameBody {
  std::string id;          // the 2.3/2.4 name (or the odd name as stored)
  int major = 4;           // the tag's version
  Cursor bytes{{}};        // after the flags' bytes, resynchronised; a picture's head alone
  std::uint64_t size = 0;  // the whole data's size, which bytes may hold only the start of
  bool cut = false;        // bytes end before the frame does: its last value is not whole
  // The bytes before unsynchronisation was undone, when size counts them (a picture's, read
  // in part, with no data length indicator); empty otherwise.
  std::string_view stored;
  ReadFrames read_frames;  // reads frames inside this one; none inside a chapter's own frames
};

enum class FrameKind {
  kOther,          // not decoded: listed in skipped
  kText,           // T*** (and IPLS, GRP1, MVNM, MVIN, WFED, written as text): values
  kUserText,       // TXXX: a description and values
  kComment,        // COMM, USLT: a language, a description and values
  kPicture,        // APIC: a picture's type, MIME type and description, counted, never read
  kUrl,            // W***: a URL
  kUserUrl,        // WXXX: a description and a URL
  kSyncedLyrics,   // SYLT: texts with their times
  kFileId,         // UFID: an owner and an identifier
  kPopularimeter,  // POPM: an e-mail, a rating, a play count
  kCount,          // PCNT, PCST: a number
  kPrivate,        // PRIV: an owner, counted bytes
  kObject,         // GEOB: a MIME type, a file name, a description, counted bytes
  kCdToc,          // MCDI: counted bytes
  kChapter,        // CHAP: an element, its times, its frames
  kToc,            // CTOC: an element, its children, its frames
  kVolume,         // RVA2: an identification and each channel's adjustment
};

// Returns the kind of the frame named id (its 2.3/2.4 name).
FrameKind KindOf(std::string_view id);
// Returns true when only the start of a frame of the kind is read: a binary payload follows.
bool ReadsHead(FrameKind kind);
// Decodes a frame of a kind that is read (not kOther) into tag; false when a read of the frames
// inside it fails.
bool DecodeFrame(FrameKind kind, FrameBody& body, TagBuilder& tag);

}  // namespace id3sniff
