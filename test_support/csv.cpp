/*
 * Splits CSV text into records in one pass over a single index i: each turn reads one field,
 * quoted or bare, and then needs a comma, which starts the next field, or a LF, which closes the
 * record. The first broken rule returns nothing at once, with its reason written through why when
 * that is not null.
 */
#include "test_support/csv.hpp"

namespace id3sniff::testing {

std::optional<std::vector<std::vector<std::string>>> ParseCsv(std::string_view text,
                                                              std::string* why) {
  const auto fail = [why](const char* what) {
    if (why != nullptr) *why = what;
    return std::nullopt;
  };
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::size_t i = 0;
  while (i < text.size()) {
    std::string field;
    if (text[i] == '"') {
      for (++i;; ++i) {
        if (i == text.size()) return fail("a quoted field without its closing quote");
        if (text[i] != '"') {
          field.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          // A lone quote closes the field, leaving i on the byte that must be a comma or LF.
          ++i;
          break;
        }
      }
    } else {
      for (; i < text.size() && text[i] != ',' && text[i] != '\n'; ++i) {
        if (text[i] == '"' || text[i] == '\r') return fail("a quote or CR in a field not quoted");
        field.push_back(text[i]);
      }
    }
    record.push_back(std::move(field));
    // The text must end with LF, so "a,b" without one fails; empty text never enters the loop and
    // yields zero records.
    if (i == text.size()) return fail("a record without its line end");
    if (text[i] == '\n') {
      if (!records.empty() && record.size() != records.front().size()) {
        return fail("a record with another count of fields");
      }
      records.push_back(std::move(record));
      record.clear();
    } else if (text[i] != ',') {
      return fail("text after a closing quote");
    }
    ++i;
  }
  return records;
}

}  // namespace id3sniff::testing
