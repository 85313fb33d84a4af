#pragma once

#include <cstddef>
#include <semaphore>

namespace id3sniff {

// The cores the jobs of a run work on: only as many jobs work at once as there are cores, and a
// job that waits on a device gives its core to another meanwhile. Measured side by side (the
// README's Performance), a cold scan of the bench library with -j 32 took 1.12x to 1.2x as long
// without it: the oldest file's job, back from its read, took turns with 31 others. A
// semaphore, so that taking and leaving a core costs no lock: counted under the engine's mutex, a
// cold scan made six futex calls a file.
class Cores {
 public:
  explicit Cores(std::size_t count) : free_(static_cast<std::ptrdiff_t>(count)) {}

  // Waits for a core, unless held already.
  void Take(bool& held) {
    if (!held) free_.acquire();
    held = true;
  }
  // Leaves the core held, if any.
  void Leave(bool& held) {
    if (held) free_.release();
    held = false;
  }
  // Lets jobs jobs waiting for a core go, for good: the run stops.
  void Open(std::size_t jobs) { free_.release(static_cast<std::ptrdiff_t>(jobs)); }

 private:
  std::counting_semaphore<> free_;
};

}  // namespace id3sniff
