// Measures the detection of legacy code pages on tags written in them: each line of a list of
// titles, artists and albums ("title|artist|album", UTF-8) is encoded by iconv in a code page,
// its texts with bytes of 0x80 or more are given to the decoder's detection as a file's would be,
// and what it reads is compared with the line. Then as many tags again of fields drawn at random
// from the list's lines. Prints how many were read right, left as ISO-8859-1, or read wrong (in
// another code page, or with another character).
// Usage: code_pages LIST CODE_PAGE [--show]
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "decode/charset.hpp"
#include "test_support/code_page.hpp"

namespace {

bool HasHighByte(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find('|', start);
    fields.push_back(line.substr(start, end - start));
    if (end == std::string::npos) return fields;
    start = end + 1;
  }
}

// "right", "ISO-8859-1" or "wrong: CODE_PAGE" for a tag of fields written in code_page.
std::string Verdict(const std::vector<std::string>& fields, const std::string& code_page,
                    id3sniff::Converters& converters, id3sniff::Detector& detector) {
  std::vector<std::string> bytes;
  std::vector<std::string> wanted;
  for (const std::string& field : fields) {
    std::string encoded = id3sniff::testing::InCodePage(field, code_page).value_or("");
    if (!HasHighByte(encoded)) continue;  // ASCII: nothing to read otherwise
    bytes.push_back(std::move(encoded));
    wanted.push_back(field);
  }
  std::vector<id3sniff::Latin1Text> texts;
  texts.reserve(bytes.size());
  for (const std::string& text : bytes) texts.push_back({text, false});
  std::vector<std::string> read;
  const std::string read_as = id3sniff::DetectCodePage(texts, converters, detector, read);
  if (read_as.empty()) return "ISO-8859-1";
  return read == wanted ? "right" : "wrong: " + read_as;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: code_pages LIST CODE_PAGE [--show]\n", stderr);
    return 2;
  }
  const std::string code_page = argv[2];
  const bool show = argc > 3;
  std::ifstream list(argv[1]);
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) lines.push_back(Fields(line));
  }
  if (lines.empty()) {
    std::fprintf(stderr, "code_pages: no lines in %s\n", argv[1]);
    return 1;
  }
  id3sniff::Converters converters;
  id3sniff::Detector detector;
  std::mt19937 random(28);
  const auto count = [&](const char* what, const auto& tag_of, std::size_t tags) {
    std::map<std::string, int> verdicts;
    for (std::size_t n = 0; n < tags; ++n) {
      const std::vector<std::string> fields = tag_of(n);
      const std::string verdict = Verdict(fields, code_page, converters, detector);
      ++verdicts[verdict];
      if (show && verdict != "right") {
        std::printf("  %s | %s | %s: %s\n", fields[0].c_str(), fields[1].c_str(), fields[2].c_str(),
                    verdict.c_str());
      }
    }
    std::printf("%s, %s, %zu tags:", argv[1], code_page.c_str(), tags);
    for (const auto& [verdict, n] : verdicts) std::printf(" %s %d;", verdict.c_str(), n);
    std::printf(" (%s)\n", what);
  };
  count(
      "the lines", [&](std::size_t n) { return lines[n]; }, lines.size());
  count(
      "fields drawn at random",
      [&](std::size_t) {
        return std::vector<std::string>{lines[random() % lines.size()][0],
                                        lines[random() % lines.size()][1],
                                        lines[random() % lines.size()][2]};
      },
      300);
  return 0;
}
