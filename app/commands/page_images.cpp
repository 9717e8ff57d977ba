// The page images and field crops of the review screen, as data URLs the page shows directly.
#include <algorithm>
#include <array>
#include <utility>

#include <openssl/evp.h>

#include "app/commands/commands.hpp"
#include "app/commands/texts.hpp"
#include "jobs/document_store.hpp"
#include "jobs/page_images.hpp"

namespace tolvane::app {

namespace {

// The crop's margin around the field's box, in page pixels.
constexpr float field_crop_margin = 10.0f;

using QuadOf = const std::optional<ocr::Quad>& (*)(const doc::Fields&);

// The ten fields a crop may be asked for, by their exact names.
constexpr std::array<std::pair<std::string_view, QuadOf>, 10> field_quads{{
    {"seller_name", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.seller_name.quad; }},
    {"seller_tax_id", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.seller_tax_id.quad; }},
    {"seller_branch", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.seller_branch.quad; }},
    {"buyer_tax_id", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.buyer_tax_id.quad; }},
    {"buyer_branch", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.buyer_branch.quad; }},
    {"invoice_no", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.invoice_no.quad; }},
    {"date", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.date.quad; }},
    {"base", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.base.quad; }},
    {"vat", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.vat.quad; }},
    {"total", [](const doc::Fields& f) -> const std::optional<ocr::Quad>& { return f.total.quad; }},
}};

// The document's source file and its fields as read, under one short hold of the database lock.
std::expected<jobs::PageSourceRow, AppError> source_of(AppState& s, std::int64_t id) {
  auto db = s.db->lock();
  return jobs::page_source(*db, id);
}

}  // namespace

std::string png_data_url(std::span<const std::uint8_t> png) {
  static constexpr std::string_view prefix = "data:image/png;base64,";
  // Encoded in whole groups of three bytes, so that padding can come only at the very end and no length
  // passed to the encoder outgrows an int.
  static constexpr std::size_t chunk = 3 * (1u << 20);
  std::string url(prefix);
  url.reserve(prefix.size() + (png.size() + 2) / 3 * 4);
  std::string block(chunk / 3 * 4 + 1, '\0');
  for (std::size_t at = 0; at < png.size(); at += chunk) {
    const std::size_t size = std::min(chunk, png.size() - at);
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(block.data()), png.data() + at,
                                        static_cast<int>(size));
    url.append(block.data(), static_cast<std::size_t>(written));
  }
  return url;
}

std::expected<std::string, AppError> page_image(AppState& s, std::int64_t id, std::uint32_t max_width) {
  auto source = source_of(s, id);
  if (!source) return std::unexpected(std::move(source.error()));
  const std::uint32_t width = max_width == 0 ? 1 : std::min(max_width, max_page_width);
  auto png = [&] {
    auto cache = s.page_cache.lock();
    return jobs::scaled_page_png(*cache, source->path, source->page_no, source->sha256, width);
  }();
  if (!png) return std::unexpected(std::move(png.error()));
  return png_data_url(*png);
}

std::expected<std::optional<std::string>, AppError> field_crop(AppState& s, std::int64_t id, std::string_view field) {
  auto source = source_of(s, id);
  if (!source) return std::unexpected(std::move(source.error()));
  const auto known = std::ranges::find(field_quads, field, &std::pair<std::string_view, QuadOf>::first);
  if (known == field_quads.end()) return std::unexpected(AppError::user(texts::no_such_field));
  const std::optional<ocr::Quad>& quad = known->second(source->fields);
  if (!quad) return std::nullopt;
  auto png = [&] {
    auto cache = s.page_cache.lock();
    return jobs::field_crop_png(*cache, source->path, source->page_no, source->sha256, *quad, field_crop_margin);
  }();
  if (!png) return std::unexpected(std::move(png.error()));
  return png_data_url(*png);
}

}  // namespace tolvane::app
