#include "batch/name_list.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace id3sniff {
namespace {

constexpr std::size_t kListRead = 65536;
// How much of a name too long to be a path its message shows.
constexpr std::size_t kLongNameShown = 64;

}  // namespace

NameSource::Got NameList::Next(FileName& name, Record& message, const Stop& stop) {
  for (;;) {
    if (stop.IsSet()) return Got::End;
    // The search for the next NUL goes on where the last one stopped: linear in the list.
    std::size_t end = list_.find('\0', searched_);
    if (end == std::string::npos) {
      searched_ = list_.size();
      if (!ended_) {
        if (list_.size() - at_ >= PATH_MAX) {
          // No path is that long: the rest of the name is read and dropped, not kept.
          if (!too_long_) long_name_ = list_.substr(at_, kLongNameShown);
          too_long_ = true;
          list_.clear();
          at_ = searched_ = 0;
        }
        if (const std::optional<Got> got = Read(message, stop)) return *got;
        continue;
      }
      if (at_ == list_.size() && !too_long_) return Got::End;
      end = list_.size();  // the last name, without its NUL
    }
    const std::size_t begin = at_;
    at_ = searched_ = std::min(end + 1, list_.size());
    if (too_long_ || end - begin >= PATH_MAX) {
      if (!too_long_) long_name_ = list_.substr(begin, kLongNameShown);
      too_long_ = false;
      message = Record::Message(long_name_ + "...", std::strerror(ENAMETOOLONG), ENAMETOOLONG);
      return Got::Message;
    }
    if (end == begin) {
      message = Record::Message("", "invalid zero-length file name");
      return Got::Message;
    }
    name.path.assign(list_, begin, end - begin);
    name.root.reset();
    return Got::File;
  }
}

// Reads more of the list, keeping the part of a name already read; returns nothing when the
// caller is to look for a name again, or what to give instead: the stop, or a failed read.
std::optional<NameSource::Got> NameList::Read(Record& message, const Stop& stop) {
  list_.erase(0, at_);
  searched_ -= at_;
  at_ = 0;
  if (!WaitReadable(fd_, stop)) {
    const int error = errno;
    if (error == ECANCELED) return Got::End;
    ended_ = true;
    message = Record::Message(list_name_, std::strerror(error), error);
    return Got::Message;
  }
  const std::size_t had = list_.size();
  list_.resize(had + kListRead);
  const ssize_t n = read(fd_, list_.data() + had, kListRead);
  list_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  const int error = errno;
  if (n < 0 && error != EINTR && error != EAGAIN) {
    ended_ = true;
    message = Record::Message(list_name_, std::strerror(error), error);
    return Got::Message;
  }
  if (n == 0) ended_ = true;
  return std::nullopt;
}

}  // namespace id3sniff
