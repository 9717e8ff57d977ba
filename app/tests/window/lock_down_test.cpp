// The web view stays on the page: navigations elsewhere and new windows are refused, whether a script, a
// click or the program asks, and the page stays loaded as it was.
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

// Counts the emissions of one signal of the web view, whoever handles it.
class SignalCount {
 public:
  explicit SignalCount(const char* signal)
      : id_(g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW)),
        hook_(g_signal_add_emission_hook(
            id_, 0, [](GSignalInvocationHint*, guint, const GValue*, gpointer count) -> gboolean {
              ++*static_cast<int*>(count);
              return TRUE;
            },
            &count_, nullptr)) {}
  ~SignalCount() { g_signal_remove_emission_hook(id_, hook_); }
  int count() const { return count_; }

 private:
  int count_ = 0;
  guint id_;
  gulong hook_;
};

int shown_windows() {
  GList* windows = gtk_window_list_toplevels();
  int shown = 0;
  for (GList* w = windows; w != nullptr; w = w->next) shown += gtk_widget_get_visible(GTK_WIDGET(w->data)) ? 1 : 0;
  g_list_free(windows);
  return shown;
}

class LockDownTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    g_signal_connect(shell().web_view(), "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event,
                                                                         gpointer starts) {
                       if (event == WEBKIT_LOAD_STARTED) ++*static_cast<int*>(starts);
                     }),
                     &load_starts_);
    js("window.marker = 'kept'; window.clicks = 0; document.addEventListener('click', () => ++window.clicks, true);");
    // The web view's signals exist once its class is set up, with the first view.
    policy_.emplace("decide-policy");
    create_.emplace("create");
  }

  void TearDown() override {
    policy_.reset();
    create_.reset();
    WindowTest::TearDown();
  }

  // Waits until the web view has been asked (one more emission of a policy or new-view signal) and a
  // little longer, for a load that was let through to show.
  void wait_for_the_ask(int asked_before) {
    EXPECT_TRUE(spin_until([&] { return asks() > asked_before; }, std::chrono::seconds(10))) << "never asked";
    spin_for(std::chrono::milliseconds(300));
  }

  int asks() const { return policy_->count() + create_->count(); }

  void expect_page_unchanged(const std::string& what) {
    EXPECT_STREQ(webkit_web_view_get_uri(shell().web_view()), "tolvane://app/index.html") << what;
    EXPECT_EQ(load_starts_, 0) << what;
    EXPECT_EQ(js("return window.marker;"), "kept") << what;
    EXPECT_EQ(shown_windows(), 1) << what;
  }

  int load_starts_ = 0;
  std::optional<SignalCount> policy_;
  std::optional<SignalCount> create_;
};

TEST_F(LockDownTest, ScriptNavigationsAreRefused) {
  for (const std::string target : {"https://example.com/", "http://127.0.0.1:8080/", "file:///etc/passwd"}) {
    const int before = asks();
    js("location.href = '" + target + "';");
    // WebKit refuses a local file itself, before asking.
    if (!target.starts_with("file:")) wait_for_the_ask(before);
    else spin_for(std::chrono::milliseconds(300));
    expect_page_unchanged(target);
  }
}

TEST_F(LockDownTest, ClicksThatLeaveThePageAreRefused) {
  // Each element covers the top left corner of the window, where the click lands.
  const std::string cover = "position:fixed;left:0;top:0;width:400px;height:300px;display:block;z-index:9;";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"link to https", "<a href='https://example.com/' style='" + cover + "'>x</a>"},
      {"link to a local server", "<a href='http://127.0.0.1:8080/' style='" + cover + "'>x</a>"},
      {"link with target=_blank", "<a href='https://example.com/' target='_blank' style='" + cover + "'>x</a>"},
      {"window.open on a click", "<button style='" + cover + "'>x</button>"},
  };
  for (const auto& [what, html] : cases) {
    // The policy refuses inline handlers, so the button gets its handler from here.
    js("document.querySelector('#trap')?.remove();"
       "const box = document.createElement('div'); box.id = 'trap'; box.innerHTML = " + json(html).dump() + ";"
       "box.querySelector('button')?.addEventListener('click', () => window.open('https://example.com/'));"
       "document.body.append(box);");
    const int clicks = js("return window.clicks;").get<int>();
    const int before = asks();
    click(200, 150);
    wait_for_the_ask(before);
    EXPECT_EQ(js("return window.clicks;"), clicks + 1) << what << ": the click did not land";
    expect_page_unchanged(what);
  }
}

TEST_F(LockDownTest, ProgramNavigationsElsewhereAreRefused) {
  const int before = asks();
  webkit_web_view_load_uri(shell().web_view(), "https://example.com/");
  wait_for_the_ask(before);
  expect_page_unchanged("load_uri");
}

TEST_F(LockDownTest, WindowOpenWithoutAClickOpensNothing) {
  EXPECT_EQ(js("return window.open('https://example.com/') === null;"), true);
  spin_for(std::chrono::milliseconds(300));
  expect_page_unchanged("window.open");
}

}  // namespace
}  // namespace tolvane::test
