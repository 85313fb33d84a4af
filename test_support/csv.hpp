#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace id3sniff::testing {

// Reads CSV as RFC 4180 has it, with LF ending each record (CRLF refused): a field in quotes may
// hold commas, quotes (doubled) and line breaks; one without may hold none of them; every
// record has as many fields as the first. Returns the records, or nothing (with why) for text
// that breaks a rule.
std::optional<std::vector<std::vector<std::string>>> ParseCsv(std::string_view text,
                                                              std::string* why = nullptr);

}  // namespace id3sniff::testing
