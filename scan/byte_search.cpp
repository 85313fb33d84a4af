#include <bit>

#include "scan/byte_search_internal.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace id3sniff {
namespace {

// The lowest byte that a capture takes, and the lowest of the high ones.
constexpr std::uint8_t kFirstCaptured = 32;
constexpr std::uint8_t kFirstHigh = 127;

#if defined(__SSE2__)
constexpr std::size_t kVector = 16;

__m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

unsigned Bits(__m128i lanes) { return static_cast<unsigned>(_mm_movemask_epi8(lanes)); }

// Returns 0xFF in each lane of v that holds one of members, 0 elsewhere.
__m128i EqualsAny(__m128i v, std::string_view members) {
  __m128i any = _mm_setzero_si128();
  for (char c : members) any = _mm_or_si128(any, _mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
  return any;
}

// Returns 0xFF in each lane of v that holds a byte a capture takes, 0 elsewhere.
__m128i Captured(__m128i v) {
  // A byte is below 32 when its top three bits are clear.
  const __m128i top = _mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xE0)));
  return _mm_xor_si128(_mm_cmpeq_epi8(top, _mm_setzero_si128()), _mm_set1_epi8(-1));
}

// Returns a bit per position base to base + 15, set where an identifier could end; base >= 3.
unsigned PossibleEnds(const std::uint8_t* window, std::size_t base) {
  return Bits(_mm_and_si128(EqualsAny(Load(window + base - 3), kFirstBytes),
                            EqualsAny(Load(window + base), kLastBytes)));
}

// Returns a bit per position base to base + 15, set where a text's run of printable bytes stops;
// base >= 3.
unsigned TextStops(const std::uint8_t* window, std::size_t base) {
  const __m128i v = Load(window + base);
  // Taken as signed, the printable bytes are those above 31 and below 127.
  const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(kFirstCaptured - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8(kFirstHigh)));
  return (Bits(printable) ^ 0xFFFFu) | PossibleEnds(window, base);
}

// Returns a bit per position base to base + 15, set where the byte is captured.
unsigned CapturedBytes(const std::uint8_t* window, std::size_t base) {
  return Bits(Captured(Load(window + base)));
}

// Returns the first position in [k, end) whose bit BitsAt(window, base) sets, when fewer than 32
// positions are left: a vector at k, then one that ends at end and overlaps positions already
// seen, whose bits are shifted out. BitsAt needs lookback bytes before base; where there are too
// few, Plain goes a byte at a time.
template <unsigned (*BitsAt)(const std::uint8_t*, std::size_t),
          std::size_t (*Plain)(const std::uint8_t*, std::size_t, std::size_t), std::size_t lookback>
std::size_t FindInTail(const std::uint8_t* window, std::size_t k, std::size_t end) {
  if (end - k >= kVector) {
    const unsigned bits = BitsAt(window, k);
    if (bits != 0) return k + static_cast<std::size_t>(std::countr_zero(bits));
    k += kVector;
  }
  if (k == end) return end;
  if (end < lookback + kVector) return Plain(window, k, end);
  const std::size_t base = end - kVector;
  const unsigned bits = BitsAt(window, base) >> (k - base);
  return bits != 0 ? k + static_cast<std::size_t>(std::countr_zero(bits)) : end;
}
#endif

}  // namespace

std::size_t FindPossibleEndPlain(const std::uint8_t* window, std::size_t from, std::size_t end) {
  while (from < end && !MayEndIdentifier(window, from)) ++from;
  return from;
}

std::size_t FindCapturedBytePlain(const std::uint8_t* window, std::size_t from, std::size_t end) {
  while (from < end && window[from] < kFirstCaptured) ++from;
  return from;
}

std::size_t FindTextEndPlain(const std::uint8_t* window, std::size_t from, std::size_t end) {
  while (from < end && window[from] >= kFirstCaptured && window[from] < kFirstHigh &&
         !MayEndIdentifier(window, from)) {
    ++from;
  }
  return from;
}

#if defined(__SSE2__)
std::size_t FindPossibleEnd(const std::uint8_t* window, std::size_t from, std::size_t end) {
  std::size_t k = from;
  if (k < 3) {
    k = FindPossibleEndPlain(window, k, end < 3 ? end : 3);
    if (k < 3) return k;
  }
  // 32 positions at a time. Most hold no first byte, and then their last bytes are not compared.
  for (; end - k >= 2 * kVector; k += 2 * kVector) {
    const __m128i first_low = EqualsAny(Load(window + k - 3), kFirstBytes);
    const __m128i first_high = EqualsAny(Load(window + k + kVector - 3), kFirstBytes);
    if (Bits(_mm_or_si128(first_low, first_high)) == 0) continue;
    const unsigned bits =
        Bits(_mm_and_si128(first_low, EqualsAny(Load(window + k), kLastBytes))) |
        Bits(_mm_and_si128(first_high, EqualsAny(Load(window + k + kVector), kLastBytes))) << 16;
    if (bits != 0) return k + static_cast<std::size_t>(std::countr_zero(bits));
  }
  return FindInTail<PossibleEnds, FindPossibleEndPlain, 3>(window, k, end);
}

std::size_t FindCapturedByte(const std::uint8_t* window, std::size_t from, std::size_t end) {
  std::size_t k = from;
  for (; end - k >= 2 * kVector; k += 2 * kVector) {
    const unsigned bits = CapturedBytes(window, k) | CapturedBytes(window, k + kVector) << 16;
    if (bits != 0) return k + static_cast<std::size_t>(std::countr_zero(bits));
  }
  return FindInTail<CapturedBytes, FindCapturedBytePlain, 0>(window, k, end);
}

std::size_t FindTextEnd(const std::uint8_t* window, std::size_t from, std::size_t end) {
  std::size_t k = from;
  if (k < 3) {
    k = FindTextEndPlain(window, k, end < 3 ? end : 3);
    if (k < 3) return k;
  }
  // Texts are short: most end within the first vector.
  for (; end - k >= 2 * kVector; k += kVector) {
    const unsigned bits = TextStops(window, k);
    if (bits != 0) return k + static_cast<std::size_t>(std::countr_zero(bits));
  }
  return FindInTail<TextStops, FindTextEndPlain, 3>(window, k, end);
}
#else
std::size_t FindPossibleEnd(const std::uint8_t* window, std::size_t from, std::size_t end) {
  return FindPossibleEndPlain(window, from, end);
}

std::size_t FindCapturedByte(const std::uint8_t* window, std::size_t from, std::size_t end) {
  return FindCapturedBytePlain(window, from, end);
}

std::size_t FindTextEnd(const std::uint8_t* window, std::size_t from, std::size_t end) {
  return FindTextEndPlain(window, from, end);
}
#endif

}  // namespace id3sniff
