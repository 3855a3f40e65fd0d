// The patch zone of the day: loaded from memory, only as a signed fastfile.
#include <gtest/gtest.h>

#include "core/patch_fetch.h"
#include "database/zones_test_support.h"

namespace zonetest {
namespace {

// The tests plant a patch in the global fetch state and load it through the ordinary zone calls;
// no ffotd_mp file is written, so the zone can only come from that buffer.
class ZonesFFotD : public ZonesFixture {
 protected:
  void TearDown() override {
    // Without this reset the patch would stay fetched, and later tests would find a patch group in
    // their map zone lists.
    Com_ResetFFotDStateForTest();
    ZonesFixture::TearDown();
  }
  // Makes the fetched patch file hold this zone (an old file version: no header).
  static void SetPatch(const std::vector<uint8_t>& fastfile) {
    FFotDState* state = Com_GetFFotDState();
    ASSERT_LE(fastfile.size() + 2, sizeof(state->buffer));
    state->buffer[0] = 1;  // version 1
    state->buffer[1] = 0;
    std::memcpy(state->buffer + 2, fastfile.data(), fastfile.size());
    // The count includes the two version bytes: a 1000-byte fastfile gives 1002.
    state->fetchedBytes = static_cast<int32_t>(fastfile.size() + 2);
    state->fetched = true;
  }
  static std::vector<uint8_t> PatchFile(bool sign) {
    FFWZone zone;
    AddRawFiles(&zone, {{"fix.txt", "fixed"}});
    FFWFileOptions options = Signed();
    // Only this option differs between the two tests, so signing alone decides the outcome.
    options.sign = sign;
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(FFW_BuildZoneFastFile("ffotd_mp", zone, options, &file, &error)) << error;
    return file;
  }
};

TEST_F(ZonesFFotD, ASignedPatchLoadsFromMemoryWithTheMapsZones) {
  SetPatch(PatchFile(true));
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", ""}, {"maps/mp/gametypes/_gametypes.txt", "war"}});
  WriteZone("common_core_mp", {{"core.txt", "c"}});
  WriteZone("common_core_dlc_updated_mp", {{"update.txt", "u"}});
  WriteZone("mp_t", {{"map.txt", "m"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  MapZoneList list;
  DB_BuildMapZoneList(&list, "mp_t");
  ASSERT_EQ(list.groupCounts[1], 1u);
  // Entries lie flat across groups: group 0 takes indexes 0 and 1, so the patch is at 2.
  EXPECT_STREQ(list.infos[2].name, "ffotd_mp");
  DB_LoadMapZones("mp_t", 0);
  DB_WaitUntilZonesLoaded();
  ASSERT_EQ(DatabaseThreadFatal(), "");
  EXPECT_NE(DB_FindLoadedZone("ffotd_mp"), 0u);
  EXPECT_EQ(RawText("fix.txt"), "fixed");
}

TEST_F(ZonesFFotD, AnUnsignedPatchIsNotLoaded) {
  SetPatch(PatchFile(false));
  Load("ffotd_mp", DB_ZONE_MAP);
  // The refusal is quiet: no fatal error, no loaded zone and no asset.
  EXPECT_EQ(DatabaseThreadFatal(), "");
  EXPECT_EQ(DB_FindLoadedZone("ffotd_mp"), 0u);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "fix.txt"));
}

}  // namespace
}  // namespace zonetest
