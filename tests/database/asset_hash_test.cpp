// The name hash and lookup: the hash itself, bucket collisions, case, misses with and without
// a default, and the entry pool's limit.
#include <set>
#include <string>

#include "database/assets/game_data.h"
#include "database/assets/weapons.h"
#include "database/assets/world.h"
#include "db_fixture.h"

namespace {

// Drives the name hash through the database's own lookups, after linking records built in memory
// into one code zone and one map zone. Load puts a record into the hash under the writer lock and
// returns its entry; the tests then compare what a lookup yields with that entry's header pointer,
// or with the fill byte that tells one record's contents from another's. The fixture renews the
// pools and the hash before each test, so free counts and record indexes can be checked as exact
// numbers. Fatal errors are caught as message strings, and the lock is taken once more afterwards
// to prove that the error released it.
class AssetHashTest : public DbFixture {
 protected:
  void SetUp() override {
    // The base setup has to come first: it zeroes g_zones and g_zoneCount, so zones added before
    // it would be wiped.
    DbFixture::SetUp();
    AddZone(1, "code_post_gfx_mp", DB_ZONE_CODE);
    AddZone(2, "mp_test", DB_ZONE_MAP);
  }
};

TEST_F(AssetHashTest, HashFoldsCaseAndSlashesAndIsSeededWithTheType) {
  // Worked through: the seed 1 gives 1 * 31 + 97 = 128 after 'a', then 128 * 31 + 98 = 4066 after
  // 'b'.
  EXPECT_EQ(DB_HashAssetName(static_cast<XAssetType>(1), "ab"), (1u * 31 + 'a') * 31 + 'b');
  EXPECT_EQ(DB_HashAssetName(ASSET_TYPE_RAWFILE, "Maps\\MP\\Foo.GSC"), DB_HashAssetName(ASSET_TYPE_RAWFILE, "maps/mp/foo.gsc"));
  // Two seeds can't meet for the same name: their difference is multiplied by 31 for each
  // character, and an odd factor never turns a nonzero difference into zero modulo 2^32.
  EXPECT_NE(DB_HashAssetName(ASSET_TYPE_RAWFILE, "foo"), DB_HashAssetName(ASSET_TYPE_SCRIPTFILE, "foo"));
  // Bytes above 127 count as negative values.
  EXPECT_EQ(DB_HashAssetName(static_cast<XAssetType>(0), "\xe9"), static_cast<uint32_t>(-23));
}

TEST_F(AssetHashTest, NamesMatchIgnoringCaseButASlashIsNotABackslash) {
  XAssetEntry* entry = Load(1, ASSET_TYPE_RAWFILE, "maps/mp/foo.gsc", 0x11);
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_RAWFILE, "MAPS/mp/Foo.gsc", 0).data, entry->header.data);
  // The hash folds the slashes, so both spellings lead to the same bucket. The miss checked next
  // therefore comes from the name comparison within the bucket, not from looking in the wrong
  // place.
  EXPECT_EQ(DB_AssetBucket(ASSET_TYPE_RAWFILE, "maps\\mp\\foo.gsc"), DB_AssetBucket(ASSET_TYPE_RAWFILE, "maps/mp/foo.gsc"));
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_RAWFILE, "maps\\mp\\foo.gsc", 0).data, nullptr);
  // Same name, other type: another asset.
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "maps/mp/foo.gsc", 0).data, nullptr);
}

TEST_F(AssetHashTest, AssetsSharingABucketAreFoundApartAndUnlinkedApart) {
  // Find three rawfile names that land in one bucket.
  std::vector<std::string> names;
  std::string first = "collide/0";
  uint32_t bucket = DB_AssetBucket(ASSET_TYPE_RAWFILE, first.c_str());
  names.push_back(first);
  // The cap on i ends the search even if too few names collide; the size assertion below then
  // fails instead of the test running on without end.
  for (int i = 1; names.size() < 3 && i < 5000000; ++i) {
    std::string name = "collide/" + std::to_string(i);
    if (DB_AssetBucket(ASSET_TYPE_RAWFILE, name.c_str()) == bucket) names.push_back(name);
  }
  ASSERT_EQ(names.size(), 3u);
  XAssetEntry* a = Load(1, ASSET_TYPE_RAWFILE, names[0].c_str(), 0xA1);
  // Only this entry belongs to zone 2. As it is linked second of three, it sits in the middle of
  // the chain whichever end new entries join, so unloading zone 2 tests unlinking between two
  // neighbours.
  XAssetEntry* b = Load(2, ASSET_TYPE_RAWFILE, names[1].c_str(), 0xB2);
  XAssetEntry* c = Load(1, ASSET_TYPE_RAWFILE, names[2].c_str(), 0xC3);
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_RAWFILE, names[0].c_str(), 0).data, a->header.data);
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_RAWFILE, names[1].c_str(), 0).data, b->header.data);
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_RAWFILE, names[2].c_str(), 0).data, c->header.data);
  EXPECT_EQ(Fill(b->header), 0xB2);
  // Unloading the zone of the middle entry leaves the other two linked.
  Unload({2}, 0);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_RAWFILE, names[1].c_str()));
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, names[0].c_str()));
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_RAWFILE, names[2].c_str()));
  Unload({1}, 0);
  // The table holds entry indexes, and 0 means an empty bucket. That works because entry 0 is
  // never handed out, as the entry pool test below shows.
  EXPECT_EQ(g_assetHashTable[bucket], 0u);
}

TEST_F(AssetHashTest, MissingNameWithoutDefaultIsNull) {
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/nothere.csv", 0).data, nullptr);
  EXPECT_FALSE(DB_AssetExists(ASSET_TYPE_STRINGTABLE, "mp/nothere.csv"));
  EXPECT_TRUE(DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, "mp/nothere.csv"));
}

TEST_F(AssetHashTest, MissingNameWithDefaultCarriesTheNameAndTheDefaultContents) {
  // The default asset is an ordinary asset under the type's default name. It has to be linked
  // before the miss, because the contents of the new entry are taken from it.
  XAssetEntry* base = Load(1, ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 0x5D);
  XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/custom.csv", 1);
  ASSERT_NE(header.data, nullptr);
  EXPECT_NE(header.data, base->header.data);
  EXPECT_STREQ(header.stringTable->name, "mp/custom.csv");
  EXPECT_EQ(Fill(header), 0x5D);
  // The two checks answer different questions. An entry made from the default exists in the hash,
  // yet still counts as missing because no zone supplied it; the default asset itself, loaded by
  // zone 1, doesn't count as missing.
  EXPECT_TRUE(DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, "mp/custom.csv"));
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_STRINGTABLE, "mp/custom.csv"));
  EXPECT_FALSE(DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv"));
  // The second lookup finds the same default entry, handed out to this thread.
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "MP/CUSTOM.CSV", 1).data, header.data);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/custom.csv");
  ASSERT_NE(entry, nullptr);
  // Zone index 0 marks an entry that no zone loaded. The tests enter their zones from slot 1
  // upwards, so the two can't be confused.
  EXPECT_EQ(entry->zoneIndex, 0);
  EXPECT_TRUE(entry->flags & ASSET_ENTRY_IN_USE);
}

TEST_F(AssetHashTest, FoundAssetIsMarkedInUseOnFirstLookup) {
  XAssetEntry* entry = Load(1, ASSET_TYPE_WEAPON, "ak47_mp", 0x47);
  EXPECT_EQ(entry->flags & ASSET_ENTRY_IN_USE, 0);
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_WEAPON, "ak47_mp", 1).data, entry->header.data);
  EXPECT_TRUE(entry->flags & ASSET_ENTRY_IN_USE);
  // The existence checks mark nothing.
  Load(1, ASSET_TYPE_WEAPON, "m4_mp", 0x04);
  EXPECT_TRUE(DB_AssetExists(ASSET_TYPE_WEAPON, "m4_mp"));
  // DB_FindXAssetEntry doesn't set the flag either, which is what makes it usable here for reading
  // the flag.
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_WEAPON, "m4_mp")->flags & ASSET_ENTRY_IN_USE, 0);
}

TEST_F(AssetHashTest, MissingDefaultAssetIsFatalAndLetsTheLockGo) {
  struct Case {
    XAssetType type;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {ASSET_TYPE_WEAPON, "ak47_mp",
       "Could not load default asset 'defaultweapon_mp' for asset type 'weapon'.\nTried to load asset 'ak47_mp'."},
      {ASSET_TYPE_COL_MAP_MP, "maps/mp/mp_foo.d3dbsp",
       "Couldn't find the bsp for this map.  Please build the fast file associated with maps/mp/mp_foo.d3dbsp and try "
       "again."},
      {ASSET_TYPE_COM_MAP, "maps/mp/mp_foo.d3dbsp",
       "Could not load default asset '' for asset type 'com_map'.\nTried to load asset 'maps/mp/mp_foo.d3dbsp'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = QzTest_FatalMessage([&] {
      // The com_map case goes through its own lookup function; the other cases use the general
      // lookup with the default allowed.
      if (c.type == ASSET_TYPE_COM_MAP) {
        DB_FindComMap(c.name);
      } else {
        DB_FindAssetHeader(c.type, c.name, 1);
      }
    });
    EXPECT_EQ(message, c.message);
    Com_ResetErrorStateForTest();
    // Taking the writer lock would block here if the fatal error had left the lock held, so a leak
    // shows as a hang rather than a failed check.
    ExpectLockFree();
  }
}

TEST_F(AssetHashTest, MissingAddonMapEntsIsNullAtOnceEvenWhileZonesLoad) {
  // With the database marked busy, an ordinary miss would wait for the idle signal. Nothing in
  // this test sends one, so a lookup that waited would never return. TearDown sets the idle state
  // again.
  Sys_ClearDatabaseIdle();
  EXPECT_EQ(DB_FindAssetHeader(ASSET_TYPE_ADDON_MAP_ENTS, "maps/mp/mp_foo.d3dbsp", 1).data, nullptr);
}

TEST_F(AssetHashTest, SoundIndexIsTheRecordIndexInTheSoundPool) {
  Load(1, ASSET_TYPE_SOUND, "null", 0);
  Load(1, ASSET_TYPE_SOUND, "weap_fire", 0);
  // Starts at a value neither lookup produces, so both results below must have been written by the
  // call. A miss writes 0 as well as returning 0, and 0 is also the index of the first sound
  // loaded, "null".
  uint16_t index = 99;
  EXPECT_EQ(DB_GetSoundIndex("WEAP_FIRE", &index), 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(DB_GetSoundIndex("missing", &index), 0);
  EXPECT_EQ(index, 0);
}

TEST_F(AssetHashTest, EntryPoolHoldsAllButEntryZero) {
  EXPECT_EQ(DB_GetFreeEntryCount(), XASSET_ENTRY_POOL_SIZE - 1);
  // com_map assets share their single record, so only the entries run out.
  std::vector<std::string> names(XASSET_ENTRY_POOL_SIZE - 1);
  for (size_t i = 0; i < names.size(); ++i) names[i] = "maps/mp/m" + std::to_string(i);
  static uint8_t record[sizeof(ComWorld)];
  // This loop bypasses Load, so it has to do what Load does by hand: hold the writer lock and set
  // the loading zone before linking.
  DB_LockWrite();
  g_loadingZoneIndex = 2;
  for (const std::string& name : names) {
    XAssetHeader loaded{record};
    DB_SetXAssetHeaderName(ASSET_TYPE_COM_MAP, loaded, name.c_str());
    DB_LinkXAssetEntry(ASSET_TYPE_COM_MAP, &loaded);
  }
  DB_UnlockWrite();
  EXPECT_EQ(DB_GetFreeEntryCount(), 0);
  std::string message = QzTest_FatalMessage([] { DB_FindAssetHeader(ASSET_TYPE_RAWFILE, "one_more", 0); });
  EXPECT_EQ(message, "");  // a miss without default takes no entry
  message = QzTest_FatalMessage([&] { Load(1, ASSET_TYPE_RAWFILE, "one_more", 0); });
  EXPECT_EQ(message, "\x1f" "Could not allocate asset - increase XASSET_ENTRY_POOL_SIZE");
  Com_ResetErrorStateForTest();
  ExpectLockFree();
}

}  // namespace
