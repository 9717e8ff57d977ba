// A stable sort for the engine's keyed orders. It compares only with the caller's `less`, taking the
// earlier element unless the later one is strictly less, so keys that are not numbers (which break the
// ordering std::stable_sort relies on) cannot make it misbehave: they simply stay where they are met.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tolvane::ocr {

// Sorts `items` so that less(a, b) puts a before b; items that are not less than each other keep their order.
template <class T, class Less>
void stable_order(std::vector<T>& items, Less less) {
  const std::size_t n = items.size();
  std::vector<T> buffer(n);
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, out = lo;
      while (i < mid && j < hi) buffer[out++] = less(items[j], items[i]) ? items[j++] : items[i++];
      while (i < mid) buffer[out++] = items[i++];
      while (j < hi) buffer[out++] = items[j++];
    }
    items.swap(buffer);
  }
}

}  // namespace tolvane::ocr
