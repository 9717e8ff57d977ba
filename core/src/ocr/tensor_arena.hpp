// The memory the inference runtime works in: blocks carved out of large regions that are mapped once, backed by
// huge pages where the system offers them, and kept for reuse from run to run and from page to page.
//
// Why not the runtime's own arena: it takes its regions from the C library, whose fresh memory arrives in small
// pages. A first page then touches some 200 MB for the first time, one small page at a time, and on a virtual
// machine each of those faults is dear: measured on invoice scans, the detector's first run took three and a half
// times a warm one, where with huge pages it takes little over twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvane::ocr {

class TensorArena {
 public:
  // Every block starts on, and spans a whole number of, this many bytes.
  static constexpr std::size_t block_alignment = 256;

  TensorArena() = default;
  TensorArena(const TensorArena&) = delete;
  TensorArena& operator=(const TensorArena&) = delete;
  ~TensorArena();

  // A block of at least `bytes` (a zero-byte request gets the smallest block): the smallest free stretch that
  // holds it, else a new region of just the huge pages it needs. Null when no memory can be mapped. Safe to call
  // from any thread.
  void* allocate(std::size_t bytes);

  // Gives a block of `allocate` back for reuse; it merges with the free stretches beside it in its region. Null
  // and pointers this arena never gave out are ignored.
  void release(void* block);

  // The bytes mapped so far (never given back before the arena ends).
  std::size_t mapped_bytes() const;

 private:
  struct Stretch {
    std::size_t size = 0;
    std::size_t region = 0;  // index into regions_
  };
  struct Region {
    void* start = nullptr;
    std::size_t size = 0;
  };

  void add_free(std::uintptr_t address, Stretch stretch);
  void remove_free(std::map<std::uintptr_t, Stretch>::iterator at);
  bool map_region(std::size_t bytes);

  mutable std::mutex mutex_;
  std::vector<Region> regions_;
  std::map<std::uintptr_t, Stretch> free_by_address_;
  std::set<std::pair<std::size_t, std::uintptr_t>> free_by_size_;  // (size, address): the best fit first
  std::unordered_map<std::uintptr_t, Stretch> in_use_;
  std::size_t mapped_bytes_ = 0;
};

}  // namespace tolvane::ocr
