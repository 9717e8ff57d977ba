// What the shell is built with, prepared before its event loop starts: the window, the page's security
// policy and the embedded web build.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/assets/assets.hpp"
#include "app/shell_config.hpp"

namespace tolvane::app {

struct AppContext {
  WindowConfig window;
  std::string_view content_security_policy;
  // The tables the page is served from, consulted in order: the program's web build first, which serves
  // the start page and every path that no table holds.
  std::vector<std::span<const EmbeddedAsset>> assets;
};

// The stack of the thread that prepares the context.
inline constexpr std::size_t context_thread_stack_bytes = 8 * 1024 * 1024;

// The configuration with the asset table, refused (with the reason) when the table cannot serve the
// window's start page.
std::expected<AppContext, std::string> prepare_app_context(std::span<const EmbeddedAsset> assets);

}  // namespace tolvane::app
