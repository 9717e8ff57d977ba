// The start as the user sees it: the window shows the page while the set-up still runs (here held back
// until the test lets it go on), and the page's first requests wait for the set-up, then are answered.
#include <condition_variable>
#include <mutex>

#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

class HeldStartTest : public WindowTest {
 protected:
  std::expected<std::unique_ptr<app::AppState>, std::string> set_up_state() override {
    {
      std::unique_lock lock(mutex_);
      go_on_.wait(lock, [this] { return released_; });
    }
    return WindowTest::set_up_state();
  }
  bool waits_for_set_up() const override { return false; }

  void release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    go_on_.notify_all();
  }

  void TearDown() override {
    release();
    WindowTest::TearDown();
  }

 private:
  std::mutex mutex_;
  std::condition_variable go_on_;
  bool released_ = false;
};

TEST_F(HeldStartTest, TheHeaderIsOnScreenBeforeTheSetUpEndsAndEarlyRequestsWaitForIt) {
  wait_for_load();
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=ocr-status]')?.textContent === 'กำลังตรวจ OCR…'"));
  // Its text waits for Sarabun, which the page takes from the window meanwhile.
  ASSERT_TRUE(page_holds("[...document.fonts].some((f) => f.family.replaceAll('\"', '') === 'Sarabun' && "
                         "f.status === 'loaded')"));
  // A request of the test's own, beside the page's first ocr_status.
  js("window.early = undefined;"
     "window.webkit.messageHandlers.tolvane.postMessage({kind: 'cmd', name: 'app_version', args: {}})"
     ".then((a) => { window.early = a; }, (e) => { window.early = {rejected: String(e)}; }); return null;");

  // The header, navy across the window's width with its white texts, is on the screen while the set-up has
  // not ended.
  const int width = js("return innerWidth;").get<int>();
  Surface screen;
  ASSERT_TRUE(spin_until([&] {
    screen = on_screen();
    const Box header{0, 0, width, 44};
    return pixels_near(screen.get(), header, 0x1a395a, 2) > width * 30 &&
           pixels_near(screen.get(), header, 0xffffff, 40) > 100;
  })) << "no header on the screen";
  keep_picture(screen.get(), "start-before-set-up.png");
  EXPECT_FALSE(shell().serving());
  // Nothing is answered before the set-up hands over its state: the requests wait.
  EXPECT_EQ(js("return window.early === undefined;"), json(true));

  release();
  ASSERT_TRUE(page_holds("window.early !== undefined"));
  EXPECT_EQ(js("return window.early;"), (json{{"ok", true}, {"value", "0.2.1"}}));
  // Its first ocr_status is answered with the final state: the OCR side is off in the window tests.
  EXPECT_TRUE(page_holds("document.querySelector('[data-testid=ocr-status]')?.textContent === 'OCR ใช้งานไม่ได้'"));
  EXPECT_TRUE(shell().serving());
}

}  // namespace
}  // namespace tolvane::test
