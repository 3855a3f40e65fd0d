// Reactive-motion zones: the capsule test, per-source lists and the upload of a source's zones.
#include <gtest/gtest.h>

#include <cstring>
#include <array>
#include <vector>

#include "renderer/scene/r_reactive_zones.h"

namespace {

ReactiveMotionZone Capsule(float x, float len, float radius) {
  ReactiveMotionZone z{};
  z.start[0] = x;
  z.segment[1] = len;
  z.radius = radius;
  return z;
}

TEST(ReactiveZones, CapsuleTouchesSphere) {
  const ReactiveMotionZone z = Capsule(0, 10, 1);
  struct Case {
    float c[3];
    float r;
    bool touches;
  } cases[] = {
      {{3, 5, 0}, 2, true},     // beside the segment, exactly at reach
      {{3.01f, 5, 0}, 2, false},
      {{0, -3, 0}, 1.9f, false},  // past the start: the end cap counts
      {{0, -3, 0}, 2, true},
      {{0, 13, 0}, 2, true},      // past the end
      {{0, 5, 0}, 0, true},       // inside
  };
  for (const Case& c : cases) EXPECT_EQ(R_ZoneTouchesSphere(z, c.c, c.r), c.touches) << c.c[0] << " " << c.c[1];
  const ReactiveMotionZone point = Capsule(0, 0, 1);  // a zone with no length is a sphere
  const float at[3] = {0, 2, 0};
  EXPECT_TRUE(R_ZoneTouchesSphere(point, at, 1));
  EXPECT_FALSE(R_ZoneTouchesSphere(point, at, 0.9f));
}

class ReactiveZonesSet : public ::testing::Test {
 protected:
  std::vector<ReactiveMotionZone> zones;
  std::vector<std::array<uint8_t, 48>> records;
  ReactiveZoneSet set{};
  void SetUp() override {
    // 20 zones along x, all within reach of a big sphere at the origin; zone 20 far away.
    for (int i = 0; i < 21; ++i) zones.push_back(Capsule(i == 20 ? 1000.0f : static_cast<float>(i), 1, 0.5f));
    records.resize(zones.size());
    for (size_t i = 0; i < records.size(); ++i) records[i].fill(static_cast<uint8_t>(i + 1));
    set = {static_cast<uint32_t>(zones.size()), zones.data(),
           reinterpret_cast<const uint8_t(*)[48]>(records.data())};
    R_SetReactiveZones(&set);
    R_ResetReactiveSources();
  }
  void TearDown() override {
    R_SetReactiveZones(nullptr);
    R_SetReactiveZoneBufferForTest(nullptr);
  }
};

TEST_F(ReactiveZonesSet, FirstSixteenZonesOnceEach) {
  const int32_t a = R_AllocReactiveSource(), b = R_AllocReactiveSource();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  const float centre[3] = {0, 0, 0}, vel[3] = {1, 2, 3};
  R_AddReactiveSource(a, centre, 100, vel);
  R_AddReactiveSource(a, centre, 100, vel);  // the same sphere again adds nothing
  const uint16_t* list = nullptr;
  ASSERT_EQ(R_ReactiveSourceZones(a, &list), 16u);
  for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(list[i], i);
  EXPECT_EQ(zones[0].velocity[2], 3.0f);
  EXPECT_EQ(zones[15].count, 1.0f);
  EXPECT_EQ(zones[16].count, 0.0f);
  // Another source stirs the same zones again.
  const float near16[3] = {17, 0, 0};
  R_AddReactiveSource(b, near16, 1.5f, vel);
  ASSERT_EQ(R_ReactiveSourceZones(b, &list), 5u);  // zones 15 to 19 are within 2
  EXPECT_EQ(list[0], 15);
  EXPECT_EQ(zones[15].count, 2.0f);
  EXPECT_EQ(zones[16].count, 1.0f);
  EXPECT_EQ(zones[20].count, 0.0f);
  // A new frame starts the slots again; an id out of range is ignored.
  R_ResetReactiveSources();
  EXPECT_EQ(R_AllocReactiveSource(), 0);
  EXPECT_EQ(R_ReactiveSourceZones(0, &list), 0u);
  R_AddReactiveSource(-1, centre, 100, vel);
  R_AddReactiveSource(static_cast<int32_t>(R_REACTIVE_MAX_SOURCES), centre, 100, vel);
  for (uint32_t i = 1; i < R_REACTIVE_MAX_SOURCES; ++i) R_AllocReactiveSource();
  EXPECT_EQ(R_AllocReactiveSource(), -1);
}

struct FakeBuffer {
  uint8_t bytes[16 * 48];
  uint32_t mapped = 0, unmapped = 0, boundSlot = 0;
};
FakeBuffer* g_buf;
const ReactiveZoneBuffer kFake{
    [](void*, uint32_t bytes) -> uint8_t* {
      ++g_buf->mapped;
      std::memset(g_buf->bytes, 0xEE, sizeof g_buf->bytes);
      return bytes <= sizeof g_buf->bytes ? g_buf->bytes : nullptr;
    },
    [](void*) { ++g_buf->unmapped; },
    [](void*, uint32_t slot) { g_buf->boundSlot = slot; },
};

TEST_F(ReactiveZonesSet, UploadCopiesTheListAndItsCount) {
  FakeBuffer buf;
  g_buf = &buf;
  // Without a device nothing is mapped.
  const int32_t s = R_AllocReactiveSource();
  R_UploadReactiveZones(s, nullptr);
  R_SetReactiveZoneBufferForTest(&kFake);
  const float centre[3] = {5.2f, 0, 0}, vel[3] = {0, 0, 0};
  R_AddReactiveSource(s, centre, 0.1f, vel);  // zones 5 (and not 6: 0.8 away, reach 0.6)
  R_UploadReactiveZones(s, nullptr);
  EXPECT_EQ(buf.mapped, 1u);
  EXPECT_EQ(buf.unmapped, 1u);
  EXPECT_EQ(buf.boundSlot, 10u);
  float count;
  std::memcpy(&count, buf.bytes + 12, 4);
  EXPECT_EQ(count, 1.0f);
  EXPECT_EQ(buf.bytes[0], 6);   // zone 5's record
  EXPECT_EQ(buf.bytes[47], 6);
  // A source that touches nothing uploads only its count.
  const int32_t none = R_AllocReactiveSource();
  R_UploadReactiveZones(none, nullptr);
  std::memcpy(&count, buf.bytes + 12, 4);
  EXPECT_EQ(count, 0.0f);
  g_buf = nullptr;
}

}  // namespace
