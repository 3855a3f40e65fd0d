// The static cull tree's marking against plain box-against-planes tests of every element.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "renderer/scene/r_cull_static.h"
#include "scene_test_world.h"

namespace {

// The frontend's convention: a box is outside a plane when its largest distance is at most 0.
bool BoxVisible(const float* c, const float* h, const std::vector<CullPlane>& planes) {
  float least = 1.0f;
  for (const CullPlane& p : planes) {
    const float d = p.normal[0] * (c[0] + (p.normal[0] >= 0 ? h[0] : -h[0])) +
                    p.normal[1] * (c[1] + (p.normal[1] >= 0 ? h[1] : -h[1])) +
                    p.normal[2] * (c[2] + (p.normal[2] >= 0 ? h[2] : -h[2])) + p.dist;
    if (d < least) least = d;
  }
  return least > 0.0f;
}

// A two-level tree over a 4 x 4 grid of leaves on [0, 400)^2; each leaf holds the static models
// and surfaces whose boxes lie in it; one static model is listed in two leaves.
struct GridWorld {
  static constexpr uint32_t kSmodels = 96, kSurfaces = 160;
  SceneTestWorld w{kSurfaces, kSmodels};

  GridWorld() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<uint16_t> leafSm[16];
    std::vector<uint32_t> leafSurf[16];
    auto place = [&](float* centre, float* half, int leaf) {
      const float x0 = 100.0f * static_cast<float>(leaf % 4), y0 = 100.0f * static_cast<float>(leaf / 4);
      half[0] = 1 + 9 * u(rng);
      half[1] = 1 + 9 * u(rng);
      half[2] = 1 + 9 * u(rng);
      centre[0] = x0 + half[0] + (100 - 2 * half[0]) * u(rng);
      centre[1] = y0 + half[1] + (100 - 2 * half[1]) * u(rng);
      centre[2] = -40 + 80 * u(rng);
    };
    for (uint32_t n = 0; n < kSmodels; ++n) {
      const int leaf = static_cast<int>(n % 16);
      place(w.smodelBounds[n].centre, w.smodelBounds[n].halfSize, leaf);
      leafSm[leaf].push_back(static_cast<uint16_t>(n));
    }
    for (uint32_t s = 0; s < kSurfaces; ++s) {
      const int leaf = static_cast<int>((s * 7) % 16);
      place(w.surfaceBounds[s].centre, w.surfaceBounds[s].halfSize, leaf);
      leafSurf[leaf].push_back(s);
    }
    // Static model 5 (leaf 5) is also listed in leaf 6, whose box does not hold it.
    leafSm[6].push_back(5);

    auto merge = [](std::initializer_list<const std::vector<uint16_t>*> parts) {
      std::vector<uint16_t> out;
      for (auto* p : parts) out.insert(out.end(), p->begin(), p->end());
      return out;
    };
    auto mergeS = [](std::initializer_list<const std::vector<uint32_t>*> parts) {
      std::vector<uint32_t> out;
      for (auto* p : parts) out.insert(out.end(), p->begin(), p->end());
      return out;
    };
    // Root, then four quadrant nodes (2 x 2 leaves each), then the 16 leaves grouped by quadrant.
    std::vector<uint16_t> allSm;
    std::vector<uint32_t> allSurf;
    for (int i = 0; i < 16; ++i) {
      allSm.insert(allSm.end(), leafSm[i].begin(), leafSm[i].end());
      allSurf.insert(allSurf.end(), leafSurf[i].begin(), leafSurf[i].end());
    }
    const float rc[3] = {200, 200, 0}, rh[3] = {200, 200, 50};
    w.AddNode(rc, rh, allSm, allSurf);
    const int quadLeaves[4][4] = {{0, 1, 4, 5}, {2, 3, 6, 7}, {8, 9, 12, 13}, {10, 11, 14, 15}};
    for (int q = 0; q < 4; ++q) {
      const auto& l = quadLeaves[q];
      const float c[3] = {100.0f + 200.0f * static_cast<float>(q % 2), 100.0f + 200.0f * static_cast<float>(q / 2), 0};
      const float h[3] = {100, 100, 50};
      w.AddNode(c, h, merge({&leafSm[l[0]], &leafSm[l[1]], &leafSm[l[2]], &leafSm[l[3]]}),
                mergeS({&leafSurf[l[0]], &leafSurf[l[1]], &leafSurf[l[2]], &leafSurf[l[3]]}));
    }
    for (int q = 0; q < 4; ++q) {
      for (int k = 0; k < 4; ++k) {
        const int leaf = quadLeaves[q][k];
        const float c[3] = {50.0f + 100.0f * static_cast<float>(leaf % 4), 50.0f + 100.0f * static_cast<float>(leaf / 4),
                            0};
        const float h[3] = {50, 50, 50};
        w.AddNode(c, h, leafSm[leaf], leafSurf[leaf]);
      }
    }
    w.SetChildren(0, 1, 4);
    for (int q = 0; q < 4; ++q) w.SetChildren(1 + q, 5 + 4 * q, 4);
    w.Root();
  }

  void Cull(const std::vector<CullPlane>& planes, uint16_t set) {
    CellStaticCmd cmd{planes.data(), w.Root(), static_cast<uint8_t>(planes.size()), set};
    R_CellStaticCull(&cmd);
  }
  void ExpectMatches(const std::vector<std::vector<CullPlane>>& sets, uint16_t set) {
    for (uint32_t n = 0; n < kSmodels; ++n) {
      bool expected = false;
      for (const auto& p : sets) expected = expected || BoxVisible(w.smodelBounds[n].centre, w.smodelBounds[n].halfSize, p);
      EXPECT_EQ(w.SmodelVisible(set, n), expected) << "static model " << n;
    }
    for (uint32_t s = 0; s < kSurfaces; ++s) {
      bool expected = false;
      for (const auto& p : sets) expected = expected || BoxVisible(w.surfaceBounds[s].centre, w.surfaceBounds[s].halfSize, p);
      EXPECT_EQ(w.SurfaceVisible(set, s), expected) << "surface " << s;
    }
  }
};

CullPlane Plane(float nx, float ny, float nz, float d) { return CullPlane{{nx, ny, nz}, d}; }

TEST(SceneCullTree, MarksAsBoxTestsDo) {
  const std::vector<std::vector<CullPlane>> cases = {
      {Plane(1, 0, 0, -130)},                                        // x > 130
      {Plane(1, 0, 0, -60), Plane(-1, 0, 0, 260), Plane(0, 1, 0, -30)},  // 60 < x < 260, y > 30
      {Plane(0.6f, 0.8f, 0, -250), Plane(0, 0, 1, 10)},              // a slanted plane and z > -10
      {Plane(-1, 0, 0, 1000)},                                       // all inside
      {Plane(1, 0, 0, -1000)},                                       // all outside
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    GridWorld g;
    g.Cull(cases[i], 0);
    g.ExpectMatches({cases[i]}, 0);
  }
}

TEST(SceneCullTree, NoPlanesMarksEverythingAtTheRoot) {
  GridWorld g;
  g.Cull({}, 4);
  for (uint32_t n = 0; n < GridWorld::kSmodels; ++n) EXPECT_TRUE(g.w.SmodelVisible(4, n));
  for (uint32_t s = 0; s < GridWorld::kSurfaces; ++s) EXPECT_TRUE(g.w.SurfaceVisible(4, s));
}

TEST(SceneCullTree, TouchingFromOutsideIsCulledAndNullRootMarksNothing) {
  GridWorld g;
  // The root box ends at x = 400: the plane x > 400 touches it with largest distance 0.
  g.Cull({Plane(1, 0, 0, -400)}, 0);
  for (uint32_t n = 0; n < GridWorld::kSmodels; ++n) EXPECT_FALSE(g.w.SmodelVisible(0, n));
  const CullPlane none[1] = {Plane(-1, 0, 0, 1000)};
  CellStaticCmd cmd{none, nullptr, 1, 0};
  R_CellStaticCull(&cmd);
  for (uint32_t word : g.w.vis[0]) EXPECT_EQ(word, 0u);
}

TEST(SceneCullTree, StraddledLeafTestsElementsOnce) {
  GridWorld g;
  // Static model 5 is listed in leaves 5 and 6; a plane that cuts leaf 6 away from it but keeps
  // its own box marks it in leaf 5, and leaf 6 must not clear or retest it.
  const float* c = g.w.smodelBounds[5].centre;
  g.Cull({Plane(-1, 0, 0, c[0] + 0.5f)}, 0);
  EXPECT_TRUE(g.w.SmodelVisible(0, 5));
}

TEST(SceneCullTree, SeveralCommandsForOneSetOnWorkers) {
  GridWorld g;
  const std::vector<std::vector<CullPlane>> frusta = {
      {Plane(1, 0, 0, -10), Plane(-1, 0, 0, 90)},
      {Plane(0, 1, 0, -210), Plane(1, 0, 0, -150)},
      {Plane(0.7071f, -0.7071f, 0, 0), Plane(0, 0, -1, 5)},
      {Plane(-1, 0, 0, 50), Plane(0, -1, 0, 380)},
  };
  std::vector<std::thread> workers;
  for (const auto& f : frusta) workers.emplace_back([&g, &f] { g.Cull(f, 7); });
  for (auto& t : workers) t.join();
  g.ExpectMatches(frusta, 7);
}

}  // namespace
