// Transient pools sized by the base zones' asset lists, transient zones loaded into their
// slots, and the queries against the lists.
#include <gtest/gtest.h>

#include "database/transient_entries.h"
#include "database/zones_test_support.h"

namespace zonetest {
namespace {

// Packs asset lists into raw files of base zones, lets the database read them, and checks the
// pools, files and slots that result. ListPool and ListFile describe a list, and AssetList turns
// them into the bytes a zone stores. Some tests read the lists by calling
// DB_LoadTransientAssetLists, others leave that to DB_LoadMapZones and the wait after it. The
// lists must be read before a transient zone is loaded, because its memory is a slot of the pool
// that its file is listed under.
struct ListFile {
  std::string name;
  std::vector<uint32_t> keys;
};
struct ListPool {
  std::string name;
  uint32_t slotSize;
  std::vector<ListFile> files;
};

// Low byte first whatever the host's order: 65536 becomes 00 00 01 00.
void Put32(std::string* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The asset list format: version byte, pool count, then per pool its name, slot size and
// files, per file its name, key count and keys.
std::string AssetList(const std::vector<ListPool>& pools) {
  std::string out(1, '\1');
  Put32(&out, static_cast<uint32_t>(pools.size()));
  for (const ListPool& p : pools) {
    // Terminators and number bytes put zeros inside the string, so its length marks the end, not
    // the first zero.
    out += p.name;
    out.push_back('\0');
    Put32(&out, p.slotSize);
    Put32(&out, static_cast<uint32_t>(p.files.size()));
    for (const ListFile& f : p.files) {
      out += f.name;
      out.push_back('\0');
      // The key count has one byte, so a file can list at most 255 keys.
      out.push_back(static_cast<char>(f.keys.size()));
      for (uint32_t k : f.keys) Put32(&out, k);
    }
  }
  return out;
}

// The key is the name's hash xored with the type number 4 that the queries pass. The same name
// asked for with type 3 makes another key and is not found.
uint32_t ModelKey(const char* name) { return DB_HashZoneName(name) ^ 4u; }

class TransientLists : public ZonesFixture {
 protected:
  // The two sizes go to the same pool through two lists, so a test picks how far the pool grows
  // between them. The zones are only written here; loading is left to the test.
  void WriteBaseZones(uint32_t headSize, uint32_t updatedHeadSize) {
    WriteZone("code_post_gfx_mp", {{"codescripts/$default", ""}, {"maps/mp/gametypes/_gametypes.txt", "war"}});
    WriteZone("common_core_mp",
              {{"transient/common_core_mp.asslist",
                AssetList({{"mp_char_head", headSize, {{"tr_head_a", {ModelKey("head_a_model")}}}},
                           {"mp_char_body", 65536, {{"tr_body_a", {ModelKey("body_a_model")}}}},
                           {"mp_char_viewhands", 1, {{"tr_hands_a", {}}}}})}});
    // The update list names tr_head_a again (kept once) and adds tr_head_b.
    WriteZone("common_core_dlc_updated_mp",
              {{"transient/common_core_dlc_updated_mp.asslist",
                AssetList({{"mp_char_head",
                            updatedHeadSize,
                            {{"tr_head_a", {ModelKey("head_a_model")}}, {"tr_head_b", {ModelKey("head_b_model")}}}}})}});
    WriteZone("mp_t", {{"map.txt", "m"}});
  }
};

TEST_F(TransientLists, PoolSlotSizesAreRoundedUp) {
  DB_LockWrite();
  int32_t pool = -1;
  EXPECT_FALSE(DB_AddTransientPool("mp_char_head", 1, &pool));
  // The size is raised by 12287 and cut to a multiple of 4096: 1 gives 12288, while 0 gives 12287,
  // which is cut to 8192.
  EXPECT_EQ(DB_GetTransientPool(pool)->slotSize, 12288u);
  EXPECT_FALSE(DB_AddTransientPool("mp_char_body", 0, &pool));
  EXPECT_EQ(DB_GetTransientPool(pool)->slotSize, 8192u);
  // Growing by more than 1 MB over an earlier size is over budget; a smaller size changes nothing.
  EXPECT_FALSE(DB_AddTransientPool("mp_char_head", 1048576, &pool));
  // True reports only that the budget is exceeded, here by a step from 1 MB to 3 MB. The pool has
  // taken the new size all the same.
  EXPECT_TRUE(DB_AddTransientPool("mp_char_head", 3 * 1048576, &pool));
  EXPECT_EQ(DB_GetTransientPool(pool)->slotSize, (3u * 1048576 + 12287) & ~4095u);
  EXPECT_FALSE(DB_AddTransientPool("mp_char_head", 10, &pool));
  // A known name gets its existing pool back, so five calls leave two pools.
  EXPECT_EQ(DB_GetTransientPoolCount(), 2);
  DB_UnlockWrite();
}

TEST_F(TransientLists, BaseZoneListsSizeThePoolsAndTransientZonesLoadIntoSlots) {
  WriteBaseZones(65536, 131072);
  FFWZone transient;
  AddRawFiles(&transient, {{"tr.txt", std::string(3000, 't')}});
  WriteZone("tr_head_a", transient);
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  DB_LoadMapZones("mp_t", 0);
  DB_WaitUntilZonesLoaded();
  ASSERT_EQ(DatabaseThreadFatal(), "");

  ASSERT_TRUE(DB_AreTransientListsLoaded());
  // Pools keep the order in which the first list names them: head 0, body 1, viewhands 2.
  ASSERT_EQ(DB_GetTransientPoolCount(), 3);
  EXPECT_EQ(DB_GetTransientPool(0)->slotSize, (131072u + 12287) & ~4095u);  // the larger size wins
  EXPECT_EQ(DB_GetTransientPool(0)->slotCount, 18u);
  EXPECT_EQ(DB_GetTransientPool(1)->slotCount, 18u);
  EXPECT_EQ(DB_GetTransientPool(2)->slotCount, 3u);
  EXPECT_EQ(DB_GetTransientPool(2)->slotSize, 12288u);
  EXPECT_EQ(DB_GetTransientFileCount(), 4);  // tr_head_a listed once
  // One key each for the models of tr_head_a, tr_body_a and tr_head_b; tr_hands_a has none.
  EXPECT_EQ(DB_GetTransientAssetCount(), 3);
  EXPECT_TRUE(DB_IsTransientAsset("head_b_model", 4));
  EXPECT_FALSE(DB_IsTransientAsset("head_b_model", 3));
  EXPECT_FALSE(DB_IsTransientAsset("other_model", 4));
  // A listed model is not resident before its transient zone is loaded, but a model that no list
  // names is reported as resident.
  EXPECT_FALSE(DB_IsTransientModelResident("head_a_model", 4));
  EXPECT_TRUE(DB_IsTransientModelResident("other_model", 4));

  // A transient zone: its memory comes from its file's slot, and its change is synced only by
  // the next change.
  Change({{"tr_head_a", DB_ZONE_TRANSIENT, 0}}, 0);
  ASSERT_EQ(DatabaseThreadFatal(), "");
  EXPECT_FALSE(Sys_AreZoneLoadsSynced());
  EXPECT_TRUE(DB_IsSyncDeferred());
  int32_t file = DB_FindTransientFile(DB_HashZoneName("tr_head_a"));
  ASSERT_GE(file, 0);
  uint8_t slot = DB_GetTransientFile(file)->slot;
  ASSERT_NE(slot, TRANSIENT_NONE);
  const TransientPool* head = DB_GetTransientPool(0);
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_RAWFILE, "tr.txt");
  ASSERT_NE(entry, nullptr);
  const uint8_t* data = GetPtr(static_cast<uint8_t*>(entry->header.data) + 16);
  // The slot number counts through the slots of all pools, while memory belongs to one pool.
  // Taking off the pool's first slot gives the index inside that memory.
  uint64_t first = static_cast<uint64_t>(head->slots - DB_GetTransientSlot(0));
  const uint8_t* slotStart = head->memory + head->slotSize * (slot - first);
  EXPECT_GE(data, slotStart);
  EXPECT_LT(data, slotStart + head->slotSize);
  EXPECT_GT(DB_GetTransientSlot(slot)->used, 0u);
  EXPECT_GT(DB_GetTransientEntryCount(), 0);

  // Freed by name: the slot goes back to the front of its pool's free list; another
  // transient zone stays.
  WriteZone("tr_body_a", {{"body.txt", "b"}});
  Change({{"tr_body_a", DB_ZONE_TRANSIENT, 0}}, 0);
  Change({{"tr_head_a", 0, DB_ZONE_TRANSIENT}}, 3);
  EXPECT_NE(DB_FindLoadedZone("tr_body_a"), 0u);
  EXPECT_EQ(RawText("body.txt"), "b");
  // Only the slot is given up; the file stays listed, so its index can still be used.
  EXPECT_EQ(DB_GetTransientFile(file)->slot, TRANSIENT_NONE);
  EXPECT_EQ(DB_GetTransientPool(0)->freeSlot, slot);
  EXPECT_EQ(DB_FindLoadedZone("tr_head_a"), 0u);
  EXPECT_TRUE(Sys_AreZoneLoadsSynced());
  // A null name frees the zones that carry the flag, where the change above freed just the one it
  // named.
  Change({{nullptr, 0, DB_ZONE_TRANSIENT}}, 3);
  EXPECT_EQ(DB_FindLoadedZone("tr_body_a"), 0u);
  EXPECT_EQ(DB_GetTransientEntryCount(), 0);

  // Dropping the base zones drops the lists.
  Change({{nullptr, 0, DB_ZONE_MAP}}, 3);
  EXPECT_FALSE(DB_AreTransientListsLoaded());
  EXPECT_EQ(DB_GetTransientFileCount(), 0);
}

TEST_F(TransientLists, AZoneThatNoListNamesCannotLoadAsTransient) {
  WriteBaseZones(65536, 65536);
  WriteZone("tr_unlisted", {{"u.txt", "u"}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  DB_LoadMapZones("mp_t", 0);
  DB_WaitUntilZonesLoaded();
  // The lists are loaded by now, so the refusal is about this name and not about absent lists.
  Change({{"tr_unlisted", DB_ZONE_TRANSIENT, 0}}, 0);
  EXPECT_NE(DatabaseThreadFatal().find("no transient file is listed for this zone"), std::string::npos);
}

TEST_F(TransientLists, APoolThatGrowsPastTheBudgetIsADropError) {
  // The second list asks for 2 MB more than the first, past the 1 MB a pool may grow.
  WriteBaseZones(65536, 65536 + 2 * 1048576);
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  // The zones are loaded singly so that the lists are read in the guarded call below, where the
  // drop error can be caught.
  Load("common_core_mp", DB_ZONE_MAP);
  Load("common_core_dlc_updated_mp", DB_ZONE_MAP);
  EXPECT_TRUE(QzTest_Unwound([] { DB_LoadTransientAssetLists(); }));
  EXPECT_STREQ(Com_GetErrorMessage(),
               ERR_LITERAL "Exceeded transient resident memory budget when allocating pools. See console log for details");
  Com_ResetErrorStateForTest();
}

TEST_F(TransientLists, WithoutListsNothingIsParsedAndTheListsStillCountAsLoaded) {
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", ""}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  DB_LoadTransientAssetLists();
  EXPECT_TRUE(DB_AreTransientListsLoaded());
  EXPECT_EQ(DB_GetTransientPoolCount(), 0);
  // The same model was not resident in the test where a list names it.
  EXPECT_TRUE(DB_IsTransientModelResident("head_a_model", 4));
}

TEST_F(TransientLists, AListLargerThanItsBufferIsADropErrorThatLeavesTheScratchAreaAsItWas) {
  std::string list = AssetList({{"mp_char_head", 4096, {{"tr_head_a", {}}}}});
  list.resize(TRANSIENT_LIST_BUFFER_SIZE, '\0');  // one byte too many with the terminator
  // The list sits in the code zone here: it is found by its raw file name, whichever zone brings
  // it.
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", ""}, {"transient/common_core_mp.asslist", list}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  uint64_t mark = Hunk_ScratchGetMark();
  EXPECT_TRUE(QzTest_Unwound([] { DB_LoadTransientAssetLists(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "rawfile 'transient/common_core_mp.asslist' exceeded max size for len 98305");
  Com_ResetErrorStateForTest();
  // The error leaves in the middle of reading, so the scratch buffer must be given back on that
  // path too.
  EXPECT_EQ(Hunk_ScratchGetMark(), mark);
}

TEST_F(TransientLists, ADamagedListIsADropError) {
  std::string list = AssetList({{"mp_char_head", 4096, {{"tr_head_a", {1, 2, 3}}}}});
  // The list has 49 bytes with its keys from byte 37. Cut to 43, it still announces three keys but
  // holds one and a half.
  list.resize(list.size() - 6);  // cut inside the keys
  WriteZone("code_post_gfx_mp", {{"codescripts/$default", ""}, {"transient/common_core_mp.asslist", list}});
  Load("code_post_gfx_mp", DB_ZONE_CODE);
  EXPECT_TRUE(QzTest_Unwound([] { DB_LoadTransientAssetLists(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "Transient asset list 'transient/common_core_mp.asslist' is damaged");
  Com_ResetErrorStateForTest();
}

}  // namespace
}  // namespace zonetest
