// Geometric operations on the engine's images: resize, pad, quarter turns, bicubic sampling and
// the perspective crop of a text box. Every operation is pure (reads its source, returns a new
// Raster) and bit-exact: float widths, rounding rules and the order of sums are fixed, because the
// text boxes and the recognised text depend on the exact pixel values produced here.
//
// Preconditions are stated per function; the engine's callers always meet them. A violation is an
// internal fault and stops the program (internal_fault) instead of producing a wrong image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "ocr/quad.hpp"
#include "ocr/raster.hpp"

namespace tolvane::ocr {

// The rule for samples that fall outside the source.
struct Border {
  enum class Kind : std::uint8_t {
    Replicate,  // the nearest edge pixel (row and column clamped independently)
    Constant,   // channel k takes colour[min(k, 2)]
  };
  Kind kind = Kind::Replicate;
  std::array<std::uint8_t, 3> colour{};  // Constant only

  static constexpr Border replicate() { return {}; }
  static constexpr Border constant(std::array<std::uint8_t, 3> colour) { return {Kind::Constant, colour}; }
  bool operator==(const Border&) const = default;
};

// 3 × 3 matrix h0 … h8, row-major: (x, y) ↦ ((h0·x + h1·y + h2) / w, (h3·x + h4·y + h5) / w)
// with w = h6·x + h7·y + h8.
struct Homography {
  std::array<double, 9> h{};
};

// The channels a warp or crop gives: all of the source's, or only the first (all that the recogniser and
// the line splitter read). Either way each sample is the one the full warp gives in that channel.
enum class Keep : std::uint8_t { all_channels, first_channel };

// Bilinear resize in 11-bit fixed point to height rows × width columns; pixel centres at half-integers.
// Needs a source with rows and columns unless the wanted size is empty.
Raster resize_image(const Raster& src, std::size_t width, std::size_t height);

// The first channel of every pixel, as a one-channel image; the source has at least one channel.
Raster first_channel(const Raster& src);

// The source inside a white (255) frame `pad` pixels wide on every side.
Raster pad_image(const Raster& src, std::size_t pad);

// k quarter turns counter-clockwise as seen on screen, k taken modulo 4 (−1 is a clockwise turn).
// k = 1 moves a point (x, y) to (y, W − 1 − x); k = 3 moves it to (H − 1 − y, x).
Raster rotate_quarter_turns(const Raster& src, int k);

// One pixel by cubic convolution (a = −0.75) around (x, y), pixel centres at integers; writes
// src.channels samples to `out`. Replicate needs a source with rows and columns; out must have room
// for src.channels samples. Safe to call from several threads on the same source.
void bicubic_sample(const Raster& src, double x, double y, const Border& border, std::span<std::uint8_t> out);

// height × width pixels as the border gives them: the colour, or copies of the source pixel (0, 0)
// (Replicate needs a source with rows and columns).
Raster fill_with_border(const Raster& src, std::size_t width, std::size_t height, const Border& border);

// height × width pixels of the source seen through h (source to destination), sampled bicubically;
// a matrix or inverse holding a value that is not finite gives fill_with_border.
Raster warp_perspective(const Raster& src, const Homography& h, std::size_t width, std::size_t height,
                        const Border& border, Keep keep = Keep::all_channels);

// The homography taking the quad's corners p0, p1, p2, p3 to (0, 0), (width, 0), (width, height),
// (0, height); a singular system gives values that are not finite.
Homography perspective_transform(const Quad& quad, float width, float height);

// The box's content straightened to a rectangle of at least 1 × 1: the longer of each pair of
// opposite edges, truncated, gives the size; p0 lands on pixel (0, 0); edges replicate.
Raster crop_quad(const Raster& src, const Quad& quad, Keep keep = Keep::all_channels);

}  // namespace tolvane::ocr
