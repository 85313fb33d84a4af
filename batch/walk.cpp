#include "batch/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace id3sniff {
namespace {

// Returns true when name ends in ".mp3", in any case.
bool IsMp3(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view end = name.substr(name.size() - 4);
  return end[0] == '.' && (end[1] | 0x20) == 'm' && (end[2] | 0x20) == 'p' && end[3] == '3';
}

// The entry type of a file of mode.
unsigned char TypeOf(mode_t mode) {
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISREG(mode)) return DT_REG;
  return S_ISLNK(mode) ? DT_LNK : DT_UNKNOWN;
}

}  // namespace

Walk::~Walk() {
  while (!folders_.empty()) Leave();
}

bool Walk::Start(std::string path, Record& message) {
  // A folder named by the user is followed if it is a link, as given.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY);
  if (fd < 0) {
    const int error = errno;
    message = Record::Message(std::move(path), std::strerror(error), error);
    return false;
  }
  root_ = std::make_shared<const Folder>(fd);
  if (Enter(fd, std::move(path), message)) return true;
  if (folders_.empty()) root_.reset();
  return false;
}

NameSource::Got Walk::Next(FileName& name, Record& message) {
  while (!folders_.empty()) {
    OpenFolder& folder = folders_.back();
    if (folder.next == folder.entries.size()) {
      Leave();
      continue;
    }
    const auto& [entry, is_folder] = folder.entries[folder.next++];
    std::string path = folder.path + entry;
    if (!is_folder) {
      name.path = std::move(path);
      name.root = root_;
      name.beneath = folders_.front().path.size();
      name.follow_links = follow_links_;
      return NameSource::Got::File;
    }
    // Opened from its parent, never through a link put in its place since the listing (with
    // -R, through any link).
    const int fd = openat(folder.fd, entry.c_str(),
                          O_RDONLY | O_CLOEXEC | O_DIRECTORY | (follow_links_ ? 0 : O_NOFOLLOW));
    if (fd < 0) {
      const int error = errno;
      message = Record::Message(std::move(path), std::strerror(error), error);
      return NameSource::Got::Message;
    }
    if (!Enter(fd, std::move(path), message)) return NameSource::Got::Message;
  }
  root_.reset();
  return NameSource::Got::End;
}

// Lists the folder open on fd, shown as shown, and walks it next; returns false, with message
// set, when it cannot be listed or is a loop. The walk keeps fd until it leaves the folder.
bool Walk::Enter(int fd, std::string shown, Record& message) {
  const bool root = folders_.empty();
  struct stat info;
  const char* loop = nullptr;
  int error = fstat(fd, &info) != 0 ? errno : 0;
  for (const OpenFolder& folder : folders_) {
    if (error == 0 && folder.device == info.st_dev && folder.inode == info.st_ino) {
      loop = "File system loop detected";
    }
  }
  DIR* dir = nullptr;
  if (error == 0 && loop == nullptr) {
    // The listing reads through a descriptor of its own; fd stays for opening what it finds.
    const int listed = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    dir = listed < 0 ? nullptr : fdopendir(listed);
    if (dir == nullptr) {
      error = errno;
      if (listed >= 0) close(listed);
    }
  }
  if (dir == nullptr) {
    if (!root) close(fd);
    message = Record::Message(std::move(shown), loop != nullptr ? loop : std::strerror(error));
    return false;
  }
  OpenFolder folder{shown.ends_with('/') ? shown : shown + '/', fd, info.st_dev, info.st_ino, {}};
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') {
      unsigned char type = entry->d_type;
      struct stat entry_info;
      if (type == DT_UNKNOWN && fstatat(fd, entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) == 0) {
        type = TypeOf(entry_info.st_mode);
      }
      if (type == DT_LNK) {
        // What the link leads to: walked as that with -R; else counted, where it would have
        // been walked, for the notice at the end.
        const bool leads = fstatat(fd, entry->d_name, &entry_info, 0) == 0;
        const unsigned char target =
            leads ? TypeOf(entry_info.st_mode) : static_cast<unsigned char>(DT_UNKNOWN);
        if (follow_links_) {
          type = target;
        } else if (target == DT_DIR || IsMp3(entry->d_name)) {
          ++links_not_followed_;
        }
      }
      if (type == DT_DIR || (type == DT_REG && IsMp3(entry->d_name))) {
        folder.entries.emplace_back(entry->d_name, type == DT_DIR);
      }
    }
    errno = 0;
  }
  error = errno;
  closedir(dir);
  std::sort(folder.entries.begin(), folder.entries.end());
  folders_.push_back(std::move(folder));
  if (error == 0) return true;
  // What was listed is walked; the failure takes its place before it.
  message = Record::Message(std::move(shown), std::strerror(error), error);
  return false;
}

// Leaves the deepest folder of the walk.
void Walk::Leave() {
  if (folders_.size() > 1) close(folders_.back().fd);
  folders_.pop_back();
}

}  // namespace id3sniff
