// Player ammunition methods through the interpreter: clips per hand with their limits, reserves
// shared by ammunition type, clip-only weapons, refills and the fill fractions.
#include "player_weapon_fixture.h"

#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_states.h"

namespace {

using playermethods::CamoLists;
using playermethods::MethodCall;
using playermethods::Weapon;

// Runs ammunition methods as small scripts on a player and checks the clip and reserve counts they
// leave. Weapons() defines five test weapons whose sizes give all the expected numbers, and
// Calls() names the script calls the tests run. Run() gives the error count of a call and Call()
// its result as text or "error", while Clip() and Reserve() read the player state directly. Calls
// within a test build on each other, so their order matters.
constexpr uint32_t kGive = 0x8302, kSetClip = 0x82EC, kSetStock = 0x82ED, kGetClip = 0x82EE, kGetStock = 0x82EF,
                   kHasAmmo = 0x82F0, kCurrentClip = 0x82E4, kGiveMax = 0x8325, kGiveMaxStock = 0x8326,
                   kFractionMax = 0x8327, kFractionStart = 0x8328;

// Builds the script text that pushes a quoted string argument.
std::string S(const char* text) { return std::string("83 \"") + text + "\""; }
// Picks the instruction by range: a negative number is written as its magnitude, so -5 gives "152
// 5"; 99 gives "159 99", and from 256 on the other form is used, so 9999 gives "63 9999".
std::string I(int32_t n) {
  if (n < 0) return "152 " + std::to_string(-n);
  return n < 256 ? "159 " + std::to_string(n) : "63 " + std::to_string(n);
}

class PlayerAmmo : public playermethods::PlayerMethodFixture {
 protected:
  // The limits behind the expected counts: the rifle has a clip of 30, a maximum of 120 and a cap
  // of 240. The spare weapon has neither a maximum nor a cap, for the fraction tests.
  std::vector<std::pair<FFWWeaponDescription, CamoLists>> Weapons() override {
    auto gun = [](const char* name, int32_t clip, int32_t max, int32_t cap) {
      FFWWeaponDescription w = Weapon(name, 0);
      FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, clip);
      FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, max);
      FFW_PutI32(&w.def, FFW_WEAPDEF_AMMO_CAP, cap);
      return w;
    };
    FFWWeaponDescription rifle = gun("rifle_mp", 30, 120, 240);
    FFWWeaponDescription smg = gun("smg_mp", 20, 100, 240);
    // The two share one reserve (weapons without attachments link their ammunition at once).
    for (FFWWeaponDescription* w : {&rifle, &smg}) {
      // The same ammunition name together with the link flag makes the two weapons share a
      // reserve, although their clips and maxima differ.
      w->ammoName = "rifle_rounds";
      FFW_PutU8(&w->def, FFW_WEAPDEF_LINKS_AMMO_BY_NAME, 1);
      FFW_PutU8(&w->def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
    }
    FFWWeaponDescription pistol = gun("pistol_mp", 12, 48, 96);
    // Makes the fill fraction of the pistol come from its clip instead of its reserve.
    FFW_PutU8(&pistol.def, static_cast<uint32_t>(wd::kClipFraction), 1);
    FFWWeaponDescription knives = gun("knives_mp", 3, 3, 3);
    // A clip-only weapon has no separate reserve; its stock is what its clips hold.
    FFW_PutU8(&knives.def, FFW_WEAPDEF_CLIP_ONLY, 1);
    return {{rifle, {{0}}}, {smg, {{0}}}, {pistol, {{0}}}, {knives, {{0}}}, {gun("spare_mp", 10, 0, 0), {{0}}}};
  }

  // Pairs a short name with a method and its arguments. The pistols and knives are given with a
  // third argument of 1, which is what gives them a left-hand clip in these tests; the rifle, smg
  // and spare are given without it.
  std::vector<MethodCall> Calls() override {
    return {
        {"give_rifle", kGive, {S("rifle_mp")}},
        {"give_smg", kGive, {S("smg_mp")}},
        {"give_pistols", kGive, {S("pistol_mp"), I(-1), I(1)}},
        {"give_knives", kGive, {S("knives_mp"), I(-1), I(1)}},
        {"give_spare", kGive, {S("spare_mp")}},
        {"clip_10", kSetClip, {S("rifle_mp"), I(10)}},
        {"clip_negative", kSetClip, {S("rifle_mp"), I(-5)}},
        {"clip_99", kSetClip, {S("rifle_mp"), I(99)}},
        {"clip_right_7", kSetClip, {S("rifle_mp"), I(7), S("right")}},
        {"clip_left_7", kSetClip, {S("rifle_mp"), I(7), S("left")}},
        {"clip_bad_hand", kSetClip, {S("rifle_mp"), I(7), S("middle")}},
        {"clip_bad_name", kSetClip, {S("rifle_mp+nothing"), I(7)}},
        {"pistol_left_7", kSetClip, {S("pistol_mp"), I(7), S("left")}},
        {"get_clip", kGetClip, {S("rifle_mp")}},
        {"get_clip_left", kGetClip, {S("rifle_mp"), S("left")}},
        {"get_pistol_left", kGetClip, {S("pistol_mp"), S("left")}},
        {"get_clip_bad_hand", kGetClip, {S("rifle_mp"), S("up")}},
        {"stock_50", kSetStock, {S("rifle_mp"), I(50)}},
        {"stock_9999", kSetStock, {S("rifle_mp"), I(9999)}},
        {"stock_negative", kSetStock, {S("rifle_mp"), I(-1)}},
        {"stock_three_args", kSetStock, {S("rifle_mp"), I(5), I(5)}},
        {"knives_stock_9", kSetStock, {S("knives_mp"), I(9)}},
        {"get_stock", kGetStock, {S("rifle_mp")}},
        {"get_smg_stock", kGetStock, {S("smg_mp")}},
        {"get_knives_stock", kGetStock, {S("knives_mp")}},
        {"get_stock_two_args", kGetStock, {S("rifle_mp"), S("rifle_mp")}},
        {"has_ammo", kHasAmmo, {S("rifle_mp")}},
        {"current_clip", kCurrentClip, {}},
        {"current_clip_left", kCurrentClip, {S("left")}},
        {"give_max", kGiveMax, {S("rifle_mp")}},
        {"give_max_stock", kGiveMaxStock, {S("rifle_mp")}},
        {"give_max_smg", kGiveMax, {S("smg_mp")}},
        {"fraction_max", kFractionMax, {S("rifle_mp")}},
        {"fraction_start", kFractionStart, {S("rifle_mp")}},
        {"fraction_start_pistol", kFractionStart, {S("pistol_mp")}},
        {"fraction_max_spare", kFractionMax, {S("spare_mp")}},
        {"fraction_start_spare", kFractionStart, {S("spare_mp")}},
        {"fraction_max_smg", kFractionMax, {S("smg_mp")}},
        {"fraction_start_smg", kFractionStart, {S("smg_mp")}},
    };
  }

  // Hand 0 is the right one and hand 1 the left.
  int32_t Clip(const char* name, int32_t hand = 0) { return BG_GetPlayerClipAmmo(&Player(), Packed(name), false, hand); }
  int32_t Reserve(const char* name) { return BG_GetReserveAmmo(&Player(), Packed(name), false); }
};

// The cases run in sequence on one rifle, so a refused call must show the 7 left by the call
// before it. Counts are held between 0 and the clip size: -5 becomes 0 and 99 becomes 30.
TEST_F(PlayerAmmo, ClipCountsAreLimitedAndTheLeftHandNeedsDualWielding) {
  // Run returns the number of script errors, so a sum of 0 means that both weapons were given.
  ASSERT_EQ(Run("give_rifle") + Run("give_pistols"), 0u);
  struct Case {
    const char* call;
    bool error;
    int32_t right, left;  // rifle clip after the call
  } cases[] = {
      {"clip_10", false, 10, 0},      {"clip_negative", false, 0, 0}, {"clip_99", false, 30, 0},
      {"clip_right_7", false, 7, 0},  {"clip_left_7", false, 7, 0},   {"clip_bad_hand", true, 7, 0},
      {"clip_bad_name", true, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Call(c.call) == "error", c.error);
    EXPECT_EQ(Clip("rifle_mp"), c.right);
    // The rifle is held in one hand: naming its left hand is no error, yet the left clip stays at
    // 0.
    EXPECT_EQ(Clip("rifle_mp", 1), c.left);
  }
  EXPECT_EQ(Call("get_clip"), "int 7");
  EXPECT_EQ(Call("get_clip_left"), "int 0");
  EXPECT_EQ(Call("get_clip_bad_hand"), "error");
  EXPECT_EQ(Run("pistol_left_7"), 0u);
  EXPECT_EQ(Call("get_pistol_left"), "int 7");
  // The right-hand clip still has its full 12 after the left one was set to 7.
  EXPECT_EQ(Clip("pistol_mp"), 12);
}

// Values are written through the rifle and read through the smg to show that there is one count
// behind both. 9999 is cut to the cap of 240 and -1 becomes 0.
TEST_F(PlayerAmmo, ReservesAreSharedByAmmunitionAndCappedForThePlayer) {
  ASSERT_EQ(Run("give_rifle") + Run("give_smg"), 0u);
  EXPECT_EQ(Run("stock_50"), 0u);
  EXPECT_EQ(Call("get_stock"), "int 50");
  EXPECT_EQ(Call("get_smg_stock"), "int 50");
  EXPECT_EQ(Run("stock_9999"), 0u);
  EXPECT_EQ(Reserve("smg_mp"), 240);  // the player's cap
  EXPECT_EQ(Run("stock_negative"), 0u);
  EXPECT_EQ(Reserve("rifle_mp"), 0);
  EXPECT_EQ(Call("stock_three_args"), "error");
  EXPECT_EQ(Call("get_stock_two_args"), "error");
  // Neither of the two calls with a wrong number of arguments changed the reserve.
  EXPECT_EQ(Reserve("rifle_mp"), 0);
}

// A stock of 9 is more than a clip of 3 can take, so both hands end at 3 and the stock reads back
// as 3 + 3 = 6.
TEST_F(PlayerAmmo, AClipOnlyWeaponKeepsItsStockInItsClips) {
  ASSERT_EQ(Run("give_knives"), 0u);
  EXPECT_EQ(Run("knives_stock_9"), 0u);
  EXPECT_EQ(Clip("knives_mp"), 3);
  EXPECT_EQ(Clip("knives_mp", 1), 3);  // dual-wielded: both hands
  EXPECT_EQ(Call("get_knives_stock"), "int 6");
}

TEST_F(PlayerAmmo, CurrentClipAndAmmoPresence) {
  // With no weapon given yet the answers are 0, not errors.
  EXPECT_EQ(Call("current_clip"), "int 0");
  EXPECT_EQ(Call("has_ammo"), "int 0");
  ASSERT_EQ(Run("give_rifle"), 0u);
  EXPECT_EQ(Call("has_ammo"), "int 1");
  // current_clip takes no weapon name and reads the weapon in hand, so it is set here directly.
  Player().currentWeapon = Packed("rifle_mp");
  ASSERT_EQ(Run("clip_right_7"), 0u);
  EXPECT_EQ(Call("current_clip"), "int 7");
  EXPECT_EQ(Call("current_clip_left"), "int 0");
  // Clip and reserve are both emptied, as rounds in either could still count as ammunition.
  ASSERT_EQ(Run("clip_negative") + Run("stock_negative"), 0u);
  EXPECT_EQ(Call("has_ammo"), "int 0");
}

TEST_F(PlayerAmmo, RefillsOnlyForHeldWeapons) {
  EXPECT_EQ(Run("give_max_smg"), 0u);  // not held: nothing
  EXPECT_EQ(Reserve("smg_mp"), 0);
  ASSERT_EQ(Run("give_rifle"), 0u);
  // Starts from nothing, so the counts below come from the refill alone.
  ASSERT_EQ(Run("clip_negative") + Run("stock_negative"), 0u);
  EXPECT_EQ(Run("give_max_stock"), 0u);
  EXPECT_EQ(Clip("rifle_mp"), 0);
  EXPECT_EQ(Reserve("rifle_mp"), 240);  // up to the player's cap, the clip left empty
  // Empties the reserve again while the clip is still at 0, so that the full refill has both to
  // fill.
  ASSERT_EQ(Run("stock_negative"), 0u);
  EXPECT_EQ(Run("give_max"), 0u);
  EXPECT_EQ(Clip("rifle_mp"), 30);
  // 120 - 30 = 90.
  EXPECT_EQ(Reserve("rifle_mp"), 90);  // the weapon's maximum, less what went into the clip
}

// The rifle is measured by its reserve: 50 rounds are 50/120 of the maximum and 50/240 of the
// start reference, with the clip left out.
TEST_F(PlayerAmmo, FractionsOfTheMaximumAndOfTheStartAmmunition) {
  ASSERT_EQ(Run("give_rifle") + Run("give_pistols") + Run("give_spare"), 0u);
  ASSERT_EQ(Run("stock_50"), 0u);
  EXPECT_EQ(Call("fraction_max"), FloatText(50.0f / 120.0f));  // of the maximum
  EXPECT_EQ(Call("fraction_start"), FloatText(50.0f / 240.0f));  // of the reference
  ASSERT_EQ(Run("pistol_left_7"), 0u);
  // Gives the right hand 3 and leaves the left at 7, so the two hands would give different
  // fractions: 3/12 is the expected 0.25.
  BG_SetClipAmmo(&Player(), BG_GetWeaponClipIndex(Packed("pistol_mp"), false), 0, 3);
  EXPECT_EQ(Call("fraction_start_pistol"), "float 0.25");  // measured by its right-hand clip
  // A weapon without a maximum or a reference counts as full; an empty one as empty.
  EXPECT_EQ(Call("fraction_max_spare"), "float 1");
  EXPECT_EQ(Call("fraction_start_spare"), "float 1");
  ASSERT_EQ(Run("stock_negative"), 0u);
  EXPECT_EQ(Call("fraction_max"), "float 0");
  // Not held: full.
  EXPECT_EQ(Call("fraction_max_smg"), "float 1");
  EXPECT_EQ(Call("fraction_start_smg"), "float 1");
}

}  // namespace
