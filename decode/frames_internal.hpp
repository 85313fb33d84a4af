#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "decode/cursor.hpp"
#include "decode/id3v2.hpp"

// The kinds of frame the decoder reads, one place each; only the tag reader uses them.
namespace id3sniff {

// What decoding one file gathers, with the index that finds an identifier's entry in constant
// time and the count that holds its values to kValuesLimit.
class TagBuilder {
 public:
  explicit TagBuilder(DecodedTag& tag) : tag_(tag) {}
  DecodedTag& tag() { return tag_; }
  // Returns the entry of id, made where it is first met.
  TagEntry& Entry(const std::string& id);
  void Warn(std::string warning) { tag_.warnings.push_back(std::move(warning)); }
  // Lists a frame that is not decoded.
  void Skip(const std::string& id) { tag_.skipped.push_back(id); }
  // Keeps value within what is left of the file's values: cut, with a warning, past it.
  std::string Keep(std::string value, std::string_view id);

 private:
  DecodedTag& tag_;
  std::unordered_map<std::string, std::size_t> index_;  // each identifier's entry
  std::uint64_t value_bytes_ = 0;                       // the values' bytes held so far
};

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
};

enum class FrameKind {
  kOther,     // not decoded: listed in skipped
  kText,      // T***: values
  kUserText,  // TXXX: a description and values
  kComment,   // COMM: a language, a description and values
  kPicture,   // APIC: a picture's type, MIME type and description, counted, never read
};

// Returns the kind of the frame named id (its 2.3/2.4 name).
FrameKind KindOf(std::string_view id);
// Returns true when only the start of a frame of the kind is read: a binary payload follows.
bool ReadsHead(FrameKind kind);
// Decodes a frame of a kind that is read (not kOther) into tag.
void DecodeFrame(FrameKind kind, FrameBody& body, TagBuilder& tag);

}  // namespace id3sniff
