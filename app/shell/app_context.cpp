#include "app/shell/app_context.hpp"

#include "app/shell/shell_texts.hpp"

namespace tolvane::app {

std::expected<AppContext, std::string> prepare_app_context(std::span<const EmbeddedAsset> assets) {
  const std::string start = "/" + std::string(main_window.start_page);
  const EmbeddedAsset* page = find_asset(assets, start);
  // find_asset falls back to the start page: anything else found means the start page itself is missing.
  if (page == nullptr || page->path != start) return std::unexpected(std::string(shell_texts::no_start_page) + start);
  if (auto served = decompress_asset(*page); !served) return std::unexpected(std::move(served.error()));
  return AppContext{.window = main_window, .content_security_policy = content_security_policy, .assets = {assets}};
}

}  // namespace tolvane::app
