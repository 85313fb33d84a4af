#include "report/print_txxx_report.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "report/report_lines.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace id3sniff {
namespace {

struct DescriptionKey {
  std::string_view key;    // searched case-sensitively
  std::string_view label;  // replaces the key and everything before it
};

// Applied in this order, each to what the previous one left, so the last key found wins.
constexpr std::array<DescriptionKey, 4> kDescriptionKeys = {{
    {"Software", "Software = "},
    {"description", "Description = "},
    {"comment", "Comment = "},
    {"purl", "Purl = "},
}};

// A slot shorter than this holds no text worth a line: "TXXX", a byte or so and 4 trailer bytes.
constexpr std::size_t kShortestShownSlot = 9;

// A slot's text after relabelling: a label (empty when no key was found) and the slot's bytes
// after the last key found.
struct Relabelled {
  std::string_view label;
  std::string_view rest;
};

// Returns where key, of two bytes or more, first occurs in text, or npos. A slot may run through
// the whole window and each key is looked for in it, so where SSE2 is there this looks at 32
// positions at a time: key may start where its first byte lies and its last byte lies
// key.size() - 1 later.
std::size_t FindKey(std::string_view text, std::string_view key) {
  std::size_t i = 0;
#if defined(__SSE2__)
  constexpr std::size_t kVector = 16;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto starts = [bytes, &key](std::size_t k) {
    const auto load = [bytes](std::size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    };
    const __m128i first = _mm_cmpeq_epi8(load(k), _mm_set1_epi8(key.front()));
    const __m128i last = _mm_cmpeq_epi8(load(k + key.size() - 1), _mm_set1_epi8(key.back()));
    return _mm_and_si128(first, last);
  };
  for (; text.size() - i >= key.size() - 1 + 2 * kVector; i += 2 * kVector) {
    const __m128i low = starts(i);
    const __m128i high = starts(i + kVector);
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) == 0) continue;
    auto bits = static_cast<std::uint32_t>(_mm_movemask_epi8(low)) |
                static_cast<std::uint32_t>(_mm_movemask_epi8(high)) << kVector;
    for (; bits != 0; bits &= bits - 1) {
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(bits));
      // The first and last bytes match; most near misses differ within a byte or two after the
      // first, which a call to memcmp would cost more than.
      std::size_t same = 1;
      while (same < key.size() - 1 && text[k + same] == key[same]) ++same;
      if (same == key.size() - 1) return k;
    }
  }
#endif
  // The positions left, fewer than two vectors and a key, or all of them without SSE2.
  return text.find(key, i);
}

// Relabels a slot. A later key is never found inside an earlier label nor across its end (the
// labels end in " = ", the keys are lowercase words), so each key after the first is searched
// in the rest alone.
Relabelled Relabel(std::string_view slot) {
  Relabelled text{{}, slot};
  for (const DescriptionKey& k : kDescriptionKeys) {
    const std::size_t at = FindKey(text.rest, k.key);
    if (at == std::string_view::npos) continue;
    text = {k.label, text.rest.substr(at + k.key.size())};
  }
  return text;
}

// Removes every NUL byte from text, moving the runs between them; a slot is mostly long runs.
void RemoveNuls(std::string& text) {
  char* out = text.data();
  const char* in = out;
  const char* const end = in + text.size();
  while (in < end) {
    const auto* nul =
        static_cast<const char*>(std::memchr(in, '\0', static_cast<std::size_t>(end - in)));
    const char* run_end = nul != nullptr ? nul : end;
    const auto run = static_cast<std::size_t>(run_end - in);
    if (out != in) std::memmove(out, in, run);
    out += run;
    in = nul != nullptr ? nul + 1 : end;
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
}

// Returns true when a slot ran on into the audio data up to an end marker, which it keeps.
bool IsMarked(std::string_view slot) { return slot.ends_with("LAME3") || slot.ends_with("Lavc"); }

// Returns the text without its last n bytes, which may reach into the label.
Relabelled WithoutLast(Relabelled text, std::size_t n) {
  const std::size_t from_rest = std::min(n, text.rest.size());
  n -= from_rest;
  return {text.label.substr(0, text.label.size() - std::min(n, text.label.size())),
          text.rest.substr(0, text.rest.size() - from_rest)};
}

}  // namespace

void PrintTxxxLine(LineWriter& writer, const TxxxLine& line) {
  writer.Append("(TXXX)").Append(line.slot).Append("/").Append(line.count).Append("TXXX = ");
  writer.Append(line.text_first).Append(line.text_second).EndLine();
}

void ListTxxxLines(ScanResult& result, ReportLines& lines) {
  const int count = result.txxx_count;
  for (int i = 0; i <= count && i < static_cast<int>(kTxxxSlotCount); ++i) {
    std::string& slot = result.txxx_slots[static_cast<std::size_t>(i)];
    RemoveNuls(slot);
    const bool last = i == count && i > 0;
    const bool marked = last && IsMarked(slot);
    if (i == 0 || (slot.size() < kShortestShownSlot && !marked)) continue;
    const Relabelled text = WithoutLast(Relabel(slot), marked ? 0 : kTrailerSize);
    lines.Txxx({i, count, text.label, text.rest});
  }
}

}  // namespace id3sniff
