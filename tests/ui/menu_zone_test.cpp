// A menu written into a zone by the fastfile writer, read by the menu reader and opened: its
// open handler runs.
#include <gtest/gtest.h>

#include <string>

#include "database/asset_hash.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_menu_builder.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "script/scr_string.h"
#include "ui/menus/menus.h"

namespace {

// Takes a menu through the whole path from writer to runtime: it is described, added to a zone,
// laid out as a stream, read back from memory, found in the database and opened. The effects of
// its open script then show that the text and the items survived. The steps depend on one another,
// so a failed one stops the test.
class MenuZoneTest : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    FastFileFixture::SetUp();
    ScrStr_InitTable();
    UI_ClearMenus();
  }
  void TearDown() override {
    Menu_ClearLocalVars(UI_GetLocalVariables());
    UI_ClearMenus();
    FastFileFixture::TearDown();
  }
  // Held by the fixture, so the bytes outlive the test body.
  fftest::Bytes stream_;
};

TEST_F(MenuZoneTest, AMenuFromAZoneRunsItsOpenHandler) {
  FFWZone zone;
  FFW_InitZone(&zone);
  std::string error;
  FFWNode header;
  // The open script has two commands, so both a variable and an item's visibility can be checked
  // after opening.
  ASSERT_TRUE(FFW_BuildMenu("zone_menu", "setLocalVarInt opened 7 ; hide second", {"first", "second"}, &header, &error))
      << error;
  ASSERT_TRUE(FFW_AddDescribedAsset(&zone, ASSET_TYPE_MENU, header, &error)) << error;
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
  stream_ = fftest::PlainStored(layout.stream);
  // Fatal returns the error text, which is empty when the read succeeds.
  ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");

  menuDef* menu = DB_FindAssetHeader(ASSET_TYPE_MENU, "zone_menu", 0).menu;
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->itemCount, 2);
  ASSERT_TRUE(UI_AddMenu(menu));
  UiContext* ctx = UI_GetContext();
  // The menu has to be added before it can be found by name, and the lookup ignores case.
  ASSERT_TRUE(UI_OpenMenu(ctx, Menus_FindByName(ctx, "ZONE_MENU")));
  MenuLocalVar* opened = Menu_FindLocalVar(UI_GetLocalVariables(), "opened");
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(Menu_LocalVarGetInt(opened), 7);
  // The first item is the control: it stays visible, so hide acted on the named item alone.
  EXPECT_TRUE(Item_IsVisible(0, Menu_FindItemByName(menu, "first")));
  EXPECT_FALSE(Item_IsVisible(0, Menu_FindItemByName(menu, "second")));
  EXPECT_TRUE(UI_IsMenuOpenByName(0, "zone_menu"));
}

}  // namespace
