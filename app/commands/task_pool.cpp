#include "app/commands/task_pool.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace tolvane::app {

TaskPool::TaskPool(unsigned threads) {
  const unsigned wanted = std::max(threads, 1u);
  threads_.reserve(wanted);
  for (unsigned i = 0; i < wanted; ++i) {
    try {
      threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the system has no more threads to give; the ones started serve the queue
    }
  }
}

TaskPool::~TaskPool() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void TaskPool::submit(std::function<void()> task) {
  if (threads_.empty()) {
    run(task);
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  ready_.notify_one();
}

void TaskPool::work() {
  while (true) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, and nothing is left to answer
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    run(task);
  }
}

void TaskPool::run(const std::function<void()>& task) noexcept {
  try {
    task();
  } catch (...) {
    // Nothing may leave a thread; the task's own top answers its request before anything can get here.
  }
}

}  // namespace tolvane::app
