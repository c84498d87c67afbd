// Putting appended files on the disk in the background. A file's bytes go to
// the system as they are written, so that a crash of the program loses none
// of them; one thread of its own asks the system to put them on the disk,
// one sync for all the lines written since the last, so that no drawing ever
// waits for a disk. Whoever must know that the bytes are on the disk (the
// end of a task, the end of the work, an acknowledgement to a pupil's page)
// waits for it. One thread serves every file of the program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

namespace platform::files {

class BackgroundSync {
 public:
  // Syncs the file's system handle; the file is the caller's, who keeps it
  // open until Finish has returned.
  explicit BackgroundSync(std::FILE* file);
  ~BackgroundSync();
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  // The bytes written so far are to go onto the disk. Never waits for one.
  void Request();
  // Waits until every byte requested so far is on the disk; false when a
  // sync has failed (and then every later call is false as well).
  bool Wait();
  // Waits as Wait does, then lets go of the file for good.
  bool Finish();

  // How many syncs have been made for the file, for the benchmarks.
  uint64_t Syncs() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Asks the system to put what it holds of the file on the disk itself. A
// file that cannot be put on a disk (a pipe, a terminal, a null device) has
// nothing to lose and is not an error.
bool SyncToDisk(std::FILE* file);

}  // namespace platform::files
