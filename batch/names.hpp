#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "batch/engine.hpp"
#include "batch/name_list.hpp"
#include "batch/walk.hpp"

namespace id3sniff {

// The names of the files to report, in order: the command line's FILEs, or the names of a list
// (NameList). With recursion, each name that is a folder (followed if it is a symbolic link) is
// walked instead (Walk), following the links it meets where asked.
class Names final : public NameSource {
 public:
  // The names in args.
  Names(char* const* args, std::size_t count, bool recursive, bool follow_links = false)
      : args_(args), count_(count), recursive_(recursive), walk_(follow_links) {}
  // The names in the list open on fd, which stays open; list_name names it in messages.
  Names(int fd, std::string list_name, bool recursive, bool follow_links = false)
      : list_(std::in_place, fd, std::move(list_name)),
        recursive_(recursive),
        walk_(follow_links) {}

  Got Next(FileName& name, Record& message, const Stop& stop) override;
  // The symbolic links the walks met and did not follow (Walk::links_not_followed).
  std::size_t links_not_followed() const { return walk_.links_not_followed(); }

 private:
  char* const* args_ = nullptr;
  std::size_t count_ = 0;
  std::size_t next_arg_ = 0;
  std::optional<NameList> list_;
  bool recursive_;
  Walk walk_;
  bool walking_ = false;
};

}  // namespace id3sniff
