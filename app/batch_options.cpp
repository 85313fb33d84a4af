/*
 * Turns id3sniff-batch's argument vector into BatchOptions with getopt_long, writing its own usage
 * and error messages. ParseBatchOptions reads the options before the first FILE and sets a field
 * of BatchOptions as each option is seen, so the last of a repeated option wins. It then checks
 * how the options combine and records where the FILEs begin. Every refusal goes through FailUsage
 * or the usage text and reports its status through the out parameter. kShortOptions and
 * kLongOptions also serve LooksLikeAnOption and Unrecognized, which match names against the same
 * tables.
 */
#include "app/batch_options.hpp"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "app/command_line.hpp"
#include "app/common.hpp"
#include "decode/charset.hpp"
#include "decode/fields.hpp"

namespace id3sniff {
namespace {

// Writes the usage text to err: standard output when -h asks for it, standard error when the
// command line names no FILE; the limits it prints come from kMaxJobs and kDefaultJobs.
void PrintBatchUsage(const char* name, std::FILE* err) {
  std::fprintf(err,
               "Usage: %s [OPTION]... FILE...\n"
               "Writes the report of each FILE in turn, as id3sniff FILE writes it for one file.\n"
               "Options (before the first FILE; -- ends them):\n"
               "\t -j,--jobs=N\t\tRead at most N files at once, 1 to %d (default %d)\n"
               "\t -r,--recursive\t\tWalk each FILE that is a folder: its *.mp3 files, in order\n"
               "\t -R,--dereference-recursive\n"
               "\t\t\t\tThe same, following the symbolic links the walk meets\n"
               "\t --files0-from=F\tRead the names from F, each ended by NUL (-: standard input)\n"
               "\t --decode\t\tRead each file's tags from their structure, and what its audio is\n"
               "\t --json\t\t\tWrite one JSON object per file (JSON Lines)\n"
               "\t --csv\t\t\tWrite one CSV row per file of its decoded tags: path,\n"
               "\t\t\t\tartist, album, title, track, disc, year, genre,\n"
               "\t\t\t\tduration, bitrate, cover, error\n"
               "\t --fields=LIST\t\tThe fields of the rows (or, with --json, of flat\n"
               "\t\t\t\tobjects), by commas: friendly names (title, date,\n"
               "\t\t\t\tgenre, ...), frame identifiers, TXXX:DESCRIPTION\n"
               "\t --charset=NAME\t\tRead the text tags call ISO-8859-1 in code page NAME\n"
               "\t\t\t\t(cp1251, cp1250, shift_jis, ...; latin1: as they say);\n"
               "\t\t\t\tby default UTF-8 and non-Latin code pages are detected\n"
               "\t --progress\t\tShow a progress line on standard error\n"
               "\t --no-progress\t\tShow none, even when standard error is a terminal\n"
               "\t -q,--quiet\t\tNo line on standard error for each file that fails\n"
               "\t -h,--help\t\tShow this help message and exit\n"
               "\t -v,--version\t\tDisplay version information and exit\n",
               name, kMaxJobs, kDefaultJobs);
  // Flushed here so the text is out of the stream's buffer before the caller returns its status.
  std::fflush(err);
}

// Says what is wrong with the command line, the GNU way, and returns the usage status; what the
// user wrote is masked on a terminal, which it could otherwise drive.
int FailUsage(const std::string& what) {
  WriteMessage(kBatchName, what);
  std::fprintf(stderr, "Try '%s --help' for more information.\n", kBatchName);
  return kExitUsage;
}

// A long option's text, as argv holds it, starts with two dashes; any other is a short option or a
// group of them.
bool IsLong(const char* argument) { return std::strncmp(argument, "--", 2) == 0; }

// Reads a number of jobs: decimal digits only, 1 to kMaxJobs.
std::optional<int> ParseJobs(const char* text) {
  const char* end = text + std::strlen(text);
  int jobs = 0;
  // from_chars alone would take a leading '-', as in -1; the first-character test also rejects '+'
  // and a space, and at != end rejects trailing text such as 4x. For example, '99999999999'
  // overflows int and sets error, while '0' and '1025' parse but fall outside 1 to kMaxJobs.
  const auto [at, error] = std::from_chars(text, end, jobs);
  if (text == end || *text < '0' || *text > '9' || at != end || error != std::errc() || jobs < 1 ||
      jobs > kMaxJobs) {
    return std::nullopt;
  }
  return jobs;
}

// The codes of the options that have no short letter, after every char.
enum : int { kFiles0From = 256, kJson, kProgress, kNoProgress, kDecode, kCsv, kFields, kCharset };

// A leading '+' stops at the first FILE, so what follows it is a FILE even when it starts with
// '-'; a ':' next tells a missing argument from an unknown option.
constexpr char kShortOptions[] = "+:j:rRqhv";

// The table ends in an all-null entry, which getopt_long needs to find its end; the loops over it
// below skip that entry by its null name.
constexpr option kLongOptions[] = {{"jobs", required_argument, nullptr, 'j'},
                                   {"recursive", no_argument, nullptr, 'r'},
                                   {"dereference-recursive", no_argument, nullptr, 'R'},
                                   {"quiet", no_argument, nullptr, 'q'},
                                   {"files0-from", required_argument, nullptr, kFiles0From},
                                   {"json", no_argument, nullptr, kJson},
                                   {"progress", no_argument, nullptr, kProgress},
                                   {"no-progress", no_argument, nullptr, kNoProgress},
                                   {"decode", no_argument, nullptr, kDecode},
                                   {"csv", no_argument, nullptr, kCsv},
                                   {"fields", required_argument, nullptr, kFields},
                                   {"charset", required_argument, nullptr, kCharset},
                                   {"help", no_argument, nullptr, 'h'},
                                   {"version", no_argument, nullptr, 'v'},
                                   {nullptr, 0, nullptr, 0}};

// What is wrong with a long option getopt did not take: a prefix of several, or none.
std::string Unrecognized(std::string_view given) {
  // The name lies between the two dashes and any '='; with no '=', find returns npos and substr
  // takes the rest.
  const std::string_view name = given.substr(2, given.find('=') - 2);
  std::string possible;
  int count = 0;
  // Counts the options whose names start with the given text: '--j' matches jobs and json, which
  // is two, so it is ambiguous and both are listed.
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && std::string_view(known.name).starts_with(name)) {
      possible += std::string(" '--") + known.name + "'";
      ++count;
    }
  }
  // With one match or none, the text is called unrecognized.
  if (count > 1) {
    return "option '" + std::string(given) + "' is ambiguous; possibilities:" + possible;
  }
  return "unrecognized option '" + std::string(given) + "'";
}

}  // namespace

bool LooksLikeAnOption(std::string_view argument) {
  // Any argument starting with -j counts, since -j can take its number in the same argument, as in
  // -j4.
  if (argument.starts_with("-j")) return true;  // -jN
  // A dash and one letter counts when the letter is in kShortOptions; '+' and ':' appear there
  // only as getopt flags, so -+ and -: are excluded.
  if (argument.size() == 2 && argument[0] == '-' && argument[1] != '+' && argument[1] != ':') {
    return std::string_view(kShortOptions).find(argument[1]) != std::string_view::npos;
  }
  if (!argument.starts_with("--")) return false;
  // Long names must match exactly, without getopt's prefixes, once any '=value' is cut off:
  // --jobs=3 matches, --job does not.
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  for (const option& known : kLongOptions) {
    if (known.name != nullptr && name == known.name) return true;
  }
  return false;
}

std::optional<BatchOptions> ParseBatchOptions(int argc, char** argv, int& status) {
  const char* name = ProgramName(argc, argv, kBatchName);
  // With no argument at all, the usage text goes to standard error with the usage status.
  if (argc < 2) {
    PrintBatchUsage(name, stderr);
    status = kExitUsage;
    return std::nullopt;
  }
  BatchOptions options;
  bool csv = false;
  // Messages are written here, naming the program as the usage line does.
  opterr = 0;
  // Reset to 1 so the scan starts at argv[1] even if getopt has run before in this process.
  optind = 1;
  for (;;) {
    // Before the call, optind indexes the argument getopt is about to read, so the error cases
    // below can quote it whole; afterwards optind may have moved past an option's separate
    // argument.
    const int previous = optind;
    const int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        PrintBatchUsage(name, stdout);
        status = kExitOk;
        return std::nullopt;
      case 'v':
        PrintVersion(stdout);
        status = kExitOk;
        return std::nullopt;
      case 'r':
        options.recursive = true;
        break;
      case 'R':
        options.recursive = true;
        options.follow_links = true;
        break;
      case 'q':
        options.quiet = true;
        break;
      case kFiles0From:
        options.files0_from = optarg;
        break;
      case kJson:
        options.json = true;
        break;
      case kDecode:
        options.decode = true;
        break;
      case kCsv:
        csv = true;
        break;
      case kFields:
        // A repeated --fields replaces the earlier list rather than adding to it.
        options.fields.clear();
        // Each comma-separated piece is checked by KnownField before it is kept; 'title,Title'
        // fails on Title, and an empty piece, as in 'a,,b', is passed to KnownField like any
        // other.
        for (std::string_view list = optarg;;) {
          const std::string field(list.substr(0, list.find(',')));
          if (!KnownField(field)) {
            status = FailUsage("unknown field '" + field +
                               "' (a friendly name, a frame identifier or TXXX:DESCRIPTION)");
            return std::nullopt;
          }
          options.fields.push_back(field);
          if (list.find(',') == std::string_view::npos) break;
          list.remove_prefix(list.find(',') + 1);
        }
        break;
      case kCharset:
        // The name CodePageNamed returns is what gets stored; any name it rejects stops the parse
        // with a usage error.
        if (std::optional<std::string> code_page = CodePageNamed(optarg)) {
          options.charset = std::move(*code_page);
          break;
        }
        status = FailUsage(std::string("unknown code page '") + optarg +
                           "' (iconv --list names those known)");
        return std::nullopt;
      case kProgress:
        options.progress = ProgressChoice::On;
        break;
      case kNoProgress:
        options.progress = ProgressChoice::Off;
        break;
      case 'j':
        if (const std::optional<int> jobs = ParseJobs(optarg)) {
          options.jobs = *jobs;
          break;
        }
        status = FailUsage(std::string("invalid number of jobs: '") + optarg + "' (give 1 to " +
                           std::to_string(kMaxJobs) + ")");
        return std::nullopt;
      // The leading ':' in kShortOptions makes getopt_long return ':' for a missing argument; a
      // long option is quoted as written, and a short one by its letter from optopt, so a bare -j
      // gives "option requires an argument -- 'j'".
      case ':':
        status = FailUsage(IsLong(argv[previous])
                               ? std::string("option '") + argv[previous] + "' requires an argument"
                               : std::string("option requires an argument -- '") +
                                     static_cast<char>(optopt) + "'");
        return std::nullopt;
      // Any other code here is getopt's '?': for a long option the whole argument, '=value'
      // included, goes to Unrecognized; for a short one, optopt holds the letter not found in
      // kShortOptions.
      default:
        status = FailUsage(IsLong(argv[previous]) ? Unrecognized(argv[previous])
                                                  : std::string("invalid option -- '") +
                                                        static_cast<char>(optopt) + "'");
        return std::nullopt;
    }
  }
  // These checks depend on their order: --csv first gets its default fields, any fields then turn
  // decode on, and only then is --charset refused for lack of decoding, so --csv --charset=cp1251
  // passes.
  if (csv && options.json) {
    status =
        FailUsage("--csv and --json cannot be combined (--fields with --json gives flat objects)");
    return std::nullopt;
  }
  if (csv && options.fields.empty()) options.fields = DefaultFields();
  if (!options.fields.empty()) options.decode = true;
  if (!options.charset.empty() && !options.decode) {
    status = FailUsage("--charset reads decoded tags: give it with --decode, --csv or --fields");
    return std::nullopt;
  }
  // With --files0-from the names come from the list, so any FILE left after the options is
  // refused, even one after --.
  if (options.files0_from && optind < argc) {
    status = FailUsage(std::string("extra operand '") + argv[optind] +
                       "': file operands cannot be combined with --files0-from");
    return std::nullopt;
  }
  // No FILE and no list: the usage text, as with no arguments.
  if (optind >= argc && !options.files0_from) {
    PrintBatchUsage(name, stderr);
    status = kExitUsage;
    return std::nullopt;
  }
  // optind now indexes the first FILE, past any '--'; RunBatchCommandLine reads the FILEs from
  // argv starting there.
  options.first_file = optind;
  return options;
}

}  // namespace id3sniff
