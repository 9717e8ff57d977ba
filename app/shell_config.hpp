// What the window shell is built with: the program's identity, its one window and the page's security
// policy. Fixed when the program is built; the shell reads them before its event loop starts.
#pragma once

#include <string_view>

namespace tolvane::app {

// Also the name of the data folder inside the user's application-data folder.
inline constexpr std::string_view app_identifier = "com.marvek.tolvane";
inline constexpr std::string_view product_name = "Tolvane";
// The build's project version, the same one the web build shows.
inline constexpr std::string_view app_version = TOLVANE_VERSION;

struct WindowConfig {
  std::string_view label;
  std::string_view title;
  std::string_view start_page;  // a path of the embedded assets
  int width = 0;                // logical pixels
  int height = 0;
  int min_width = 0;  // no maximum
  int min_height = 0;
};

// The one window, created by the shell before the setup hook runs.
inline constexpr WindowConfig main_window{
    .label = "main",
    .title = "Tolvane — โปรแกรมสแกนเอกสาร",
    .start_page = "index.html",
    .width = 1360,
    .height = 860,
    .min_width = 1100,
    .min_height = 700,
};

// The page may load only from its own origin (images and fonts also from data URLs, styles also inline),
// embeds no plug-in objects and keeps its own origin as base. Commands reach the backend through a script
// message handler, which has no origin to allow; the scripts the shell injects are not subject to the
// page's policy, so no hashes are listed.
inline constexpr std::string_view content_security_policy =
    "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
    "object-src 'none'; base-uri 'self'";

}  // namespace tolvane::app
