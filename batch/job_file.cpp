#include "batch/job_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace id3sniff {
namespace {

// Reads into buffer at offset what the page cache holds, never waiting on the device: the
// number of bytes, or -1 (EAGAIN where they are not in memory, EOPNOTSUPP where the file
// system cannot tell).
ssize_t ReadIfCached(int fd, std::uint8_t* buffer, std::size_t size, off_t offset) {
  iovec part = {buffer, size};
  ssize_t n = 0;
  do {
    n = preadv2(fd, &part, 1, offset, RWF_NOWAIT);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

void JobFile::Open(const FileName& name, Waits& waits) {
  Close();
  waits_ = &waits;
  file_.opened = true;
  if (!last_waited_) file_.fd = OpenFileName(name, /*cached=*/true);
  if (last_waited_ || (file_.fd < 0 && errno == EAGAIN)) {
    Wait();
    file_.fd = OpenFileName(name);
  }
  struct stat info;
  if (file_.fd < 0 || fstat(file_.fd, &info) != 0) {
    file_.error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    file_.error = EISDIR;  // a folder opens, but it is no file to read
  } else if (name.root != nullptr && !S_ISREG(info.st_mode)) {
    file_.changed = true;  // the walk listed a regular file here
  } else {
    file_.regular = S_ISREG(info.st_mode);
    file_.size = file_.regular ? static_cast<std::uint64_t>(info.st_size) : 0;
    // Without the advice a first read that misses the cache starts the readahead window, 32 KiB
    // or more, where a job needs 16.
    if (file_.regular) posix_fadvise(file_.fd, 0, 0, POSIX_FADV_RANDOM);
  }
}

void JobFile::Close() {
  if (!file_.opened) return;
  if (file_.fd >= 0) close(file_.fd);
  last_waited_ = file_.waiting;
  file_ = {};
}

const char* JobFile::reason() const {
  return file_.changed ? "Not a regular file" : std::strerror(file_.error);
}

void JobFile::Wait() {
  if (!file_.waiting) waits_->Begin();
  file_.waiting = true;
}

ssize_t JobFile::ReadAt(std::uint8_t* buffer, std::size_t size, off_t offset) {
  std::size_t got = 0;
  if (!file_.waiting) {
    // Fewer bytes are the end of the file only if a read after them finds nothing: the size
    // that fstat gives is not to be trusted (files in /proc say 0), and a file may be in
    // memory in part.
    const ssize_t n = ReadIfCached(file_.fd, buffer, size, offset);
    if (n == static_cast<ssize_t>(size)) return n;
    if (n >= 0 &&
        ReadIfCached(file_.fd, buffer + n, size - static_cast<std::size_t>(n), offset + n) == 0) {
      return n;
    }
    Wait();
  }
  while (got < size) {
    const ssize_t n = pread(file_.fd, buffer + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

ssize_t FileReader::Read(std::uint8_t* buffer, std::size_t size) {
  for (;;) {
    // Until a FIFO's writer has come, a read that does not wait would give its end.
    if (!regular_ && !WaitReadable(fd_, stop_)) break;
    const ssize_t n = read(fd_, buffer, size);
    if (n >= 0 || (errno != EAGAIN && errno != EINTR)) return n;
  }
  return -1;
}

}  // namespace id3sniff
