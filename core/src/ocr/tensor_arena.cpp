/*
 * Hands out memory blocks by best fit, splitting free stretches on allocation and merging them
 * again on release. Each free stretch stands in two indexes, by size for finding a fit and by
 * address for finding neighbours, while blocks given out are kept in a third map. The mutex guards
 * all of this, and the private helpers rely on the caller holding it.
 */
#include "ocr/tensor_arena.hpp"

#include <iterator>
#include <limits>

#include "platform/platform.hpp"

namespace tolvane::ocr {

namespace {

// `bytes` rounded up to whole blocks; zero when that does not fit in a size.
std::size_t whole_blocks(std::size_t bytes) {
  // 300 bytes become 512, while 256 stay 256. A valid result is at least one block, which leaves
  // zero free to signal overflow.
  constexpr std::size_t unit = TensorArena::block_alignment;
  if (bytes == 0) return unit;
  if (bytes > std::numeric_limits<std::size_t>::max() - unit) return 0;
  return (bytes + unit - 1) / unit * unit;
}

}  // namespace

// Unmaps regions even if blocks in them are still in use, and takes no lock, so all users must be
// done first.
TensorArena::~TensorArena() {
  for (const Region& region : regions_) platform::unmap_memory(region.start, region.size);
}

void TensorArena::add_free(std::uintptr_t address, Stretch stretch) {
  free_by_address_.emplace(address, stretch);
  free_by_size_.emplace(stretch.size, address);
}

void TensorArena::remove_free(std::map<std::uintptr_t, Stretch>::iterator at) {
  // The size entry goes first because its key is read through the iterator, which the second erase
  // invalidates.
  free_by_size_.erase({at->second.size, at->first});
  free_by_address_.erase(at);
}

bool TensorArena::map_region(std::size_t bytes) {
  const std::size_t size = (bytes + platform::huge_page_bytes - 1) / platform::huge_page_bytes *
                           platform::huge_page_bytes;
  // If the rounding sum wraps around, the result is smaller than the request.
  if (size < bytes) return false;
  void* start = platform::map_fresh_memory(size);
  if (start == nullptr) return false;
  regions_.push_back({start, size});
  mapped_bytes_ += size;
  add_free(reinterpret_cast<std::uintptr_t>(start), {size, regions_.size() - 1});
  return true;
}

void* TensorArena::allocate(std::size_t bytes) {
  const std::size_t size = whole_blocks(bytes);
  if (size == 0) return nullptr;
  const std::lock_guard lock(mutex_);
  // Address 0 in the key makes this the smallest sufficient stretch, at the lowest address among
  // equals.
  auto fit = free_by_size_.lower_bound({size, 0});
  if (fit == free_by_size_.end()) {
    if (!map_region(size)) return nullptr;
    fit = free_by_size_.lower_bound({size, 0});
  }
  const std::uintptr_t address = fit->second;
  const auto at = free_by_address_.find(address);
  const Stretch stretch = at->second;
  remove_free(at);
  // The remainder stays free: a 512-byte block from a 1024-byte stretch puts 512 back.
  if (stretch.size > size) add_free(address + size, {stretch.size - size, stretch.region});
  in_use_.emplace(address, Stretch{size, stretch.region});
  return reinterpret_cast<void*>(address);
}

void TensorArena::release(void* block) {
  const std::lock_guard lock(mutex_);
  const auto used = in_use_.find(reinterpret_cast<std::uintptr_t>(block));
  if (used == in_use_.end()) return;
  std::uintptr_t address = used->first;
  Stretch stretch = used->second;
  in_use_.erase(used);
  // Merge with the free stretch right after it and the one right before it, within the same region only:
  // two regions may happen to lie side by side, but each is given back on its own.
  const auto next = free_by_address_.find(address + stretch.size);
  if (next != free_by_address_.end() && next->second.region == stretch.region) {
    stretch.size += next->second.size;
    remove_free(next);
  }
  // The block itself is not in the free index yet, so the entry before this position is its
  // nearest free neighbour below.
  const auto after = free_by_address_.lower_bound(address);
  if (after != free_by_address_.begin()) {
    const auto before = std::prev(after);
    if (before->first + before->second.size == address && before->second.region == stretch.region) {
      address = before->first;
      stretch.size += before->second.size;
      remove_free(before);
    }
  }
  add_free(address, stretch);
}

std::size_t TensorArena::mapped_bytes() const {
  const std::lock_guard lock(mutex_);
  return mapped_bytes_;
}

}  // namespace tolvane::ocr
