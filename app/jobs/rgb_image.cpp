#include "jobs/rgb_image.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvane::jobs {

namespace {

// The source samples that make up each output sample along one axis: `count` weights per output from
// index first[o], zero-padded so that every output has the same count. Every window lies inside the
// source (count never exceeds it), so a padded weight never names a sample beyond the edge.
struct AxisTaps {
  std::size_t count = 0;
  std::vector<std::size_t> first;
  std::vector<float> weights;
};

// Pixel centres sit at half-integers on both sides: output o looks at source position (o + 0.5) × ratio.
AxisTaps triangle_taps(std::size_t source, std::size_t target) {
  const double ratio = static_cast<double>(source) / static_cast<double>(target);
  const double spread = std::max(ratio, 1.0);
  const double last = static_cast<double>(source);
  AxisTaps taps;
  taps.first.resize(target);
  std::vector<std::pair<std::size_t, std::size_t>> ranges(target);
  for (std::size_t o = 0; o < target; ++o) {
    const double centre = (static_cast<double>(o) + 0.5) * ratio;
    const double low = std::clamp(std::floor(centre - spread), 0.0, last - 1.0);
    const double high = std::clamp(std::ceil(centre + spread), low + 1.0, last);
    ranges[o] = {static_cast<std::size_t>(low), static_cast<std::size_t>(high)};
    taps.count = std::max(taps.count, ranges[o].second - ranges[o].first);
  }
  taps.weights.assign(target * taps.count, 0.0f);
  for (std::size_t o = 0; o < target; ++o) {
    const double centre = (static_cast<double>(o) + 0.5) * ratio;
    const auto [low, high] = ranges[o];
    const std::size_t first = std::min(low, source - taps.count);
    taps.first[o] = first;
    float* weights = taps.weights.data() + o * taps.count;
    std::vector<double> tent(high - low);
    double sum = 0.0;
    for (std::size_t i = low; i < high; ++i) {
      const double distance = std::abs((static_cast<double>(i) + 0.5 - centre) / spread);
      tent[i - low] = std::max(0.0, 1.0 - distance);
      sum += tent[i - low];
    }
    // The source pixel nearest the centre lies within half a pixel of it, so the sum is positive.
    for (std::size_t i = low; i < high; ++i) weights[i - first] = static_cast<float>(tent[i - low] / sum);
  }
  return taps;
}

std::uint8_t to_sample(float value) {
  // Values are means of samples, so only rounding can take them a little outside 0 … 255.
  return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

RgbImage rgb_from_bgr(ocr::Raster&& page) {
  RgbImage image{page.cols, page.rows, std::move(page.data)};
  for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3) std::swap(image.pixels[i], image.pixels[i + 2]);
  return image;
}

RgbImage resize_triangle(const RgbImage& image, std::size_t width, std::size_t height) {
  if (image.width == 0 || image.height == 0) return image;
  const AxisTaps columns = triangle_taps(image.width, width);
  const AxisTaps rows = triangle_taps(image.height, height);
  RgbImage out{width, height, std::vector<std::uint8_t>(width * height * 3)};
  // One output row at a time: the source rows are blended into one row of full width, which is then
  // blended along itself.
  const std::size_t row_samples = image.width * 3;
  std::vector<float> blended(row_samples);
  for (std::size_t y = 0; y < height; ++y) {
    std::fill(blended.begin(), blended.end(), 0.0f);
    const float* row_weights = rows.weights.data() + y * rows.count;
    for (std::size_t k = 0; k < rows.count; ++k) {
      const float weight = row_weights[k];
      if (weight == 0.0f) continue;
      const std::uint8_t* source = image.pixels.data() + (rows.first[y] + k) * row_samples;
      for (std::size_t i = 0; i < row_samples; ++i) blended[i] += weight * static_cast<float>(source[i]);
    }
    std::uint8_t* target = out.pixels.data() + y * width * 3;
    for (std::size_t x = 0; x < width; ++x) {
      const float* column_weights = columns.weights.data() + x * columns.count;
      const float* source = blended.data() + columns.first[x] * 3;
      float r = 0.0f, g = 0.0f, b = 0.0f;
      for (std::size_t k = 0; k < columns.count; ++k) {
        const float weight = column_weights[k];
        r += weight * source[k * 3];
        g += weight * source[k * 3 + 1];
        b += weight * source[k * 3 + 2];
      }
      target[x * 3] = to_sample(r);
      target[x * 3 + 1] = to_sample(g);
      target[x * 3 + 2] = to_sample(b);
    }
  }
  return out;
}

RgbImage crop_image(const RgbImage& image, std::size_t x, std::size_t y, std::size_t width, std::size_t height) {
  const std::size_t left = std::min(x, image.width);
  const std::size_t top = std::min(y, image.height);
  width = std::min(width, image.width - left);
  height = std::min(height, image.height - top);
  RgbImage out{width, height, std::vector<std::uint8_t>(width * height * 3)};
  for (std::size_t row = 0; row < height; ++row) {
    const std::uint8_t* source = image.pixel(left, top + row);
    std::copy(source, source + width * 3, out.pixels.data() + row * width * 3);
  }
  return out;
}

}  // namespace tolvane::jobs
