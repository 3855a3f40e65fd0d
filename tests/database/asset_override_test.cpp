// A second asset of a name: dropped, kept aside, overriding at once or at the next sync, and
// the restoration of the earlier versions when zones unload.
#include <string>

#include "database/assets/effects.h"
#include "database/assets/materials.h"
#include "database/assets/world.h"
#include "db_fixture.h"

namespace {

// Links several records under one name from different zones and checks which version is live,
// which ones wait behind it and what comes back when zones unload. Zones 2 and 4 have equal flags
// while 1 and 3 differ from them and from each other, because the flags decide whether a second
// copy is dropped or kept. Throughout, the address of the live header stays the same and only its
// contents change, so code holding the pointer sees the new version. Changes to entries in use may
// wait in the deferred table until DB_ApplyDeferredOverrides runs under the writer lock.
class AssetOverrideTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "common_mp", DB_ZONE_CODE);
    AddZone(2, "mp_foo", DB_ZONE_MAP);
    AddZone(3, "mp_foo_extra", DB_ZONE_GROUP_10);
    AddZone(4, "patch_mp_foo", DB_ZONE_MAP);
  }

  // The zones of the live version and of the versions kept aside, in list order.
  static std::vector<uint32_t> Versions(const XAssetEntry* entry) {
    std::vector<uint32_t> zones;
    // The versions are chained by entry index rather than by pointer. The walk ends when
    // DB_EntryAt gives null for the index that closes the list.
    for (const XAssetEntry* v = entry; v; v = DB_EntryAt(v->nextOverride)) zones.push_back(v->zoneIndex);
    return zones;
  }
};

TEST_F(AssetOverrideTest, SecondCopyFromAZoneWithEqualFlagsIsDroppedAtOnce) {
  XAssetEntry* first = Load(2, ASSET_TYPE_FX, "fx/explosion", 0x01);
  int32_t freeEntries = DB_GetFreeEntryCount();
  XAssetHeader rewritten{};
  XAssetEntry* second = Load(4, ASSET_TYPE_FX, "fx/explosion", 0x02, &rewritten);
  EXPECT_EQ(second, first);
  // The header passed in pointed at the new record, so null here can only come from the link call,
  // which reports in this way that the copy was dropped.
  EXPECT_EQ(rewritten.data, nullptr);
  EXPECT_EQ(DB_GetFreeEntryCount(), freeEntries);
  EXPECT_EQ(Fill(first->header), 0x01);
  EXPECT_EQ(Versions(first), (std::vector<uint32_t>{2}));
}

TEST_F(AssetOverrideTest, VersionsFromZonesWithOtherFlagsWaitAsideAndComeBackOnUnload) {
  XAssetEntry* entry = Load(1, ASSET_TYPE_FX, "fx/smoke", 0x01);
  // Copied by value, so that the later checks compare against the address from before any unload.
  XAssetHeader header = entry->header;
  XAssetHeader rewritten{};
  EXPECT_EQ(Load(2, ASSET_TYPE_FX, "fx/smoke", 0x02, &rewritten), entry);
  EXPECT_NE(rewritten.data, nullptr);  // the version kept aside
  EXPECT_EQ(Load(3, ASSET_TYPE_FX, "fx/smoke", 0x03), entry);
  // The first stays live; the later ones wait, the newest first.
  EXPECT_EQ(Fill(header), 0x01);
  // The live version comes first, then the waiting ones. Zone 3 was linked after zone 2 and stands
  // ahead of it, so it is the next to come back.
  EXPECT_EQ(Versions(entry), (std::vector<uint32_t>{1, 3, 2}));

  Unload({1}, 1);
  // The contents of version 3 are brought into the existing header; the entry isn't pointed at
  // another record.
  EXPECT_EQ(entry->header.data, header.data);
  EXPECT_EQ(Fill(header), 0x03);
  EXPECT_EQ(Versions(entry), (std::vector<uint32_t>{3, 2}));

  // Zone 2 only has a version waiting, so the live contents must stay untouched while the list
  // gets shorter.
  Unload({2}, 1);
  EXPECT_EQ(Fill(header), 0x03);
  EXPECT_EQ(Versions(entry), (std::vector<uint32_t>{3}));
}

TEST_F(AssetOverrideTest, UnloadingSeveralZonesAtOnceSkipsEveryVersionOfThem) {
  XAssetEntry* entry = Load(1, ASSET_TYPE_FX, "fx/fire", 0x01);
  Load(2, ASSET_TYPE_FX, "fx/fire", 0x02);
  Load(3, ASSET_TYPE_FX, "fx/fire", 0x03);
  // Live 1, aside 3 then 2: unloading 1 and 3 brings back 2.
  Unload({1, 3}, 1);
  EXPECT_EQ(Fill(entry->header), 0x02);
  EXPECT_EQ(Versions(entry), (std::vector<uint32_t>{2}));
}

TEST_F(AssetOverrideTest, SecondSingleRecordMapAssetIsFatalNamingBothZones) {
  Load(2, ASSET_TYPE_COL_MAP_MP, "maps/mp/mp_foo.d3dbsp", 0x01);
  std::string message = QzTest_FatalMessage([&] { Load(3, ASSET_TYPE_COL_MAP_MP, "maps/mp/mp_foo.d3dbsp", 0x02); });
  EXPECT_EQ(message, "Attempting to override asset 'maps/mp/mp_foo.d3dbsp' from zone 'mp_foo' with zone 'mp_foo_extra'");
  Com_ResetErrorStateForTest();
  ExpectLockFree();
}

TEST_F(AssetOverrideTest, UnusedDefaultEntryTakesTheRealAssetInItsOwnHeader) {
  Load(1, ASSET_TYPE_TRACER, "defaulttracer", 0xDD);
  // Created on behalf of the database thread's own lookups: not in use.
  DB_LockWrite();
  // Calling this directly, instead of looking the name up, leaves the entry without the in-use
  // flag. That is what allows the real asset to replace it at once rather than at the next sync.
  XAssetEntry* placeholder = DB_CreateDefaultAssetEntry(ASSET_TYPE_TRACER, "tracer_red");
  DB_UnlockWrite();
  XAssetHeader header = placeholder->header;
  EXPECT_EQ(Fill(header), 0xDD);

  XAssetHeader rewritten{};
  EXPECT_EQ(Load(2, ASSET_TYPE_TRACER, "tracer_red", 0x42, &rewritten), placeholder);
  // The loader gets back the address of the placeholder's header, so whatever it stores from here
  // on refers to the live record and not to the loaded one.
  EXPECT_EQ(rewritten.data, header.data);
  EXPECT_EQ(placeholder->header.data, header.data);
  EXPECT_EQ(Fill(header), 0x42);
  EXPECT_EQ(placeholder->zoneIndex, 2);
  EXPECT_FALSE(DB_IsAssetMissingOrDefault(ASSET_TYPE_TRACER, "tracer_red"));
}

TEST_F(AssetOverrideTest, DefaultEntryInUseIsOverriddenOnlyAtTheNextSync) {
  Load(1, ASSET_TYPE_TRACER, "defaulttracer", 0xDD);
  // The lookup both creates the default entry and marks it in use, and the mark is what makes the
  // override wait.
  XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_TRACER, "tracer_blue", 1);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_TRACER, "tracer_blue");
  ASSERT_TRUE(entry->flags & ASSET_ENTRY_IN_USE);

  Load(2, ASSET_TYPE_TRACER, "tracer_blue", 0x42);
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 1);
  EXPECT_EQ(Fill(header), 0xDD);
  // Until the sync the entry keeps its default contents and still counts as missing, although the
  // real asset has been linked.
  EXPECT_TRUE(DB_IsAssetMissingOrDefault(ASSET_TYPE_TRACER, "tracer_blue"));

  DB_LockWrite();
  // The pairs are applied under the writer lock, since this step rewrites headers that lookups may
  // be reading.
  DB_ApplyDeferredOverrides();
  DB_UnlockWrite();
  EXPECT_EQ(DB_GetDeferredOverrideCount(), 0);
  EXPECT_EQ(entry->header.data, header.data);
  EXPECT_EQ(Fill(header), 0x42);
  // Both flags are masked together, so the check fails if the in-use mark was lost and also if the
  // re-marking flag was left behind.
  EXPECT_EQ(entry->zoneIndex, 2);
  // Marked again after the change.
  EXPECT_EQ(entry->flags & (ASSET_ENTRY_IN_USE | ASSET_ENTRY_REMARKING), ASSET_ENTRY_IN_USE);
}

TEST_F(AssetOverrideTest, OverrideModeOneSwapsAtOnceAndKeepsTheOldVersionAside) {
  XAssetEntry* entry = Load(1, ASSET_TYPE_FX, "fx/spark", 0x01);
  XAssetHeader header = entry->header;
  // Marked in use on purpose: with mode 0 that would make a default entry wait, while mode 1 swaps
  // even an entry in use without going through the sync.
  DB_FindAssetHeader(ASSET_TYPE_FX, "fx/spark", 0);  // in use
  g_overrideMode = 1;
  XAssetHeader rewritten{};
  EXPECT_EQ(Load(2, ASSET_TYPE_FX, "fx/spark", 0x02, &rewritten), entry);
  EXPECT_EQ(rewritten.data, header.data);
  EXPECT_EQ(Fill(header), 0x02);
  // Compare the order {1, 3, 2} above, where the first version stays live: here the new version
  // takes the front and the old one waits behind it.
  EXPECT_EQ(Versions(entry), (std::vector<uint32_t>{2, 1}));
  EXPECT_TRUE(entry->flags & ASSET_ENTRY_IN_USE);
  g_overrideMode = 0;
  Unload({2}, 1);
  EXPECT_EQ(Fill(header), 0x01);
  EXPECT_EQ(Versions(entry), (std::vector<uint32_t>{1}));
}

TEST_F(AssetOverrideTest, TypesThatDoNotKeepVersionsApartOverrideAtTheNextSync) {
  // lightdef in override mode 0: the later zone's version wins once the loads are synced.
  XAssetEntry* entry = Load(1, ASSET_TYPE_LIGHTDEF, "light_point", 0x01);
  Load(2, ASSET_TYPE_LIGHTDEF, "light_point", 0x02);
  EXPECT_EQ(Fill(entry->header), 0x01);
  DB_LockWrite();
  DB_ApplyDeferredOverrides();
  DB_UnlockWrite();
  EXPECT_EQ(Fill(entry->header), 0x02);
  // The override doesn't discard the earlier version. It stays in the list behind the new one.
  EXPECT_EQ(Versions(entry), (std::vector<uint32_t>{2, 1}));
}

TEST_F(AssetOverrideTest, CommaNameRefersToAnAssetOfAnotherZone) {
  XAssetEntry* real = Load(1, ASSET_TYPE_FX, "fx/dust", 0x01);
  XAssetHeader rewritten{};
  // The leading comma makes the record a reference only: its own contents, 0x02, never show up,
  // and the entry of the named asset is returned.
  EXPECT_EQ(Load(2, ASSET_TYPE_FX, ",fx/dust", 0x02, &rewritten), real);
  EXPECT_EQ(rewritten.data, nullptr);
  EXPECT_EQ(Fill(real->header), 0x01);

  Load(1, ASSET_TYPE_FX, "fx/misc/missing_fx", 0x0F);
  XAssetEntry* missing = Load(2, ASSET_TYPE_FX, ",fx/absent", 0x02, &rewritten);
  // When the target doesn't exist, a default entry is made under the name without the comma. Its
  // contents come from the fx default, 0x0F, and the loader receives the header of that entry.
  EXPECT_EQ(rewritten.data, missing->header.data);
  EXPECT_EQ(missing->zoneIndex, 0);
  EXPECT_STREQ(missing->header.fx->name, "fx/absent");
  EXPECT_EQ(Fill(missing->header), 0x0F);
}

TEST_F(AssetOverrideTest, DeferredOverrideTableHolds2048Pairs) {
  Load(1, ASSET_TYPE_LOCALIZE, "CGAME_UNKNOWN", 0x01);
  ASSERT_NE(DB_FindAssetHeader(ASSET_TYPE_LOCALIZE, "MENU_WAITING", 1).data, nullptr);  // a default in use
  // Each pass queues a further pair although the name is the same every time, because the entry in
  // use remains a default until a sync. The table therefore fills exactly, and the next load
  // overflows it.
  for (int i = 0; i < DB_MAX_COPY_INFO; ++i) Load(2, ASSET_TYPE_LOCALIZE, "MENU_WAITING", 0x02);
  EXPECT_EQ(DB_GetDeferredOverrideCount(), DB_MAX_COPY_INFO);
  std::string message = QzTest_FatalMessage([&] { Load(2, ASSET_TYPE_LOCALIZE, "MENU_WAITING", 0x02); });
  EXPECT_EQ(message, "g_copyInfo exceeded");
  Com_ResetErrorStateForTest();
  // The queued pairs are still waiting at this point. TearDown applies them under the writer lock,
  // so it depends on the lock being free.
  ExpectLockFree();
}

}  // namespace
