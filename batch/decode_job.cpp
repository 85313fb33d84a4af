#include "batch/decode_job.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "batch/job_file.hpp"
#include "decode/render.hpp"
#include "decode/stream_source.hpp"

namespace id3sniff {
namespace {

// A job's regular file as the decoder reads it: at any offset, from memory where the bytes are
// there.
class JobTagSource final : public TagSource {
 public:
  explicit JobTagSource(JobFile& file) : file_(file) {}
  std::optional<std::uint64_t> size() const override { return file_.size(); }
  bool Read(std::uint64_t offset, std::size_t count, std::string& out) override {
    // Never more than the file holds: no size read from it decides a larger allocation.
    count = static_cast<std::size_t>(
        std::min<std::uint64_t>(count, file_.size() - std::min(offset, file_.size())));
    out.resize(count);
    const ssize_t n = file_.ReadAt(reinterpret_cast<std::uint8_t*>(out.data()), count,
                                   static_cast<off_t>(offset));
    if (n < 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return true;
  }

 private:
  JobFile& file_;
};

}  // namespace

void DecodeJob::Run(const FileName& name, const Stop& stop, Waits& waits, Record& record) {
  FileRead read = ReadJobFile(file_, name, waits, [&] {
    bool decoded = false;
    if (file_.regular() && file_.size() > 0) {
      JobTagSource source(file_);
      decoded = DecodeTag(source, tag_, pages_);
    } else {
      // A FIFO, a pipe, a device, or a /proc file (whose size says 0 before the read) is read
      // front to back, as far as the decoder asks, as the report reads it.
      file_.Wait();
      FileReader reader(file_.fd(), file_.regular(), stop);
      StreamTagSource source(reader);
      decoded = DecodeTag(source, tag_, pages_);
    }
    return decoded ? ScanOutcome::Complete : ScanOutcome::CannotRead;
  });
  // The record's storage is kept for the next file.
  std::string text = std::move(record.text);
  text.clear();
  if (read.outcome != ScanOutcome::Complete) {
    record = MakeFailure(std::move(text), name.path, read.outcome, std::move(read.reason),
                         read.error, style_);
  } else {
    if (style_.fields != nullptr) {
      AppendFields(text, *style_.fields, name.path, tag_, {}, style_);
    } else if (style_.json) {
      AppendDecodedJson(text, name.path, tag_);
    } else {
      AppendDecodedText(text, name.path, tag_, style_.destination);
    }
    record = Record::Report(std::move(text));
  }
}

}  // namespace id3sniff
