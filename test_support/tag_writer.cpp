/*
 * Builds ID3v2 and ID3v1 tag bytes from FrameSpec and TagSpec descriptions. WriteTag takes each
 * frame's payload from FrameData, then adds the version's frame header, flags, extra bytes,
 * compression and unsynchronisation, and finally the tag header, padding and footer. FrameData
 * calls WriteTag back to lay out the frames nested in CHAP and CTOC. Whether zlib is present is
 * fixed at build time: without it Compress throws, so tests check CanCompress first.
 */
#include "test_support/tag_writer.hpp"

#include <cstdint>
#include <map>
#include <stdexcept>

#ifdef ID3SNIFF_HAVE_ZLIB
#include <zlib.h>
#endif

namespace id3sniff::testing {
namespace {

// The code points of UTF-8 text.
std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    // The sequence length comes from the lead byte alone. For example, "é" is C3 A9, and C3 is
    // below E0, so it takes two bytes.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
      c = c << 6 | (static_cast<std::uint8_t>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

// Only the low 16 bits are written, so callers pass single UTF-16 units below 0x10000.
void PutUnit(std::string& out, char32_t unit, bool big_endian) {
  const char high = static_cast<char>(unit >> 8);
  const char low = static_cast<char>(unit & 0xFF);
  out += big_endian ? std::string{high, low} : std::string{low, high};
}

// Encodings 1 and 2 (UTF-16) end with two zero bytes, the others with one.
std::string Terminator(int encoding) {
  return encoding == 1 || encoding == 2 ? std::string(2, '\0') : std::string(1, '\0');
}

// Seven bits per byte with the high bit clear, so at most 28 bits. For example, 300 gives 00 00 02
// 2C.
std::string Syncsafe(std::size_t n) {
  return {static_cast<char>(n >> 21 & 0x7F), static_cast<char>(n >> 14 & 0x7F),
          static_cast<char>(n >> 7 & 0x7F), static_cast<char>(n & 0x7F)};
}

// Writes big-endian in the given number of bytes and drops higher bits. Plain(258, 3) gives 00 01
// 02.
std::string Plain(std::size_t n, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(n >> (8 * i) & 0xFF));
  return out;
}

// Puts a 00 after every FF followed by a byte of E0 or more, or by 00, or at the end.
std::string Unsynchronise(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out.push_back(bytes[i]);
    // FF E0 becomes FF 00 E0, and a trailing FF becomes FF 00, while FF 41 stays as it is.
    if (static_cast<std::uint8_t>(bytes[i]) == 0xFF &&
        (i + 1 == bytes.size() || static_cast<std::uint8_t>(bytes[i + 1]) >= 0xE0 ||
         bytes[i + 1] == '\0')) {
      out.push_back('\0');
    }
  }
  return out;
}

std::string OldName(const std::string& id) {
  static const std::map<std::string, std::string> kOld = {
      {"TIT2", "TT2"}, {"TPE1", "TP1"}, {"TALB", "TAL"}, {"TCON", "TCO"}, {"TRCK", "TRK"},
      {"TYER", "TYE"}, {"TXXX", "TXX"}, {"COMM", "COM"}, {"APIC", "PIC"}, {"TCOM", "TCM"},
      {"USLT", "ULT"}, {"SYLT", "SLT"}, {"UFID", "UFI"}, {"WOAR", "WAR"}, {"WXXX", "WXX"},
      {"POPM", "POP"}, {"PCNT", "CNT"}, {"GEOB", "GEO"}, {"MCDI", "MCI"}, {"IPLS", "IPL"},
      {"GRP1", "GP1"}, {"MVNM", "MVN"}, {"MVIN", "MVI"}};
  const auto found = kOld.find(id);
  // A 2.2 tag can only hold frames listed in kOld.
  if (found == kOld.end()) throw std::invalid_argument("no 2.2 name for " + id);
  return found->second;
}

#ifdef ID3SNIFF_HAVE_ZLIB
std::string Compress(const std::string& data) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
               reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK) {
    throw std::runtime_error("compress failed");
  }
  out.resize(size);
  return out;
}
#else
std::string Compress(const std::string&) { throw std::invalid_argument("no zlib to compress"); }
#endif

}  // namespace

bool CanCompress() {
#ifdef ID3SNIFF_HAVE_ZLIB
  return true;
#else
  return false;
#endif
}

std::string EncodeText(int encoding, std::string_view value, bool big_endian_bom) {
  if (encoding == 3) return std::string(value);
  std::string out;
  // Only encoding 1 carries a byte-order mark, and big_endian_bom also picks the byte order of its
  // units.
  if (encoding == 1) out += big_endian_bom ? "\xFE\xFF" : "\xFF\xFE";
  for (const char32_t c : CodePoints(value)) {
    if (encoding == 0) {
      if (c > 0xFF) throw std::invalid_argument("not ISO-8859-1");
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x10000) {
      // A surrogate pair: U+1F600 minus 10000 is F600, giving D800 + 3D = D83D and DC00 + 200 =
      // DE00.
      PutUnit(out, 0xD800 + ((c - 0x10000) >> 10), encoding == 2 || big_endian_bom);
      PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), encoding == 2 || big_endian_bom);
    } else {
      PutUnit(out, c, encoding == 2 || big_endian_bom);
    }
  }
  return out;
}

std::string FrameData(const FrameSpec& frame, const TagSpec& tag) {
  // raw replaces everything, the encoding byte included.
  if (!frame.raw.empty()) return frame.raw;
  const int e = frame.encoding;
  const std::string& id = frame.id;
  const auto text = [&](const std::string& value) {
    return EncodeText(e, value, frame.big_endian_bom) + Terminator(e);
  };
  // The owner is always ISO-8859-1 with a single zero byte, whatever the frame's encoding.
  const std::string owner = EncodeText(0, frame.owner) + '\0';
  std::string bytes(frame.picture_bytes, '\x5A');
  std::string own_frames;  // CHAP's and CTOC's, in the tag's layout, neither unsynchronised
  if (!frame.frames.empty()) {
    TagSpec inner;
    inner.major = tag.major;
    inner.plain_sizes = tag.plain_sizes;
    // Only major and plain_sizes carry over, so nested frames get no unsynchronisation, data
    // length indicator, extended header or padding. substr(10) drops the 10-byte tag header.
    own_frames = WriteTag(inner, frame.frames).substr(10);
  }
  if (id == "UFID") return owner + frame.identifier;
  if (id == "POPM") {
    return owner + static_cast<char>(frame.rating) +
           (frame.count >= 0 ? Plain(frame.count, 4) : "");
  }
  if (id == "PCNT" || id == "PCST") return Plain(frame.count, 4);
  if (id == "PRIV") return owner + bytes;
  if (id == "MCDI") return bytes;
  if (id == "CHAP") {
    // The eight FF bytes take the place of the byte offsets.
    return owner + Plain(frame.start, 4) + Plain(frame.end, 4) + std::string(8, '\xFF') +
           own_frames;
  }
  if (id == "CTOC") {
    // The flag byte has 2 for top level and 1 for ordered; the child count must fit in one byte.
    std::string data = owner +
                       static_cast<char>((frame.top_level ? 2 : 0) | (frame.ordered ? 1 : 0)) +
                       static_cast<char>(frame.children.size());
    for (const std::string& child : frame.children) data += EncodeText(0, child) + '\0';
    return data + own_frames;
  }
  if (id == "RVA2") {
    std::string data = owner;
    for (const auto& [type, adjustment] : frame.channels) {
      // Each channel is a type byte, the adjustment as a 16-bit two's complement value, then two
      // fixed bytes.
      data +=
          static_cast<char>(type) + Plain(static_cast<std::uint16_t>(adjustment), 2) + "\x08\x7F";
    }
    return data;
  }
  // URL frames other than WXXX and WFED hold only the first value, with no encoding byte or
  // terminator. at(0) throws when values is empty.
  if (id[0] == 'W' && id != "WXXX" && id != "WFED") return EncodeText(0, frame.values.at(0));
  std::string data(1, static_cast<char>(e));
  if (id == "APIC") {
    // 2.2 writes a three-letter image format in place of the terminated MIME type.
    data += tag.major == 2 ? (frame.mime == "image/png" ? "PNG" : "JPG") : frame.mime + '\0';
    data.push_back(static_cast<char>(frame.picture_type));
    data += text(frame.description);
    // The pattern i * 7 wraps modulo 256, so the picture bytes vary, unlike the 5A filler.
    for (std::size_t i = 0; i < frame.picture_bytes; ++i) data.push_back(static_cast<char>(i * 7));
    return data;
  }
  if (id == "WXXX") return data + text(frame.description) + EncodeText(0, frame.values.at(0));
  // The MIME type stays ISO-8859-1 with one zero byte, whatever the encoding.
  if (id == "GEOB")
    return data + frame.mime + '\0' + text(frame.filename) + text(frame.description) + bytes;
  if (id == "COMM" || id == "USLT" || id == "SYLT") data += frame.language;
  if (id == "SYLT") {
    data += std::string("\x02\x01", 2) + text(frame.description);
    // Each line is its terminated text followed by its 4-byte time.
    for (const auto& [time, line] : frame.lines) data += text(line) + Plain(time, 4);
    return data;
  }
  if (id == "COMM" || id == "USLT" || id == "TXXX") data += text(frame.description);
  for (std::size_t i = 0; i < frame.values.size(); ++i) {
    data += EncodeText(e, frame.values[i], frame.big_endian_bom);
    // The last value gets a terminator only with final_terminator.
    if (i + 1 < frame.values.size() || frame.final_terminator) data += Terminator(e);
  }
  return data;
}

std::string WriteTag(const TagSpec& tag, const std::vector<FrameSpec>& frames) {
  std::string body;
  if (tag.extended_header && tag.major == 3) body += Plain(6, 4) + std::string(6, '\0');
  // The 2.4 extended header is a syncsafe size of 6, a flag-byte count of 1 and zero flags.
  if (tag.extended_header && tag.major == 4) body += Syncsafe(6) + "\x01" + std::string(1, '\0');
  for (const FrameSpec& frame : frames) {
    std::string data = FrameData(frame, tag);
    if (tag.major == 2) {
      // A 2.2 frame header is the 3-letter name and a 3-byte size, with no flags.
      body += OldName(frame.id) + Plain(data.size(), 3) + data;
      continue;
    }
    char flags = 0;
    std::string extra;
    // The size before compression is kept for the decompressed-size and data-length fields.
    const std::size_t size = data.size();
    if (frame.compressed) data = Compress(data);
    // The flags' bytes come in the order of their bits, high first.
    if (tag.major == 3) {
      if (frame.compressed) flags |= static_cast<char>(0x80);
      if (frame.compressed) extra += Plain(size, 4);
      if (frame.group >= 0) flags |= 0x20;
    } else if (frame.group >= 0) {
      flags |= 0x40;
    }
    if (frame.group >= 0) extra.push_back(static_cast<char>(frame.group));
    if (tag.major == 4 && frame.compressed) flags |= 0x08;
    if (tag.major == 4 && (tag.data_length || frame.compressed)) {
      flags |= 0x01;
      extra += Syncsafe(size);
    }
    if (tag.major == 4 && tag.unsynchronised && !tag.header_flag_only) {
      flags |= 0x02;
      data = Unsynchronise(data);
    } else if (tag.major == 4 && tag.unsynchronised) {
      data = Unsynchronise(data);
    }
    data.insert(0, extra);
    // The written size counts the extra bytes and the unsynchronised data.
    const bool syncsafe = tag.major == 4 && !tag.plain_sizes;
    body += frame.id;
    body += syncsafe ? Syncsafe(data.size()) : Plain(data.size(), 4);
    body += frame.status;
    body += flags;
    body += data;
  }
  // 2.2 and 2.3 unsynchronise the whole body, the extended header included. Padding is added
  // after, so it is left untouched.
  if (tag.unsynchronised && tag.major <= 3) body = Unsynchronise(body);
  body += std::string(tag.padding, '\0');
  const char header_flags = static_cast<char>(
      (tag.unsynchronised ? 0x80 : 0) | (tag.extended_header ? 0x40 : 0) | (tag.footer ? 0x10 : 0));
  const std::string fields =
      std::string{static_cast<char>(tag.major), '\0', header_flags} + Syncsafe(body.size());
  // The footer repeats the header's fields after "3DI".
  return "ID3" + fields + body + (tag.footer ? "3DI" + fields : "");
}

std::string WriteId3v1(const Id3v1Spec& tag) {
  const auto field = [&](const std::string& text, std::size_t size) {
    std::string bytes = EncodeText(0, text);
    if (bytes.size() > size) throw std::invalid_argument("too long for ID3v1: " + text);
    // Throws when the text is too long for the field; otherwise it pads to the field's size.
    return bytes + std::string(size - bytes.size(), tag.space_padded ? ' ' : '\0');
  };
  // With a track, the comment shrinks to 28 bytes and a zero byte plus the track byte follow, so
  // the tag stays 3 + 90 + 4 + 30 + 1 = 128 bytes.
  std::string comment = field(tag.comment, tag.track >= 0 ? 28 : 30);
  if (tag.track >= 0) comment += std::string{'\0', static_cast<char>(tag.track)};
  return "TAG" + field(tag.title, 30) + field(tag.artist, 30) + field(tag.album, 30) +
         field(tag.year, 4) + comment + static_cast<char>(tag.genre);
}

}  // namespace id3sniff::testing
