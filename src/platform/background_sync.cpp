// The sync thread and its queue of files that want a sync. The browser build
// has no threads: there every request syncs at once.
#include "platform/background_sync.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace platform::files {

bool SyncToDisk(std::FILE* file) {
#ifdef _WIN32
  if (_commit(_fileno(file)) == 0) return true;
  return errno == EBADF || errno == EINVAL;
#else
  if (fsync(fileno(file)) == 0) return true;
  return errno == EINVAL || errno == EROFS || errno == ENOTSUP;
#endif
}

struct BackgroundSync::State {
  std::FILE* file = nullptr;
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t requested = 0;  // requests made
  uint64_t synced = 0;     // requests known to be on the disk
  uint64_t syncs = 0;
  bool syncing = false;    // the thread is in a sync of the file
  bool queued = false;
  bool failed = false;
  bool finished = false;
};

namespace {

#ifndef __EMSCRIPTEN__
// The one sync thread. It lives as long as the program, and is never
// destroyed, so that no end of the program waits for it or finds it gone.
class SyncThread {
 public:
  static SyncThread& Get() {
    static SyncThread* thread = new SyncThread();
    return *thread;
  }

  void Queue(const std::shared_ptr<BackgroundSync::State>& state) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(state);
    }
    wake_.notify_one();
  }

 private:
  SyncThread() { std::thread([this] { Run(); }).detach(); }

  void Run() {
    for (;;) {
      std::shared_ptr<BackgroundSync::State> state;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !queue_.empty(); });
        state = std::move(queue_.front());
        queue_.pop_front();
      }
      Sync(*state);
    }
  }

  static void Sync(BackgroundSync::State& state) {
    uint64_t target;
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.queued = false;
      if (state.finished || state.synced >= state.requested) return;
      target = state.requested;
      state.syncing = true;
    }
    // Every request up to here is covered by this one sync: the lines
    // written meanwhile go onto the disk together.
    const bool ok = SyncToDisk(state.file);
    {
      std::lock_guard<std::mutex> lock(state.mutex);
      state.syncing = false;
      ++state.syncs;
      if (!ok) state.failed = true;
      state.synced = target;
    }
    state.changed.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<BackgroundSync::State>> queue_;
};
#endif

}  // namespace

BackgroundSync::BackgroundSync(std::FILE* file) : state_(std::make_shared<State>()) {
  state_->file = file;
#ifndef __EMSCRIPTEN__
  // The thread starts with the first file, not with its first line.
  SyncThread::Get();
#endif
}

BackgroundSync::~BackgroundSync() { Finish(); }

void BackgroundSync::Request() {
#ifdef __EMSCRIPTEN__
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!SyncToDisk(state_->file)) state_->failed = true;
  ++state_->syncs;
#else
  bool queue = false;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->finished) return;
    ++state_->requested;
    if (!state_->queued) state_->queued = queue = true;
  }
  if (queue) SyncThread::Get().Queue(state_);
#endif
}

bool BackgroundSync::Wait() {
  std::unique_lock<std::mutex> lock(state_->mutex);
#ifndef __EMSCRIPTEN__
  const uint64_t target = state_->requested;
  // A request whose sync began before it was made is not covered by that
  // sync: it is queued again, and the wait goes on until a later one.
  for (;;) {
    if (state_->synced >= target) break;
    if (!state_->queued && !state_->syncing) {
      state_->queued = true;
      lock.unlock();
      SyncThread::Get().Queue(state_);
      lock.lock();
      continue;
    }
    state_->changed.wait(lock);
  }
#endif
  return !state_->failed;
}

bool BackgroundSync::Finish() {
  const bool ok = Wait();
  std::unique_lock<std::mutex> lock(state_->mutex);
  // The file may be closed once this returns: no sync of it may be under way.
  state_->changed.wait(lock, [this] { return !state_->syncing; });
  state_->finished = true;
  return ok;
}

uint64_t BackgroundSync::Syncs() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->syncs;
}

}  // namespace platform::files
