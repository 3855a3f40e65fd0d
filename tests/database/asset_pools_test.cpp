// The per-type pools: hand-out order, reuse, the exact limit errors and the single-record types.
#include <cstdint>
#include <string>

#include "database/asset_types.h"
#include "database/assets/materials.h"
#include "db_fixture.h"

namespace {

// Takes records straight from the per-type pools, without entries or the hash, and checks their
// addresses, their reuse and the error raised when a pool is empty. Take and GiveBack wrap each
// pool call in the writer lock. The fixture rebuilds the pools before each test, so the first
// record taken is record 0 and the limits can be counted from zero. The later tests read the type
// tables instead: names, sizes, default names and the place of the name pointer within a record.
class AssetPoolsTest : public DbFixture {
 protected:
  static XAssetHeader Take(XAssetType type) {
    DB_LockWrite();
    XAssetHeader header = DB_AllocXAssetHeader(type);
    DB_UnlockWrite();
    return header;
  }
  static void GiveBack(XAssetType type, XAssetHeader header) {
    DB_LockWrite();
    DB_FreeXAssetHeader(type, header);
    DB_UnlockWrite();
  }
};

TEST_F(AssetPoolsTest, RecordsAreHandedOutInIndexOrderAndReusedLastInFirstOut) {
  const size_t size = static_cast<size_t>(DB_GetXAssetTypeSize(ASSET_TYPE_WEAPON));
  XAssetHeader records[8];
  for (auto& r : records) r = Take(ASSET_TYPE_WEAPON);
  for (int i = 1; i < 8; ++i) {
    // Record i lies exactly i record sizes after record 0, so the pool is one contiguous array and
    // an index can be computed from an address.
    EXPECT_EQ(static_cast<char*>(records[i].data) - static_cast<char*>(records[0].data), static_cast<ptrdiff_t>(size * i));
  }
  GiveBack(ASSET_TYPE_WEAPON, records[5]);
  EXPECT_EQ(Take(ASSET_TYPE_WEAPON).data, records[5].data);
  // Freed in the order 2, 6 and taken back in the order 6, 2: the free list works as a stack.
  GiveBack(ASSET_TYPE_WEAPON, records[2]);
  GiveBack(ASSET_TYPE_WEAPON, records[6]);
  EXPECT_EQ(Take(ASSET_TYPE_WEAPON).data, records[6].data);
  EXPECT_EQ(Take(ASSET_TYPE_WEAPON).data, records[2].data);
  // Then the untouched records, still in order.
  EXPECT_EQ(static_cast<char*>(Take(ASSET_TYPE_WEAPON).data) - static_cast<char*>(records[0].data),
            static_cast<ptrdiff_t>(size * 8));
}

TEST_F(AssetPoolsTest, TakingOneRecordMoreThanThePoolHoldsIsFatalWithTheLimit) {
  struct Case {
    XAssetType type;
    // Written out here instead of being read from the table, so that a changed pool size fails the
    // test.
    int32_t poolSize;
    const char* message;
  };
  const Case cases[] = {
      {ASSET_TYPE_WEAPON, 160, "\x1f" "Exceeded limit of 160 'weapon' assets.\n"},
      {ASSET_TYPE_ATTACHMENT, 96, "\x1f" "Exceeded limit of 96 'attachment' assets.\n"},
      {ASSET_TYPE_MENU, 256, "\x1f" "Exceeded limit of 256 'menu' assets.\n"},
      {ASSET_TYPE_VERTEXSHADER, 1, "\x1f" "Exceeded limit of 1 'vertexshader' assets.\n"},
      {ASSET_TYPE_LOCALIZE, 8800, "\x1f" "Exceeded limit of 8800 'localize' assets.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DB_XAssetTypeNames[c.type]);
    EXPECT_EQ(DB_XAssetPoolSizes[c.type], c.poolSize);
    // Uses up the pool without giving anything back. Each type has a pool of its own, so the cases
    // don't affect one another.
    for (int32_t i = 0; i < c.poolSize; ++i) ASSERT_NE(Take(c.type).data, nullptr);
    // Take isn't used here because the error leaves the function before any unlock is reached. The
    // lambda takes the lock alone and relies on the error path to release it.
    std::string message = QzTest_FatalMessage([&] {
      DB_LockWrite();
      DB_AllocXAssetHeader(c.type);
    });
    EXPECT_EQ(message, c.message);
    Com_ResetErrorStateForTest();
    ExpectLockFree();  // the error let the writer lock go
  }
}

TEST_F(AssetPoolsTest, SingleRecordMapTypesAlwaysHandOutTheirOneRecord) {
  for (XAssetType type : {ASSET_TYPE_COL_MAP_MP, ASSET_TYPE_COM_MAP, ASSET_TYPE_GFX_MAP, ASSET_TYPE_FX_MAP}) {
    XAssetHeader first = Take(type);
    GiveBack(type, first);
    EXPECT_EQ(Take(type).data, first.data);
    // Nothing was given back between this call and the one before, yet the same record comes out:
    // these types keep no free list and can't run out.
    EXPECT_EQ(Take(type).data, first.data);
  }
  // A pool of one record with a free list still runs out.
  ASSERT_NE(Take(ASSET_TYPE_SNDDRIVERGLOBALS).data, nullptr);
  // An empty message means that no fatal error was raised, so any other text proves that the
  // second take failed.
  EXPECT_NE(QzTest_FatalMessage([] {
              DB_LockWrite();
              DB_AllocXAssetHeader(ASSET_TYPE_SNDDRIVERGLOBALS);
            }),
            "");
}

TEST_F(AssetPoolsTest, MaterialRecordsAreFoundByIndex) {
  XAssetHeader first = Take(ASSET_TYPE_MATERIAL);
  XAssetHeader second = Take(ASSET_TYPE_MATERIAL);
  EXPECT_EQ(DB_GetMaterialByIndex(0), first.material);
  EXPECT_EQ(DB_GetMaterialByIndex(1), second.material);
  // The stride between neighbouring records is the record size, so this pins the size of a
  // material at 720 bytes.
  EXPECT_EQ(reinterpret_cast<char*>(DB_GetMaterialByIndex(1)) - reinterpret_cast<char*>(DB_GetMaterialByIndex(0)), 720);
}

TEST_F(AssetPoolsTest, VectorFieldRecordsAre16ByteAligned) {
  // Several records are needed, not just one: an aligned first record wouldn't reveal a record
  // size that isn't a multiple of 16. With a size of 24, for instance, record 1 would start at
  // remainder 8.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(Take(ASSET_TYPE_VECTORFIELD).data) % 16, 0u);
}

TEST_F(AssetPoolsTest, NamesAreReadAtEachTypesNamePlace) {
  struct Case {
    XAssetType type;
    // Byte offset of the name pointer from the start of the record.
    size_t place;
  };
  const Case cases[] = {{ASSET_TYPE_XMODEL, 0},       {ASSET_TYPE_IMAGE, 48},        {ASSET_TYPE_LOCALIZE, 8},
                        {ASSET_TYPE_MENU, 8},         {ASSET_TYPE_SNDCURVE, 8},      {ASSET_TYPE_REVERBSENDCURVE, 8},
                        {ASSET_TYPE_COLORIZATION, 40}, {ASSET_TYPE_TONEMAPPING, 104}, {ASSET_TYPE_WEAPON, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(DB_XAssetTypeNames[c.type]);
    alignas(16) uint8_t record[2600] = {};
    const char* name = "some/name";
    std::memcpy(record + c.place, &name, sizeof(name));
    XAsset asset{c.type, XAssetHeader{record}};
    // On char pointers EXPECT_EQ compares addresses, so this checks that the stored pointer itself
    // is returned and not a copy of the text.
    EXPECT_EQ(DB_GetXAssetName(&asset), name);
    const char* other = "other";
    DB_SetXAssetName(&asset, other);
    const char* stored;
    std::memcpy(&stored, record + c.place, sizeof(stored));
    EXPECT_EQ(stored, other);
  }
}

// These types still have a name, so messages can print it, but a null pool and size 0 mean that no
// record can be taken for them.
TEST_F(AssetPoolsTest, TypesWithoutTablesHaveNoPool) {
  for (XAssetType type : {ASSET_TYPE_UI_MAP, ASSET_TYPE_AITYPE, ASSET_TYPE_MPTYPE, ASSET_TYPE_CHARACTER, ASSET_TYPE_XMODELALIAS}) {
    EXPECT_EQ(DB_XAssetPools[type], nullptr);
    EXPECT_EQ(DB_XAssetPoolSizes[type], 0);
    EXPECT_NE(DB_XAssetTypeNames[type], nullptr);
  }
  EXPECT_STREQ(DB_XAssetTypeNames[ASSET_TYPE_WEAPON], "weapon");
  EXPECT_STREQ(DB_XAssetDefaultNames[ASSET_TYPE_WEAPON], "defaultweapon_mp");
  EXPECT_STREQ(DB_XAssetDefaultNames[ASSET_TYPE_GFX_MAP], "");
}

}  // namespace
