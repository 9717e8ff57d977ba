// The engine's error value and its display text.
#pragma once

#include <cstdint>
#include <string>

namespace tolvane::ocr {

struct EngineError {
  enum class Kind { Model, Image, ImageTooLarge };
  Kind kind = Kind::Model;
  std::string text;         // Model and Image
  std::uint32_t width = 0;  // ImageTooLarge
  std::uint32_t height = 0;

  static EngineError model(std::string text) { return {Kind::Model, std::move(text), 0, 0}; }
  static EngineError image(std::string text) { return {Kind::Image, std::move(text), 0, 0}; }
  static EngineError image_too_large(std::uint32_t w, std::uint32_t h) { return {Kind::ImageTooLarge, {}, w, h}; }
  bool operator==(const EngineError&) const = default;
};

// "model: …", "image: …" or "image too large: WxH".
std::string engine_error_text(const EngineError& error);

// Decoded images above this many pixels are refused.
inline constexpr std::uint64_t max_image_pixels = 100'000'000;

// True when width × height (in 64 bits) exceeds the pixel cap.
constexpr bool exceeds_pixel_cap(std::uint64_t width, std::uint64_t height) {
  return width * height > max_image_pixels;
}

}  // namespace tolvane::ocr
