/*
 * Answers the usage and version requests from the argument vector before any file is read, decides
 * whether the report is masked for a terminal, and writes program-prefixed messages on standard
 * error.
 */
#include "app/common.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "app/command_line.hpp"
#include "app/version.hpp"

namespace id3sniff {

const char* ProgramName(int argc, char** argv, const char* fallback) {
  // An empty argv[0] counts as no name, so argc 0 and an empty first string both give fallback.
  return argc > 0 && argv[0] != nullptr && argv[0][0] != '\0' ? argv[0] : fallback;
}

void PrintVersion(std::FILE* out) {
  std::fputs("Version: ", out);
  std::fwrite(kVersion.data(), 1, kVersion.size(), out);
  std::fputs("\n", out);
  std::fflush(out);
}

std::optional<int> AnswerRequest(int argc, char** argv, void (*print_usage)(const char* name),
                                 const char* fallback) {
  const char* name = ProgramName(argc, argv, fallback);
  if (argc < 2) {
    print_usage(name);
    return kExitUsage;
  }
  // Compared as whole strings, so "--version " or "-V" falls through to nullopt and is read as a
  // file name.
  const std::string_view first = argv[1];
  if (first == "-h" || first == "--help") {
    print_usage(name);
    return kExitOk;
  }
  if (first == "-v" || first == "--version") {
    PrintVersion(stderr);
    return kExitOk;
  }
  return std::nullopt;
}

Destination ChooseDestination() {
  return isatty(STDOUT_FILENO) ? Destination::Terminal : Destination::PipeOrFile;
}

void WriteMessage(std::string_view program, std::string_view text) {
  std::string line(program);
  line += ": ";
  // Masked only when standard error itself is a terminal; piped, the text goes out byte for byte.
  if (isatty(STDERR_FILENO) != 0) {
    AppendShownOnTerminal(text, line);
  } else {
    line += text;
  }
  line += '\n';
  // Built into one string first, so the message reaches standard error in a single write.
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace id3sniff
