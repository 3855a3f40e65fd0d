// Lookups while zones load: outside the database thread a miss waits for the database to be
// idle, so an asset still loading is found rather than replaced by a default; the database
// thread itself never waits.
#include <atomic>
#include <chrono>
#include <thread>

#include "database/assets/game_data.h"
#include "db_fixture.h"
#include "database/zones_test_support.h"
#include "platform/thread.h"

namespace {

class AssetWaitTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "common_mp", DB_ZONE_CODE);
    AddZone(2, "mp_foo", DB_ZONE_MAP);
    Load(1, ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 0x0D);
  }

  // Plays the database thread: after a short delay links the asset, then signals idle.
  std::thread LoadLater(const char* name, uint8_t fill) {
    XAssetHeader loaded = MakeRecord(ASSET_TYPE_STRINGTABLE, name, fill);
    return std::thread([loaded]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      g_loadingZoneIndex = 2;
      DB_LockWrite();
      DB_LinkXAssetEntry(ASSET_TYPE_STRINGTABLE, &loaded);
      DB_UnlockWrite();
      Sys_SetDatabaseIdle(false);
    });
  }
};

TEST_F(AssetWaitTest, MissWhileZonesLoadWaitsForTheAssetInsteadOfADefault) {
  Sys_ClearDatabaseIdle();
  std::thread loader = LoadLater("mp/late.csv", 0x42);
  XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/late.csv", 1);
  loader.join();
  ASSERT_NE(header.data, nullptr);
  EXPECT_EQ(Fill(header), 0x42);
  EXPECT_FALSE(DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, "mp/late.csv"));
  EXPECT_TRUE(DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/late.csv")->flags & ASSET_ENTRY_IN_USE);
}

TEST_F(AssetWaitTest, DefaultEntryFoundWhileZonesLoadIsNotHandedOutBeforeTheLoadEnds) {
  DB_LockWrite();
  XAssetEntry* placeholder = DB_CreateDefaultAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/pending.csv");
  DB_UnlockWrite();
  Sys_ClearDatabaseIdle();
  std::thread loader = LoadLater("mp/pending.csv", 0x42);
  XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/pending.csv", 1);
  loader.join();
  // The real asset went into the default entry's header while the lookup waited.
  EXPECT_EQ(header.data, placeholder->header.data);
  EXPECT_EQ(Fill(header), 0x42);
  EXPECT_EQ(placeholder->zoneIndex, 2);
}

// A lookup on another thread that misses while zones load stops waiting once the main thread
// starts a transient-only change, and gets a default though the database is still busy.
TEST_F(AssetWaitTest, MissOnAnotherThreadStopsWaitingWhenATransientOnlyChangeStarts) {
  Sys_ClearDatabaseIdle();
  std::atomic<bool> done{false};
  XAssetHeader header{};
  std::thread lookup([&] {
    header = DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/transient_only.csv", 1);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(done) << "the lookup waits while the database is busy";
  g_transientOnlyChange = true;
  for (int i = 0; i < 5000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool returned = done;
  if (!returned) Sys_SetDatabaseIdle(false);  // let the thread go before failing
  lookup.join();
  ASSERT_TRUE(returned) << "the lookup still waited after the transient-only change began";
  ASSERT_NE(header.data, nullptr);
  EXPECT_EQ(Fill(header), 0x0D);
  EXPECT_TRUE(DB_IsAssetMissingOrDefault(ASSET_TYPE_STRINGTABLE, "mp/transient_only.csv"));
}

// The lookup runs on the real database thread, in the middle of a zone load: a second thread
// in the database's slot would take the slot from that thread for the rest of the program.
class AssetWaitOnDatabaseThread : public zonetest::ZonesFixture {
 protected:
  static inline XAssetHeader s_found;
  static inline std::atomic<int> s_lookups;

  // The test raw-file reader, followed by a lookup of an asset that no zone provides.
  static void ReadAndLookUp(void* header, bool atStreamStart) {
    zonetest::ReadTestRawFile(header, atStreamStart);
    s_found = DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/dbthread.csv", 1);
    ++s_lookups;
  }
};

TEST_F(AssetWaitOnDatabaseThread, DatabaseThreadGetsADefaultAtOnceAndDoesNotMarkIt) {
  s_found.data = nullptr;
  s_lookups = 0;
  AddZone(1, "common_mp", DB_ZONE_CODE);
  DbFixture::Load(1, ASSET_TYPE_STRINGTABLE, "mp/defaultStringTable.csv", 0x0D);
  WriteZone("mp_a", {{"a.txt", "a"}});
  DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = &ReadAndLookUp;
  // While the zone loads the database is busy: any other thread's miss would wait here.
  ZonesFixture::Load("mp_a", DB_ZONE_MAP);
  ASSERT_EQ(DatabaseThreadFatal(), "");
  ASSERT_EQ(s_lookups.load(), 1);
  ASSERT_NE(s_found.data, nullptr);
  EXPECT_EQ(Fill(s_found), 0x0D);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/dbthread.csv");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags & ASSET_ENTRY_IN_USE, 0);
}

}  // namespace
