#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "batch/engine.hpp"

namespace id3sniff {

// The names of a list, each ended by a NUL byte (as find -print0 writes them), read as they
// come from a descriptor that may wait (a pipe). A name too long to be a path, an empty name and
// a failed read are messages in their place.
class NameList final : public NameSource {
 public:
  // The names in the list open on fd, which stays open; list_name names it in messages.
  NameList(int fd, std::string list_name) : fd_(fd), list_name_(std::move(list_name)) {}

  Got Next(FileName& name, Record& message, const Stop& stop) override;

 private:
  std::optional<Got> Read(Record& message, const Stop& stop);

  int fd_;
  std::string list_name_;
  std::string list_;          // bytes of the list read and not yet taken
  std::size_t at_ = 0;        // where the next name starts in list_
  std::size_t searched_ = 0;  // list_ holds no NUL between at_ and here
  bool ended_ = false;        // the list has no more bytes to read
  bool too_long_ = false;     // the name being read is longer than a path may be: skipped
  std::string long_name_;     // the start of that name, for its message
};

}  // namespace id3sniff
