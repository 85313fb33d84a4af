#pragma once

#include <iconv.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct uchardet;  // uchardet's detector, which only the decoder's code knows

// Text a tag calls ISO-8859-1 (ID3v2 encoding 0, ID3v1) holds in practice whatever its tagger's
// code page was: UTF-8, Windows-1251, Shift-JIS, ... These read it as what it is, where its bytes
// leave no doubt, or in the code page the user names.
namespace id3sniff {

// The name of ISO-8859-1 as the choice of code page holds it.
inline constexpr std::string_view kLatin1 = "ISO-8859-1";

// Returns the code page --charset=NAME names: kLatin1 for any name of ISO-8859-1 (latin1, l1,
// iso-8859-1, ...), else name as iconv knows it; none when iconv cannot convert from it to UTF-8.
std::optional<std::string> CodePageNamed(std::string_view name);

// Returns true when text is well-formed UTF-8 throughout and holds a sequence of two or more
// bytes. When cut_end is true, a sequence cut by text's end (an ID3v1 field's 30 bytes cut it)
// is allowed, and whole is set to where it starts; else whole is text's size.
bool IsMultibyteUtf8(std::string_view text, bool cut_end, std::size_t& whole);

// Text a tag calls ISO-8859-1 and that is no UTF-8: its bytes, and whether their end may cut a
// character (an ID3v1 field that fills its bytes).
struct Latin1Text {
  std::string_view bytes;
  bool cut_end = false;
};

// Returns whether this build detects code pages (it was linked with uchardet).
bool DetectsCodePages();

// Converts from code pages to UTF-8 with iconv, each converter opened once and kept: an object
// belongs to one thread.
class Converters {
 public:
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters();

  // Sets out to text, in code_page, as UTF-8; a byte the code page does not give a character
  // becomes U+FFFD, but for a character that text's cut end cuts, which is left out. Returns
  // how many did, or none when iconv cannot convert from code_page.
  std::optional<std::size_t> Convert(const std::string& code_page, Latin1Text text,
                                     std::string& out);

 private:
  struct Open {
    std::string code_page;
    iconv_t converter;
    // A code page of one byte a character (Windows-1251, KOI8-R, ...): each byte's UTF-8, read
    // from the converter once, empty where the code page gives the byte none. Reading a table
    // is many times faster than iconv.
    bool single_byte = false;
    std::array<std::string, 256> bytes;
  };
  Open* Find(const std::string& code_page);

  std::vector<std::unique_ptr<Open>> open_;  // few: a list beats a map
};

// The detector of code pages, made once and reset for each file: making it makes each of its
// models. An object belongs to one thread; it does nothing in a build without uchardet.
class Detector {
 public:
  Detector() = default;
  Detector(const Detector&) = delete;
  Detector& operator=(const Detector&) = delete;
  ~Detector();
  // Returns the detector's answer for texts, each given rounds times over (a limit holds what
  // it is given); empty where it has none.
  std::string Detect(const std::vector<std::string_view>& texts, int rounds);

 private:
  ::uchardet* detector_ = nullptr;  // made when first asked
};

// Returns the code page (iconv's name) that texts, the bytes of a file's text its tags call
// ISO-8859-1 that is no UTF-8, are written in where nothing else reads them plausibly:
// Windows-1251 or KOI8-R, Windows-1253 or ISO-8859-7, Shift-JIS, GB18030, Big5, or UHC (which
// EUC-KR is part of). Empty when the ISO-8859-1 reading may be right: it is plausible (its bytes
// of 0x80 or more are letters inside Latin words, or symbols on their own), the detector names
// no such code page, or that code page reads the texts with a byte it does not define or with
// characters outside its script. Western and Central European code pages are never returned:
// their text reads as plausible ISO-8859-1. Needs a build with uchardet; empty without it.
// converted: each text as the code page returned reads it.
std::string DetectCodePage(const std::vector<Latin1Text>& texts, Converters& converters,
                           Detector& detector, std::vector<std::string>& converted);

// How a run reads the text its tags call ISO-8859-1, and the converters it opens for that: one
// for each thread.
class CodePages {
 public:
  // An empty choice detects each file's code page; kLatin1 reads the text as the standard says;
  // another name (from CodePageNamed) reads every file's text in that code page.
  explicit CodePages(std::string choice = {}) : choice_(std::move(choice)) {}
  bool detect() const { return choice_.empty(); }
  const std::string& choice() const { return choice_; }
  Converters& converters() { return converters_; }
  Detector& detector() { return detector_; }

 private:
  std::string choice_;
  Converters converters_;
  Detector detector_;
};

}  // namespace id3sniff
