#include "batch/decode_job.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>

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
  JobFile file(name, waits, !last_waited_);
  ScanOutcome outcome = ScanOutcome::CannotOpen;
  int error = file.error();
  if (error == 0) {
    bool decoded = false;
    if (file.regular() && file.size() > 0) {
      JobTagSource source(file);
      decoded = DecodeTag(source, tag_);
    } else {
      // A FIFO, a pipe, a device, or a /proc file (whose size says 0 before the read) is read
      // front to back, as far as the decoder asks, as the report reads it.
      file.Wait();
      FileReader reader(file.fd(), file.regular(), stop);
      StreamTagSource source(reader);
      decoded = DecodeTag(source, tag_);
    }
    outcome = decoded ? ScanOutcome::Complete : ScanOutcome::CannotRead;
    if (outcome != ScanOutcome::Complete) error = errno;
  }
  last_waited_ = file.waited();
  if (outcome != ScanOutcome::Complete) {
    MakeFailure(name.path, outcome, error, style_, record);
    return;
  }
  record.text.clear();
  record.failed = false;
  record.error = 0;
  if (style_.json) {
    AppendDecodedJson(record.text, name.path, tag_);
  } else {
    AppendDecodedText(record.text, name.path, tag_, style_.destination);
  }
}

}  // namespace id3sniff
