#pragma once

#include <iconv.h>

#include <optional>
#include <string>

namespace id3sniff::testing {

// Returns text (UTF-8) in code_page, as iconv writes it: what a tagger of that code page wrote;
// none where iconv cannot write it there.
inline std::optional<std::string> InCodePage(const std::string& text,
                                             const std::string& code_page) {
  const iconv_t converter = iconv_open(code_page.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
    return std::nullopt;
  }
  std::string out(text.size() * 4 + 8, '\0');
  char* in = const_cast<char*>(text.data());  // iconv's type only: it does not write there
  std::size_t in_left = text.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  const bool whole = iconv(converter, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1);
  iconv_close(converter);
  if (!whole) return std::nullopt;
  out.resize(out.size() - to_left);
  return out;
}

}  // namespace id3sniff::testing
