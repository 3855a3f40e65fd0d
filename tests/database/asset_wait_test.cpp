// Lookups while zones load: outside the database thread a miss waits for the database to be
// idle, so an asset still loading is found rather than replaced by a default; the database
// thread itself never waits.
#include <atomic>
#include <chrono>
#include <thread>

#include "core/threads.h"
#include "database/assets/game_data.h"
#include "db_fixture.h"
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

TEST_F(AssetWaitTest, DatabaseThreadGetsADefaultAtOnceAndDoesNotMarkIt) {
  static std::atomic<bool> done;
  static XAssetHeader found;
  done = false;
  found.data = nullptr;
  Sys_ClearDatabaseIdle();  // zones "loading": any other thread would wait here
  DB_MarkDatabaseStarted();
  // The stand-in takes the database slot; the slot goes back to the thread that held it, or
  // the zone loads of later tests would no longer run as the database thread's (their fatal
  // errors unwound instead of ending the thread, their lookups waiting on themselves).
  struct SlotBack {
    ThreadSlot saved = s_threadSlots[THREAD_SLOT_DATABASE];
    ~SlotBack() {
      ThreadSlot& slot = s_threadSlots[THREAD_SLOT_DATABASE];
      slot.entry = saved.entry;
      slot.threadId = saved.threadId;
      slot.handle = saved.handle;
      slot.processor = saved.processor;
    }
  } slotBack;
  ASSERT_TRUE(Sys_StartDatabaseThread([](uint32_t) {
    found = DB_FindAssetHeader(ASSET_TYPE_STRINGTABLE, "mp/dbthread.csv", 1);
    done = true;
    for (;;) Plat_Sleep(1000);  // the slot's thread lives as long as the process
  }));
  for (int i = 0; i < 5000 && !done; ++i) Plat_Sleep(1);
  ASSERT_TRUE(done);
  ASSERT_NE(found.data, nullptr);
  EXPECT_EQ(Fill(found), 0x0D);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_STRINGTABLE, "mp/dbthread.csv");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->flags & ASSET_ENTRY_IN_USE, 0);
}

}  // namespace
