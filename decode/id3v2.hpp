#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decode/audio.hpp"
#include "decode/charset.hpp"

// Reads a file's ID3 tags (ID3v2 2.2, 2.3 and 2.4, ID3v1 and 1.1) from their structure: the
// frames' real values, as Unicode written in UTF-8, forgiving the habits of taggers that break
// it.
namespace id3sniff {

// A TXXX, COMM or USLT frame: a description and its values (COMM and USLT also a language).
struct DescribedText {
  std::string language;  // COMM and USLT only: 3 letters
  std::string description;
  std::vector<std::string> text;
  // The bytes of the description and of each value, where text the frame calls ISO-8859-1 was
  // read in another code page; empty where it was not (raw_text: each value's at its index, none
  // past the last so read).
  std::string raw_description;
  std::vector<std::string> raw_text;
};

// An APIC (or 2.2 PIC) frame, without its picture's bytes.
struct Picture {
  std::string mime;  // 2.2's JPG and PNG as image/jpeg and image/png
  int type = 0;
  std::string description;
  std::uint64_t bytes = 0;      // the picture's size
  std::string raw_description;  // as DescribedText's
};

struct FrameRecord;
struct TagEntry;

// One member of a decoded frame of the other kinds, named as the JSON names it.
struct Member {
  enum class Kind {
    kText,     // text, as UTF-8
    kBytes,    // bytes that may be text (UFID's identifier): shown as UTF-8 where they are
    kInteger,  // integer
    kReal,     // real (RVA2's adjustment, in dB)
    kFlag,     // flag
    kTexts,    // texts (CTOC's children)
    kRecords,  // records (SYLT's lines, RVA2's channels)
    kFrames,   // frames, by identifier (CHAP's and CTOC's own)
  };
  std::string name;
  Kind kind = Kind::kText;
  std::string text;
  std::int64_t integer = 0;
  double real = 0;
  bool flag = false;
  std::vector<std::string> texts;
  std::vector<FrameRecord> records;
  std::vector<TagEntry> frames;
  std::string raw;  // kText: as DescribedText's raw_description
};

// A decoded frame of the other kinds (WXXX, SYLT, UFID, POPM, PRIV, GEOB, MCDI, CHAP, CTOC,
// RVA2): its members in order.
struct FrameRecord {
  std::vector<Member> members;
};

// Everything decoded under one identifier, in the order the frames come.
struct TagEntry {
  std::string id;                        // the 2.3/2.4 name, also for a 2.2 frame
  std::vector<std::string> values;       // a text or URL frame's values, of every such frame
  std::vector<DescribedText> described;  // TXXX, COMM, USLT
  std::vector<Picture> pictures;         // APIC
  std::vector<FrameRecord> records;      // the other kinds
  std::vector<std::uint64_t> numbers;    // PCNT, PCST
  std::vector<std::string> raw_values;   // as DescribedText's raw_text, for values
};

// An ID3v1 tag, the file's last 128 bytes: fields of fixed size, in ISO-8859-1, as UTF-8.
struct Id3v1Tag {
  bool found = false;
  bool v11 = false;  // 1.1: comment byte 29 is 00 and byte 30 the track number
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string comment;
  int track = 0;    // 1.1 only
  int genre = 255;  // an index in the genre list; 255: none
  // The bytes of the title, artist, album, year and comment, where read in another code page
  // than ISO-8859-1; empty where not.
  std::array<std::string, 5> raw;
};

struct DecodedTag {
  bool found = false;                       // the file holds an ID3v2 tag
  int major = 0;                            // the first tag's header byte 3
  int revision = 0;                         // the first tag's header byte 4
  std::vector<TagEntry> entries;            // of every ID3v2 tag, each identifier where first met
  Id3v1Tag v1;                              // the ID3v1 tag at the file's end
  std::optional<AudioInfo> audio;           // the MPEG audio after the tags, where there is some
  std::vector<std::string> audio_warnings;  // why there is none, or what was skipped before it
  std::vector<std::string> skipped;         // identifiers of the frames not decoded, in order
  std::vector<std::string> warnings;        // each piece of damage met, and how it was read
};

// Random access to a file's bytes.
class TagSource {
 public:
  // The file's size when it is known before reading (a regular file's); none for a stream,
  // whose end the reads find.
  virtual std::optional<std::uint64_t> size() const = 0;
  // Sets out to the bytes from offset on, at most count of them (fewer only at the file's
  // end); returns false when a read fails.
  virtual bool Read(std::uint64_t offset, std::size_t count, std::string& out) = 0;

 protected:
  ~TagSource() = default;
};

// The bytes a tag is looked for in, from the start of the file.
inline constexpr std::size_t kTagSearch = 16384;
// What is read first of a file whose size is known: a usual tag without pictures, and the
// audio's first frames after it. Each byte read is a byte copied.
inline constexpr std::size_t kFirstRead = 8192;
// The most read at the file's end: an ID3v1 tag (128 bytes), the footer of an APE tag before it
// (32) and that of an appended ID3v2 tag (10). Read at once; each byte read is a byte copied.
inline constexpr std::size_t kEndRead = 256;
// The most read of one frame: a text frame's values past it are cut, with a warning. Real texts
// are far smaller; a larger claim is damage, and holding it whole would let one file take the
// memory of many.
inline constexpr std::size_t kFrameLimit = std::size_t{32} << 20;
// The most held of one file's values: a value past it is cut, with a warning.
inline constexpr std::uint64_t kValuesLimit = std::uint64_t{64} << 20;

// Decodes the tags of the file that source reads: the ID3v2 tag in its first kTagSearch bytes
// and any that follows it directly; where the file's size is known, an ID3v2.4 tag appended at
// its end with a footer and an ID3v1 tag (one read of at most kEndRead there). Returns false
// when a read fails. Reads only frame headers and the frames it decodes beyond the first
// kTagSearch bytes, never a picture's bytes, nothing larger than the file, and at most
// kFrameLimit of one frame. Text a frame or the ID3v1 tag calls ISO-8859-1 is read as pages
// say: by default as UTF-8 where it is well-formed UTF-8 with a character past ASCII, else in the
// non-Latin code page the bytes of all such text of the file leave no doubt of, else as
// ISO-8859-1; each with a warning.
bool DecodeTag(TagSource& source, DecodedTag& tag, CodePages& pages);
// The same, with the code pages detected.
bool DecodeTag(TagSource& source, DecodedTag& tag);

}  // namespace id3sniff
