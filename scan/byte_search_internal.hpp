#pragma once

// Internal to the scan: included by scan/ and its tests alone; everyone else includes
// scan/scan_tag.hpp.

#include <cstddef>
#include <cstdint>

namespace id3sniff {

// Returns true when an identifier or marker could end at window position k: byte k is the last
// byte of one and byte k - 3 the first byte of a four-byte one or the second of "LAME3".
bool MayEndIdentifier(const std::uint8_t* window, std::size_t k);

// Returns the first position in [from, end) at which MayEndIdentifier holds, or end.
std::size_t FindPossibleEnd(const std::uint8_t* window, std::size_t from, std::size_t end);

// Returns the first position in [from, end) holding a byte of 32 or more, or end. The bytes below
// 32 are neither captured nor part of an identifier or marker, so a run of them changes nothing.
std::size_t FindCapturedByte(const std::uint8_t* window, std::size_t from, std::size_t end);

// The same searches a byte at a time: machines without SSE2 use them, and tests compare them
// with the vector ones.
std::size_t FindPossibleEndPlain(const std::uint8_t* window, std::size_t from, std::size_t end);
std::size_t FindCapturedBytePlain(const std::uint8_t* window, std::size_t from, std::size_t end);

}  // namespace id3sniff
