/*
 * Gives names from the list or the arguments; with recursive set, a name that stat shows is a
 * folder is replaced by the names its walk gives, until that walk ends.
 */
#include "batch/names.hpp"

#include <sys/stat.h>

#include <utility>

namespace id3sniff {

NameSource::Got Names::Next(FileName& name, Record& message, const Stop& stop) {
  for (;;) {
    if (stop.IsSet()) return Got::End;
    if (walking_) {
      const Got got = walk_.Next(name, message);
      if (got != Got::End) return got;
      walking_ = false;
    }
    Got got = Got::End;
    if (list_) {
      got = list_->Next(name, message, stop);
    } else if (next_arg_ < count_) {
      name.path = args_[next_arg_++];
      name.root.reset();
      got = Got::File;
    }
    struct stat info;
    // A failed stat hands the name on as a file.
    if (got != Got::File || !recursive_ || stat(name.path.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      return got;
    }
    walking_ = true;
    // A walk that cannot start gives a message in the folder's place.
    if (!walk_.Start(std::move(name.path), message)) return Got::Message;
  }
}

}  // namespace id3sniff
