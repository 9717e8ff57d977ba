// The tensor arena on real mappings: blocks that never overlap, reuse of what was given back, merging of free
// neighbours, and regions of whole huge pages mapped only when nothing free holds a request.
#include "ocr/tensor_arena.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "platform/platform.hpp"

using tolvane::ocr::TensorArena;
using tolvane::platform::huge_page_bytes;

namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

}  // namespace

TEST(TensorArena, BlocksAreAlignedWholeAndApart) {
  TensorArena arena;
  struct Case {
    std::size_t bytes;
    std::size_t spans;  // what the block takes of its region
  };
  const std::vector<Case> cases = {{0, 256}, {1, 256}, {256, 256}, {257, 512}, {100'000, 100'096}};
  std::vector<std::uint8_t*> blocks;
  for (const Case& c : cases) {
    auto* block = static_cast<std::uint8_t*>(arena.allocate(c.bytes));
    ASSERT_NE(block, nullptr) << c.bytes;
    EXPECT_EQ(address(block) % TensorArena::block_alignment, 0u) << c.bytes;
    std::memset(block, 0xA5, c.spans);
    blocks.push_back(block);
  }
  // Carved one after another from the first region, each exactly its rounded size.
  for (std::size_t i = 1; i < blocks.size(); ++i)
    EXPECT_EQ(address(blocks[i]) - address(blocks[i - 1]), cases[i - 1].spans) << i;
  EXPECT_EQ(arena.mapped_bytes(), huge_page_bytes);
}

TEST(TensorArena, GivenBackBlocksAreReusedAndMergeWithTheirNeighbours) {
  TensorArena arena;
  void* a = arena.allocate(4096);
  void* b = arena.allocate(4096);
  void* c = arena.allocate(4096);
  void* tail = arena.allocate(huge_page_bytes - 3 * 4096);  // fills the region
  ASSERT_TRUE(a && b && c && tail);
  EXPECT_EQ(arena.mapped_bytes(), huge_page_bytes);

  arena.release(b);
  EXPECT_EQ(arena.allocate(4000), b) << "the freed block is the best fit";
  arena.release(a);
  arena.release(c);
  arena.release(b);  // now a, b and c lie free side by side
  void* joined = arena.allocate(3 * 4096);
  EXPECT_EQ(joined, a) << "the three merged into one stretch";
  EXPECT_EQ(arena.mapped_bytes(), huge_page_bytes) << "nothing new was mapped";
}

TEST(TensorArena, ARequestNothingFreeHoldsMapsWholeHugePages) {
  TensorArena arena;
  void* small = arena.allocate(1024);
  ASSERT_NE(small, nullptr);
  const std::size_t large = 3 * huge_page_bytes + 1;
  auto* block = static_cast<std::uint8_t*>(arena.allocate(large));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(address(block) % huge_page_bytes, 0u) << "a new region starts on a huge page";
  EXPECT_EQ(arena.mapped_bytes(), huge_page_bytes + 4 * huge_page_bytes);
  block[0] = 1;
  block[large - 1] = 2;
  // Given back and asked for again, the same region serves it.
  arena.release(block);
  EXPECT_EQ(arena.allocate(large), block);
  EXPECT_EQ(arena.mapped_bytes(), 5 * huge_page_bytes);
}

TEST(TensorArena, ImpossibleRequestsAndStrangePointersAreHarmless) {
  TensorArena arena;
  EXPECT_EQ(arena.allocate(std::numeric_limits<std::size_t>::max()), nullptr);
  EXPECT_EQ(arena.allocate(std::numeric_limits<std::size_t>::max() - 100), nullptr);
  EXPECT_EQ(arena.mapped_bytes(), 0u);
  void* block = arena.allocate(512);
  ASSERT_NE(block, nullptr);
  int elsewhere = 0;
  arena.release(nullptr);
  arena.release(&elsewhere);
  arena.release(static_cast<std::uint8_t*>(block) + 256);  // inside a block, not its start
  arena.release(block);
  arena.release(block);  // a second release of the same block changes nothing
  EXPECT_EQ(arena.allocate(512), block);
  EXPECT_NE(arena.allocate(512), block);
}

TEST(TensorArena, ThreadsNeverShareABlock) {
  TensorArena arena;
  constexpr int thread_count = 8;
  constexpr int rounds = 400;
  std::vector<int> faults(thread_count, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([&arena, &faults, t] {
      std::vector<std::pair<std::uint8_t*, std::size_t>> held;
      for (int round = 0; round < rounds; ++round) {
        const std::size_t bytes = 256 + static_cast<std::size_t>((round * 7919 + t * 104729) % 300'000);
        auto* block = static_cast<std::uint8_t*>(arena.allocate(bytes));
        if (block == nullptr) {
          ++faults[t];
          continue;
        }
        std::memset(block, t + 1, bytes);
        held.emplace_back(block, bytes);
        if (held.size() > 6) {
          // Whatever another thread did meanwhile, this block still holds only this thread's mark.
          const auto [oldest, size] = held.front();
          if (std::any_of(oldest, oldest + size, [t](std::uint8_t v) { return v != t + 1; })) ++faults[t];
          arena.release(oldest);
          held.erase(held.begin());
        }
      }
      for (const auto& [block, size] : held) arena.release(block);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) EXPECT_EQ(faults[t], 0) << "thread " << t;
  // Everything went back, so every region merged whole again: a region's worth fits without mapping more.
  const std::size_t mapped = arena.mapped_bytes();
  EXPECT_NE(arena.allocate(huge_page_bytes), nullptr);
  EXPECT_EQ(arena.mapped_bytes(), mapped);
}
