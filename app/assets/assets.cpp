/*
 * Turns a request path into the stored entry that answers it, and an entry into the bytes to
 * serve. A lookup takes the tables in order and searches each for the path and its two page
 * spellings, falling back on a start page only after that. Decompression is a separate step on the
 * entry found.
 */
#include "assets/assets.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#include <brotli/decode.h>

namespace tolvane::app {
namespace {

const EmbeddedAsset* find_exact(std::span<const EmbeddedAsset> table, std::string_view path) {
  // The search gives the first entry not below the path, which is right only in a table sorted by
  // byte order. That entry may be a mere neighbour: "/assets/app-1" lands on "/assets/app-1.js",
  // hence the comparison.
  const auto it = std::ranges::lower_bound(table, path, {}, &EmbeddedAsset::path);
  return it != table.end() && it->path == path ? &*it : nullptr;
}

// The path itself, else the path followed by ".html", else the path followed by "/index.html".
const EmbeddedAsset* find_page(std::span<const EmbeddedAsset> table, std::string_view path) {
  const std::string with_html = std::string(path) + ".html";
  const std::string with_index = std::string(path) + "/index.html";
  for (const std::string_view candidate : {path, std::string_view(with_html), std::string_view(with_index)}) {
    if (const EmbeddedAsset* found = find_exact(table, candidate)) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

const EmbeddedAsset* find_asset(std::span<const EmbeddedAsset> table, std::string_view path) {
  return find_asset_in({&table, 1}, path);
}

const EmbeddedAsset* find_asset_in(std::span<const std::span<const EmbeddedAsset>> tables, std::string_view path) {
  for (const auto table : tables) {
    if (const EmbeddedAsset* found = find_page(table, path)) {
      return found;
    }
  }
  // This is a second pass so that a page in a later table wins over the start page of an earlier
  // one.
  for (const auto table : tables) {
    if (const EmbeddedAsset* found = find_exact(table, start_page)) {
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
  // `decoded` goes in as the buffer's capacity and comes out as the number of bytes written. A
  // complete stream that is shorter than recorded still succeeds, so the count is checked as well.
  const BrotliDecoderResult result = BrotliDecoderDecompress(
      asset.compressed.size(), asset.compressed.data(), &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return damaged();
  }
  return out;
}

}  // namespace tolvane::app
