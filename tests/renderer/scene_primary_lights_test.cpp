// The primary-light queries for boxes, points and spheres against lights built here, and the
// entity link bits with the light set they leave for an entity.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "renderer/backend/r_dvars.h"
#include "renderer/scene/r_fx_services.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_light_sets.h"
#include "renderer/scene/r_primary_lights.h"
#include "renderer/scene/r_scene.h"

namespace {

LightSetRecord Set(std::initializer_list<uint16_t> lights) {
  LightSetRecord r{};
  int i = 0;
  for (uint16_t l : lights) r.lights[i++] = l;
  r.count = static_cast<uint8_t>(lights.size());
  return r;
}

PrimaryLight Omni(float x, float y, float z, float radius) {
  PrimaryLight l{};
  l.kind = 3;
  l.origin[0] = x, l.origin[1] = y, l.origin[2] = z;
  l.radius = radius;
  return l;
}

PrimaryLight Spot(float x, float y, float z, const float dir[3], float cosine, float radius) {
  PrimaryLight l = Omni(x, y, z, radius);
  l.kind = 2;
  std::memcpy(l.dir, dir, sizeof(l.dir));
  l.spotCosine = cosine;
  // A wide outer cone: the queries test the spot cosine alone.
  l.cosHalfFovOuter = 0.1f;
  return l;
}

// A volume around light-relative x = -20 (half width 35 along x), unbounded otherwise.
LightVolume NearVolume() {
  LightVolume v{};
  v.centre[0] = -20.0f;
  v.halfExtent[0] = 35.0f;
  for (int32_t a = 1; a < 9; ++a) v.halfExtent[a] = 1e6f;
  return v;
}

struct LightsFixture : ::testing::Test {
  std::vector<PrimaryLight> lights;
  std::vector<LightVolumes> volumes;
  std::vector<LightSetRecord> sets;
  LightVolume near = NearVolume();
  PrimaryLightWorld world{};

  void Build() {
    volumes.assign(lights.size(), LightVolumes{0, nullptr});
    world.lights = lights.data();
    world.leadingIndex = 0;
    world.lightCount = static_cast<int32_t>(lights.size());
    world.volumes = volumes.data();
    R_SetLightSetTable(static_cast<uint32_t>(sets.size()), sets.data());
    R_SetPrimaryLightWorld(&world);
  }
  void TearDown() override {
    R_SetPrimaryLightWorld(nullptr);
    R_SetLightSetTable(0, nullptr);
    R_ForgetLightSetHash();
  }
};

const float kPlusX[3] = {1.0f, 0.0f, 0.0f};

// Light 0 is the sun. 1: omni at the origin, 100. 2: spot at x = 200 whose cone opens back
// toward the origin, cosine 0.5, 150. 3: omni at the origin, 50, with a volume. 4-7: omni at
// x = 1000, 100. 8: omni at x = 1000, 80.
struct QueryFixture : LightsFixture {
  void SetUp() override {
    lights = {Omni(0, 0, 0, 1e5f), Omni(0, 0, 0, 100), Spot(200, 0, 0, kPlusX, 0.5f, 150), Omni(0, 0, 0, 50),
              Omni(1000, 0, 0, 100), Omni(1000, 0, 0, 100), Omni(1000, 0, 0, 100), Omni(1000, 0, 0, 100),
              Omni(1000, 0, 0, 80)};
    sets = {Set({}), Set({1}), Set({1, 3}), Set({2}), Set({1, 2}), Set({4, 5, 6, 7})};
    Build();
    volumes[3] = LightVolumes{1, &near};
  }
};

TEST_F(QueryFixture, BoxQueriesCollectTheTouchingLights) {
  struct {
    const char* what;
    float centre[3];
    float half;
    uint16_t set;
  } const cases[] = {
      {"omni and the light inside its volume", {-20, 0, 0}, 1, 2},
      {"the volume excludes light 3", {30, 0, 0}, 1, 1},
      {"inside the spot cone", {100, 0, 0}, 1, 4},
      {"beside the spot cone, out of the omni's reach", {200, 100, 0}, 1, 0},
      {"five lights: the point query's set", {1090, 0, 0}, 20, 5},
      {"nothing near", {5000, 0, 0}, 1, 0},
  };
  for (const auto& c : cases) {
    const float half[3] = {c.half, c.half, c.half};
    EXPECT_EQ(R_GetNonSunPrimaryLightForBox(c.centre, half), c.set) << c.what;
  }
}

uint16_t g_sampledSet;
uint16_t RecordSampledSet(const float*, uint16_t lightSet, uint32_t, uint32_t, uint32_t, uint8_t record[16]) {
  g_sampledSet = lightSet;
  std::memset(record, 0, 16);
  return lightSet;
}

// A model's lighting slot is sampled with the light set its shape's query chooses, at its centre.
TEST_F(QueryFixture, LightCacheSlotsOfBoxesAndSpheresTakeTheirShapesLightSet) {
  float positions[32][3] = {};
  uint8_t records[32][16] = {};
  uint32_t cached[32] = {};
  uint32_t masks[3][1] = {};
  uint32_t dirty[1] = {};
  ModelLightCache& cache = *R_GetModelLightCache();
  const ModelLightCache saved = cache;
  cache = ModelLightCache{};
  cache.slotCount = 32;
  cache.wordCount = 1;
  cache.positions = positions;
  cache.records = records;
  cache.cachedWords = cached;
  for (int i = 0; i < 3; ++i) cache.masks[i] = masks[i];
  cache.dirty = dirty;
  const LightCacheServices services{RecordSampledSet, nullptr};
  R_SetLightCacheServicesForTest(&services);
  R_ResetLightCache();
  // Without the setting the queries choose the light set, whatever another test left it at.
  const Dvar* savedFastCheck = r_fastModelPrimaryLightCheck;
  r_fastModelPrimaryLightCheck = nullptr;

  const float boxCentre[3] = {100, 0, 0}, half[3] = {1, 1, 1};
  uint32_t word = 0;
  const uint32_t box = R_AllocLightCacheSlotForBox(boxCentre, half, 0, &word, 0, 0, false);
  EXPECT_NE(box, 0u);
  EXPECT_EQ(g_sampledSet, 4);  // lights 1 and 2
  EXPECT_EQ(word & 0xFFFF, 4u);
  EXPECT_EQ(positions[box - 1][0], 100.0f);

  const float sphereCentre[3] = {150, 0, 0};
  const uint32_t sphere = R_AllocLightCacheSlotForSphere(sphereCentre, 1, 0, &word, false);
  EXPECT_NE(sphere, 0u);
  EXPECT_NE(sphere, box);
  EXPECT_EQ(g_sampledSet, 2);  // inside the cone, beyond the omni
  EXPECT_EQ(positions[sphere - 1][0], 150.0f);

  r_fastModelPrimaryLightCheck = savedFastCheck;
  R_SetLightCacheServicesForTest(nullptr);
  cache = saved;
}

TEST_F(QueryFixture, BoxWhoseSetTheTableLacksTakesThePointQuery) {
  sets = {Set({}), Set({1}), Set({2})};
  R_SetLightSetTable(static_cast<uint32_t>(sets.size()), sets.data());
  const float half[3] = {1, 1, 1};
  // Lights 1 and 2 touch the box; no set holds both. At the centre only light 2 reaches
  // (light 1's radius is exactly the distance, which is not enough).
  const float centre[3] = {100, 0, 0};
  EXPECT_EQ(R_GetNonSunPrimaryLightForBox(centre, half), 2);
}

TEST_F(QueryFixture, PointQueries) {
  struct {
    float p[3];
    uint16_t set;
  } const cases[] = {
      {{-20, 0, 0}, 2},    // lights 1 and 3
      {{99, 0, 0}, 4},     // lights 1 and 2
      {{1000, 0, 0}, 0},   // five lights reach it
      {{1090, 0, 0}, 5},   // light 8 falls short
      {{200, 100, 0}, 0},  // beside the cone
  };
  for (const auto& c : cases) EXPECT_EQ(R_GetPrimaryLightSetForPoint(c.p), c.set) << c.p[0] << "," << c.p[1];
}

TEST_F(QueryFixture, LightingAtAPointCarriesItsLightSet) {
  struct {
    float p[3];
    uint32_t record;
  } const cases[] = {{{-20, 0, 0}, 2}, {{99, 0, 0}, 4}, {{1000, 0, 0}, 0}};
  for (const auto& c : cases) {
    uint8_t handle = 0xEE;
    uint32_t record = 0xEEEEEEEEu;
    R_LightingAtPoint(c.p, &handle, &record);
    EXPECT_EQ(record, c.record) << c.p[0];
    EXPECT_EQ(handle, 0);  // no lighting slot is handed out for a point
  }
}

TEST_F(QueryFixture, SphereQueriesGiveTheFirstLight) {
  struct {
    float centre[3];
    float radius;
    uint16_t light;
  } const cases[] = {
      {{-20, 0, 0}, 1, 1},
      {{150, 0, 0}, 1, 2},    // inside the cone, beyond the omni
      {{200, 100, 0}, 1, 0},  // beside the cone
      {{1085, 0, 0}, 1, 4},
      {{5000, 0, 0}, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(R_GetNonSunPrimaryLightForSphere(c.centre, c.radius), c.light) << c.centre[0];
}

TEST_F(QueryFixture, VolumeTestsForPointsAndSpheres) {
  const float origin[3] = {0, 0, 0};
  const LightVolumes v{1, &near};
  struct {
    float x;
    float radius;
    bool excluded;
  } const cases[] = {
      {0, 0, false}, {14.9f, 0, false}, {15, 0, true}, {-55, 0, true}, {30, 5, true}, {30, 20, false},
  };
  for (const auto& c : cases) {
    const float p[3] = {c.x, 0, 0};
    if (c.radius == 0) {
      EXPECT_EQ(R_TestLightVolumesPoint(&v, origin, p), c.excluded) << c.x;
    }
    EXPECT_EQ(R_TestLightVolumesSphere(&v, origin, p, c.radius), c.excluded) << c.x << " r " << c.radius;
  }
  const float p[3] = {1e4f, 0, 0};
  EXPECT_FALSE(R_TestLightVolumesPoint(nullptr, origin, p));  // no volumes exclude nothing
}

TEST_F(QueryFixture, NoWorldNoLights) {
  R_SetPrimaryLightWorld(nullptr);
  const float c[3] = {0, 0, 0}, half[3] = {1, 1, 1};
  EXPECT_EQ(R_GetNonSunPrimaryLightForBox(c, half), 0);
  EXPECT_EQ(R_GetPrimaryLightSetForPoint(c), 0);
  EXPECT_EQ(R_GetNonSunPrimaryLightForSphere(c, 1), 0);
  EXPECT_FALSE(R_IsLightIndexValid(0));
}

// Lights 1-3 omni along x, 50 apart, radius 100; light 4 far away.
struct LinkFixture : LightsFixture {
  uint32_t bits[4] = {};
  uint16_t entitySets[8] = {};
  void SetUp() override {
    lights = {Omni(0, 0, 0, 1e5f), Omni(0, 0, 0, 100), Omni(50, 0, 0, 100), Omni(100, 0, 0, 100),
              Omni(1000, 0, 0, 10)};
    sets = {Set({}), Set({1, 2}), Set({4})};
    Build();
    world.linkBits[0] = bits;
    world.entityLightSets = entitySets;
  }
};

TEST_F(LinkFixture, LinkBitsAndTheEntityLightSet) {
  struct {
    const char* what;
    float centre[3];
    bool linked[4];
    uint16_t set;
  } const cases[] = {
      {"three lights, only the first two form a set", {50, 0, 0}, {true, true, true, false}, 1},
      {"two lights and no set: the lowest light", {140, 0, 0}, {false, true, true, false}, 2},
      {"one light with its own set", {1000, 0, 0}, {false, false, false, true}, 2},
      {"no light", {5000, 0, 0}, {false, false, false, false}, 0},
  };
  const float half[3] = {1, 1, 1};
  for (const auto& c : cases) {
    std::memset(bits, 0xFF, sizeof(bits));  // every bit is rewritten
    R_LinkBoxEntityToPrimaryLights(3, 0, c.centre, half);
    for (uint32_t l = 1; l <= 4; ++l) {
      EXPECT_EQ(R_IsEntityLinkedToLight(3, 0, l), c.linked[l - 1]) << c.what << ", light " << l;
      // Entity 3's bits are 12..15 of four non-sun lights each.
      EXPECT_EQ((bits[0] >> (12 + l - 1)) & 1, c.linked[l - 1] ? 1u : 0u) << c.what;
    }
    EXPECT_TRUE(R_IsEntityLinkedToLight(2, 0, 1)) << "another entity's bits are left alone";
    EXPECT_EQ(entitySets[3], c.set) << c.what;
  }
  R_UnlinkEntityFromPrimaryLights(3, 0);
  for (uint32_t l = 1; l <= 4; ++l) EXPECT_FALSE(R_IsEntityLinkedToLight(3, 0, l));
  EXPECT_TRUE(R_IsEntityLinkedToLight(4, 0, 1));
  EXPECT_FALSE(R_IsEntityLinkedToLight(3, 0, 0)) << "the sun has no link bit";
}

TEST_F(LinkFixture, OtherRowsKeepNoLightSet) {
  uint32_t rowBits[2] = {};
  world.linkBits[1] = rowBits;
  const float centre[3] = {50, 0, 0}, half[3] = {1, 1, 1};
  entitySets[0] = 77;
  R_LinkBoxEntityToPrimaryLights(0, 1, centre, half);
  EXPECT_EQ(rowBits[0], 0x7u);
  EXPECT_EQ(entitySets[0], 77);
}

}  // namespace
