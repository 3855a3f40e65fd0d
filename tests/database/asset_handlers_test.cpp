// Type-specific work: the menu clone keeps a live menu's run-time state, defaults of models
// and model surfaces, model replacement and the marks of evicted transient assets.
#include <cstring>

#include "database/asset_mark.h"
#include "database/assets/models.h"
#include "database/assets/ui.h"
#include "db_fixture.h"

namespace {

// Checks the work that depends on an asset's type when entries are linked, defaulted, replaced or
// marked. Most tests load records through the fixture, but a record whose inner pointers matter is
// built by hand and linked under the write lock with the loading zone set. Results are read from
// the entry's header, since an override or replacement changes the contents behind an entry that
// stays in place.
class AssetHandlersTest : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "ui_mp", DB_ZONE_UI);
    AddZone(2, "mp_foo", DB_ZONE_MAP);
  }
};

// A menu with its data record and two items, each run-time word set to `state`.
struct MenuFixture {
  // The menu will point into this object's arrays, so the fixture has to outlive every use of the
  // menu.
  uint8_t data[288] = {};
  uint8_t items[2][96] = {};
  void* itemPointers[2] = {items[0], items[1]};

  void Attach(XAssetHeader header, uint32_t state) {
    menuDef* menu = header.menu;
    menu->data = data;
    menu->itemCount = 2;
    menu->items = itemPointers;
    // Run-time state sits in three places: offset 168 of the data record, 88 of the menu itself
    // and 80 of each item.
    std::memcpy(data + 168, &state, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(menu) + 88, &state, 4);
    for (auto& item : items) std::memcpy(item + 80, &state, 4);
  }
};

uint32_t Word(const void* base, size_t offset) {
  uint32_t v;
  // Copying the bytes reads the word without relying on the alignment or type of the memory.
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, 4);
  return v;
}

TEST_F(AssetHandlersTest, OverridingALiveMenuKeepsItsRunTimeState) {
  XAssetEntry* live = Load(1, ASSET_TYPE_MENU, "main_menu", 0x01);
  MenuFixture liveParts;
  liveParts.Attach(live->header, 0x1111);
  DB_FindAssetHeader(ASSET_TYPE_MENU, "main_menu", 0);

  g_overrideMode = 1;
  // Built by hand because its data and items must be attached before linking, when the state is
  // carried over.
  XAssetHeader loaded = MakeRecord(ASSET_TYPE_MENU, "main_menu", 0x02);
  MenuFixture newParts;
  newParts.Attach(loaded, 0x2222);
  g_loadingZoneIndex = 2;
  DB_LockWrite();
  DB_LinkXAssetEntry(ASSET_TYPE_MENU, &loaded);
  DB_UnlockWrite();

  menuDef* menu = live->header.menu;
  EXPECT_EQ(menu->data, newParts.data);  // the new menu's contents
  // The new parts held 0x2222 before the link; reading 0x1111 shows the live menu's state was
  // written into them.
  EXPECT_EQ(Word(menu->data, 168), 0x1111u);
  EXPECT_EQ(Word(menu, 88), 0x1111u);
  EXPECT_EQ(Word(menu->items[0], 80), 0x1111u);
  EXPECT_EQ(Word(menu->items[1], 80), 0x1111u);
}

TEST_F(AssetHandlersTest, DefaultModelIsFlaggedAndFx100SurfacesAreRemembered) {
  XAssetHeader surfsRecord = MakeRecord(ASSET_TYPE_XMODELSURFS, "FX100", 0);
  static int surfaceArray[4];
  // The pointer has to be set before linking, because linking is what remembers it.
  surfsRecord.modelSurfs->surfs = surfaceArray;
  g_loadingZoneIndex = 1;
  DB_LockWrite();
  DB_LinkXAssetEntry(ASSET_TYPE_XMODELSURFS, &surfsRecord);
  DB_UnlockWrite();
  EXPECT_EQ(DB_GetDefaultModelSurfaces(), surfaceArray);

  XAssetEntry* base = Load(1, ASSET_TYPE_XMODEL, "void", 0x00);
  // No such model is loaded, so the final 1 asks for a default, made from the model "void" but
  // under the requested name.
  XAssetHeader model = DB_FindAssetHeader(ASSET_TYPE_XMODEL, "missing_model", 1);
  EXPECT_TRUE(base->header.model->flags & XMODEL_FLAG_DEFAULT_SURFACES);
  EXPECT_TRUE(model.model->flags & XMODEL_FLAG_DEFAULT_SURFACES);
  EXPECT_STREQ(model.model->name, "missing_model");
}

TEST_F(AssetHandlersTest, ReplacingAModelCopiesTheSourceAndKeepsTheName) {
  XAssetEntry* target = Load(2, ASSET_TYPE_XMODEL, "vehicle_a", 0x0A);
  Load(2, ASSET_TYPE_XMODEL, "vehicle_b", 0x0B);
  DB_ReplaceModel("vehicle_a", "vehicle_b");
  // The same entry now shows the source's fill 0x0B in place of 0x0A; only the name is its own.
  EXPECT_EQ(Fill(target->header), 0x0B);
  EXPECT_STREQ(target->header.model->name, "vehicle_a");
}

TEST_F(AssetHandlersTest, EvictedTransientEntryAnswersChecksButIsNeverMarked) {
  XAssetEntry* entry = Load(2, ASSET_TYPE_XMODEL, "head_a", 0x01);
  // Zone index 0 together with the transient flag is the evicted state that the mark function
  // recognises.
  entry->zoneIndex = 0;
  entry->flags = ASSET_ENTRY_TRANSIENT;
  DB_LockWrite();
  g_markBits = ASSET_ENTRY_IN_USE;
  g_markWhileIdle = 1;
  // The last argument chooses between checking (0) and marking (1). The check accepts the entry,
  // while the mark reports 0 and leaves the flags as they were.
  EXPECT_EQ(DB_MarkAssetEntry(ASSET_TYPE_XMODEL, entry->header, 0), 1);
  EXPECT_EQ(DB_MarkAssetEntry(ASSET_TYPE_XMODEL, entry->header, 1), 0);
  EXPECT_EQ(entry->flags, ASSET_ENTRY_TRANSIENT);
  // Identity counts: another record under the same name is not that entry.
  XAssetHeader other = MakeRecord(ASSET_TYPE_XMODEL, "head_a", 0x02);
  EXPECT_EQ(DB_MarkAssetEntry(ASSET_TYPE_XMODEL, other, 1), 0);
  DB_UnlockWrite();
}

TEST_F(AssetHandlersTest, DefaultEntryIsMarkedOnlyWhileTheDatabaseIsIdle) {
  Load(1, ASSET_TYPE_XMODEL, "void", 0x00);
  DB_LockWrite();
  XAssetEntry* entry = DB_CreateDefaultAssetEntry(ASSET_TYPE_XMODEL, "later_model");
  // The last argument tells the pass whether the database is idle; with 0 the default entry is
  // refused and gets no bit.
  EXPECT_EQ(DB_RunMarkPass(entry, ASSET_ENTRY_IN_USE, 0), 0);
  EXPECT_EQ(entry->flags & ASSET_ENTRY_IN_USE, 0);
  EXPECT_EQ(DB_RunMarkPass(entry, ASSET_ENTRY_IN_USE, 1), 1);
  EXPECT_TRUE(entry->flags & ASSET_ENTRY_IN_USE);
  DB_UnlockWrite();
}

}  // namespace
