// The subdivision table, checked by what its sub-triangles must do rather than by its bytes:
// every entry tiles the whole patch once, with one winding, and splits each patch edge into as
// many segments as that edge's level asks.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <array>
#include <cstring>

#include "common/render_device_fake.h"
#include "platform/render_device.h"
#include "renderer/scene/r_device_helpers.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_subdomain.h"

namespace {

using Point = std::tuple<int, int, int>;  // barycentric numerators over 24

struct Tri {
  Point p[3];
};

// The sub-triangle's corners: (u, v) = (1, 0), (0, 1), (0, 0) through both rows.
Tri Corners(const float (*rows)[4]) {
  const float uv[3][2] = {{1, 0}, {0, 1}, {0, 0}};
  Tri t;
  for (int i = 0; i < 3; ++i) {
    const float x = uv[i][0] * rows[0][0] + uv[i][1] * rows[0][1] + rows[0][2];
    const float y = uv[i][0] * rows[1][0] + uv[i][1] * rows[1][1] + rows[1][2];
    const int xi = static_cast<int>(std::lround(x * 24)), yi = static_cast<int>(std::lround(y * 24));
    t.p[i] = {xi, yi, 24 - xi - yi};
  }
  return t;
}

int Cross(const Tri& t) {
  const int ax = std::get<0>(t.p[1]) - std::get<0>(t.p[0]), ay = std::get<1>(t.p[1]) - std::get<1>(t.p[0]);
  const int bx = std::get<0>(t.p[2]) - std::get<0>(t.p[0]), by = std::get<1>(t.p[2]) - std::get<1>(t.p[0]);
  return ax * by - ay * bx;
}

class Subdomain : public ::testing::Test {
 protected:
  std::unique_ptr<SubdomainTable> table = std::make_unique<SubdomainTable>();
  void SetUp() override { ASSERT_TRUE(R_BuildSubdomainTable(table.get())); }
  uint32_t TriCount(uint32_t entry) const {
    uint32_t n = 0;
    while (n < R_SUBDOMAIN_TRIS && table->rows[entry][2 * n][3] == 1.0f) ++n;
    return n;
  }
};

TEST_F(Subdomain, EveryEntryTilesThePatchWithOneWinding) {
  for (uint32_t e = 0; e < R_SUBDOMAIN_ENTRIES; ++e) {
    SCOPED_TRACE(e);
    const uint32_t n = TriCount(e);
    ASSERT_GE(n, 1u);
    int area = 0, sign = 0;
    for (uint32_t t = 0; t < n; ++t) {
      const int c = Cross(Corners(&table->rows[e][2 * t]));
      ASSERT_NE(c, 0);
      if (!sign) sign = c > 0 ? 1 : -1;
      EXPECT_EQ(c > 0 ? 1 : -1, sign);
      area += c;
      EXPECT_EQ(table->rows[e][2 * t + 1][3], 0.0f);
    }
    EXPECT_EQ(std::abs(area), 24 * 24);
    // Rows past the last sub-triangle stay zero.
    for (uint32_t r = 2 * n; r < 2 * R_SUBDOMAIN_TRIS; ++r)
      for (float f : table->rows[e][r]) EXPECT_EQ(f, 0.0f);
  }
}

TEST_F(Subdomain, EdgeSegmentsFollowTheLevels) {
  // Which patch edge carries which level is learnt from one entry and must hold for all.
  auto segments = [&](uint32_t e) {
    std::set<Point> onEdge[3];
    for (uint32_t t = 0; t < TriCount(e); ++t) {
      const Tri tri = Corners(&table->rows[e][2 * t]);
      for (const Point& p : tri.p) {
        if (std::get<0>(p) == 0) onEdge[0].insert(p);
        if (std::get<1>(p) == 0) onEdge[1].insert(p);
        if (std::get<2>(p) == 0) onEdge[2].insert(p);
      }
    }
    return std::array<int, 3>{static_cast<int>(onEdge[0].size()) - 1, static_cast<int>(onEdge[1].size()) - 1,
                              static_cast<int>(onEdge[2].size()) - 1};
  };
  int edgeOf[3] = {-1, -1, -1};
  for (int level = 0; level < 3; ++level) {
    const uint32_t probe = R_SubdomainIndex(level == 0, level == 1, level == 2, 1);
    const auto s = segments(probe);
    for (int edge = 0; edge < 3; ++edge)
      if (s[edge] == 2) edgeOf[level] = edge;
    ASSERT_GE(edgeOf[level], 0);
  }
  for (uint32_t a = 0; a < 4; ++a)
    for (uint32_t b = 0; b < 4; ++b)
      for (uint32_t c = 0; c < 4; ++c)
        for (uint32_t v = 0; v < 2; ++v) {
          const auto s = segments(R_SubdomainIndex(a, b, c, v));
          EXPECT_EQ(s[edgeOf[0]], static_cast<int>(a) + 1) << a << b << c << v;
          EXPECT_EQ(s[edgeOf[1]], static_cast<int>(b) + 1) << a << b << c << v;
          EXPECT_EQ(s[edgeOf[2]], static_cast<int>(c) + 1) << a << b << c << v;
        }
}

TEST_F(Subdomain, KnownEntries) {
  for (uint32_t e : {0u, 1u}) {
    ASSERT_EQ(TriCount(e), 1u);
    // 380700: A = (24, 0, 0), B = (0, 24, 0), C = (0, 0, 24); rows over coordinates 2 and 0.
    const float want[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}};
    for (int r = 0; r < 2; ++r)
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(table->rows[e][r][k], want[r][k]) << e << r << k;
  }
  EXPECT_EQ(TriCount(R_SubdomainIndex(3, 3, 3, 1)), 12u);
  EXPECT_EQ(TriCount(R_SubdomainIndex(3, 3, 3, 0)), 12u);
  EXPECT_EQ(TriCount(R_SubdomainIndex(3, 2, 1, 0)), 7u);
}

TEST(SubdomainUpload, CreatesOneImmutableConstantBuffer) {
  // The null device of the server creates nothing, and that is not an error.
  R_InitSubdomainTable();
  R_ShutdownSubdomainTable();

  FakeRenderDevice fake;
  fake.Install();
  R_InitSubdomainTable();
  R_InitSubdomainTable();  // once per device
  ASSERT_EQ(fake.CallsStartingWith("createBuffer"), std::vector<std::string>{"createBuffer 49152 usage 1 bind 4 cpu 0x0"});
  const FakeRenderDevice::Object* buffer = fake.objects().back().get();
  float firstRow[4];
  std::memcpy(firstRow, buffer->memory.data(), sizeof firstRow);
  EXPECT_FLOAT_EQ(firstRow[0], 1.0f);
  EXPECT_FLOAT_EQ(firstRow[3], 1.0f);
  R_ShutdownSubdomainTable();
  R_ShutdownSubdomainTable();
  EXPECT_EQ(buffer->releases, 1);
  // Bound to hull slot 5 while it lives, unbound before it is released.
  EXPECT_EQ(fake.CallsStartingWith("setConstantBuffers"),
            (std::vector<std::string>{"setConstantBuffers 1 5 1 buffer 49152", "setConstantBuffers 1 5 1 null"}));
}

}  // namespace
