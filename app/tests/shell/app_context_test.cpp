// The application context: the configuration goes with the asset table only when the table can serve the
// window's start page.
#include "app/shell/app_context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "app/shell/page_events.hpp"

namespace tolvane::app {
namespace {

TEST(AppContext, TakesTheConfigurationWithTheBuiltInTable) {
  const auto context = prepare_app_context(embedded_assets());
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(context->window.title, main_window.title);
  EXPECT_EQ(context->window.width, 1360);
  EXPECT_EQ(context->content_security_policy, content_security_policy);
  ASSERT_EQ(context->assets.size(), 1u);
  EXPECT_EQ(context->assets.front().data(), embedded_assets().data());
}

TEST(AppContext, RefusesATableThatCannotServeTheStartPage) {
  // "hello" compressed with Brotli (quality 0): its true size is 5.
  static constexpr std::array<unsigned char, 9> hello = {0x0f, 0x02, 0x80, 0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x03};
  const std::array<EmbeddedAsset, 1> no_start_page = {
      EmbeddedAsset{"/assets/a.js", "text/javascript; charset=utf-8", 5, hello}};
  const std::array<EmbeddedAsset, 1> broken_start_page = {
      EmbeddedAsset{"/index.html", "text/html; charset=utf-8", 6, hello}};

  const auto missing = prepare_app_context(no_start_page);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "the embedded web build has no start page /index.html");
  EXPECT_FALSE(prepare_app_context(broken_start_page).has_value());
  // The same bytes with their true size serve.
  const std::array<EmbeddedAsset, 1> good = {EmbeddedAsset{"/index.html", "text/html; charset=utf-8", 5, hello}};
  EXPECT_TRUE(prepare_app_context(good).has_value());
}

TEST(PageEvents, ScriptCarriesTheNameAsAStringAndThePayloadAsItStands) {
  EXPECT_EQ(page_event_script("worker", R"({"type":"idle"})"),
            R"(window.dispatchEvent(new CustomEvent('tolvane-event',{detail:{"name":"worker","payload":{"type":"idle"}}})))");
  // A name that could end the string is escaped.
  EXPECT_EQ(page_event_script("a\"b'c", "null"),
            R"(window.dispatchEvent(new CustomEvent('tolvane-event',{detail:{"name":"a\"b'c","payload":null}})))");
}

}  // namespace
}  // namespace tolvane::app
