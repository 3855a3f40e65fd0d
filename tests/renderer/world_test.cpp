// The world in use and the release of world and zone device objects, with counting objects.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "common/error_trap.h"
#include "database/assets/world.h"
#include "renderer/scene/r_device_objects.h"
#include "renderer/scene/r_light_cache.h"
#include "renderer/scene/r_world.h"

namespace {

// A device object that records its release and what the watched zone slot held at that moment.
struct CountedObject {
  // Must stay the first member: the release function gets a pointer to the base and casts it back
  // to the whole object.
  DeviceObject base;
  int32_t releases = 0;
  // -1 means that no slot was watched at the release, as distinct from 0 for a slot already
  // cleared.
  int32_t slotCountAtRelease = -1;
  bool slotAttachedAtRelease = false;
};

// While this is null, a release is counted but no slot state is recorded.
const ZoneDeviceSlot* g_watched;
std::vector<int32_t> g_releaseOrder;

// Counts the release and frees nothing. The objects stay owned by the test's unique_ptrs, so a
// second release shows up as a count of 2 instead of touching freed memory.
void ReleaseCounted(DeviceObject* object) {
  auto* counted = reinterpret_cast<CountedObject*>(object);
  ++counted->releases;
  if (g_watched) {
    counted->slotCountAtRelease = g_watched->count;
    counted->slotAttachedAtRelease = g_watched->objects != nullptr;
  }
  g_releaseOrder.push_back(counted->slotCountAtRelease);
}
const DeviceObjectFunctions kCounted = {&ReleaseCounted};

class WorldRelease : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    g_watched = nullptr;
    g_releaseOrder.clear();
  }
  void TearDown() override {
    R_SetWorldInUseForTest(nullptr);
    // Slots may still point to arrays on a test's stack, so they are emptied here. Zone 0 is left
    // out because it belongs to the permanent state arrays, which the call with two zero counts
    // handles.
    for (int32_t list = 0; list < ZONE_LIST_COUNT; ++list)
      for (int32_t zone = 1; zone < R_ZONE_SLOT_COUNT; ++zone) *R_GetZoneDeviceSlot(list, zone) = {};
    R_AttachPermanentStateArrays(0, 0);
    g_watched = nullptr;
    ErrorTrapFixture::TearDown();
  }
  std::vector<std::unique_ptr<CountedObject>> MakeObjects(int32_t count) {
    std::vector<std::unique_ptr<CountedObject>> objects;
    for (int32_t i = 0; i < count; ++i) {
      objects.push_back(std::make_unique<CountedObject>());
      objects.back()->base.functions = &kCounted;
    }
    return objects;
  }
};

// Releasing zeroes both fields of each buffer record, even for a record that is created but has no
// handle, and clears the device object pointer. With the pointer gone, a repeated release finds
// nothing to do.
TEST_F(WorldRelease, GfxMapWithoutWorldReleasesItsBuffersAndObject) {
  GfxMap asset{};
  R_ReleaseGfxMapAsset(&asset);  // nothing created: nothing released
  auto objects = MakeObjects(1);
  int handle = 0;
  R_GetWorldBuffers()[0] = {1, &handle};
  R_GetWorldBuffers()[1] = {1, nullptr};
  *R_GetWorldDeviceObject() = &objects[0]->base;
  R_ReleaseGfxMapAsset(&asset);
  EXPECT_EQ(objects[0]->releases, 1);
  EXPECT_EQ(*R_GetWorldDeviceObject(), nullptr);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(R_GetWorldBuffers()[i].created, 0);
    EXPECT_EQ(R_GetWorldBuffers()[i].handle, nullptr);
  }
  R_ReleaseGfxMapAsset(&asset);
  EXPECT_EQ(objects[0]->releases, 1) << "released once";
}

TEST_F(WorldRelease, TheDeviceReleaseOfTheWorldInUse) {
  auto objects = MakeObjects(1);
  int handle = 0;
  ModelLightCache* cache = R_GetModelLightCache();
  // Puts the buffers, the device object and the cache into a known filled state. It runs again
  // before the full form because the reset form has already emptied the cache.
  auto arm = [&] {
    R_GetWorldBuffers()[0] = {1, &handle};
    R_GetWorldBuffers()[1] = {0, nullptr};
    *R_GetWorldDeviceObject() = &objects[0]->base;
    cache->full = true;
    cache->searchWord = 5;
  };
  // No world in use: nothing happens.
  arm();
  R_ReleaseWorldDeviceObjects(false);
  EXPECT_EQ(objects[0]->releases, 0);
  EXPECT_TRUE(cache->full);
  EXPECT_EQ(cache->searchWord, 5u);
  EXPECT_EQ(R_GetWorldBuffers()[0].handle, &handle);
  // The reset form starts the lighting cache over and keeps the world's objects.
  auto world = std::make_unique<GfxMap>();
  R_SetWorldInUseForTest(world.get());
  R_ReleaseWorldDeviceObjects(true);
  EXPECT_FALSE(cache->full);
  EXPECT_EQ(cache->searchWord, 0u);
  EXPECT_EQ(objects[0]->releases, 0);
  EXPECT_EQ(R_GetWorldBuffers()[0].handle, &handle);
  // The full form lets the buffers' handles go too (their records stay created) and the object.
  arm();
  R_ReleaseWorldDeviceObjects(false);
  EXPECT_FALSE(cache->full);
  EXPECT_EQ(objects[0]->releases, 1);
  EXPECT_EQ(*R_GetWorldDeviceObject(), nullptr);
  EXPECT_EQ(R_GetWorldBuffers()[0].handle, nullptr);
  // The record stays created although its handle is gone, unlike the asset release, which zeroes
  // both.
  EXPECT_EQ(R_GetWorldBuffers()[0].created, 1);
  R_RecreateWorldDeviceObjects();  // nothing here makes them
  EXPECT_EQ(*R_GetWorldDeviceObject(), nullptr);
  R_SetWorldInUseForTest(nullptr);
  // TearDown does not touch the buffer records or the light cache, so the test empties them
  // itself.
  R_GetWorldBuffers()[0] = {0, nullptr};
  cache->full = false;
}

// The map being released is not the one in use, and it is refused all the same: what counts is
// that some world is in use.
TEST_F(WorldRelease, AnyGfxMapIsFatalWhileAWorldIsInUse) {
  auto world = std::make_unique<GfxMap>();
  GfxMap other{};
  R_SetWorldInUseForTest(world.get());
  EXPECT_EQ(R_GetWorldStaticPart(), reinterpret_cast<const uint8_t*>(world.get()) + 2208);
  // The static part begins with the model count, so its first four bytes read back as 7.
  world->staticModelCount = 7;
  int32_t count = 0;
  std::memcpy(&count, R_GetWorldStaticPart(), sizeof count);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(QzTest_FatalMessage([&] { R_ReleaseGfxMapAsset(&other); }), "Cannot unload bsp while it is in use");
  R_SetWorldInUseForTest(nullptr);
  EXPECT_EQ(R_GetWorldStaticPart(), nullptr);
}

// The release callback records the slot as it stands at that moment. State lists already show
// count 0 and no array, while buffer lists still show 3 and the array; both kinds end up empty.
TEST_F(WorldRelease, StateListsAreClearedBeforeAndBufferListsAfterRelease) {
  const int32_t zone = 5;
  struct Case {
    int32_t list;
    bool clearedBeforeRelease;
  } cases[] = {
      {ZONE_LIST_DEPTH_STENCIL, true},
      {ZONE_LIST_BLEND, true},
      {ZONE_LIST_CONSTANT_BUFFER_0, false},
      {ZONE_LIST_CONSTANT_BUFFER_1, false},
      {ZONE_LIST_CONSTANT_BUFFER_2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    auto objects = MakeObjects(3);
    // The null in the middle has to be stepped over without ending the walk, so that entry 2 is
    // still released.
    DeviceObject* array[3] = {&objects[0]->base, nullptr, &objects[2]->base};
    ZoneDeviceSlot* slot = R_GetZoneDeviceSlot(c.list, zone);
    *slot = {3, array};
    g_watched = slot;
    g_releaseOrder.clear();
    // The low byte of the index names the zone.
    R_ReleaseZoneDeviceObjects(zone + 256);
    EXPECT_EQ(objects[0]->releases, 1);
    EXPECT_EQ(objects[2]->releases, 1);
    EXPECT_EQ(objects[0]->slotCountAtRelease, c.clearedBeforeRelease ? 0 : 3);
    EXPECT_EQ(objects[0]->slotAttachedAtRelease, !c.clearedBeforeRelease);
    EXPECT_EQ(slot->count, 0);
    EXPECT_EQ(slot->objects, nullptr);
    // Other zones untouched.
    EXPECT_EQ(R_GetZoneDeviceSlot(c.list, zone + 1)->count, 0);
  }
}

// Releasing zone 8 must leave its neighbour, zone 9, alone. After that the count alone decides:
// with 0 the attached array is not walked.
TEST_F(WorldRelease, EmptyZoneSlotsReleaseNothing) {
  auto objects = MakeObjects(1);
  DeviceObject* array[1] = {&objects[0]->base};
  *R_GetZoneDeviceSlot(ZONE_LIST_BLEND, 9) = {1, array};
  R_ReleaseZoneDeviceObjects(8);
  EXPECT_EQ(objects[0]->releases, 0);
  EXPECT_EQ(R_GetZoneDeviceSlot(ZONE_LIST_BLEND, 9)->count, 1);
  *R_GetZoneDeviceSlot(ZONE_LIST_BLEND, 9) = {0, array};  // a count of 0 releases nothing
  R_ReleaseZoneStateObjects(9);
  EXPECT_EQ(objects[0]->releases, 0);
}

TEST_F(WorldRelease, PermanentStateObjectsAndTheirKeysAreZeroed) {
  auto states = MakeObjects(5);
  auto rasterizers = MakeObjects(2);
  DeviceObject** depth = R_GetPermanentStateArray(ZONE_LIST_DEPTH_STENCIL);
  DeviceObject** blend = R_GetPermanentStateArray(ZONE_LIST_BLEND);
  auto* depthKeys = static_cast<uint64_t*>(R_GetPermanentStateKeys(ZONE_LIST_DEPTH_STENCIL));
  auto* blendKeys = static_cast<uint32_t*>(R_GetPermanentStateKeys(ZONE_LIST_BLEND));
  for (int32_t i = 0; i < 3; ++i) {
    depth[i] = &states[i]->base;
    // The upper half of each key has bits set, so clearing just the low 32 bits would leave a
    // nonzero key.
    depthKeys[i] = 0x1234567800000000ull + i;
  }
  for (int32_t i = 0; i < 2; ++i) {
    blend[i] = &states[3 + i]->base;
    blendKeys[i] = 0xABC0u + i;
  }
  depthKeys[3] = 99;  // beyond the count: left alone
  // The counts, 3 and 2, limit how many entries and keys are released and zeroed. The arrays are
  // attached at zone slot 0, which the release has to detach again.
  R_AttachPermanentStateArrays(3, 2);
  R_GetRasterizerStates()[0] = &rasterizers[0]->base;
  R_GetRasterizerStates()[31] = &rasterizers[1]->base;

  R_ReleasePermanentStateObjects();
  for (auto& state : states) EXPECT_EQ(state->releases, 1);
  for (auto& rasterizer : rasterizers) EXPECT_EQ(rasterizer->releases, 1);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(depth[i], nullptr);
    EXPECT_EQ(depthKeys[i], 0u);
  }
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(blend[i], nullptr);
    EXPECT_EQ(blendKeys[i], 0u);
  }
  EXPECT_EQ(depthKeys[3], 99u);
  // The release leaves this key in place, so it is removed by hand; the key array outlives the
  // test.
  depthKeys[3] = 0;
  EXPECT_EQ(R_GetRasterizerStates()[0], nullptr);
  EXPECT_EQ(R_GetRasterizerStates()[31], nullptr);
  EXPECT_EQ(R_GetZoneDeviceSlot(ZONE_LIST_DEPTH_STENCIL, 0)->objects, nullptr) << "slot 0 detached";
  R_UnbindVertexBuffersForZoneChange();  // no device: returns at once
}

}  // namespace
