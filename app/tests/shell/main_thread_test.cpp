// Work handed to the main thread: it waits for the loop, runs there, and in the order it was posted, even while
// the main thread is blocked elsewhere (when the context is free to be taken by the posting thread).
#include "app/shell/main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace tolvane::app {
namespace {

void run_pending_main_loop_work() {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
}

TEST(MainThread, WorkFromAThreadWaitsForTheLoopAndRunsThereInOrder) {
  constexpr int count = 50;
  const std::thread::id main_id = std::this_thread::get_id();
  std::vector<int> order;
  std::vector<std::thread::id> ran_on;
  std::thread poster([&] {
    for (int i = 0; i < count; ++i) {
      post_to_main_thread([&order, &ran_on, i] {
        order.push_back(i);
        ran_on.push_back(std::this_thread::get_id());
      });
    }
  });
  poster.join();  // the main thread owns no context meanwhile
  EXPECT_TRUE(order.empty());

  run_pending_main_loop_work();
  std::vector<int> expected(count);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(ran_on, std::vector<std::thread::id>(count, main_id));
}

TEST(MainThread, WorkPostedOnTheMainThreadRunsAfterWhatWasPostedBefore) {
  std::vector<int> order;
  post_to_main_thread([&order] {
    order.push_back(1);
    post_to_main_thread([&order] { order.push_back(3); });
    order.push_back(2);
  });
  EXPECT_TRUE(order.empty());
  run_pending_main_loop_work();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace tolvane::app
