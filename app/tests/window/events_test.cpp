// Events to the page from other threads, as the OCR workers send them.
#include <string>
#include <thread>

#include "support/window_fixture.hpp"

namespace tolvane::test {
namespace {

using nlohmann::json;

TEST_F(WindowTest, EventsFromAThreadArriveWholeAndInOrder) {
  js("window.received = []; window.addEventListener('tolvane-event', e => window.received.push(e.detail));");
  constexpr int count = 200;
  // Quotes, a backslash, Thai and U+2028 (a line break to old JavaScript) must all pass as they are.
  const std::string text = "ไทย \"q\" \\ \u2028 end";
  std::shared_ptr<app::EventSink> sink = shell().events();
  std::thread sender([&] {
    for (int i = 0; i < count; ++i) EXPECT_TRUE(sink->emit("worker", json{{"n", i}, {"text", text}}.dump()));
  });
  sender.join();
  ASSERT_TRUE(spin_until([&] { return js("return window.received.length;") == count; }));
  const json received = js("return window.received;");
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(received[i], (json{{"name", "worker"}, {"payload", {{"n", i}, {"text", text}}}})) << i;
  }
}

}  // namespace
}  // namespace tolvane::test
