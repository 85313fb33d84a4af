/*
 * Turns one file name into one record. Run resets the job's reused scan state, lets ReadJobFile
 * open the file and call ScanOpenFile, then writes the result as a failure (MakeFailure), a JSON
 * report or a text report through LineWriter. Record storage is reused from the previous file.
 * MakeFailure and AppendFields choose the format from ReportStyle: fields first, then JSON, then
 * plain text or CSV.
 */
#include "batch/scan_job.hpp"

#include <cerrno>
#include <utility>

#include "decode/fields.hpp"
#include "report/json_report.hpp"
#include "report/print_report.hpp"

namespace id3sniff {
namespace {

// Scans the file open in file into state; returns how the scan ended, with errno set where it
// failed.
ScanOutcome ScanOpenFile(JobFile& file, const Stop& stop, ScanState& state) {
  // A regular file gets one read from offset 0 of at most kWindowSize bytes. A short read just
  // gives ScanWindow fewer bytes to scan.
  if (file.regular()) {
    const ssize_t n = file.ReadAt(state.window.get(), kWindowSize, 0);
    if (n < 0) return ScanOutcome::CannotRead;
    ScanWindow(static_cast<std::size_t>(n), state);
    return ScanOutcome::Complete;
  }
  file.Wait();
  // Anything else is read as the scan asks for bytes, through a reader that stop can cut short.
  FileReader reader(file.fd(), file.regular(), stop);
  return ScanTag(reader, state);
}

}  // namespace

void ScanJob::Run(const FileName& name, const Stop& stop, Waits& waits, Record& record) {
  // The job keeps state_ across files, so skipping this reset would mix one file's result into the
  // next.
  ResetScanState(state_);
  FileRead read =
      ReadJobFile(file_, name, waits, [&] { return ScanOpenFile(file_, stop, state_); });
  // The record's storage is kept for the next file.
  std::string text = std::move(record.text);
  text.clear();
  if (read.outcome != ScanOutcome::Complete) {
    record = MakeFailure(std::move(text), name.path, read.outcome, std::move(read.reason),
                         read.error, style_);
  } else if (style_.json) {
    AppendJsonReport(text, name.path, state_.result);
    record = Record::Report(std::move(text));
  } else {
    LineWriter writer(text, style_.destination);
    PrintReport(writer, name.path, state_.result);
    record = Record::Report(std::move(text));
  }
}

Record MakeFailure(std::string text, const std::string& path, ScanOutcome outcome,
                   std::string reason, int error, ReportStyle style) {
  // Only CannotOpen gives the open message; every other failed outcome gives the read message.
  const std::string_view unable =
      outcome == ScanOutcome::CannotOpen ? kUnableToOpen : kUnableToRead;
  text.clear();
  if (style.fields != nullptr) {
    AppendFields(text, *style.fields, path, DecodedTag(), reason, style);
  } else if (style.json) {
    AppendJsonError(text, path, unable.substr(0, unable.size() - 1), reason);
  } else {
    text = unable;
  }
  return Record::Failure(std::move(text), path, std::move(reason), error);
}

void AppendFields(std::string& out, const std::vector<std::string>& fields, std::string_view path,
                  const DecodedTag& tag, std::string_view error, ReportStyle style) {
  if (style.json) {
    AppendFieldsJson(out, fields, path, tag, error);
    return;
  }
  if (style.destination == Destination::PipeOrFile) {
    AppendCsvRow(out, fields, path, tag, error);
    return;
  }
  // A terminal is shown no control character of a value: the row's own end stays.
  std::string row;
  AppendCsvRow(row, fields, path, tag, error);
  // The row's last character is removed before masking, and a '\n' is added after.
  row.pop_back();
  AppendShownOnTerminal(row, out);
  out.push_back('\n');
}

}  // namespace id3sniff
