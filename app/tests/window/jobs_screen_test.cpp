// The jobs screen in the window, under the Thai keyboard layout: Ctrl+N by the N key, a new client typed and
// Enter, and the chosen tab of the new-job dialog as the window paints it.
#include <cairo.h>

#include <string>

#include "support/pixels.hpp"
#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

class JobsScreenWindowTest : public WindowTest {};

TEST_F(JobsScreenWindowTest, ThaiLayoutCtrlNOpensTheDialogAndEnterCreatesTheJob) {
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=jobs-howto]')"));
  run_x_tool({"setxkbmap", "th"});
  js("window.keysSeen = []; window.addEventListener('keydown', (e) => window.keysSeen.push(e.key), true);");

  // Keys go to the window under the pointer: a click on the heading first, away from every button.
  const Box title = box_of_element(".jobs-head__title");
  click(title.left + title.width / 2, title.top + title.height / 2);
  // Keycode 57 is the N key. Naming the key "n" instead would make xdotool map the Latin letter onto a
  // spare key, since the Thai layout has none, and the page would see the Latin letter.
  run_x_tool({"xdotool", "key", "ctrl+57"});
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=new-job-dialog][open]')"));
  EXPECT_EQ(js("return window.keysSeen.filter((k) => k !== 'Control');"), json::array({"ื"}));

  // With no client yet the dialog starts on a new client, the focus in its name.
  ASSERT_TRUE(page_holds("document.activeElement?.dataset.testid === 'client-new-name'"));
  ASSERT_TRUE(page_holds("document.fonts.status === 'loaded'"));
  js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");

  // The chosen tab is white with blue-ink text; the other one stands on the canvas grey.
  const Box chosen = box_of_element("[data-testid=client-mode-new]");
  const Box other = box_of_element("[data-testid=client-mode-existing]");
  ASSERT_GT(chosen.width * chosen.height, 0);
  Surface shot = snapshot();
  const int area = chosen.width * chosen.height;
  EXPECT_GT(pixels_near(shot.get(), chosen, 0xffffff, 2), area / 2);
  EXPECT_GT(pixels_near(shot.get(), chosen, 0x1f6fb2, 24), 20);
  EXPECT_LT(pixels_near(shot.get(), other, 0xffffff, 2), other.width * other.height / 10);
  EXPECT_EQ(pixels_near(shot.get(), other, 0x1f6fb2, 24), 0);

  // A Thai name typed on the Thai layout's own keys.
  run_x_tool({"xdotool", "type", "--delay", "30", "บริการ"});
  run_x_tool({"xdotool", "key", "Tab"});
  run_x_tool({"xdotool", "type", "--delay", "30", "0105555000005"});
  ASSERT_TRUE(page_holds("document.querySelector('[data-testid=client-new-taxid]').value === '0105555000005'"));
  const json month = js("return document.querySelector('[data-testid=job-month]').value;");
  run_x_tool({"xdotool", "key", "Return"});

  ASSERT_TRUE(page_holds("document.querySelector('[data-screen=job]')"));
  const json listed = request({{"kind", "cmd"}, {"name", "list_jobs"}, {"args", json::object()}});
  ASSERT_EQ(listed["ok"], true) << listed;
  ASSERT_EQ(listed["value"].size(), 1u) << listed;
  const json& job = listed["value"][0];
  EXPECT_EQ(job["client_name"], "บริการ");
  EXPECT_EQ(job["client_tax_id"], "0105555000005");
  EXPECT_EQ(job["month"], month);
  EXPECT_EQ(js("return Number(document.querySelector('[data-screen=job]').dataset.jobId);"), job["id"]);
}

}  // namespace
}  // namespace tolvane::test
