// Deskew rotation of a whole page and the affine warp behind it, the only work of the engine that may be
// split over threads of its own.
#pragma once

#include <array>
#include <cstddef>
#include <functional>

#include "ocr/imgops.hpp"
#include "ocr/raster.hpp"

namespace tolvane::ocr {

// A 3 × 3 row-major affine matrix (last row 0, 0, 1) carrying a point (x, y, 1) of the image before an
// operation to the same point in the image after it.
struct PageTransform {
  std::array<double, 9> m{};
  bool operator==(const PageTransform&) const = default;
};

struct RotatedPage {
  Raster page;
  PageTransform transform;
};

// The page turned by `angle` degrees (positive turns the content counter-clockwise on screen) on a canvas
// just large enough for it, the uncovered corners filled with the per-channel median of the page's edge
// samples, together with the transform from page to canvas. Uses at most `threads` threads (at least one,
// at most the number of logical processors); the result does not depend on the count.
RotatedPage rotate_image(const Raster& page, double angle, std::size_t threads);

// height × width pixels of the source seen through the affine matrix m ([[m0, m1, m2], [m3, m4, m5]],
// source to destination), sampled bicubically with the border. A singular matrix samples the source at
// (0, 0) everywhere; an inverse holding a value that is not finite gives fill_with_border. With
// `threads` above 1 the rows are split into bands computed on threads of their own.
Raster warp_affine(const Raster& src, const std::array<double, 6>& m, std::size_t width, std::size_t height,
                   const Border& border, std::size_t threads);

// Cuts `height` rows into consecutive bands of ceil(height / threads) rows (threads ≥ 1) and computes each
// with band(first_row, row_count) on a new thread while the caller waits. A band whose thread cannot be
// started is computed on the calling thread, as are the bands after it. Returns once every band is done
// and every started thread has ended; an exception thrown by a band is then rethrown to the caller.
void run_row_chunks(std::size_t height, std::size_t threads,
                    const std::function<void(std::size_t first_row, std::size_t row_count)>& band);

}  // namespace tolvane::ocr
