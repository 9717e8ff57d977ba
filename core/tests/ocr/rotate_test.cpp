/*
 * These tests check page rotation, affine warping and the splitting of rows into bands run on
 * threads. The helpers build pages with known content, so results are compared exactly, pixel by
 * pixel, against another call, a known pixel or a worked value. The warp tests cover singular and
 * non-finite matrices, and single-threaded output serves as the reference for threaded runs. The
 * band tests record which rows and which thread each callback got, including when no thread can
 * start and when a band throws.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "ocr/imgops.hpp"
#include "ocr/rotate.hpp"

using namespace tolvane::ocr;

namespace {

// A page of reproducible, uneven content.
Raster noisy_page(std::size_t rows, std::size_t cols, std::size_t channels) {
  // A fixed seed makes each run produce the same bytes. Only the top byte of the state is used,
  // because the low bits of a generator modulo 2^32 repeat after short periods.
  Raster page(rows, cols, channels);
  std::uint32_t state = 12345;
  for (std::uint8_t& v : page.data) {
    state = state * 1103515245u + 12345u;
    v = static_cast<std::uint8_t>(state >> 24);
  }
  return page;
}

Raster uniform_page(std::size_t rows, std::size_t cols, std::vector<std::uint8_t> pixel) {
  Raster page(rows, cols, pixel.size());
  for (std::size_t i = 0; i < page.data.size(); ++i) page.data[i] = pixel[i % pixel.size()];
  return page;
}

// The two pointers select the vector's iterator-range constructor, so this copies one pixel's
// channels and the result compares by value.
std::vector<std::uint8_t> pixel_at(const Raster& r, std::size_t row, std::size_t col) {
  return {r.pixel(row, col), r.pixel(row, col) + r.channels};
}

struct Band {
  std::size_t first, rows;
  std::thread::id thread;
  bool operator<(const Band& o) const { return first < o.first; }
};

// Callbacks may run at the same time, hence the mutex around the push. They arrive in scheduling
// order, so sorting by first row makes the result predictable. The sort takes no lock and relies
// on run_row_chunks returning only after its callbacks have ended.
std::vector<Band> record_bands(std::size_t height, std::size_t threads) {
  std::mutex mutex;
  std::vector<Band> bands;
  run_row_chunks(height, threads, [&](std::size_t first, std::size_t rows) {
    std::lock_guard lock(mutex);
    bands.push_back({first, rows, std::this_thread::get_id()});
  });
  std::sort(bands.begin(), bands.end());
  return bands;
}

// Makes every new thread ask for a stack larger than the address space, so no thread can start.
class ThreadsCannotStart {
 public:
  ThreadsCannotStart() {
    pthread_attr_t attr;
    pthread_getattr_default_np(&attr);
    pthread_attr_getstacksize(&attr, &saved_);
    // This is 1 PiB. Setting it only records the number; the failure comes later, when the stack
    // has to be mapped for a new thread.
    pthread_attr_setstacksize(&attr, std::size_t{1} << 50);
    ok_ = pthread_setattr_default_np(&attr) == 0;
    pthread_attr_destroy(&attr);
  }
  // The default attributes belong to the whole process, so the old size must be put back for later
  // tests. A destructor does this even when an ASSERT leaves the test early.
  ~ThreadsCannotStart() {
    pthread_attr_t attr;
    pthread_getattr_default_np(&attr);
    pthread_attr_setstacksize(&attr, saved_);
    pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
  }
  bool ok() const { return ok_; }

 private:
  std::size_t saved_ = 0;
  bool ok_ = false;
};

}  // namespace

TEST(RotateImage, ZeroDegreesIsTheIdentity) {
  const Raster page = noisy_page(23, 31, 3);
  for (std::size_t threads : {1u, 4u}) {
    const RotatedPage r = rotate_image(page, 0.0, threads);
    EXPECT_EQ(r.page, page);
    EXPECT_EQ(r.transform, (PageTransform{{1, 0, 0, 0, 1, 0, 0, 0, 1}}));
  }
}

TEST(RotateImage, QuarterTurnSwapsTheCanvasAndTurnsCounterClockwise) {
  const Raster page = noisy_page(23, 31, 3);
  const RotatedPage r = rotate_image(page, 90.0, 1);
  ASSERT_EQ(r.page.cols, 23u);
  ASSERT_EQ(r.page.rows, 31u);
  // With pixel centres at integers a point (x, y) lands on (y, W − x): one row lower than the quarter
  // turn's (y, W − 1 − x), so row 0 is border and the rest is the quarter turn shifted down by a row.
  const Raster turned = rotate_quarter_turns(page, 1);
  for (std::size_t row = 1; row < r.page.rows; ++row) {
    for (std::size_t col = 0; col < r.page.cols; ++col) {
      ASSERT_EQ(pixel_at(r.page, row, col), pixel_at(turned, row - 1, col)) << row << "," << col;
    }
  }
  // The matrix is row by row, so this is x' = y + 0 and y' = -x + 31, with 31 the source width.
  // Source column 0 would land on row 31, just below the canvas.
  EXPECT_NEAR(r.transform.m[2], 0.0, 1e-12);
  EXPECT_NEAR(r.transform.m[5], 31.0, 1e-12);
  EXPECT_EQ(r.transform.m[1], 1.0);
  EXPECT_EQ(r.transform.m[3], -1.0);
}

TEST(RotateImage, UncoveredCornersTakeTheEdgeMedianPerChannel) {
  // Channel 0: top row 0, bottom row 255, side columns 0 above the middle and 255 below: half and half.
  Raster page = uniform_page(20, 20, {0, 40, 200});
  for (std::size_t r = 0; r < 20; ++r) {
    for (std::size_t c = 0; c < 20; ++c) page.pixel(r, c)[0] = r >= 10 ? 255 : 0;
  }
  const RotatedPage rotated = rotate_image(page, 30.0, 1);
  // 20·cos 30° + 20·sin 30° is about 27.3, giving 27 on both sides.
  ASSERT_EQ(rotated.page.cols, 27u);
  ASSERT_EQ(rotated.page.rows, 27u);
  // The edge holds as many 0s as 255s in channel 0, so the median is 127.5, stored as 127.
  EXPECT_EQ(pixel_at(rotated.page, 0, 0), (std::vector<std::uint8_t>{127, 40, 200}));
  EXPECT_EQ(pixel_at(rotated.page, 26, 26), (std::vector<std::uint8_t>{127, 40, 200}));
}

TEST(RotateImage, BorderColourForOtherChannelCounts) {
  struct Case {
    std::vector<std::uint8_t> pixel, corner;
  };
  const Case cases[] = {
      {{77}, {77}},
      {{77, 99}, {77, 99}},
      {{10, 20, 30, 40}, {10, 20, 30, 30}},  // a fourth channel takes the third channel's colour
  };
  for (const Case& c : cases) {
    const RotatedPage r = rotate_image(uniform_page(20, 20, c.pixel), 30.0, 1);
    EXPECT_EQ(pixel_at(r.page, 0, 0), c.corner);
    // The middle of the 27 by 27 canvas is covered by the source, so a fourth channel keeps its
    // own 40 here while the corner gets 30.
    EXPECT_EQ(pixel_at(r.page, 13, 13), c.pixel);
  }
}

TEST(RotateImage, OutputDoesNotDependOnTheThreadCount) {
  const Raster page = noisy_page(48, 64, 3);
  const RotatedPage one = rotate_image(page, 3.7, 1);
  for (std::size_t threads : {0u, 2u, 4u, 8u, 1000u}) {
    const RotatedPage many = rotate_image(page, 3.7, threads);
    EXPECT_EQ(many.page, one.page) << threads;
    EXPECT_EQ(many.transform, one.transform) << threads;
  }
}

TEST(WarpAffine, OutputDoesNotDependOnTheThreadCount) {
  const Raster src = noisy_page(12, 15, 3);
  const std::array<double, 6> m{0.9, 0.2, 1.5, -0.2, 0.9, 2.25};
  const Border border = Border::constant({1, 2, 3});
  // Over 4 threads, 10 rows leave a short last band, 9 rows fill only three bands, and 1 row is
  // fewer than the threads offered.
  for (std::size_t height : {1u, 9u, 10u}) {
    const Raster one = warp_affine(src, m, 14, height, border, 1);
    for (std::size_t threads : {0u, 3u, 4u, 16u}) {
      EXPECT_EQ(warp_affine(src, m, 14, height, border, threads), one) << height << " rows, " << threads;
    }
  }
}

TEST(WarpAffine, SingularMatrixSamplesTheSourceOrigin) {
  const Raster src = noisy_page(6, 7, 3);
  // The first matrix has determinant 1·4 − 2·2 = 0 and the second is all zeros. The offsets 5 and
  // 7 have no effect on the expected result.
  for (const std::array<double, 6>& m : {std::array<double, 6>{1, 2, 5, 2, 4, 7}, std::array<double, 6>{}}) {
    const Raster out = warp_affine(src, m, 5, 4, Border::constant({1, 2, 3}), 1);
    ASSERT_EQ(out.rows, 4u);
    ASSERT_EQ(out.cols, 5u);
    for (std::size_t r = 0; r < 4; ++r)
      for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(pixel_at(out, r, c), pixel_at(src, 0, 0));
  }
}

TEST(WarpAffine, MatrixThatIsNotFiniteGivesTheFilledImage) {
  const Raster src = noisy_page(6, 7, 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The last matrix is finite, but its determinant is about 1e-320, whose reciprocal overflows a
  // double, so its inverse is not finite.
  for (const std::array<double, 6>& m :
       {std::array<double, 6>{1, 0, nan, 0, 1, 0}, std::array<double, 6>{nan, 0, 0, 0, 1, 0},
        std::array<double, 6>{1, 0, 0, 0, 1, inf}, std::array<double, 6>{1e-160, 0, 0, 0, 1e-160, 0}}) {
    for (const Border& border : {Border::constant({1, 2, 3}), Border::replicate()}) {
      EXPECT_EQ(warp_affine(src, m, 5, 4, border, 4), fill_with_border(src, 5, 4, border));
    }
  }
}

TEST(RunRowChunks, ConsecutiveBandsEachOnAThreadOfItsOwn) {
  struct Case {
    std::size_t height, threads;
    std::vector<std::pair<std::size_t, std::size_t>> bands;
  };
  // The band size is the height divided by the threads, rounded up: 10 over 4 gives 3, leaving 1
  // for the last band, while 9 over 4 is used up after three.
  const Case cases[] = {
      {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
      {9, 4, {{0, 3}, {3, 3}, {6, 3}}},
      {2, 2, {{0, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    const std::vector<Band> bands = record_bands(c.height, c.threads);
    ASSERT_EQ(bands.size(), c.bands.size()) << c.height;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_EQ(std::pair(bands[i].first, bands[i].rows), c.bands[i]) << c.height << " band " << i;
      EXPECT_NE(bands[i].thread, std::this_thread::get_id());
      // A thread id may be reused once its thread has been joined, so distinct ids depend on no
      // join happening before the last band has started.
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(bands[i].thread, bands[j].thread);
    }
  }
}

TEST(RunRowChunks, BandsRunOnTheCallerWhenNoThreadStarts) {
  const Raster src = noisy_page(12, 15, 3);
  const std::array<double, 6> m{0.9, 0.2, 1.5, -0.2, 0.9, 2.25};
  // The reference is computed before thread creation is disabled.
  const Raster expected = warp_affine(src, m, 14, 10, Border::replicate(), 1);

  ThreadsCannotStart no_threads;
  ASSERT_TRUE(no_threads.ok());
  const std::vector<Band> bands = record_bands(10, 4);
  // The split stays at four bands even though they all run on the caller.
  ASSERT_EQ(bands.size(), 4u);
  for (const Band& band : bands) EXPECT_EQ(band.thread, std::this_thread::get_id());
  EXPECT_EQ(warp_affine(src, m, 14, 10, Border::replicate(), 4), expected);
}

TEST(RunRowChunks, AFailingBandReachesTheCallerAfterEveryBandHasRun) {
  std::mutex mutex;
  std::vector<std::size_t> done;
  EXPECT_THROW(run_row_chunks(10, 4,
                              [&](std::size_t first, std::size_t) {
                                // The throw comes before the push, so band 3 is absent from the
                                // list. An exception leaving a std::thread's function would end
                                // the process, so run_row_chunks has to carry it to the caller.
                                if (first == 3) throw std::runtime_error("band");
                                std::lock_guard lock(mutex);
                                done.push_back(first);
                              }),
               std::runtime_error);
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done, (std::vector<std::size_t>{0, 6, 9}));
}
