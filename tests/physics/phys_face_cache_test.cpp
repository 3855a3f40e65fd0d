// The kept face polygons of the map's brushes: what a query is served equals what the brush's
// planes give, for the map loaded now, from several threads at once.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "collision/cm_test_support.h"
#include "physics/collision/phys_world_query.h"

namespace {

// A slab, a wedge with a sloped side and a thin plate.
const char* const kSceneA = R"(
name maps/mp/facecache_a.d3dbsp
world -1024 -1024 -512 1024 1024 512
material concrete 0x200000 1
box -64 -64 -16 64 64 0 mat concrete
brush 200 -64 -16 328 64 64 cut -1 0 2 -200 mat concrete
box 400 -64 -1 528 64 0 mat concrete
)";

// The same brushes in the same order, each of another shape.
const char* const kSceneB = R"(
name maps/mp/facecache_b.d3dbsp
world -1024 -1024 -512 1024 1024 512
material concrete 0x200000 1
brush -64 -64 -16 64 64 48 cut 1 0 1 40 mat concrete
box 200 -64 -16 328 64 8 mat concrete
box 400 -32 -1 460 32 0 mat concrete
)";

struct Polygons {
  int32_t total = 0;
  std::vector<int32_t> counts;
  std::vector<float> points;
  bool operator==(const Polygons&) const = default;
};

Polygons Take(const PhysFacePolygon* polys, const float (*buf)[3], int32_t total, int32_t faces) {
  Polygons p;
  p.total = total;
  for (int32_t f = 0; f < faces; ++f) {
    p.counts.push_back(polys[f].count);
    // Each face's points where the face says they are, so a wrong pointer shows too.
    for (int32_t i = 0; i < polys[f].count; ++i) p.points.insert(p.points.end(), polys[f].points[i], polys[f].points[i] + 3);
  }
  EXPECT_EQ(polys[0].points, buf);
  return p;
}

Polygons Served(int32_t b) {
  const ClipBrushSet& set = *cm().brushSet;
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float buf[PHYS_POLY_BUFFER][3];
  const int32_t total = Phys_BuildBrushFacePolygons(&set.brushBounds[b], &set.brushes[b], polys, PHYS_POLY_BUFFER, buf);
  return Take(polys, buf, total, set.brushes[b].numSides + 6);
}

Polygons Rebuilt(const Bounds* bounds, const ClipBrush* brush) {
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float buf[PHYS_POLY_BUFFER][3];
  const int32_t total = Phys_RebuildBrushFacePolygons(bounds, brush, polys, PHYS_POLY_BUFFER, buf);
  return Take(polys, buf, total, brush->numSides + 6);
}

Polygons Rebuilt(int32_t b) { return Rebuilt(&cm().brushSet->brushBounds[b], &cm().brushSet->brushes[b]); }

class FaceCacheTest : public cmtest::MapFixture {};

TEST_F(FaceCacheTest, ServedPolygonsAreTheBrushesOwnOnEveryQuery) {
  Install(kSceneA);
  for (int32_t b = 0; b < 3; ++b) {
    const Polygons want = Rebuilt(b);
    ASSERT_GT(want.total, 0);
    EXPECT_EQ(Served(b), want) << "first query, brush " << b;
    EXPECT_EQ(Served(b), want) << "later query, brush " << b;
  }
}

TEST_F(FaceCacheTest, ANewMapIsNeverServedTheOldMapsPolygons) {
  Install(kSceneA);
  for (int32_t b = 0; b < 3; ++b) Served(b);
  // The new image may well land where the old one was: only the load tells them apart.
  Install(kSceneB);
  for (int32_t b = 0; b < 3; ++b) {
    const Polygons want = Rebuilt(b);
    EXPECT_EQ(Served(b), want) << "brush " << b;
    EXPECT_EQ(Served(b), want) << "brush " << b;
  }
  Install(kSceneA);
  for (int32_t b = 0; b < 3; ++b) EXPECT_EQ(Served(b), Rebuilt(b)) << "brush " << b;
}

TEST_F(FaceCacheTest, ABrushWithOtherBoundsOrOutsideTheMapIsBuiltFromItsPlanes) {
  Install(kSceneA);
  const ClipBrushSet& set = *cm().brushSet;
  Served(0);
  // The map's brush 0 with a taller box: its polygons follow the bounds given.
  Bounds taller = set.brushBounds[0];
  taller.halfSize[2] += 10.0f;
  taller.midPoint[2] += 10.0f;
  PhysFacePolygon polys[PHYS_MAX_BRUSH_FACES];
  float buf[PHYS_POLY_BUFFER][3];
  Phys_BuildBrushFacePolygons(&taller, &set.brushes[0], polys, PHYS_POLY_BUFFER, buf);
  EXPECT_EQ(polys[5].points[0][2], 20.0f);  // the top face at the taller box's top
  // A copy of the brush outside the map's array, with its own bounds copy.
  const ClipBrush copy = set.brushes[1];
  const Bounds copyBounds = set.brushBounds[1];
  const int32_t total = Phys_BuildBrushFacePolygons(&copyBounds, &copy, polys, PHYS_POLY_BUFFER, buf);
  EXPECT_EQ(Take(polys, buf, total, copy.numSides + 6), Rebuilt(1));
}

TEST_F(FaceCacheTest, ThreadsQueryingAtOnceAllGetTheBrushesOwnPolygons) {
  Install(kSceneB);
  std::vector<Polygons> want;
  for (int32_t b = 0; b < 3; ++b) want.push_back(Rebuilt(b));
  // A fresh load, so the threads race to build the first entries.
  Install(kSceneB);
  constexpr int32_t kThreads = 4;
  std::vector<int32_t> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int32_t i = 0; i < 300; ++i) {
        const int32_t b = (i + t) % 3;
        if (!(Served(b) == want[b])) ++wrong[t];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int32_t t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
