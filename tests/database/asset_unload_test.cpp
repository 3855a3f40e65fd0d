// Unloading zones' entries, default entries made in place, the sweep and the flag reset.
#include <string>

#include "database/assets/game_data.h"
#include "database/assets/world.h"
#include "db_fixture.h"

namespace {

// Loads assets into a code, a map and a transient zone, unloads some of them and checks what
// remains in the hash, in the headers and in the free count. The last argument of Unload decides
// the outcome: with 0 the zone's entries are removed, with 1 an entry left without a version
// becomes a default entry in its own header. Sweep then frees the default entries that no lookup
// has marked in use. The in-use flag therefore links the lookups to the sweep, and the free count
// shows whether an entry was really returned.
class AssetUnloadTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "common_mp", DB_ZONE_CODE);
    AddZone(2, "mp_foo", DB_ZONE_MAP);
    AddZone(3, "mp_char_body", DB_ZONE_TRANSIENT);
  }
};

TEST_F(AssetUnloadTest, WithoutKeepingDefaultsAZonesEntriesGo) {
  Load(2, ASSET_TYPE_RAWFILE, "maps/mp/mp_foo.gsc", 0x01);
  Load(1, ASSET_TYPE_RAWFILE, "codescripts/$default", 0x02);
  // Read after both loads, so the rise by one below counts only the entry of the unloaded zone.
  int32_t freeEntries = DB_GetFreeEntryCount();
  Unload({2}, 0);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "maps/mp/mp_foo.gsc"));
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, "codescripts/$default"));
  EXPECT_EQ(DB_GetFreeEntryCount(), freeEntries + 1);
}

TEST_F(AssetUnloadTest, KeepingDefaultsTurnsTheEntryIntoADefaultInItsOwnHeader) {
  Load(1, ASSET_TYPE_RAWFILE, "codescripts/$default", 0x0D);
  XAssetEntry* entry = Load(2, ASSET_TYPE_RAWFILE, "maps/mp/mp_foo.gsc", 0x01);
  // The lookup marks the entry in use. Without it the sweep at the end would free the entry, as
  // the next test shows.
  XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_RAWFILE, "maps/mp/mp_foo.gsc", 0);
  Unload({2}, 1);
  EXPECT_EQ(entry->header.data, header.data);
  // The entry no longer belongs to zone 2, so unloading that zone again wouldn't concern it.
  EXPECT_EQ(entry->zoneIndex, 0);
  EXPECT_EQ(Fill(header), 0x0D);
  EXPECT_STREQ(header.rawfile->name, "maps/mp/mp_foo.gsc");
  EXPECT_TRUE(DB_IsAssetMissingOrDefault(ASSET_TYPE_RAWFILE, "maps/mp/mp_foo.gsc"));
  // Still in use: the sweep keeps it, with its name held by the database.
  Sweep();
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "maps/mp/mp_foo.gsc"), entry);
  EXPECT_STREQ(header.rawfile->name, "maps/mp/mp_foo.gsc");
}

TEST_F(AssetUnloadTest, SweepFreesDefaultEntriesThatNothingUses) {
  Load(1, ASSET_TYPE_RAWFILE, "codescripts/$default", 0x0D);
  Load(2, ASSET_TYPE_RAWFILE, "maps/mp/unused.gsc", 0x01);
  DB_LockWrite();
  DB_CreateDefaultAssetEntry(ASSET_TYPE_RAWFILE, "never_used");
  DB_UnlockWrite();
  Unload({2}, 1);
  ASSERT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, "maps/mp/unused.gsc"));
  // Counted after the unload, when both unused default entries still exist: the one left by zone 2
  // and the one created by hand. The sweep returns exactly these two, while the default asset
  // itself stays because zone 1 loaded it.
  int32_t freeEntries = DB_GetFreeEntryCount();
  Sweep();
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "maps/mp/unused.gsc"));
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, "never_used"));
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, "codescripts/$default"));
  EXPECT_EQ(DB_GetFreeEntryCount(), freeEntries + 2);
}

TEST_F(AssetUnloadTest, TypesWithoutDefaultAreZeroFilledOrFatal) {
  XAssetEntry* ents = Load(2, ASSET_TYPE_MAP_ENTS, "maps/mp/mp_foo.d3dbsp", 0x77);
  Unload({2}, 1);
  // Map entities have no default to copy, so the record is cleared to zero and only the name is
  // kept.
  EXPECT_EQ(Fill(ents->header), 0);
  EXPECT_STREQ(ents->header.mapEnts->name, "maps/mp/mp_foo.d3dbsp");

  Load(2, ASSET_TYPE_FX, "fx/smoke", 0x01);  // no "fx/misc/missing_fx" loaded
  // For fx a default is required, and keeping one while none is loaded is fatal. Unload never
  // reaches its own unlock then, so the error path has to release the lock.
  std::string message = QzTest_FatalMessage([] { Unload({2}, 1); });
  EXPECT_EQ(message, "\x1f" "Could not load default asset for asset type 'fx'");
  Com_ResetErrorStateForTest();
  ExpectLockFree();
}

TEST_F(AssetUnloadTest, ReleaseHandlerRunsWhenTheMapWorldGoes) {
  XAssetEntry* world = Load(2, ASSET_TYPE_COM_MAP, "maps/mp/mp_foo.d3dbsp", 0x01);
  // Set by hand, so that the 0 read after the unload must come from the release step.
  world->header.comWorld->isInUse = 1;
  Unload({2}, 0);
  EXPECT_EQ(world->header.comWorld->isInUse, 0);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_COM_MAP, "maps/mp/mp_foo.d3dbsp"));
}

TEST_F(AssetUnloadTest, TransientZonesEntriesAreListedAndATransientChangeVisitsOnlyThem) {
  XAssetEntry* body = Load(3, ASSET_TYPE_XMODEL, "body_a", 0x01);
  EXPECT_TRUE(body->flags & ASSET_ENTRY_TRANSIENT);
  ASSERT_EQ(DB_GetTransientEntryCount(), 1);
  // The row records the bucket and the zone rather than the entry, which is why a transient change
  // walks whole buckets.
  EXPECT_EQ(DB_GetTransientEntryRow(0)->bucket, DB_AssetBucket(ASSET_TYPE_XMODEL, "body_a"));
  EXPECT_EQ(DB_GetTransientEntryRow(0)->zoneIndex, 3u);
  Load(2, ASSET_TYPE_XMODEL, "map_model", 0x02);
  EXPECT_EQ(DB_GetTransientEntryCount(), 1);

  g_transientOnlyChange = true;
  // Zone 2 is named in the call as well, yet map_model survives, because its bucket isn't listed.
  // The check depends on the two model names falling into different buckets; in a shared one,
  // map_model would be visited too.
  Unload({3, 2}, 0);  // only the listed buckets are walked
  g_transientOnlyChange = false;
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_XMODEL, "body_a"));
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_XMODEL, "map_model"));
  DB_RemoveTransientEntriesForZone(3);
  EXPECT_EQ(DB_GetTransientEntryCount(), 0);
}

TEST_F(AssetUnloadTest, FlagResetKeepsOnlyTheTransientFlag) {
  XAssetEntry* body = Load(3, ASSET_TYPE_XMODEL, "body_a", 0x01);
  XAssetEntry* other = Load(2, ASSET_TYPE_XMODEL, "map_model", 0x02);
  DB_FindAssetHeader(ASSET_TYPE_XMODEL, "body_a", 0);
  DB_FindAssetHeader(ASSET_TYPE_XMODEL, "map_model", 0);
  // Compared as a whole value, not by mask, to make sure that exactly these two flags are set
  // before the reset.
  ASSERT_EQ(body->flags, ASSET_ENTRY_TRANSIENT | ASSET_ENTRY_IN_USE);
  DB_ResetAssetEntryFlags();
  EXPECT_EQ(body->flags, ASSET_ENTRY_TRANSIENT);
  EXPECT_EQ(other->flags, 0);
}

TEST_F(AssetUnloadTest, FreeingEverythingEmptiesTheHash) {
  XAssetEntry* entry = Load(1, ASSET_TYPE_FX, "fx/a", 0x01);
  // The zones' flags differ, so this copy takes an entry and a header of its own. Both must be
  // returned as well for the free count to reach its maximum.
  Load(2, ASSET_TYPE_FX, "fx/a", 0x02);  // kept aside
  Load(2, ASSET_TYPE_RAWFILE, "b", 0x02);
  DB_LockWrite();
  DB_FreeAllXAssetEntries();
  DB_UnlockWrite();
  EXPECT_EQ(DB_GetFreeEntryCount(), XASSET_ENTRY_POOL_SIZE - 1);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_FX, "fx/a"));
  // The headers went back to their pools: the next record taken is the last one given back.
  DB_LockWrite();
  XAssetHeader again = DB_AllocXAssetHeader(ASSET_TYPE_FX);
  DB_UnlockWrite();
  // The pool reuses records last in, first out, so this also shows the order of freeing: the
  // waiting version's header goes back before the live one.
  EXPECT_EQ(again.data, entry->header.data);
}

}  // namespace
