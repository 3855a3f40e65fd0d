// Visiting the loaded assets of one type.
#include <algorithm>
#include <vector>

#include "database/asset_enum.h"
#include "db_fixture.h"

namespace {

// Checks the two ways to go through the loaded assets of one type: a visit that calls a function
// per asset, and a count that can also fill an array of headers. SetUp registers two zones, so one
// name can be loaded twice and leave a version kept aside. RecordFill and the Visit record carry
// what was seen back to the test through the user data pointer.
class AssetEnumTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "common_mp", DB_ZONE_CODE);
    AddZone(2, "mp_foo", DB_ZONE_MAP);
  }
};

struct Visit {
  std::vector<uint8_t> fills;
  int32_t lookedUp = 0;
};

void RecordFill(XAssetHeader header, void* userData) {
  // Byte 8 of a test record holds the fill value given to Load, which tells versions of one name
  // apart.
  static_cast<Visit*>(userData)->fills.push_back(static_cast<uint8_t*>(header.data)[8]);
}

TEST_F(AssetEnumTest, ForEachVisitsKeptAsideVersionsWhileTheCountHasOnlyLiveEntries) {
  Load(1, ASSET_TYPE_FX, "fx/a", 0x01);
  Load(2, ASSET_TYPE_FX, "fx/a", 0x02);  // kept aside
  Load(2, ASSET_TYPE_FX, "fx/b", 0x03);
  Load(2, ASSET_TYPE_RAWFILE, "fx/a", 0x04);  // another type

  Visit visit;
  Com_ForEachAssetOfKind(ASSET_TYPE_FX, &RecordFill, &visit);
  // Sorting keeps the test independent of the visiting order.
  std::sort(visit.fills.begin(), visit.fills.end());
  EXPECT_EQ(visit.fills, (std::vector<uint8_t>{0x01, 0x02, 0x03}));

  // With a null array the call only counts. The visit saw three effects, but the second fx/a is
  // not live, so the count is 2.
  EXPECT_EQ(Com_GetAllAssetsOfKind(ASSET_TYPE_FX, nullptr), 2);
  XAssetHeader headers[4] = {};
  EXPECT_EQ(DB_GetAllXAssetOfType(ASSET_TYPE_FX, headers), 2);
  std::vector<uint8_t> live = {static_cast<uint8_t*>(headers[0].data)[8], static_cast<uint8_t*>(headers[1].data)[8]};
  std::sort(live.begin(), live.end());
  EXPECT_EQ(live, (std::vector<uint8_t>{0x01, 0x03}));
}

TEST_F(AssetEnumTest, TypeWithoutAssetsIsNeverVisited) {
  Load(1, ASSET_TYPE_FX, "fx/a", 0x01);
  Visit visit;
  Com_ForEachAssetOfKind(ASSET_TYPE_TRACER, &RecordFill, &visit);
  EXPECT_TRUE(visit.fills.empty());
  EXPECT_EQ(Com_GetAllAssetsOfKind(ASSET_TYPE_TRACER, nullptr), 0);
}

TEST_F(AssetEnumTest, VisitedFunctionMayLookAssetsUpAndCreateDefaults) {
  Load(1, ASSET_TYPE_TRACER, "defaulttracer", 0x01);
  Load(2, ASSET_TYPE_TRACER, "tracer_a", 0x02);
  Visit visit;
  // A default entry needs the writer lock: the enumeration must have let the reader lock go.
  Com_ForEachAssetOfKind(
      ASSET_TYPE_TRACER,
      [](XAssetHeader, void* userData) {
        Visit* v = static_cast<Visit*>(userData);
        // The counter gives each call a new name, made_0 and then made_1, so every visit creates
        // an entry.
        if (DB_FindAssetHeader(ASSET_TYPE_TRACER, ("made_" + std::to_string(v->lookedUp)).c_str(), 1).data) ++v->lookedUp;
      },
      &visit);
  // Only the two tracers loaded beforehand are visited; the two created on the way are not, though
  // the count then reaches 4.
  EXPECT_EQ(visit.lookedUp, 2);
  EXPECT_EQ(Com_GetAllAssetsOfKind(ASSET_TYPE_TRACER, nullptr), 4);
}

}  // namespace
