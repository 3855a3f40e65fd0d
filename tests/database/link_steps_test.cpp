// The per-type link steps: what each type does around the hand-over to the asset hash.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "database/assets/game_data.h"
#include "database/assets/ui.h"
#include "database/db_fixture.h"
#include "database/db_link.h"
#include "database/db_thread.h"
#include "database/load/load_table.h"

namespace {

// The bytes are copied with memcpy, so an offset need not be aligned for T. T also sets the width:
// Put<int32_t> writes four bytes whatever the type of the argument. Nothing checks the offset, so
// offset + sizeof(T) must stay within the record.
template <class T>
void Put(void* record, size_t offset, T value) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, &value, sizeof(value));
}
template <class T>
T Get(const void* record, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof(value));
  return value;
}

// The step table is global, so each test runs with the installed steps and TearDown puts the
// former ones back. Tests reach a step through Link, which leaves g_loadingZoneIndex at the zone
// it was given.
class LinkSteps : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // The copy has to be taken before the install, or TearDown would restore the installed steps.
    std::memcpy(saved_, DB_XAssetLinkSteps, sizeof(saved_));
    DB_InstallLinkSteps();
    AddZone(1, "zone_one", DB_ZONE_MAP);
    AddZone(2, "zone_two", DB_ZONE_MAP);
  }
  void TearDown() override {
    std::memcpy(DB_XAssetLinkSteps, saved_, sizeof(saved_));
    DbFixture::TearDown();
  }
  // Runs the type's link step from zone `zone` on a field holding `loaded`; returns the field.
  static XAssetHeader Link(uint32_t zone, XAssetType type, XAssetHeader loaded) {
    g_loadingZoneIndex = zone;
    // The step works on this local copy, so the caller can compare the returned field with the
    // header it passed in.
    XAssetHeader field = loaded;
    DB_XAssetLinkSteps[type](type, &field);
    return field;
  }
  XAssetLinkStep saved_[ASSET_TYPE_COUNT];
};

// For a material the step must neither redirect the field nor add an entry to the hash.
TEST_F(LinkSteps, TypesWithoutKeptHeadersLeaveTheFieldAndTheHashAlone) {
  XAssetHeader material = MakeRecord(ASSET_TYPE_MATERIAL, "mtl_test", 1);
  EXPECT_EQ(Link(1, ASSET_TYPE_MATERIAL, material).data, material.data);
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_MATERIAL, "mtl_test"), nullptr);
}

TEST_F(LinkSteps, EveryLaterReferenceReachesTheRegisteredHeader) {
  XAssetHeader first = Link(1, ASSET_TYPE_WEAPON, MakeRecord(ASSET_TYPE_WEAPON, "ak47_mp", 1));
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_WEAPON, "ak47_mp");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(first.data, entry->header.data);
  XAssetHeader loaded = MakeRecord(ASSET_TYPE_WEAPON, "ak47_mp", 2);
  XAssetHeader second = Link(2, ASSET_TYPE_WEAPON, loaded);
  // The entry is looked up again, so the comparison uses the hash as it stands after the second
  // link.
  EXPECT_EQ(second.data, DB_FindXAssetEntry(ASSET_TYPE_WEAPON, "ak47_mp")->header.data);
  EXPECT_EQ(second.data, first.data);
  // The second field must have been redirected: it no longer holds the record that zone two
  // loaded.
  EXPECT_NE(second.data, loaded.data);
  ExpectLockFree();
}

// The menu holds its item count at +184 and the item array at +192. An item's menu pointer is at
// +256, the last 8 of its 264 bytes. The 0xCD fill makes an item that was not written
// recognisable.
TEST_F(LinkSteps, MenuItemsPointAtTheHeaderTheFieldReceived) {
  void* items[2];
  std::vector<uint8_t> item0(264, 0xCD), item1(264, 0xCD);
  items[0] = item0.data();
  items[1] = item1.data();
  XAssetHeader menu = MakeRecord(ASSET_TYPE_MENU, "menu_a", 0);
  Put<int32_t>(menu.data, 184, 2);
  Put<void**>(menu.data, 192, items);
  XAssetHeader linked = Link(1, ASSET_TYPE_MENU, menu);
  EXPECT_EQ(Get<void*>(item0.data(), 256), linked.data);
  EXPECT_EQ(Get<void*>(item1.data(), 256), linked.data);

  // A reference to the registered menu drops the loaded one: its items are not touched.
  std::vector<uint8_t> stale(264, 0xCD);
  void* staleItems[1] = {stale.data()};
  // The leading comma makes this record a reference to "menu_a" rather than a menu of its own.
  XAssetHeader reference = MakeRecord(ASSET_TYPE_MENU, ",menu_a", 0);
  Put<int32_t>(reference.data, 184, 1);
  Put<void**>(reference.data, 192, staleItems);
  EXPECT_EQ(Link(2, ASSET_TYPE_MENU, reference).data, linked.data);
  EXPECT_EQ(Get<uint64_t>(stale.data(), 256), 0xCDCDCDCDCDCDCDCDull);
}

// The sort has to walk from the set through its definitions and structs to the members, and order
// them by the numeric name. It works in place, so the test's own array goes from 30, 10, 20 to 10,
// 20, 30.
TEST_F(LinkSteps, StructuredDataDefinitionsAreSortedAfterTheirLink) {
  StructuredDataMember members[3] = {};
  members[0].name = 30;
  members[1].name = 10;
  members[2].name = 20;
  StructuredDataStruct st = {};
  st.memberCount = 3;
  st.members = members;
  StructuredDataDef def = {};
  def.structCount = 1;
  def.structs = &st;
  XAssetHeader set = MakeRecord(ASSET_TYPE_STRUCTUREDDATADEF, "mp/test.def", 0);
  set.structuredDataDefSet->defCount = 1;
  set.structuredDataDefSet->defs = &def;
  Link(1, ASSET_TYPE_STRUCTUREDDATADEF, set);
  EXPECT_EQ(members[0].name, 10u);
  EXPECT_EQ(members[1].name, 20u);
  EXPECT_EQ(members[2].name, 30u);
}

// Level records are 56 bytes each and start at +120 of the model. Each may point at +8 to a
// surface record, which holds the surface array at +8, the count at +16 and eight words from +20.
TEST_F(LinkSteps, ModelLevelsOfDetailTakeTheirSurfaceInformation) {
  std::vector<uint8_t> surfs[4];
  uint8_t surfaceArrays[4][8];
  const uint16_t counts[4] = {3, 2, 9, 4};
  for (int i = 0; i < 4; ++i) {
    surfs[i].assign(56, 0);
    Put<void*>(surfs[i].data(), 8, surfaceArrays[i]);
    Put<uint16_t>(surfs[i].data(), 16, counts[i]);
    // Each word tells its level and position: word 0 of level 3 is 100 * 3 + 0 = 300, the value
    // expected at +16 of that level below.
    for (int w = 0; w < 8; ++w) Put<uint32_t>(surfs[i].data(), 20 + 4 * w, 100u * i + w);
  }
  std::vector<uint8_t> model(552, 0);
  model[457] = 4;
  model[459] = 0x2 | 0x1;
  for (int i = 0; i < 4; ++i) {
    uint8_t* lod = model.data() + 120 + 56 * i;
    // The 0xEEEE marks show afterwards which levels were written.
    Put<uint16_t>(lod, 4, 0xEEEE);
    Put<uint16_t>(lod, 6, 0xEEEE);
    if (i != 2) Put<void*>(lod, 8, surfs[i].data());  // level 2 has no surfaces
  }
  // Level 3 is recognised by the address of its surface array, so the arrays need no contents.
  DB_SetDefaultModelSurfaces(surfaceArrays[3]);
  DB_UpdateXModelLodSurfaces(reinterpret_cast<XModel*>(model.data()));
  const uint8_t* lod3 = model.data() + 120 + 56 * 3;
  // The first surface index is the running sum of the earlier levels, 3 + 2 = 5. Level 2 has no
  // surface pointer, so its count of 9 adds nothing.
  EXPECT_EQ(Get<uint16_t>(lod3, 6), 5);  // levels 0 and 1
  EXPECT_EQ(Get<uint16_t>(lod3, 4), 4);
  EXPECT_EQ(Get<uint32_t>(lod3, 16), 300u);
  EXPECT_EQ(Get<void*>(lod3, 48), surfaceArrays[3]);
  EXPECT_EQ(Get<uint16_t>(model.data() + 120 + 112, 4), 0xEEEE);  // level 2 unchanged
  // The total is 3 + 2 + 4 = 9. It only happens to equal the count in the unused level 2 record;
  // with that one included it would be 18.
  EXPECT_EQ(model[10], 9);
  EXPECT_EQ(model[459], 0x3);  // level 3 uses the default surfaces
  // Without a default to match, the second update must clear bit 0x2 and keep the unrelated bit
  // 0x1. This also stops the global from pointing at a local array after the test.
  DB_SetDefaultModelSurfaces(nullptr);
  DB_UpdateXModelLodSurfaces(reinterpret_cast<XModel*>(model.data()));
  EXPECT_EQ(model[459], 0x1);
}

// A collision map record with one inline model over one leaf brush and one brush.
struct ClipMapFixture {
  std::vector<uint8_t> header = std::vector<uint8_t>(640, 0);
  std::vector<uint8_t> models = std::vector<uint8_t>(80, 0);
  std::vector<uint8_t> leafBrushes = std::vector<uint8_t>(24, 0);
  std::vector<uint8_t> bounds = std::vector<uint8_t>(24, 0);
  uint16_t brushIndex = 0;

  // The patch follows the model's index at +76 to a leaf brush, that one's list at +8 to a brush
  // index, and the index to the bounds. The header points into this object's own vectors and
  // member, so a copy of the fixture would still refer to the original's tables.
  ClipMapFixture() {
    SetFloats(models.data(), {-0.25f, 1, 0, 17.75f, 30, 16});
    // Six floats from +52 end at +76, just before the leaf brush index.
    SetFloats(models.data() + 52, {-0.25f, 1, 0, 16.875f, 29.125f, 15.125f});
    Put<int32_t>(models.data(), 76, 0);
    SetFloats(bounds.data(), {-0.25f, 1, 0, 16.75f, 29, 15});
    Put<uint16_t*>(leafBrushes.data(), 8, &brushIndex);
    Put<uint32_t>(header.data(), 288, 1);
    Put<uint8_t*>(header.data(), 296, models.data());
    Put<uint32_t>(header.data(), 80, 1);
    Put<uint8_t*>(header.data(), 88, leafBrushes.data());
    Put<uint32_t>(header.data(), 96, 1);
    Put<uint8_t*>(header.data(), 128, bounds.data());
  }
  static void SetFloats(uint8_t* at, std::initializer_list<float> values) {
    int i = 0;
    for (float v : values) Put<float>(at, 4 * i++, v);
  }
  static std::vector<float> Floats(const uint8_t* at) {
    std::vector<float> out;
    for (int i = 0; i < 6; ++i) out.push_back(Get<float>(at, 4 * i));
    return out;
  }
};

TEST_F(LinkSteps, TheKnownDamagedInlineModelHasItsBoundsSwapped) {
  ClipMapFixture map;
  XAssetHeader field{map.header.data()};
  DB_PatchClipMapModelBounds(&field);
  // The fourth and fifth floats change places in all three boxes, here 17.75 and 30. The values
  // are exact in binary, so comparing with equality is sound.
  EXPECT_EQ(ClipMapFixture::Floats(map.models.data()), (std::vector<float>{-0.25f, 1, 0, 30, 17.75f, 16}));
  EXPECT_EQ(ClipMapFixture::Floats(map.models.data() + 52), (std::vector<float>{-0.25f, 1, 0, 29.125f, 16.875f, 15.125f}));
  EXPECT_EQ(ClipMapFixture::Floats(map.bounds.data()), (std::vector<float>{-0.25f, 1, 0, 29, 16.75f, 15}));
}

TEST_F(LinkSteps, AModelThatDiffersInAnyFloatOrIndexIsLeftAlone) {
  struct Case {
    const char* what;
    size_t record;  // 0 models, 1 bounds
    size_t offset;
  };
  // The offsets cover the first and last float of both model boxes and two floats of the brush
  // bounds. One difference of 0.5 must be enough to prevent the swap.
  const Case floats[] = {{"model float 0", 0, 0}, {"model float 20", 0, 20}, {"model float 52", 0, 52},
                         {"model float 72", 0, 72}, {"brush float 0", 1, 0}, {"brush float 16", 1, 16}};
  for (const Case& c : floats) {
    ClipMapFixture map;
    uint8_t* at = (c.record == 0 ? map.models.data() : map.bounds.data()) + c.offset;
    Put<float>(at, 0, Get<float>(at, 0) + 0.5f);
    // Taken after the change, so the comparison shows only what the patch itself did.
    auto before = ClipMapFixture::Floats(map.models.data());
    XAssetHeader field{map.header.data()};
    DB_PatchClipMapModelBounds(&field);
    EXPECT_EQ(ClipMapFixture::Floats(map.models.data()), before) << c.what;
  }
  // Indices outside their tables are skipped, not followed.
  ClipMapFixture badLeaf;
  // The table has one leaf brush, so index 1 is the first one outside it.
  Put<int32_t>(badLeaf.models.data(), 76, 1);
  ClipMapFixture badBrush;
  badBrush.brushIndex = 1;
  ClipMapFixture negative;
  Put<int32_t>(negative.models.data(), 76, -1);
  for (ClipMapFixture* map : {&badLeaf, &badBrush, &negative}) {
    XAssetHeader field{map->header.data()};
    DB_PatchClipMapModelBounds(&field);
    EXPECT_EQ(Get<float>(map->models.data(), 12), 17.75f);
  }
  // Both a null field pointer and a field holding a null header must be accepted.
  DB_PatchClipMapModelBounds(nullptr);
  XAssetHeader none{nullptr};
  DB_PatchClipMapModelBounds(&none);
}

TEST_F(LinkSteps, ACollisionMapIsMarkedAndPatchedByItsLinkStep) {
  ClipMapFixture map;
  XAssetHeader loaded = MakeRecord(ASSET_TYPE_COL_MAP_MP, "maps/mp/mp_test.d3dbsp", 0);
  // The record carries the fixture's tables after its name.
  std::memcpy(static_cast<uint8_t*>(loaded.data) + 8, map.header.data() + 8, 640 - 8);
  // The copied header still points at the fixture's tables, so the swap shows up in map.models.
  XAssetHeader linked = Link(1, ASSET_TYPE_COL_MAP_MP, loaded);
  EXPECT_EQ(Get<uint32_t>(linked.data, 8), 1u);
  EXPECT_EQ(Get<float>(map.models.data(), 12), 30.0f);
}

// The request made before the thread starts stays pending, so the link step registers the asset
// and then waits. The checks up to the join are EXPECTs because an early return would destroy a
// joinable thread and terminate the program.
TEST_F(LinkSteps, APauseRequestHoldsTheThreadAfterTheHandOver) {
  DB_SuspendDatabaseThread();  // outside a load: returns at once
  XAssetHeader loaded = MakeRecord(ASSET_TYPE_RAWFILE, "paused.txt", 0);
  std::atomic<bool> finished{false};
  std::thread linker([&] {
    g_loadingZoneIndex = 1;
    XAssetHeader field = loaded;
    DB_XAssetLinkSteps[ASSET_TYPE_RAWFILE](ASSET_TYPE_RAWFILE, &field);
    finished = true;
  });
  // The deadline turns a hand-over that never comes into failed checks instead of an endless loop.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!DB_AssetExists(ASSET_TYPE_RAWFILE, "paused.txt") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Handed over, then held: the thread stays in the pause check until the request goes.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(DB_IsDatabasePaused());
  EXPECT_FALSE(finished.load());
  ExpectLockFree();
  // This must come before the join, which would otherwise wait for a thread that is still held.
  DB_ResumeDatabaseThread();
  linker.join();
  EXPECT_TRUE(finished.load());
  EXPECT_TRUE(DB_IsDatabasePaused());  // outside a load the thread counts as paused
}

TEST_F(LinkSteps, ImageMipReductionByCategory) {
  struct Case {
    uint8_t category;
    uint8_t flags27;
    uint8_t expected[2];
  };
  // The renderer's reduction levels are 0 on the server.
  const Case cases[] = {{8, 0, {0, 2}}, {2, 0, {0, 2}}, {13, 0, {0, 2}}, {7, 0, {0, 0}}, {15, 0, {0, 0}}, {8, 2, {0, 0}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> image(64, 0);
    image[25] = c.category;
    image[27] = c.flags27;
    // A non-zero start value proves that both bytes are written even where the result is 0.
    image[28] = 0x77;
    image[29] = 0x77;
    DB_SetImageMipReduction(image.data());
    EXPECT_EQ(image[28], c.expected[0]) << int(c.category);
    EXPECT_EQ(image[29], c.expected[1]) << int(c.category);
  }
}

TEST_F(LinkSteps, AHeaderWithoutANameIsADamagedStream) {
  XAssetHeader loaded = MakeRecord(ASSET_TYPE_RAWFILE, "x", 0);
  // Only the name is taken away, so the error can come from nothing else in the record.
  DB_SetXAssetHeaderName(ASSET_TYPE_RAWFILE, loaded, nullptr);
  std::string fatal = QzTest_FatalMessage([&] { Link(1, ASSET_TYPE_RAWFILE, loaded); });
  EXPECT_NE(fatal.find("Disc read error"), std::string::npos);
}

}  // namespace
