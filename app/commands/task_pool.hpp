// The threads on which the commands that wait for a lock or do real work run, so that the main thread never
// waits for the database or an image.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvane::app {

class TaskPool {
 public:
  // Starts `threads` threads (0 counts as 1). Threads the system refuses are done without; with none at
  // all, every task runs on the thread that submits it, so that no task is left unanswered.
  explicit TaskPool(unsigned threads);
  // Runs the tasks still queued, then joins every thread.
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues the task for the first free thread. A task must not throw; whatever one throws is dropped so
  // that the thread lives on.
  void submit(std::function<void()> task);

 private:
  void work();
  static void run(const std::function<void()>& task) noexcept;

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool stopping_ = false;                    // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace tolvane::app
