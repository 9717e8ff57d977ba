// The window as it opens: its configuration, the page's origin, the responses of the asset scheme and the
// page's security policy at work.
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "app/shell_config.hpp"
#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

std::pair<int, int> window_size(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {width, height};
}

TEST_F(WindowTest, OpensWithTheConfiguredTitleAndSize) {
  EXPECT_STREQ(gtk_window_get_title(shell().window()), "Tolvane \u2014 โปรแกรมสแกนเอกสาร");
  // GTK's size and the page's inner size are compared with the same numbers, so a bar or border
  // taking room from the page would show.
  EXPECT_EQ(window_size(shell().window()), std::make_pair(1360, 860));
  // The page has the whole window.
  EXPECT_EQ(js("return [innerWidth, innerHeight];"), json::array({1360, 860}));
}

// Each dimension is held to its own minimum: 1000 x 900 becomes 1100 x 900, with the height kept
// as asked.
TEST_F(WindowTest, KeepsItsMinimumSizeButHasNoMaximum) {
  struct Case {
    int width, height;
    std::pair<int, int> expected;
  };
  const std::vector<Case> cases = {
      {600, 400, {1100, 700}},     // both below the minimum
      {1000, 900, {1100, 900}},    // only the width below
      {1200, 650, {1200, 700}},    // only the height below
      {2400, 1500, {2400, 1500}},  // beyond the screen: no maximum
  };
  for (const Case& c : cases) {
    gtk_window_resize(shell().window(), c.width, c.height);
    // A resize takes effect only as the main loop runs, so the size is polled for up to five
    // seconds. The result is not used: on a timeout the next check fails and prints the size the
    // window really has.
    spin_until([&] { return window_size(shell().window()) == c.expected; }, std::chrono::seconds(5));
    EXPECT_EQ(window_size(shell().window()), c.expected) << c.width << " x " << c.height;
  }
}

// The page is served from a custom scheme, which WebKit treats as secure only when it is
// registered so; some web APIs exist only in a secure context.
TEST_F(WindowTest, PageIsASecureContextOfItsOwnOrigin) {
  EXPECT_EQ(js("return {secure: isSecureContext, origin: location.origin, href: location.href};"),
            (json{{"secure", true}, {"origin", "tolvane://app"}, {"href", "tolvane://app/index.html"}}));
}

// The page fetches from its own origin and returns one entry per path, in the order of the paths
// array: entries 0 to 2 must be the start page and entry 3 the stylesheet. The stylesheet's path
// is taken from the page's link, so the test does not depend on its file name.
TEST_F(WindowTest, EveryResponseCarriesThePolicyAndItsContentType) {
  const json responses = js(R"(
    const stylesheet = new URL(document.querySelector('link[rel=stylesheet]').href).pathname;
    const paths = ['/', '/index.html', '/no/such/page', stylesheet];
    const out = [];
    for (const path of paths) {
      const r = await fetch(path);
      const body = await r.text();
      out.push({path, status: r.status, type: r.headers.get('content-type'),
                policy: r.headers.get('content-security-policy'), sniff: r.headers.get('x-content-type-options'),
                cache: r.headers.get('cache-control'), page: body.includes('<div id="root">')});
    }
    return out;)");
  // Checked with ASSERT because the fixed indices below need all four entries.
  ASSERT_EQ(responses.size(), 4u);
  for (const json& r : responses) {
    // This holds for the unknown path as well: it gets status 200, not 404.
    EXPECT_EQ(r["status"], 200) << r;
    EXPECT_EQ(r["policy"], std::string(app::content_security_policy)) << r;
    EXPECT_EQ(r["sniff"], "nosniff") << r;
    EXPECT_EQ(r["cache"], "no-store") << r;
  }
  // The root and an unknown path are answered with the start page.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(responses[i]["type"], "text/html; charset=utf-8") << responses[i];
    EXPECT_EQ(responses[i]["page"], true) << responses[i];
  }
  EXPECT_EQ(responses[3]["type"], "text/css; charset=utf-8");
}

TEST_F(WindowTest, StylesheetAppliesWithBothSarabunWeights) {
  // Waiting for document.fonts.ready lets the pending font loads settle first, and sorting makes
  // the list independent of the order in which the faces loaded.
  const json page = js(R"(
    await document.fonts.ready;
    const loaded = [...document.fonts].filter(f => f.status === 'loaded').map(f => f.family + ' ' + f.weight);
    return {family: getComputedStyle(document.body).fontFamily,
            brand: getComputedStyle(document.querySelector('[data-testid=brand]')).fontWeight,
            loaded: loaded.sort(), check: document.fonts.check('16px Sarabun')};)");
  EXPECT_TRUE(page["family"].get<std::string>().starts_with("Sarabun")) << page;
  EXPECT_EQ(page["brand"], "600");
  // The whole list is compared, so a further loaded face fails the test as much as a missing one.
  EXPECT_EQ(page["loaded"], json::array({"Sarabun 400", "Sarabun 600"}));
  EXPECT_EQ(page["check"], true);
}

TEST_F(WindowTest, PolicyRefusesScriptMadeFromText) {
  // eval and new Function throw; an inline script is not run but reported as a violation.
  const json outcome = js(R"(
    const violations = [];
    document.addEventListener('securitypolicyviolation', e => violations.push(e.effectiveDirective));
    const attempt = f => { try { f(); return 'ran'; } catch (e) { return e.name; } };
    const made = {function: attempt(() => new Function('return 1')()), eval: attempt(() => eval('1'))};
    const inline = document.createElement('script');
    inline.textContent = 'window.inlineRan = true;';
    document.body.append(inline);
    await new Promise(r => setTimeout(r, 100));
    return {made, inlineRan: window.inlineRan === true, reported: violations.includes('script-src-elem') ||
            violations.includes('script-src') || violations.includes('default-src')};)");
  // The attempt helper gives 'ran' when nothing is thrown and the error's name otherwise, so this
  // also tells a policy refusal from another kind of error.
  EXPECT_EQ(outcome["made"], (json{{"function", "EvalError"}, {"eval", "EvalError"}}));
  EXPECT_EQ(outcome["inlineRan"], false);
  // Appending the inline script throws nothing; the violation event comes later, hence the 100 ms
  // wait in the script. Any of three directive names is accepted as the one reported.
  EXPECT_EQ(outcome["reported"], true) << outcome;
}

}  // namespace
}  // namespace tolvane::test
