// The hit-location damage table from its raw file, the multipliers it gives, and the names of
// hit locations both ways.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/error.h"
#include "core/scratch.h"
#include "database/assets/game_data.h"
#include "database/db_fixture.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_entity_services.h"
#include "game_shared/weapon_fixture.h"
#include "script/scr_string.h"

namespace {

// Table text goes into the database as a compressed raw file, G_LoadHitLocationTable parses it
// under error recovery, and the tests then query the multipliers and names. AddRawFile has to come
// before LoadTable, except where a test wants the file to be absent.
class HitLocations : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // A static initializer runs once per process, so the scratch memory is set up for the first
    // test and kept for the rest. The comma expression only gives the call a bool to store.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    QzTest_FreshScriptStrings();
    AddZone(1, "common_mp", DB_ZONE_CODE);
  }
  void TearDown() override {
    // Taken down in the reverse order of setup: the table first, then the script strings, and the
    // database underneath them last.
    G_FreeHitLocationTable();
    QzTest_FreshScriptStrings();
    DbFixture::TearDown();
  }
  void AddRawFile(const char* name, const std::string& text) {
    // compressBound gives the worst-case size, so compress2 cannot run out of room. The 1 added to
    // the size takes the terminating zero into the stream, and len counts it too. Growing the
    // outer vector moves the inner ones but keeps their heap blocks, so the buffer pointers of
    // earlier files stay valid.
    compressed_.emplace_back(compressBound(text.size() + 1));
    std::vector<uint8_t>& bytes = compressed_.back();
    uLongf size = bytes.size();
    compress2(bytes.data(), &size, reinterpret_cast<const Bytef*>(text.c_str()), text.size() + 1, 9);
    XAssetEntry* entry = Load(1, ASSET_TYPE_RAWFILE, name, 0);
    RawFile* raw = entry->header.rawfile;
    raw->compressedLen = static_cast<int32_t>(size);
    raw->len = static_cast<int32_t>(text.size() + 1);
    raw->buffer = reinterpret_cast<const char*>(bytes.data());
  }
  // The drop message of loading the table, or "" when it loaded.
  static std::string LoadTable() {
    bool ok = Com_RunWithRecovery([] { G_LoadHitLocationTable(); });
    // The message is copied into a string before the error state is reset, and the reset lets the
    // next load in the same test start without an old error.
    std::string message = ok ? "" : Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
    return message;
  }
  // Owns the bytes that each RawFile's buffer points to, so it has to live as long as the zone
  // entries are in use.
  std::vector<std::vector<uint8_t>> compressed_;
};

TEST_F(HitLocations, NamedLocationsTakeTheirValueAndTheRestKeepOne) {
  // "elbow" names no location, so its 9 lands nowhere. "gun" has no value and keeps 1, while the
  // explicit 0 of "soft" is stored as 0: a missing value and a zero are different things.
  AddRawFile(HIT_LOCATION_TABLE_FILE, "LOCDMGTABLE\\head\\1.4\\helmet\\1.4\\left_foot\\0.75\\elbow\\9\\soft\\0\\gun\\");
  ASSERT_EQ(LoadTable(), "");
  struct Case {
    int32_t location;
    float multiplier;
  };
  const Case cases[] = {{HITLOC_HEAD, 1.4f},       {HITLOC_HELMET, 1.4f}, {HITLOC_LEFT_FOOT, 0.75f},
                        {HITLOC_TORSO_UPPER, 1.0f}, {HITLOC_NONE, 1.0f},  {HITLOC_SOFT, 0.0f},
                        {HITLOC_GUN, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    EXPECT_FLOAT_EQ(G_HitLocationMultiplier(c.location, 0, false), c.multiplier);
  }
  // Outside the table nothing is scaled.
  EXPECT_FLOAT_EQ(G_HitLocationMultiplier(-1, 0, false), 1.0f);
  // HITLOC_COUNT is one past the last location, as -1 is one before the first. Both give 1 and no
  // error.
  EXPECT_FLOAT_EQ(G_HitLocationMultiplier(HITLOC_COUNT, 0, false), 1.0f);
}

TEST_F(HitLocations, AReloadStartsFromOneAgain) {
  AddRawFile(HIT_LOCATION_TABLE_FILE, "LOCDMGTABLE\\neck\\2");
  ASSERT_EQ(LoadTable(), "");
  EXPECT_FLOAT_EQ(G_HitLocationMultiplier(HITLOC_NECK, 0, false), 2.0f);
}

TEST_F(HitLocations, BadFilesAreDropErrors) {
  struct Case {
    const char* text;  // null: no file
    const char* message;
  };
  // Row order matters: an added file stays in the zone, so the row without a file has to come
  // first. The last row adds the same name again and expects its own message, so the newer entry
  // must be the one found.
  const Case cases[] = {
      {nullptr, "Could not load hitloc damage table file [info/mp_lochit_dmgtable]\n"},
      {"DMGTABLE\\head\\2", "File [info/mp_lochit_dmgtable] is not a hitloc damage table file\n"},
      {"LOCDMGTABLE\\head\\\"2", "File [info/mp_lochit_dmgtable] is not a valid hitloc damage table\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.text) AddRawFile(HIT_LOCATION_TABLE_FILE, c.text);
    EXPECT_EQ(LoadTable(), c.message);
  }
}

TEST_F(HitLocations, NamesGoBothWays) {
  // The leading word alone is a valid table with no pairs.
  AddRawFile(HIT_LOCATION_TABLE_FILE, "LOCDMGTABLE");
  ASSERT_EQ(LoadTable(), "");
  // Each index goes to a script string and back. Two locations sharing a name would fail here,
  // because one of them would come back as the other's index.
  for (int32_t i = 0; i < HITLOC_COUNT; ++i) {
    SCOPED_TRACE(i);
    const ScrStringId name = G_HitLocationName(i);
    EXPECT_STREQ(ScrStr_ToText(name), G_HitLocationText(i));
    EXPECT_EQ(G_HitLocationFromString(name), i);
  }
  EXPECT_STREQ(G_HitLocationText(HITLOC_SHIELD), "shield");
  EXPECT_STREQ(G_HitLocationText(HITLOC_RIGHT_LEG_UPPER), "right_leg_upper");
  // An unknown name and string id 0 raise no error but give HITLOC_NONE, so a caller cannot tell
  // them from the real name of that location.
  EXPECT_EQ(G_HitLocationFromString(ScrStr_FromTextUser1("elbow")), HITLOC_NONE);
  EXPECT_EQ(G_HitLocationFromString(0), HITLOC_NONE);
}

}  // namespace

namespace {

TEST_F(HitLocations, TheSampleTableLoads) {
  std::ifstream in(std::string(QZ_SOURCE_DIR) + "/content/raw/mp_lochit_dmgtable.txt");
  std::stringstream text;
  text << in.rdbuf();
  // A file that did not open leaves the stream empty, so this stops the test before a missing file
  // can look like a bad table.
  ASSERT_FALSE(text.str().empty());
  AddRawFile(HIT_LOCATION_TABLE_FILE, text.str());
  ASSERT_EQ(LoadTable(), "");
  EXPECT_FLOAT_EQ(G_HitLocationMultiplier(HITLOC_HEAD, 0, false), 1.4f);
  EXPECT_FLOAT_EQ(G_HitLocationMultiplier(HITLOC_TORSO_UPPER, 0, false), 1.0f);
  // An unlisted location would give 1, so the 0 has to come from the file.
  EXPECT_FLOAT_EQ(G_HitLocationMultiplier(HITLOC_SHIELD, 0, false), 0.0f);
}

// The multiplier through the weapon's own table, read from a zone like any level's: a bullet
// weapon scales the table's value by its own, a turret's bullets and other kinds do not.
class WeaponHitLocations : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    QzTest_FreshScriptStrings();
  }
  void TearDown() override {
    G_FreeHitLocationTable();
    QzTest_FreshScriptStrings();
    WeaponFixture::TearDown();
  }
};

TEST_F(WeaponHitLocations, ABulletWeaponsOwnMultiplierScalesTheTablesButATurretsDoesNot) {
  std::vector<float> own(HITLOC_COUNT, 1.0f);
  own[HITLOC_HEAD] = 1.5f;
  own[HITLOC_LEFT_FOOT] = 0.5f;
  // All three weapons carry the same own values. If the turret or the launcher were scaled by
  // mistake, its head row would give 1.5 x 4 = 6 and not 4.
  auto make = [&](const char* name, int32_t type, int32_t weaponClass) {
    FFWWeaponDescription w = weapontest::Weapon(name);
    FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_TYPE, type);
    FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_CLASS, weaponClass);
    w.locationDamage = own;
    return w;
  };
  Load({make("rifle_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE), make("turret_mp", WEAPTYPE_BULLET, WEAPCLASS_TURRET),
        make("launcher_mp", WEAPTYPE_PROJECTILE, WEAPCLASS_ROCKETLAUNCHER)},
       {{HIT_LOCATION_TABLE_FILE, "LOCDMGTABLE\\head\\4\\neck\\2"}});
  // The table is read from the zone loaded just above, so this call cannot move before Load.
  ASSERT_TRUE(Com_RunWithRecovery([] { G_LoadHitLocationTable(); })) << Com_GetErrorMessage();
  const uint32_t rifle = weapontest::Packed(Register("rifle_mp"));
  const uint32_t turret = weapontest::Packed(Register("turret_mp"));
  const uint32_t launcher = weapontest::Packed(Register("launcher_mp"));
  struct Case {
    const char* what;
    uint32_t weapon;
    int32_t location;
    float multiplier;  // worked out: own x table for bullet weapons that are no turrets
  } cases[] = {
      {"rifle, head: 1.5 x 4", rifle, HITLOC_HEAD, 6.0f},
      {"rifle, neck: 1 x 2", rifle, HITLOC_NECK, 2.0f},
      {"rifle, left foot: 0.5 x 1", rifle, HITLOC_LEFT_FOOT, 0.5f},
      {"turret, head: the table's 4", turret, HITLOC_HEAD, 4.0f},
      {"launcher, head: the table's 4", launcher, HITLOC_HEAD, 4.0f},
      {"no weapon, head", 0, HITLOC_HEAD, 4.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(G_HitLocationMultiplier(c.location, c.weapon, false), c.multiplier) << c.what;
}

}  // namespace
