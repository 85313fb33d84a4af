#include "decode/charset.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "report/utf8.hpp"

#ifdef ID3SNIFF_HAVE_UCHARDET
#include <uchardet/uchardet.h>
#endif

namespace id3sniff {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

const auto kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

std::string Folded(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return folded;
}

bool IsHigh(char c) { return static_cast<std::uint8_t>(c) >= 0x80; }
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Whether byte b (0x80 or more) is a letter as Western taggers' Windows-1252 reads it (the
// superset of ISO-8859-1 they wrote): a letter with its accent, or Š, Œ, Ž, ƒ, ª, µ, º.
bool IsWesternLetter(std::uint8_t b) {
  switch (b) {
    case 0x83:
    case 0x8A:
    case 0x8C:
    case 0x8E:
    case 0x9A:
    case 0x9C:
    case 0x9E:
    case 0x9F:
    case 0xAA:
    case 0xB5:
    case 0xBA:
      return true;
    default:
      return b >= 0xC0 && b != 0xD7 && b != 0xF7;
  }
}

// The bytes Windows-1252 leaves undefined: no Western text holds them.
bool IsUndefinedWestern(std::uint8_t b) {
  return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// Whether the ISO-8859-1 (or Windows-1252) reading of texts is plausible: most of its bytes of
// 0x80 or more are letters inside words that hold Latin letters too, in runs of one or two (Björk,
// Þórsmörk's "Þó"), or symbols standing alone (©, ½, a dash). A non-Latin script's text reads
// as runs of accented capitals and symbols in words of no Latin letter (Лучшие as Ëó÷øèå).
bool Latin1Plausible(const std::vector<Latin1Text>& texts) {
  std::size_t high = 0;
  std::size_t suspect = 0;
  for (const Latin1Text& latin1 : texts) {
    const std::string_view text = latin1.bytes;
    for (std::size_t word = 0; word < text.size();) {
      // A word: letters of either kind, and the bytes of 0x80 or more between them.
      const auto in_word = [](char c) { return IsAsciiLetter(c) || IsHigh(c); };
      if (!in_word(text[word])) {
        ++word;
        continue;
      }
      std::size_t end = word;
      bool latin = false;
      while (end < text.size() && in_word(text[end])) latin |= IsAsciiLetter(text[end++]);
      for (std::size_t run = word; run < end;) {
        if (!IsHigh(text[run])) {
          ++run;
          continue;
        }
        std::size_t run_end = run;
        while (run_end < end && IsHigh(text[run_end])) ++run_end;
        const std::size_t length = run_end - run;
        for (; run < run_end; ++run) {
          const auto b = static_cast<std::uint8_t>(text[run]);
          ++high;
          const bool letter = IsWesternLetter(b);
          if (IsUndefinedWestern(b) || length >= 3 || (letter && !latin) ||
              (!letter && length >= 2)) {
            ++suspect;
          }
        }
      }
      word = end;
    }
  }
  return suspect * 2 <= high;
}

// Calls visit(c) for each code point of the UTF-8 that Converters wrote (well-formed).
template <typename Visit>
bool ForEachCodePoint(std::string_view utf8, const Visit& visit) {
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : Utf8SequenceLength(utf8.substr(i));
    if (length == 0) {
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (utf8[i + k] & 0x3F);
    if (!visit(c)) return false;
    i += length;
  }
  return true;
}

enum class Script { kCyrillic, kGreek, kCjk };

// Punctuation and symbols any of the code pages holds beside its script's letters: not the box
// drawing and blocks (U+2500-U+259F), which KOI8-R reads bytes of other code pages as.
bool IsCommonSymbol(char32_t c) {
  return (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x205E) ||
         c == 0x20AC || c == 0x2116 || c == 0x2122 || (c >= 0x2190 && c <= 0x21FF) ||
         (c >= 0x2460 && c <= 0x24FF) || (c >= 0x25A0 && c <= 0x27BF);
}

// 0: not a letter of script; 1: a capital; 2: a small letter (CJK's all count as small).
int LetterOf(Script script, char32_t c) {
  switch (script) {
    case Script::kCyrillic:
      if ((c >= 0x400 && c <= 0x42F) || c == 0x490) return 1;
      if ((c >= 0x430 && c <= 0x45F) || c == 0x491) return 2;
      return 0;
    case Script::kGreek:
      if (c == 0x386 || (c >= 0x388 && c <= 0x38F) || (c >= 0x391 && c <= 0x3AB)) return 1;
      if (c == 0x390 || (c >= 0x3AC && c <= 0x3CE)) return 2;
      return 0;
    case Script::kCjk:
      return (c >= 0x3000 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                     (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
                     (c >= 0xFF00 && c <= 0xFFEF)
                 ? 2
                 : 0;
  }
  return 0;
}

// How a code page reads a file's texts.
struct Reading {
  bool plausible = false;  // every character is a letter of its script or a common symbol
  int cased = 0;           // the share of words written as words are, in thousandths
  std::size_t letters = 0;
  std::size_t hangul = 0;     // Hangul syllables
  std::size_t half_kana = 0;  // half-width katakana
  std::size_t longest = 0;    // letters in the longest word
  // Better: more words cased as words are; at a tie, more letters (ISO-8859-7 reads
  // Windows-1253's Ά as a quote, and Windows-1253 ISO-8859-7's Ά as ¶).
  bool operator>(const Reading& other) const {
    return cased != other.cased ? cased > other.cased : letters > other.letters;
  }
};

Reading ReadingOf(Script script, const std::vector<std::string>& texts) {
  Reading reading;
  std::size_t words = 0;
  std::size_t cased = 0;
  for (const std::string& text : texts) {
    int first = 0;  // the case of the word's first letter; 0 outside a word
    int rest = 0;   // of its letters after the first, while they agree
    bool mixed = false;
    bool word_accented = false;
    std::size_t length = 0;  // the word's letters so far
    const auto end_word = [&] {
      if (first != 0) {
        ++words;
        if (!mixed) ++cased;
      }
      reading.longest = std::max(reading.longest, length);
      length = 0;
      first = rest = 0;
      mixed = word_accented = false;
    };
    bool glued = false;  // a symbol right after a letter
    const bool known = ForEachCodePoint(text, [&](char32_t c) {
      const int letter = c < 0x80 ? 0 : LetterOf(script, c);
      if (letter == 0) {
        if (c >= 0x80 && !IsCommonSymbol(c)) return false;
        // An alphabet's words hold no symbol (±, §) between letters, but an apostrophe or a
        // hyphen; the bytes of another script read so do.
        const bool joins = c == 0x2019 || c == 0x2010 || c == 0x2011;
        if (c < 0x80) {
          glued = false;  // a space, or ASCII's punctuation
        } else if (script != Script::kCjk && !joins) {
          glued |= first != 0;
        }
        end_word();
        return true;
      }
      if (glued) {
        ++words;  // a word that is no word
        glued = false;
      }
      ++reading.letters;
      ++length;
      if (c >= 0xAC00 && c <= 0xD7A3) ++reading.hangul;
      if (c >= 0xFF61 && c <= 0xFF9F) ++reading.half_kana;
      // A Greek word bears one accent at most.
      const bool accented =
          script == Script::kGreek && (c == 0x386 || (c >= 0x388 && c <= 0x390) ||
                                       (c >= 0x3AC && c <= 0x3B0) || (c >= 0x3CC && c <= 0x3CE));
      if (accented && std::exchange(word_accented, true)) mixed = true;
      if (first == 0) {
        first = letter;
      } else if (rest == 0) {
        rest = letter;
        mixed |= first == 2 && letter == 1;  // a capital after a small letter
      } else {
        mixed |= letter != rest;
      }
      return true;
    });
    if (!known) return reading;  // a character of no script it reads
    end_word();
  }
  reading.plausible = true;
  reading.cased = words == 0 ? 1000 : static_cast<int>(cased * 1000 / words);
  return reading;
}

struct Family {
  Script script;
  std::array<std::string_view, 3> code_pages;  // iconv's names: the detector's first
};

// The family of the detector's answer, where it is one this reads; none for the others (Latin
// code pages, and the scripts not read here).
std::optional<Family> FamilyOf(std::string_view detected) {
  const std::string name = Folded(detected);
  for (const std::string_view cyrillic :
       {"windows1251", "koi8r", "maccyrillic", "iso88595", "ibm855", "ibm866", "koi8u"}) {
    if (name == cyrillic) {
      return Family{Script::kCyrillic,
                    name == "koi8r" || name == "koi8u"
                        ? std::array<std::string_view, 3>{"KOI8-R", "WINDOWS-1251"}
                        : std::array<std::string_view, 3>{"WINDOWS-1251", "KOI8-R"}};
    }
  }
  if (name == "windows1253") return Family{Script::kGreek, {"WINDOWS-1253", "ISO-8859-7"}};
  if (name == "iso88597") return Family{Script::kGreek, {"ISO-8859-7", "WINDOWS-1253"}};
  // The Chinese and Japanese code pages read Korean text as Han too: EUC-KR is tried after them.
  if (name == "shiftjis") return Family{Script::kCjk, {"CP932", "EUC-KR"}};
  if (name == "eucjp") return Family{Script::kCjk, {"EUC-JP", "EUC-KR"}};
  if (name == "gb18030" || name == "gb2312" || name == "gbk") {
    return Family{Script::kCjk, {"GB18030", "EUC-KR", "CP950"}};
  }
  if (name == "big5" || name == "euctw") return Family{Script::kCjk, {"CP950", "EUC-KR"}};
  if (name == "uhc" || name == "euckr") return Family{Script::kCjk, {"CP949", {}}};
  return std::nullopt;
}

// The characters of two bytes (or more) in texts, in a CJK code page: a lead byte of 0x80 or
// more and the byte after it.
template <typename Count>
std::size_t CountPairs(const std::vector<Latin1Text>& texts, const Count& count) {
  std::size_t pairs = 0;
  for (const Latin1Text& text : texts) {
    for (std::size_t i = 0; i + 1 < text.bytes.size(); ++i) {
      if (!IsHigh(text.bytes[i])) continue;
      if (count(static_cast<std::uint8_t>(text.bytes[i]),
                static_cast<std::uint8_t>(text.bytes[i + 1]))) {
        ++pairs;
      }
      ++i;
    }
  }
  return pairs;
}

std::size_t DoubleBytes(const std::vector<Latin1Text>& texts) {
  return CountPairs(texts, [](std::uint8_t, std::uint8_t) { return true; });
}

std::size_t OutsideGb2312(const std::vector<Latin1Text>& texts) {
  return CountPairs(
      texts, [](std::uint8_t lead, std::uint8_t trail) { return lead < 0xA1 || trail < 0xA1; });
}

// The code page of family that reads texts best, where one reads them plausibly; else empty.
std::string BestOf(const Family& family, const std::vector<Latin1Text>& texts,
                   Converters& converters, std::vector<std::string>& best_converted) {
  std::string best;
  Reading best_reading;
  std::vector<std::string> converted(texts.size());
  for (const std::string_view code_page : family.code_pages) {
    if (code_page.empty()) continue;
    std::string name(code_page);
    bool whole = true;
    for (std::size_t i = 0; i < texts.size() && whole; ++i) {
      const std::optional<std::size_t> undefined = converters.Convert(name, texts[i], converted[i]);
      whole = undefined && *undefined == 0;
    }
    if (!whole) continue;
    // Simplified Chinese is written in GB2312's characters (both bytes from 0xA1); Big5's
    // bytes, read as GBK, are its extension's rare characters a third of the time and more.
    if (name == "GB18030" && OutsideGb2312(texts) * 4 > DoubleBytes(texts)) continue;
    // And GBK's are Big5's too: where no byte after a lead byte is below 0xA1, as a third of
    // Big5's are, the bytes do not tell Big5 from GBK.
    if (name == "CP950" && OutsideGb2312(texts) == 0) continue;
    const Reading reading = ReadingOf(family.script, converted);
    // Korean is written in Hangul; the CJK code pages read one another's bytes as Han, and
    // Shift-JIS reads them as half-width katakana, which no title is mostly written in.
    const bool korean = name == "CP949" || name == "EUC-KR";
    if (!reading.plausible || (korean && reading.hangul * 2 < reading.letters) ||
        reading.half_kana * 2 > reading.letters) {
      continue;
    }
    if (korean && code_page != family.code_pages[0]) {
      // EUC-KR in place of the detector's Chinese or Japanese code page, where it reads all as
      // Hangul: Han read from Korean bytes is rare characters at random.
      if (reading.hangul != reading.letters) continue;
      best_converted.swap(converted);
      return name;
    }
    if (best.empty() || reading > best_reading) {
      best = name;
      best_reading = reading;
      best_converted.swap(converted);
      converted.resize(texts.size());
      // The other Cyrillic code page gives as many letters, so no better reading than one of
      // words all written as words are.
      if (family.script == Script::kCyrillic && reading.cased == 1000) break;
    }
  }
  // Most words of an alphabet are written as words are; a code page that reads them as capitals
  // and small letters mixed at random is not theirs.
  // And a title, an artist and an album have a word of three letters or more between them:
  // without one, a few letters (ΔΟ, ΞΗ) are no evidence of an alphabet.
  constexpr int kCasedWords = 750;
  constexpr std::size_t kLongestWord = 3;
  const bool alphabet = family.script != Script::kCjk;
  if (best_reading.cased < kCasedWords || (alphabet && best_reading.longest < kLongestWord)) {
    return {};
  }
  return best;
}

}  // namespace

std::optional<std::string> CodePageNamed(std::string_view name) {
  const std::string folded = Folded(name);
  for (const std::string_view latin1 :
       {"latin1", "l1", "iso88591", "iso885911987", "cp819", "ibm819", "isoir100", "csisolatin1"}) {
    if (folded == latin1) return std::string(kLatin1);
  }
  if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  const std::string code_page(name);
  const iconv_t converter = iconv_open("UTF-8", code_page.c_str());
  if (converter == kNoConverter) return std::nullopt;
  iconv_close(converter);
  return code_page;
}

bool IsMultibyteUtf8(std::string_view text, bool cut_end, std::size_t& whole) {
  bool multibyte = false;
  whole = text.size();
  for (std::size_t i = 0; i < text.size();) {
    if (!IsHigh(text[i])) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    if (length == 0) {
      // Cut by the end: a lead byte and continuation bytes as far as the end, fewer than it
      // needs (a whole sequence would have been taken), each a valid start of one.
      if (!cut_end || !multibyte) return false;
      std::string padded(text.substr(i));
      padded.append(4, '\x80');
      if (Utf8SequenceLength(padded) == 0) return false;
      whole = i;
      return true;
    }
    multibyte = true;
    i += length;
  }
  return multibyte;
}

Converters::~Converters() {
  for (const std::unique_ptr<Open>& open : open_) iconv_close(open->converter);
}

Converters::Open* Converters::Find(const std::string& code_page) {
  for (const std::unique_ptr<Open>& open : open_) {
    if (open->code_page == code_page) return open.get();
  }
  const iconv_t converter = iconv_open("UTF-8", code_page.c_str());
  if (converter == kNoConverter) return nullptr;
  auto open = std::make_unique<Open>();
  open->code_page = code_page;
  open->converter = converter;
  // Each byte alone: a code page of one byte a character gives each a character at once (or
  // none); one of more bytes finds a byte cut short, and one that joins characters (Windows-1258)
  // holds a byte back.
  open->single_byte = true;
  for (int b = 0; b < 256 && open->single_byte; ++b) {
    char byte = static_cast<char>(b);
    char* in = &byte;
    std::size_t in_left = 1;
    std::array<char, 16> utf8{};
    char* to = utf8.data();
    std::size_t to_left = utf8.size();
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &to, &to_left) == static_cast<std::size_t>(-1)) {
      open->single_byte = errno == EILSEQ;  // EILSEQ: no character
      continue;
    }
    open->single_byte = to_left < utf8.size();
    open->bytes[static_cast<std::size_t>(b)].assign(utf8.data(), utf8.size() - to_left);
  }
  open_.push_back(std::move(open));
  return open_.back().get();
}

std::optional<std::size_t> Converters::Convert(const std::string& code_page, Latin1Text text,
                                               std::string& out) {
  Open* const open = Find(code_page);
  if (open == nullptr) return std::nullopt;
  const std::string_view bytes = text.bytes;
  out.clear();
  std::size_t undefined = 0;
  if (open->single_byte) {
    for (const char b : bytes) {
      const std::string& utf8 = open->bytes[static_cast<std::uint8_t>(b)];
      if (utf8.empty()) {
        out.append(kReplacement);
        ++undefined;
      } else {
        out.append(utf8);
      }
    }
    return undefined;
  }
  const iconv_t converter = open->converter;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial state
  // No code page gives more than 4 bytes of UTF-8 for a byte; the buffer grows where it must.
  std::string buffer(bytes.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());  // iconv's type only: it does not write there
  std::size_t in_left = bytes.size();
  for (;;) {
    char* to = buffer.data();
    std::size_t to_left = buffer.size();
    const std::size_t done = in_left == 0 ? iconv(converter, nullptr, nullptr, &to, &to_left)
                                          : iconv(converter, &in, &in_left, &to, &to_left);
    const int error = errno;
    out.append(buffer.data(), buffer.size() - to_left);
    if (done != static_cast<std::size_t>(-1)) {
      if (in_left == 0) {
        // The end of the input: what a stateful code page still holds is written once more.
        to = buffer.data();
        to_left = buffer.size();
        iconv(converter, nullptr, nullptr, &to, &to_left);
        out.append(buffer.data(), buffer.size() - to_left);
        return undefined;
      }
      continue;
    }
    if (error == E2BIG) continue;
    if (error == EINVAL && text.cut_end) {
      // A character the end cut: left out, as the field's end left out its rest.
      in_left = 0;
      continue;
    }
    // EILSEQ, or EINVAL at a sequence cut by the end: the byte is no character.
    out.append(kReplacement);
    ++undefined;
    ++in;
    --in_left;
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
}

bool DetectsCodePages() {
#ifdef ID3SNIFF_HAVE_UCHARDET
  return true;
#else
  return false;
#endif
}

Detector::~Detector() {
#ifdef ID3SNIFF_HAVE_UCHARDET
  if (detector_ != nullptr) uchardet_delete(detector_);
#endif
}

std::string Detector::Detect(const std::vector<std::string_view>& texts, int rounds) {
#ifdef ID3SNIFF_HAVE_UCHARDET
  // Enough for its models to decide: a page of lyrics more would only cost time, each byte a
  // pass of each model.
  constexpr std::size_t kDetectorBytes = 1024;
  if (detector_ == nullptr) {
    detector_ = uchardet_new();
    if (detector_ == nullptr) return {};
  } else {
    uchardet_reset(detector_);
  }
  // The texts in one piece, each on a line of its own (a character never runs from one into the
  // next): each piece given costs a pass of each of the detector's models.
  std::string given;
  for (int round = 0; round < rounds; ++round) {
    for (const std::string_view text : texts) {
      given.append(text.substr(0, kDetectorBytes - std::min(given.size(), kDetectorBytes)));
      given.push_back('\n');
    }
  }
  if (uchardet_handle_data(detector_, given.data(), std::min(given.size(), kDetectorBytes)) != 0) {
    return {};
  }
  uchardet_data_end(detector_);
  return uchardet_get_charset(detector_);
#else
  static_cast<void>(texts);
  static_cast<void>(rounds);
  return {};
#endif
}

std::string DetectCodePage(const std::vector<Latin1Text>& texts, Converters& converters,
                           Detector& detector, std::vector<std::string>& converted) {
  // A byte or two (an album called Ö) leave every doubt.
  constexpr std::size_t kFewest = 3;
  std::size_t high = 0;
  for (const Latin1Text& text : texts) {
    high += static_cast<std::size_t>(std::count_if(text.bytes.begin(), text.bytes.end(), IsHigh));
  }
  if (high < kFewest || Latin1Plausible(texts)) return {};
  // Each text once: an ID3v1 field repeats the start of a frame's value, and the detector's
  // time grows with the bytes it is given.
  std::vector<std::string_view> distinct;
  for (const Latin1Text& text : texts) {
    const auto repeats = [&text](std::string_view given) { return given.starts_with(text.bytes); };
    if (std::none_of(distinct.begin(), distinct.end(), repeats)) distinct.push_back(text.bytes);
  }
  // Words of ASCII alone (numbers, Latin names) say nothing of the code page.
  std::vector<std::string> words(distinct.size());
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    for (std::string_view rest = distinct[i]; !rest.empty();) {
      const std::string_view word = rest.substr(0, rest.find(' '));
      rest.remove_prefix(std::min(rest.size(), word.size() + 1));
      if (std::none_of(word.begin(), word.end(), IsHigh)) continue;
      if (!words[i].empty()) words[i].push_back(' ');
      words[i].append(word);
    }
    distinct[i] = words[i];
  }
  // Given once, the detector knows an alphabet's code page; its models of the CJK code pages
  // refuse to answer on fewer characters than a tag's title, artist and album hold, so where the
  // first answer reads nothing plausibly they are given three times over, and what the detector
  // then says is held by the same checks.
  for (const int rounds : {1, 3}) {
    if (const std::optional<Family> family = FamilyOf(detector.Detect(distinct, rounds))) {
      std::string best = BestOf(*family, texts, converters, converted);
      if (!best.empty()) return best;
    }
  }
  return {};
}

}  // namespace id3sniff
