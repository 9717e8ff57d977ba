// Work run on a thread of its own with a stack of a given size, the caller waiting for it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <thread>

#include "platform/platform.hpp"

namespace tolvane::platform {
namespace {

TEST(ThreadWithStack, RunsTheWorkOnANewThreadWithThatStackAndWaits) {
  constexpr std::size_t eight_mib = 8 * 1024 * 1024;
  std::thread::id worker;
  std::size_t stack = 0;
  const auto ran = run_on_thread_with_stack(eight_mib, [&] {
    worker = std::this_thread::get_id();
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  ASSERT_TRUE(ran.has_value()) << ran.error();
  // Everything the work did is there once the call returns.
  EXPECT_NE(worker, std::thread::id());
  EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_GE(stack, eight_mib);
}

TEST(ThreadWithStack, AStackThatCannotBeHadFailsWithTheSystemsText) {
  bool ran = false;
  const auto outcome = run_on_thread_with_stack(std::size_t{1} << 62, [&] { ran = true; });
  ASSERT_FALSE(outcome.has_value());
  EXPECT_NE(outcome.error().find(" (os error "), std::string::npos) << outcome.error();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace tolvane::platform
