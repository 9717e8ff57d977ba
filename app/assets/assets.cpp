#include "assets/assets.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include <brotli/decode.h>

namespace tolvane::app {
namespace {

const EmbeddedAsset* find_exact(std::span<const EmbeddedAsset> table, std::string_view path) {
  const auto it = std::ranges::lower_bound(table, path, {}, &EmbeddedAsset::path);
  return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  const std::string with_html = std::string(path) + ".html";
  const std::string with_index = std::string(path) + "/index.html";
  for (const std::string_view candidate : {path, std::string_view(with_html), std::string_view(with_index), start_page}) {
    if (const EmbeddedAsset* found = find_exact(table, candidate)) {
      return found;
    }
  }
  return nullptr;
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
  const auto damaged = [&] {
    return std::unexpected("embedded asset " + std::string(asset.path) + " does not decompress to its " +
                           std::to_string(asset.size) + " bytes");
  };
  std::string out;
  try {
    out.resize(asset.size);
  } catch (const std::bad_alloc&) {
    return damaged();
  } catch (const std::length_error&) {
    return damaged();
  }
  // The buffer has exactly the recorded size: a stream that wants more, or ends short, is damaged.
  std::size_t decoded = out.size();
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.compressed.size(), asset.compressed.data(), &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return damaged();
  }
  return out;
}

}  // namespace tolvane::app
