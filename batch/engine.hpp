#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "batch/file_name.hpp"
#include "batch/stop.hpp"

namespace id3sniff {

// What the output gets for each name, in the order of the names: a file's report, a file's
// failure (what stands in place of its report, and a line on standard error), or a message from
// the source in the place of a file (a folder that cannot be read, an empty name: a line on
// standard error alone). Made whole by one of the three below, never field by field.
struct Record {
  enum class Kind { Report, Failure, Message };

  // text: the report, for standard output.
  static Record Report(std::string text) { return {Kind::Report, std::move(text), {}, {}, 0}; }
  // text stands in place of the report of the file at path, which failed for reason (with the
  // errno behind it, or 0).
  static Record Failure(std::string text, std::string path, std::string reason, int error) {
    return {Kind::Failure, std::move(text), std::move(path), std::move(reason), error};
  }
  // A failure of the source about path (empty: about no path), for standard error alone.
  static Record Message(std::string path, std::string reason, int error = 0) {
    return {Kind::Message, {}, std::move(path), std::move(reason), error};
  }

  // Standard error gets a line, "PROGRAM: PATH: reason", and the exit status is 1.
  bool failed() const { return kind != Kind::Report; }

  Kind kind = Kind::Report;
  std::string text;  // for standard output: a report, or what stands in its place
  std::string path;
  std::string reason;
  int error = 0;  // the errno behind reason, or 0
};

// Where the names come from, in order. Next may wait (a pipe, a folder on a slow disk); it
// gives up when stop is set.
class NameSource {
 public:
  enum class Got { File, Message, End };
  // Sets name to the next file, or message to a failure in its place; returns which, or End.
  virtual Got Next(FileName& name, Record& message, const Stop& stop) = 0;

 protected:
  ~NameSource() = default;
};

// What a job tells the engine when its file waits on a device (Cores): what is ready must not
// wait for it, and another job may work meanwhile. The wait lasts until the job's Run returns.
class Waits {
 public:
  virtual void Begin() = 0;

 protected:
  ~Waits() = default;
};

// The work done for each file, into record (cleared first by the job). One job a thread; a job
// that waits on a file's bytes says so to waits, and gives up when stop is set.
class FileJob {
 public:
  virtual ~FileJob() = default;
  virtual void Run(const FileName& name, const Stop& stop, Waits& waits, Record& record) = 0;
};

// Where the records go, one at a time, in order; never called from two threads at once.
class Sink {
 public:
  // Takes a record; returns false when the output has failed.
  virtual bool Put(const Record& record) = 0;
  // Writes out what Put holds back; returns false when the output has failed.
  virtual bool Flush() = 0;

 protected:
  ~Sink() = default;
};

// The records held at once, per job: enough that a reader rarely waits for a slow oldest file
// while later files could be read.
inline constexpr std::size_t kSlotsPerJob = 16;

// Runs make_job() on each of jobs threads; they take the names in order, run the job and hand
// the records to sink in the names' order; the calling thread takes the names from source.
// With jobs 0 or 1, or where no thread can be started, the calling thread runs each file as soon
// as it has its name.
// Returns false when the sink failed: then nothing after the failed record is started, and the
// source and every job waiting on a file are stopped. Ends when every record is out.
bool RunEngine(NameSource& source, const std::function<std::unique_ptr<FileJob>()>& make_job,
               Sink& sink, int jobs);

}  // namespace id3sniff
