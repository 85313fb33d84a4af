#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "batch/engine.hpp"
#include "batch/file_name.hpp"

namespace id3sniff {

// The walk of a folder: depth first, each folder's entries in byte order of their names, entries
// whose names begin with '.' left out, symbolic links followed only when asked (-R, and then
// walked as what they lead to), and only regular files whose names end in ".mp3", in any case,
// given. A folder already on the walk's path (a bind mount of a
// folder inside itself) is a loop, said and skipped. Each failure is a message in the place of
// the names it stands for.
class Walk {
 public:
  explicit Walk(bool follow_links) : follow_links_(follow_links) {}
  ~Walk();
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  // Starts the walk of the folder at path (followed if it is a symbolic link, as given by the
  // user); returns false, with message set, when it cannot be listed whole: the message comes
  // first, then what was listed.
  bool Start(std::string path, Record& message);
  // Sets name to the next file, or message to a failure in its place; returns which, or End once
  // the walk is over.
  NameSource::Got Next(FileName& name, Record& message);
  // The symbolic links met and not followed that lead to a folder or bear an MP3 file's name.
  std::size_t links_not_followed() const { return links_not_followed_; }

 private:
  // A folder being walked: open, its entries sorted, and which is next.
  struct OpenFolder {
    std::string path;  // as shown, ending in '/'
    int fd;            // the root's is root_'s; the others' are the walk's own
    dev_t device;
    ino_t inode;
    std::vector<std::pair<std::string, bool>> entries;  // name, and whether it is a folder
    std::size_t next = 0;
  };

  bool Enter(int fd, std::string shown, Record& message);
  void Leave();

  std::shared_ptr<const Folder> root_;  // the folder the walk started from
  std::vector<OpenFolder> folders_;     // the folders being walked, the deepest last
  bool follow_links_;
  std::size_t links_not_followed_ = 0;
};

}  // namespace id3sniff
