#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Writes ID3v2 tags of every version from frames, for the decoder's tests: the encodings,
// several values, unsynchronisation, an extended header, a data length indicator, compressed
// and grouped frames, 2.4 sizes written as plain integers, padding, footers; and ID3v1 tags.
namespace id3sniff::testing {

// One frame, by its 2.3/2.4 identifier (written under its 2.2 name in a 2.2 tag). Text is
// UTF-8; it is written in encoding, which must be able to hold it.
struct FrameSpec {
  std::string id;                   // any kind the decoder reads; others with raw
  std::vector<std::string> values;  // the text, each value ended by a terminator but the last
  std::string language = "eng";     // COMM, USLT, SYLT
  std::string description;          // TXXX, COMM, APIC, ...
  std::string mime = "image/png";   // APIC, GEOB
  std::string raw;                  // when not empty: the frame's data, written as it is
  std::string owner;  // UFID, PRIV; POPM's e-mail; CHAP's, CTOC's element; RVA2's identification
  std::string identifier;                               // UFID
  std::string filename;                                 // GEOB
  std::vector<std::string> children;                    // CTOC
  std::vector<FrameSpec> frames;                        // CHAP, CTOC: their own frames
  std::vector<std::pair<unsigned, std::string>> lines;  // SYLT: times (ms) and texts
  std::vector<std::pair<int, int>> channels;            // RVA2: types and 1/512 dB
  std::size_t picture_bytes = 0;  // APIC: the picture's size; PRIV, GEOB, MCDI: their bytes
  long long count = -1;           // POPM (none when -1), PCNT, PCST
  int encoding = 3;               // 0 ISO-8859-1, 1 UTF-16 with BOM, 2 UTF-16BE, 3 UTF-8
  int picture_type = 3;           // APIC
  int rating = 0;                 // POPM
  int group = -1;                 // 2.3, 2.4: the group byte, when 0 to 255
  unsigned start = 0;             // CHAP, in ms
  unsigned end = 0;               // CHAP, in ms
  bool final_terminator = false;  // the last value ended by one too
  bool big_endian_bom = false;    // encoding 1: the byte-order mark FE FF, not FF FE
  bool top_level = false;         // CTOC
  bool ordered = false;           // CTOC
  bool compressed = false;        // 2.3, 2.4: written with zlib (with its size, as they say)
  char status = 0;                // 2.3, 2.4: the first flag byte, which the reader ignores
};

struct TagSpec {
  int major = 4;                  // 2, 3 or 4
  bool unsynchronised = false;    // 2.2, 2.3: the whole tag; 2.4: each frame (and the header)
  bool header_flag_only = false;  // 2.4: the header's unsynchronisation flag, not the frames'
  bool extended_header = false;   // 2.3, 2.4
  bool data_length = false;       // 2.4: each frame with a data length indicator
  bool plain_sizes = false;       // 2.4: frame sizes written as plain integers
  std::size_t padding = 0;        // zero bytes after the frames
  bool footer = false;            // 2.4: a footer after the tag, as an appended tag has
};

// An ID3v1 tag: text in UTF-8 that ISO-8859-1 holds, within each field's size.
struct Id3v1Spec {
  std::string title;
  std::string artist;
  std::string album;
  std::string year;
  std::string comment;
  int track = -1;             // 1.1: the track number (1 to 255); -1 for 1.0
  int genre = 255;            // 255: none
  bool space_padded = false;  // fields padded with spaces, not 00
};

// Returns the bytes of value in encoding (a byte-order mark first for encoding 1).
std::string EncodeText(int encoding, std::string_view value, bool big_endian_bom = false);
// Returns the frame's data: the encoding byte and the rest, as the frame's kind lays it out.
std::string FrameData(const FrameSpec& frame, const struct TagSpec& tag);
// Returns true when the writer can compress frames (it was built with zlib).
bool CanCompress();
// Returns the tag: its header, the frames, the padding, the footer.
std::string WriteTag(const TagSpec& tag, const std::vector<FrameSpec>& frames);
// Returns the 128 bytes of an ID3v1 tag.
std::string WriteId3v1(const Id3v1Spec& tag);

}  // namespace id3sniff::testing
