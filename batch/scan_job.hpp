#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "batch/engine.hpp"
#include "batch/job_file.hpp"
#include "decode/id3v2.hpp"
#include "report/line_writer.hpp"
#include "scan/scan_tag.hpp"

namespace id3sniff {

// How the reports are written.
struct ReportStyle {
  Destination destination = Destination::PipeOrFile;  // for the text report
  bool json = false;                                  // JSON Lines instead of the text report
  // When set, the fields of the decoded tags (decode/fields.hpp): one CSV row a file, or with
  // json one flat object. The run owns them.
  const std::vector<std::string>* fields = nullptr;
};

// The scan report of each file, as id3sniff writes it for one file, or in JSON. The file is
// open only during its scan: a regular file's first 16384 bytes are read at once, from memory
// where they are there; a FIFO's or a device's as the scan asks for them, each wait cut short by
// the stop.
class ScanJob final : public FileJob {
 public:
  explicit ScanJob(ReportStyle style) : style_(style) {}
  void Run(const FileName& name, const Stop& stop, Waits& waits, Record& record) override;

 private:
  ReportStyle style_;
  ScanState state_;  // made once per job, reset for each file
  JobFile file_;
};

// Returns what stands in place of the report of path, which file could not be opened or read
// (outcome, not Complete), and why; text is the storage to write it into.
Record MakeFailure(std::string text, const std::string& path, ScanOutcome outcome,
                   std::string reason, int error, ReportStyle style);

// Appends the fields of the file at path (its tags, or why it could not be read) as style has
// them: a CSV row, masked on a terminal, or a flat JSON object.
void AppendFields(std::string& out, const std::vector<std::string>& fields, std::string_view path,
                  const DecodedTag& tag, std::string_view error, ReportStyle style);

}  // namespace id3sniff
