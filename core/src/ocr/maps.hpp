// The detector's two per-pixel maps, seen as read-only strided 2-D views over storage owned elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane::ocr {

// rows × cols elements; element (r, c) is data[r × row_stride + c × col_stride] (strides in elements).
template <class T>
struct MapView {
  const T* data = nullptr;
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::ptrdiff_t row_stride = 0;
  std::ptrdiff_t col_stride = 1;

  const T& at(std::size_t r, std::size_t c) const {
    return data[static_cast<std::ptrdiff_t>(r) * row_stride + static_cast<std::ptrdiff_t>(c) * col_stride];
  }
};

// A view of contiguous row-major storage.
template <class T>
MapView<T> row_major_view(const T* data, std::size_t rows, std::size_t cols) {
  return {data, rows, cols, static_cast<std::ptrdiff_t>(cols), 1};
}

// Text probability of every pixel of the model's output.
using ProbMap = MapView<float>;
// The thresholded text map: any non-zero byte is foreground.
using Bitmap = MapView<std::uint8_t>;

}  // namespace tolvane::ocr
