#include "decode/charset.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "report/utf8.hpp"

#ifdef ID3SNIFF_HAVE_UCHARDET
#include <uchardet/uchardet.h>

#include <memory>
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

// Decodes the UTF-8 that Converters wrote (well-formed) to code points.
std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    const std::size_t length = lead < 0x80 ? 1 : Utf8SequenceLength(utf8.substr(i));
    if (length == 0) {
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = c << 6 | (utf8[i + k] & 0x3F);
    out.push_back(c);
    i += length;
  }
  return out;
}

enum class Script { kCyrillic, kGreek, kCjk };

// Punctuation and symbols any of the code pages holds beside its script's letters.
bool IsCommonSymbol(char32_t c) {
  return (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x205E) ||
         c == 0x20AC || c == 0x2116 || c == 0x2122 || (c >= 0x2190 && c <= 0x21FF) ||
         (c >= 0x2460 && c <= 0x27BF);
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
    const auto end_word = [&] {
      if (first != 0) {
        ++words;
        if (!mixed) ++cased;
      }
      first = rest = 0;
      mixed = false;
    };
    for (const char32_t c : CodePoints(text)) {
      const int letter = c < 0x80 ? 0 : LetterOf(script, c);
      if (letter == 0) {
        if (c >= 0x80 && !IsCommonSymbol(c)) return reading;
        end_word();
        continue;
      }
      ++reading.letters;
      if (c >= 0xAC00 && c <= 0xD7A3) ++reading.hangul;
      if (c >= 0xFF61 && c <= 0xFF9F) ++reading.half_kana;
      if (first == 0) {
        first = letter;
      } else if (rest == 0) {
        rest = letter;
        mixed = first == 2 && letter == 1;  // a capital after a small letter
      } else {
        mixed |= letter != rest;
      }
    }
    end_word();
  }
  reading.plausible = true;
  reading.cased = words == 0 ? 1000 : static_cast<int>(cased * 1000 / words);
  return reading;
}

struct Family {
  Script script;
  std::array<std::string_view, 2> code_pages;  // iconv's names: the detector's first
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
                        ? std::array<std::string_view, 2>{"KOI8-R", "WINDOWS-1251"}
                        : std::array<std::string_view, 2>{"WINDOWS-1251", "KOI8-R"}};
    }
  }
  if (name == "windows1253") return Family{Script::kGreek, {"WINDOWS-1253", "ISO-8859-7"}};
  if (name == "iso88597") return Family{Script::kGreek, {"ISO-8859-7", "WINDOWS-1253"}};
  // The Chinese and Japanese code pages read Korean text as Han too: EUC-KR is tried after them.
  if (name == "shiftjis") return Family{Script::kCjk, {"CP932", "EUC-KR"}};
  if (name == "eucjp") return Family{Script::kCjk, {"EUC-JP", "EUC-KR"}};
  if (name == "gb18030" || name == "gb2312" || name == "gbk") {
    return Family{Script::kCjk, {"GB18030", "EUC-KR"}};
  }
  if (name == "big5" || name == "euctw") return Family{Script::kCjk, {"CP950", "EUC-KR"}};
  if (name == "uhc" || name == "euckr") return Family{Script::kCjk, {"CP949", {}}};
  return std::nullopt;
}

// The detector's answer for texts. Short texts are given to it several times over, up to
// kDetectorBytes: its models of the CJK code pages refuse to answer on fewer characters than a
// tag's title, artist and album hold, and what it then says is held by the checks after it.
std::string Detected(const std::vector<Latin1Text>& texts) {
#ifdef ID3SNIFF_HAVE_UCHARDET
  constexpr std::size_t kDetectorBytes = 16384;
  constexpr int kRounds = 3;
  const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
  if (!detector) return {};
  std::size_t given = 0;
  for (int round = 0; round < kRounds && given < kDetectorBytes; ++round) {
    for (const Latin1Text& text : texts) {
      const std::size_t count = std::min(text.bytes.size(), kDetectorBytes - given);
      // Each text on a line of its own: a character never runs from one into the next.
      if (uchardet_handle_data(detector.get(), text.bytes.data(), count) != 0 ||
          uchardet_handle_data(detector.get(), "\n", 1) != 0) {
        return {};
      }
      given += count + 1;
      if (given >= kDetectorBytes) break;
    }
  }
  uchardet_data_end(detector.get());
  return uchardet_get_charset(detector.get());
#else
  static_cast<void>(texts);
  return {};
#endif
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
  for (const auto& [name, converter] : open_) iconv_close(converter);
}

std::optional<std::size_t> Converters::Convert(const std::string& code_page, Latin1Text text,
                                               std::string& out) {
  const std::string_view bytes = text.bytes;
  auto found = std::find_if(open_.begin(), open_.end(),
                            [&](const auto& open) { return open.first == code_page; });
  if (found == open_.end()) {
    const iconv_t converter = iconv_open("UTF-8", code_page.c_str());
    if (converter == kNoConverter) return std::nullopt;
    open_.emplace_back(code_page, converter);
    found = open_.end() - 1;
  }
  const iconv_t converter = found->second;
  iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial state
  out.clear();
  std::size_t undefined = 0;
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

std::string DetectCodePage(const std::vector<Latin1Text>& texts, Converters& converters) {
  if (texts.empty() || Latin1Plausible(texts)) return {};
  const std::optional<Family> family = FamilyOf(Detected(texts));
  if (!family) return {};
  std::string best;
  Reading best_reading;
  std::vector<std::string> converted(texts.size());
  for (const std::string_view code_page : family->code_pages) {
    if (code_page.empty()) continue;
    const std::string name(code_page);
    bool whole = true;
    for (std::size_t i = 0; i < texts.size() && whole; ++i) {
      const std::optional<std::size_t> undefined = converters.Convert(name, texts[i], converted[i]);
      whole = undefined && *undefined == 0;
    }
    if (!whole) continue;
    const Reading reading = ReadingOf(family->script, converted);
    // Korean is written in Hangul; the CJK code pages read one another's bytes as Han, and
    // Shift-JIS reads them as half-width katakana, which no title is mostly written in.
    const bool korean = name == "CP949" || name == "EUC-KR";
    if (!reading.plausible || (korean && reading.hangul * 2 < reading.letters) ||
        reading.half_kana * 2 > reading.letters) {
      continue;
    }
    if (korean && code_page != family->code_pages[0]) {
      // EUC-KR in place of the detector's Chinese or Japanese code page, where it reads all as
      // Hangul: Han read from Korean bytes is rare characters at random.
      if (reading.hangul != reading.letters) continue;
      return name;
    }
    if (best.empty() || reading > best_reading) {
      best = name;
      best_reading = reading;
    }
  }
  // Most words of an alphabet are written as words are; a code page that reads them as capitals
  // and small letters mixed at random is not theirs.
  constexpr int kCasedWords = 750;
  return best_reading.cased >= kCasedWords ? best : std::string();
}

}  // namespace id3sniff
