#include "ocr/reading_crop.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "ocr/imgops.hpp"

using namespace tolvane::ocr;

namespace {

struct Ink {
  std::size_t top, bottom, left, right;  // rows and columns, ends excluded
};

// A white page, 200 rows by 240 columns, with a line's body (rows 130 to 149) and the given ink in black.
Raster page_with(const std::vector<Ink>& marks) {
  Raster page(200, 240, 3, 255);
  std::vector<Ink> ink = marks;
  for (std::size_t c = 20; c < 180; c += 12) ink.push_back({130, 150, c, c + 8});
  for (const Ink& i : ink) {
    for (std::size_t r = i.top; r < i.bottom; ++r) {
      for (std::size_t c = i.left; c < i.right; ++c) {
        for (std::size_t k = 0; k < 3; ++k) page.pixel(r, c)[k] = 0;
      }
    }
  }
  return page;
}

// The box around the body: rows 120 to 160, 40 pixels high, so the reach is 20 rows and the far reach 48,
// a gap may be 4 rows and 3 rows of paper are kept above the ink.
constexpr Quad box{10.0f, 120.0f, 190.0f, 120.0f, 190.0f, 160.0f, 10.0f, 160.0f};

}  // namespace

TEST(MarkOverhang, ReachesOverTheLinesOwnMarksOnly) {
  struct Case {
    const char* name;
    std::vector<Ink> marks;
    float overhang;
  };
  const Case cases[] = {
      {"nothing above the box", {}, 0.0f},
      {"a mark cut by the top edge", {{112, 124, 60, 70}}, 8.0f + 3.0f},
      {"a mark over a vowel, two blank rows between them", {{116, 124, 60, 70}, {108, 114, 62, 68}}, 12.0f + 3.0f},
      {"a mark 3 blank rows above the edge", {{110, 117, 60, 70}}, 10.0f + 3.0f},
      {"a mark 6 blank rows above the edge", {{108, 114, 60, 70}}, 0.0f},
      {"ink that goes on out of the far reach", {{0, 124, 60, 70}}, 0.0f},
      {"a mark ending 5 blank rows under the reach", {{105, 124, 60, 70}}, 15.0f + 3.0f},
      {"the loop of a tall first letter with marks stacked beside it, in the far reach",
       {{84, 124, 20, 28}, {90, 116, 60, 70}}, 36.0f + 3.0f},
      {"the line above, as wide as the box, ending in the far reach", {{84, 124, 12, 188}}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mark_overhang(page_with(c.marks), box), c.overhang);
  }
}

TEST(MarkOverhang, NoneForABoxUnderEightPixelsHigh) {
  const Quad low{10.0f, 120.0f, 190.0f, 120.0f, 190.0f, 127.0f, 10.0f, 127.0f};
  EXPECT_EQ(mark_overhang(page_with({{110, 124, 60, 70}}), low), 0.0f);
}

TEST(RaisedBox, MovesTheTopCornersAlongTheSideEdges) {
  EXPECT_EQ(raised_box(box, 10.0f), (Quad{10.0f, 110.0f, 190.0f, 110.0f, 190.0f, 160.0f, 10.0f, 160.0f}));
  // A box leaning right by 3-4-5: its top corners go 3 left and 4 up for every 5 pixels.
  const Quad leaning{13.0f, 40.0f, 113.0f, 40.0f, 110.0f, 44.0f, 10.0f, 44.0f};
  EXPECT_EQ(raised_box(leaning, 5.0f), (Quad{16.0f, 36.0f, 116.0f, 36.0f, 110.0f, 44.0f, 10.0f, 44.0f}));
}

TEST(ReadingCrop, RaisedOnlyWhereTheEdgeCutsMarks) {
  const Raster plain = page_with({});
  const Raster own = crop_quad(plain, box, Keep::first_channel);
  EXPECT_EQ(reading_crop(plain, box, own), own);

  const Raster marked = page_with({{112, 124, 60, 70}});
  const Raster raised = reading_crop(marked, box, crop_quad(marked, box, Keep::first_channel));
  EXPECT_EQ(raised, crop_quad(marked, raised_box(box, 11.0f), Keep::first_channel));
  ASSERT_EQ(raised.rows, 51u);
  EXPECT_EQ(raised.pixel(2, 55)[0], 255) << "paper above the mark";
  EXPECT_EQ(raised.pixel(3, 55)[0], 0) << "the mark's top";
}

