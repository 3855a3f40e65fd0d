// Class restrictions against a recipe with a few restricted items and classes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "live/live_class_blob_fixture.h"
#include "live/live_storage.h"
#include "menu_builder.h"
#include "recipe_fixture.h"
#include "ui/match_rules.h"
#include "ui/playlists/class_restrictions.h"
#include "ui_fixture.h"

namespace {

// Byte offsets of the restriction tables inside commonOption (see recipe_fixture.h).
enum : uint32_t {
  kAk = 0, kAssaultClass = 8, kSmgClass = 9, kPistolClass = 10, kReflex = 12, kSightClass = 16, kQuickdraw = 21,
  kSentry = 23, kSpeedClass = 28, kUav = 32, kAssaultStreaks = 40, kSpecialistStreaks = 42,
};

// Supplies a recipe and the three tables that map an item to its class. In the weapon and
// attachment tables column 2 is the class and column 4 the item; in the ability table column 1 is
// the class and the abilities start at column 4.
class ClassRestrictions : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    MatchRules_ResetForTest();
    Add(defs_.set.get());
    AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war"));
    AddTable("mp/statstable.csv", {{"", "", "weapon_assault", "", "qz9_ak"},
                                   {"", "", "weapon_smg", "", "qz9_smg"},
                                   {"", "", "weapon_pistol", "", "qz9_pistol"}});
    AddTable("mp/attachmenttable.csv", {{"", "", "sight", "", "reflex"}, {"", "", "none", "", "grip"}});
    AddTable("mp/cacabilitytable.csv",
             {{"1", "perk_speed", "", "", "specialty_fastreload", "specialty_quickdraw", "", "", ""},
              {"2", "perk_special", "", "", "sentry", "specialty_radar", "", "", ""}});
  }
  void TearDown() override {
    MatchRules_ResetForTest();
    UiFixture::TearDown();
  }
  // The current recipe with exactly these restrictions.
  static void Restrict(std::vector<uint32_t> offsets) {
    MatchRulesData* rules = MatchRules_GetCurrent();
    // Clearing first makes each call replace the previous restrictions. The offsets count from
    // byte 112 of the recipe data, so kSmgClass sets byte 121, and they must stay below 64 to be
    // cleared by the next call.
    std::memset(rules->data + 112, 0, 64);
    for (uint32_t at : offsets) rules->data[112 + at] = 1;
  }
  // An assault class: the ak with a reflex sight, two perks, one assault streak.
  static MatchRulesClass Assault() {
    MatchRulesClass c{};
    c.weapons[0] = "qz9_ak";
    c.weapons[1] = "none";
    c.attachments[0][0] = "reflex";
    c.perks[0] = "specialty_fastreload";
    c.perks[1] = "specialty_quickdraw";
    // The sixth perk slot names the streak package instead of a perk, and it decides which list of
    // streaks is checked.
    c.perks[5] = "streaktype_assault";
    c.assaultStreaks[0] = "uav";
    c.assaultStreaks[1] = c.assaultStreaks[2] = "none";
    return c;
  }
  RecipeDefs defs_;
};

TEST_F(ClassRestrictions, EachRestrictionOfTheClassesItemsForbidsIt) {
  struct Case {
    const char* what;
    std::vector<uint32_t> restricted;
    bool allowed;
  } cases[] = {
      {"nothing restricted", {}, true},
      {"its weapon", {kAk}, false},
      {"its weapon's class", {kAssaultClass}, false},
      {"another weapon class", {kSmgClass}, true},
      {"its attachment", {kReflex}, false},
      {"its attachment's class", {kSightClass}, false},
      {"its second perk", {kQuickdraw}, false},
      {"its perks' class", {kSpeedClass}, false},
      {"its killstreak", {kUav}, false},
      {"its streak type", {kAssaultStreaks}, false},
  };
  for (const Case& c : cases) {
    Restrict(c.restricted);
    // A fresh class for each row, so that only the restriction differs.
    MatchRulesClass custom = Assault();
    EXPECT_EQ(MatchRules_IsClassAllowed(&custom), c.allowed) << c.what;
  }
}

TEST_F(ClassRestrictions, EmptySlotsPassWhateverTheirClassRestricts) {
  Restrict({kAssaultClass, kSmgClass, kPistolClass, kAssaultStreaks});
  MatchRulesClass custom = Assault();
  // This weapon is not in the stats table, so none of the restricted weapon classes applies to it.
  custom.weapons[0] = "qz9_knifeonly";
  custom.attachments[0][0] = "grip";  // class "none"
  custom.perks[5] = "specialty_null";  // counts as the assault package
  // With all three streaks empty the assault package counts as unused and its restriction has no
  // effect. One streak, even in the third slot as below, is enough to bring it back.
  custom.assaultStreaks[0] = "none";
  EXPECT_TRUE(MatchRules_IsClassAllowed(&custom));
  custom.assaultStreaks[2] = "uav";
  EXPECT_FALSE(MatchRules_IsClassAllowed(&custom));
}

TEST_F(ClassRestrictions, TheSpecialistPackageChecksItsStreaksAsPerks) {
  MatchRulesClass custom = Assault();
  custom.perks[5] = "streaktype_specialist";
  // The streak is judged by the ability it stands for: sentry_ks is forbidden by the byte of
  // sentry, 23, and by the byte of that ability's class, 28 + 2 = 30.
  custom.specialistStreaks[0] = "sentry_ks";
  custom.specialistStreaks[1] = custom.specialistStreaks[2] = "none";
  Restrict({kSentry});
  EXPECT_FALSE(MatchRules_IsClassAllowed(&custom));
  Restrict({kSpeedClass + 2});  // perk_special: the class of sentry
  EXPECT_FALSE(MatchRules_IsClassAllowed(&custom));
  // An unused package passes even when the specialist type is restricted; a picked bonus uses it.
  Restrict({kSpecialistStreaks});
  custom.specialistStreaks[0] = "none";
  EXPECT_TRUE(MatchRules_IsClassAllowed(&custom));
  // The indices are the ability row and the position in it, both from 0: [1][1] is the second
  // ability of the row numbered 2. A picked bonus alone makes the package count as used.
  custom.specialistBonus[1][1] = true;  // specialty_radar
  EXPECT_FALSE(MatchRules_IsClassAllowed(&custom));
}

TEST_F(ClassRestrictions, SingleItemsAndTheirClasses) {
  Restrict({kSmgClass, kQuickdraw});
  EXPECT_TRUE(MatchRules_IsWeaponAllowed("qz9_ak"));
  EXPECT_FALSE(MatchRules_IsWeaponAllowed("qz9_smg"));
  // A weapon without a table row has no class to be restricted by, so it passes.
  EXPECT_TRUE(MatchRules_IsWeaponAllowed("qz9_unlisted"));
  EXPECT_STREQ(MatchRules_GetPerkClass("specialty_radar"), "perk_special");
  // An ability that is not in the table gets a class name as well, not a null pointer.
  EXPECT_STREQ(MatchRules_GetPerkClass("specialty_unknown"), "specialty_null");
  bool picked[7][5] = {};
  picked[0][1] = true;  // specialty_quickdraw
  EXPECT_FALSE(MatchRules_AreAbilitiesAllowed(picked));
}

TEST_F(ClassRestrictions, AMissingLookupTableDrops) {
  Restrict({});
  // The same kind of query with the tables in place must not drop, which ties the error below to
  // the missing table.
  std::string drop = DropMessage([] { MatchRules_IsAttachmentClassAllowed("grip"); });
  EXPECT_EQ(drop, "");
  // Goes through the base fixture on purpose: the SetUp of this class would add the tables again.
  // The recipe is loaded once more so that the lookup table is all that is lacking, and the
  // fixture is left set up for the regular TearDown.
  UiFixture::TearDown();
  UiFixture::SetUp();
  MatchRules_ResetForTest();
  Add(defs_.set.get());
  AddRawFile("mp/recipes/war.recipe", RecipeDefs::Recipe("war"));
  EXPECT_EQ(DropMessage([] { MatchRules_IsWeaponClassAllowed("qz9_ak"); }),
            "\x1fUnable to find the lookup table 'mp/statstable.csv' in the fastfile");
}

// The menu question about one custom class of the player data, at the menu's key path.
class CustomClassExpression : public ClassRestrictions {
 protected:
  // The storage is reset and initialised before its block is fetched and filled by hand, so
  // nothing set here is wiped afterwards.
  void SetUp() override {
    ClassRestrictions::SetUp();
    Add(players_.playerSet.get());
    LiveStorage_ResetForTest();
    LiveStorage_Init();
    LiveStorage_InitStatsGroups();
    PersistentDataBlock* block = LiveStorage_GetBlock(0);
    // Zeroed so that the classes not written below read as empty.
    std::memset(block->playerData[0].buffer, 0, sizeof(block->playerData[0].buffer));
    block->playerData[0].loaded = 1;
    block->playerDataEx[0].loaded = 1;
    // Class 2 carries the ak; every other class holds nothing.
    uint32_t setup = ClassBlobLayout::Setup(ClassBlobLayout::Loadout(0, 2), 0);
    ClassBlob_PutText(block->playerData[0].buffer, setup + 8, "qz9_ak");
    // The question is only answered from the restrictions while a recipe is in use; the test
    // switches this off at its end.
    MatchRules_GetCurrent()->usingRecipe = 1;
  }
  void TearDown() override {
    LiveStorage_ResetForTest();
    ClassRestrictions::TearDown();
  }
  // Builds and evaluates the menu expression with the path of a class as its arguments: member,
  // index, loadouts, class number. The result is the reverse of MatchRules_IsClassAllowed, 1 when
  // the class is forbidden.
  static int32_t Restricted(int32_t classNumber, const char* key1 = "squadMembers") {
    ExprAsm a;
    a.Op(303).Str(key1).Op(OP_COMMA).Int(0).Op(OP_COMMA).Str("loadouts").Op(OP_COMMA).Int(classNumber);
    a.Op(OP_RIGHTPAREN);
    return Expr_EvaluateInt(0, a.Build());
  }
  ClassBlobDefs players_;
};

TEST_F(CustomClassExpression, TheClassIsReadFromThePlayerDataAndChecked) {
  Restrict({});
  EXPECT_EQ(Restricted(2), 0);
  Restrict({kAk});
  EXPECT_EQ(Restricted(2), 1);
  // Class 3 shows that the restriction on the ak hits the class that holds it and not its
  // neighbour.
  EXPECT_EQ(Restricted(3), 0);  // holds no weapon
  EXPECT_EQ(Restricted(2, "noSuchMember"), 0);  // a path that leads nowhere reads as empty
  // Classes from 6 on are in the extended data; without it loaded they count as forbidden.
  LiveStorage_GetBlock(0)->playerDataEx[0].loaded = 0;
  EXPECT_EQ(Restricted(7), 1);
  MatchRules_GetCurrent()->usingRecipe = 0;
  // Without a recipe both classes are permitted, even class 7, whose data is still marked as not
  // loaded.
  EXPECT_EQ(Restricted(2), 0);
  EXPECT_EQ(Restricted(7), 0);
}

}  // namespace
