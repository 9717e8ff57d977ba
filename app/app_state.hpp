// The one application state, built once at start-up and passed by reference to every command that needs it.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "jobs/database.hpp"
#include "jobs/page_cache.hpp"
#include "jobs/workers.hpp"

namespace tolvane::app {

class PageCacheGuard;

// The page-image cache behind its own lock, so that page images are made one at a time.
class LockedPageCache {
 public:
  explicit LockedPageCache(std::size_t capacity) : cache_(capacity) {}
  LockedPageCache(const LockedPageCache&) = delete;
  LockedPageCache& operator=(const LockedPageCache&) = delete;

  // Waits for the lock; the cache is this thread's until the guard goes.
  PageCacheGuard lock();

 private:
  std::mutex mutex_;
  jobs::PageCache cache_;
};

class PageCacheGuard {
 public:
  jobs::PageCache& operator*() const { return *cache_; }
  jobs::PageCache* operator->() const { return cache_; }

 private:
  friend class LockedPageCache;
  PageCacheGuard(std::mutex& mutex, jobs::PageCache& cache) : lock_(mutex), cache_(&cache) {}
  std::unique_lock<std::mutex> lock_;
  jobs::PageCache* cache_;
};

inline PageCacheGuard LockedPageCache::lock() { return PageCacheGuard(mutex_, cache_); }

// How many page images the cache holds.
inline constexpr std::size_t page_cache_pages = 8;

// No field changes once start-up has handed the state over; the locks guard the contents of `db` and
// `page_cache`, not the fields. Exactly one of `workers` and `ocr_error` is present.
struct AppState {
  AppState(std::shared_ptr<jobs::Database> db, std::optional<jobs::WorkerPool> workers,
           std::optional<std::string> ocr_error);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;
  // Releases the fields in declaration order; releasing the pool stops and joins its workers.
  ~AppState();

  // The process's one connection; the worker pool holds a reference of its own.
  std::shared_ptr<jobs::Database> db;
  // Present when the OCR side started.
  std::optional<jobs::WorkerPool> workers;
  // Why the OCR side did not start.
  std::optional<std::string> ocr_error;
  LockedPageCache page_cache{page_cache_pages};
};

}  // namespace tolvane::app
