// The web view shows our own page and nothing else: no navigation away from tolvane://app/, no new
// windows, no developer tools.
#pragma once

#include <webkit2/webkit2.h>

namespace tolvane::app {

void lock_down(WebKitWebView* view);

}  // namespace tolvane::app
