// The page's origin: the scheme "tolvane" answers every request of tolvane://app/ from the embedded web
// build, with the page's security policy in the response headers.
#pragma once

#include <webkit2/webkit2.h>

#include <span>
#include <string_view>

#include "app/assets/assets.hpp"

namespace tolvane::app {

inline constexpr std::string_view asset_scheme = "tolvane";
// The origin of the page and the prefix of every address it may load or navigate to.
inline constexpr std::string_view page_origin = "tolvane://app";
inline constexpr std::string_view page_prefix = "tolvane://app/";

// Registers the scheme on `context`, secure (so the page is a secure context) and CORS-enabled. The tables
// are consulted in order (find_asset_in) and must outlive the context.
void register_asset_scheme(WebKitWebContext* context, std::span<const std::span<const EmbeddedAsset>> tables,
                           std::string_view content_security_policy);

}  // namespace tolvane::app
