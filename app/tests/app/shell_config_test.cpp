// The texts the shell is built with, byte for byte: the browser parses the policy as it stands, and the
// title and version are shown to the user.
#include "app/shell_config.hpp"

#include <gtest/gtest.h>

namespace tolvane::app {
namespace {

TEST(ShellConfig, TextsAsTheShellUsesThem) {
  EXPECT_EQ(content_security_policy,
            "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; "
            "object-src 'none'; base-uri 'self'");
  // An em dash between the product and its Thai name.
  EXPECT_EQ(main_window.title, "Tolvane \u2014 โปรแกรมสแกนเอกสาร");
  // The build's project version, which the web build shows as well.
  EXPECT_EQ(app_version, "0.2.1");
  EXPECT_EQ(app_identifier, "com.marvek.tolvane");
}

}  // namespace
}  // namespace tolvane::app
