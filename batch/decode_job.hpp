#pragma once

#include <string>
#include <utility>

#include "batch/engine.hpp"
#include "batch/job_file.hpp"
#include "batch/scan_job.hpp"
#include "decode/charset.hpp"
#include "decode/id3v2.hpp"

namespace id3sniff {

// The tag of each file read from its structure (id3sniff-batch --decode), for a person or in
// JSON; the text its tags call ISO-8859-1 read in charset (a name from CodePageNamed), or in
// the code page detected for each file where charset is empty.
class DecodeJob final : public FileJob {
 public:
  DecodeJob(ReportStyle style, std::string charset) : style_(style), pages_(std::move(charset)) {}
  void Run(const FileName& name, const Stop& stop, Waits& waits, Record& record) override;

 private:
  ReportStyle style_;
  CodePages pages_;  // this job's converters
  DecodedTag tag_;
  JobFile file_;
};

}  // namespace id3sniff
