#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "batch/engine.hpp"
#include "batch/file_name.hpp"
#include "scan/scan_tag.hpp"

namespace id3sniff {

// The file a job reads, one after another: from memory where its name, its inode and the bytes
// read are there (openat2 RESOLVE_CACHED, preadv2 RWF_NOWAIT), else after waits.Begin(), so that
// another job may work meanwhile. A file found by a walk is read only if it is still a regular
// file: a FIFO or a device put in its place since the listing could wait for ever.
class JobFile {
 public:
  JobFile() = default;
  ~JobFile() { Close(); }
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;

  // Opens name, closing the file before.
  void Open(const FileName& name, Waits& waits);
  // Closes the file; once closed, a file that waited makes the next one open as one that waits.
  void Close();

  // Returns 0 when the file is open, or the errno of the open (EISDIR for a folder).
  int error() const { return file_.error; }
  // Why the file cannot be read, when it cannot (error() not 0, or a walk's file no longer
  // regular).
  const char* reason() const;
  bool open() const { return file_.fd >= 0 && file_.error == 0 && !file_.changed; }
  int fd() const { return file_.fd; }
  // A regular file: read at any offset, and never waits for ever.
  bool regular() const { return file_.regular; }
  std::uint64_t size() const { return file_.size; }
  // Says that the file waits from here on.
  void Wait();
  // Reads size bytes at offset (fewer at the end of the file) of a regular file into buffer
  // from memory if they are all there, else waiting; returns the count, or -1 with errno.
  ssize_t ReadAt(std::uint8_t* buffer, std::size_t size, off_t offset);

 private:
  // One file's state, made anew for each.
  struct Opened {
    bool opened = false;
    int fd = -1;
    int error = 0;
    bool changed = false;  // found by a walk as a regular file, and no longer one
    bool regular = false;
    std::uint64_t size = 0;
    bool waiting = false;
  };

  Waits* waits_ = nullptr;
  Opened file_;
  // The last file waited on a device: so will the next, most likely (a cold scan), and trying
  // it in memory first would only cost an open more.
  bool last_waited_ = false;
};

// How a job's file was read: how it ended, and why it failed (the errno and its text, or why the
// file was not read at all).
struct FileRead {
  ScanOutcome outcome = ScanOutcome::CannotOpen;
  int error = 0;
  std::string reason;
};

// Opens name in file, hands it to read where it opened (read returns how it ended, with errno
// set where it failed), and closes it: the file is open only while it is read.
template <class Read>
FileRead ReadJobFile(JobFile& file, const FileName& name, Waits& waits, Read read) {
  FileRead result;
  file.Open(name, waits);
  if (!file.open()) {
    result.error = file.error();
    result.reason = file.reason();
  } else {
    result.outcome = read();
    if (result.outcome != ScanOutcome::Complete) {
      result.error = errno;
      result.reason = std::strerror(result.error);
    }
  }
  file.Close();
  return result;
}

// Reads a FIFO or a device open without waiting: polled before each read, so that a read waits
// as on a plain descriptor but a stop ends the wait; a regular file is read as usual.
class FileReader final : public ByteSource {
 public:
  FileReader(int fd, bool regular, const Stop& stop) : fd_(fd), regular_(regular), stop_(stop) {}
  ssize_t Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  int fd_;
  bool regular_;
  const Stop& stop_;
};

}  // namespace id3sniff
