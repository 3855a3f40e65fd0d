// The customisation packages built from tables written by the fastfile writer: package
// numbering, categories and exclusion, selections, presets, random picks, model names with
// camo suffixes, the network read, and the fatal texts of bad tables.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/string_table.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/players/cust_checksum.h"
#include "game/shared/bg_random.h"
#include "game/players/cust_selection.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"
#include "server/sv_local.h"
#include "live/live_storage.h"
#include "net/msg.h"
#include "ui/ui_db_services.h"
#include "ui/playlists/arenas.h"

namespace {

using Tables = std::map<std::string, std::string>;

// The first cell is the number, the second the model, the fourth the category, the fifth whether
// the head combines with helmets, the ninth the exclusion flag. The letters m, f and b become
// categories 0, 1 and 2. A combining head gives one package for each of the three helmet rows, so
// head_a and head_f give three each and the other four heads one each, ten in all.
const char* kHeads =
    "1,head_a,,m,1,,,,0\n"
    "2,head_b,,m,0,,,,0\n"
    "3,head_f,,f,1,,,,0\n"
    "4,head_big,,b,0,,,,0\n"
    "5,head_odd,,4,0,,,,0\n"
    "6,head_gone,,m,0,,,,1\n";
// The fourth cell marks helmets whose combined packages have camo variants and the eighth excludes
// the helmet. Row 0 has no model and stands for the bare head, which keeps the head's own name.
const char* kHelmets =
    "0,,,0,,,,0\n"
    "1,helm_a,,1,,,,0\n"
    "2,helm_b,,0,,,,1\n";
// The fourth cell names the view-hands model and the fifth the category letter. Each category from
// 0 to 2 needs a counted body as well as a counted head, or Cust_Init ends with a fatal text.
const char* kBodies =
    "1,body_m,,hands_a,m,,,,,0\n"
    "2,body_m2,,hands_a,m,,,,,0\n"
    "3,body_f,,hands_a,f,,,,,0\n"
    "4,body_b,,hands_b,b,,,,,0\n";
// Bodies and view hands take the suffix in the second cell, heads the shorter one in the fourth. A
// row without the second cell is skipped, so _desert has number 3 in the table but index 2 once
// loaded.
const char* kCamos =
    "0,_urban,,_urb\n"
    "1,_woodland,,_wood\n"
    "2,,,_skipped\n"
    "3,_desert,,_des\n";
// A preset names its head by the combined package name, head model followed directly by helmet
// model, and not by table numbers.
const char* kPresets =
    "0,head_ahelm_a,body_f\n"
    "1,no_such_head,body_b\n";
const char* kArena = "{\n  map \"mp_test\"\n  camoally \"desert\"\n  camoopforce \"woodland\"\n}\n";

Tables Standard() {
  return {{"mp/cac/heads.csv", kHeads},
          {"mp/cac/helmets.csv", kHelmets},
          {"mp/cac/bodies.csv", kBodies},
          {"mp/cac/camos.csv", kCamos},
          {"mp/alien/alien_cac_presets.csv", kPresets}};
}

// The literal is split because a hex escape takes every hex digit that follows it. Joined up, the
// C of Customization would become part of the escape.
constexpr const char* kPrefix = "\x1F" "Customization: initialization failure, ";

class Customization : public fftest::FastFileFixture {
 protected:
  // Load also calls this by hand, so it has to work more than once within a single test.
  void SetUp() override {
    // The hunk is created only if no earlier test has done so, while the scratch area is made anew
    // on every call.
    if (!g_hunk.base) Hunk_Init();
    // A fresh scratch area whatever earlier tests left in it.
    Hunk_ScratchInit();
    FastFileFixture::SetUp();
    // The test's tables and arena file arrive as these two asset types, so their saved readers are
    // put back. This has to follow the base set-up.
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];
    DB_XAssetStreamReaders[ASSET_TYPE_STRINGTABLE] = savedReaders_[ASSET_TYPE_STRINGTABLE];
    Sys_SetDatabaseIdle(true);
  }
  void TearDown() override {
    Cust_Reset();
    UI_MarkArenasDirty();
    FastFileFixture::TearDown();
  }

  // Writes the tables (and the arena file) into the test zone and reads it into a fresh
  // database.
  void Load(const Tables& tables) {
    // The test framework has already run SetUp before the first Load. A later Load in the same
    // test, as in the loop over bad tables, runs the tear-down and set-up itself so that no table
    // or package from the previous round remains.
    if (loaded_) {
      TearDown();
      SetUp();
    }
    loaded_ = true;
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    for (const auto& [name, text] : tables) {
      FFWStringTable table;
      // A failed ASSERT returns from the enclosing function, which is why this helper returns void
      // and is not built to hand back a result.
      ASSERT_TRUE(FFW_ParseCsv(text, name.c_str(), &table, &error)) << error;
      ASSERT_TRUE(FFW_AddStringTable(&zone, table, &error)) << error;
    }
    ASSERT_TRUE(FFW_AddRawFile(&zone, "mp/basemaps.arena", kArena, std::strlen(kArena), &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    // Held in a member, so the bytes stay alive after Load returns and until the next Load
    // replaces them.
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");
  }

  void Init(const Tables& tables = Standard()) {
    Load(tables);
    ASSERT_EQ(Fatal([] { Cust_Init(); }), "");
    // Switched on only after the tables are built. With the switch off, the name functions give
    // built-in models even though the tables are there.
    Cust_SetEnabled(1);
  }

  static int32_t First(int32_t type) { return Cust_GetTypeRecord(type)->firstPackage; }
  // Selections store numbers relative to the first package of their type, while Cust_GetPackage
  // takes the number across all types. Body 2, for example, is package 6143 + 2 = 6145.
  static const CustPackage& Package(int32_t type, uint32_t relative) {
    return *Cust_GetPackage(First(type) + static_cast<int32_t>(relative));
  }
  static std::string Name(int32_t type, const CustomizationSelection& s, int32_t slot) {
    char buffer[128];
    Cust_GetPartModelName(type, &s, slot, buffer, sizeof(buffer));
    return buffer;
  }

  fftest::Bytes stream_;
  bool loaded_ = false;
};

TEST_F(Customization, TablesBecomePackages) {
  Init();
  // head_a, head_a+helm_a, head_a+helm_b, head_b, head_f, head_f+helm_a, head_f+helm_b, head_big, head_odd, head_gone
  const CustTypeRecord* heads = Cust_GetTypeRecord(CUST_PART_HEAD);
  const CustTypeRecord* bodies = Cust_GetTypeRecord(CUST_PART_BODY);
  const CustTypeRecord* hands = Cust_GetTypeRecord(CUST_PART_VIEWHANDS);
  // The ranges start at fixed numbers however few packages are loaded. Heads own 0 to 6142 and
  // bodies 6143 to 6269, which is 127 numbers, so ten loaded heads still leave the first body at
  // 6143.
  EXPECT_EQ(heads->firstPackage, 0);
  EXPECT_EQ(bodies->firstPackage, 6143);
  EXPECT_EQ(hands->firstPackage, 6270);
  ASSERT_EQ(heads->packageCount, 10u);
  EXPECT_EQ(bodies->packageCount, 4u);
  EXPECT_EQ(hands->packageCount, 2u) << "bodies naming one view-hands model share its package";

  // Package 6, head_f with helm_b, is left out of the rows. A package counts only if neither its
  // head nor its helmet is excluded and its category is below 3, so head_odd with category 6 does
  // not count.
  struct Row {
    uint32_t relative;
    const char* model;
    const char* attachment;
    uint16_t primary, secondary;
    int32_t category;
    uint8_t camo, counted;
  } rows[] = {
      {0, "head_a", "", 1, 0, 0, 0, 1},      {1, "head_a", "helm_a", 1, 1, 0, 1, 1},
      {2, "head_a", "helm_b", 1, 2, 0, 0, 0}, {3, "head_b", "", 2, 0, 0, 0, 1},
      {4, "head_f", "", 3, 0, 1, 0, 1},      {5, "head_f", "helm_a", 3, 1, 1, 1, 1},
      {7, "head_big", "", 4, 0, 2, 0, 1},    {8, "head_odd", "", 5, 0, 6, 0, 0},
      {9, "head_gone", "", 6, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.relative);
    const CustPackage& p = Package(CUST_PART_HEAD, r.relative);
    EXPECT_STREQ(p.modelName, r.model);
    EXPECT_STREQ(p.attachmentName, r.attachment);
    EXPECT_EQ(p.primaryIndex, r.primary);
    EXPECT_EQ(p.secondaryIndex, r.secondary);
    EXPECT_EQ(p.category, r.category);
    EXPECT_EQ(p.hasCamoVariants, r.camo);
    EXPECT_EQ(p.counted, r.counted);
  }
  // Excluded and higher-category packages keep their numbers but do not count.
  EXPECT_EQ(heads->categoryCounts[0], 3u);
  // Packages 4 and 5 count here. Package 6 has the same category but carries the excluded helm_b.
  EXPECT_EQ(heads->categoryCounts[1], 2u);
  EXPECT_EQ(heads->categoryCounts[2], 1u);
  EXPECT_EQ(bodies->categoryCounts[0], 2u);
  // A package refers to its view hands by the number across all types, here 6270 + 1 for hands_b,
  // unlike the relative number in a selection.
  EXPECT_EQ(Package(CUST_PART_BODY, 3).viewHandsPackage, 6271);
  EXPECT_EQ(Package(CUST_PART_BODY, 1).viewHandsPackage, 6270);
  // A body has no second part at all, which differs from a bare head, whose second index is 0 for
  // the empty helmet row.
  EXPECT_EQ(Package(CUST_PART_BODY, 0).secondaryIndex, CUST_NONE);
  // The skipped camo row leaves three.
  ASSERT_EQ(Cust_GetCamoCount(), 3u);
  EXPECT_STREQ(Cust_GetCamo(2)->camoName, "desert");
  EXPECT_STREQ(Cust_GetCamo(2)->headCamoName, "des");
  EXPECT_TRUE(Cust_AreTablesLoaded());
  // Lookup goes by the hash of the full package name. A helmet exists only as part of a combined
  // name, so helm_a alone finds nothing.
  EXPECT_NE(Cust_FindPackageByHash(Cust_HashName("head_ahelm_a")), CUST_NONE);
  EXPECT_EQ(Cust_FindPackageByHash(Cust_HashName("helm_a")), CUST_NONE);
}

TEST_F(Customization, SettersClampOutOfRangeParts) {
  Init();
  // The setters check against the numbers reserved for a type and not against the loaded count, so
  // head 6142 is accepted with ten heads loaded. The first number past the range, 6143 for heads
  // and 127 for bodies, gives false and part 0. Negative values arrive as huge unsigned ones and
  // are refused the same way.
  struct Case {
    uint32_t head, body;
    bool headOk, bodyOk;
    uint32_t wantHead, wantBody, wantHands;
  } cases[] = {
      {3, 3, true, true, 3, 3, 1},
      {6142, 2, true, true, 6142, 2, 0},
      {6143, 127, false, false, 0, 0, 0},
      {static_cast<uint32_t>(-1), static_cast<uint32_t>(-5), false, false, 0, 0, 0},
      // A valid index beyond the loaded bodies keeps its number; its view hands are the first.
      {0, 50, true, true, 0, 50, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // The start value 7 is not expected in any case, so a field that a setter failed to write
    // would show. Nothing here sets the view hands directly; they follow from the body, as body_b
    // brings hands_b, number 1.
    CustomizationSelection s{7, 7, 7};
    EXPECT_EQ(Cust_SetHead(&s, c.head), c.headOk);
    EXPECT_EQ(Cust_SetBody(&s, c.body), c.bodyOk);
    EXPECT_EQ(s.head, c.wantHead);
    EXPECT_EQ(s.body, c.wantBody);
    EXPECT_EQ(s.viewHands, c.wantHands);
  }
}

TEST_F(Customization, ResolvesIndicesAndAppliesPresets) {
  Init();
  CustomizationSelection s{};
  // The arguments are the numbers from the tables' first cells, not package numbers. Head 3 with
  // helmet 1 becomes relative package 5, and body 3 becomes 2.
  Cust_ResolveSelection(&s, 3, 1, 3);  // head_f with helm_a, body_f: both category 1
  EXPECT_EQ(s.head, 5u);
  EXPECT_EQ(s.body, 2u);
  EXPECT_TRUE(Cust_IsValidCombination(3, 1, 3));
  // Starting from 4 shows that a mismatch resets head and body to 0 and does not leave the old
  // selection.
  s = {4, 4, 4};
  Cust_ResolveSelection(&s, 1, 0, 3);  // categories differ
  EXPECT_EQ(s.head, 0u);
  EXPECT_EQ(s.body, 0u);
  EXPECT_FALSE(Cust_IsValidCombination(1, 0, 3));
  // No head row has the number 99, so the combination is refused although body 1 exists.
  EXPECT_FALSE(Cust_IsValidCombination(99, 0, 1));

  s = {};
  Cust_ApplyPreset(0, &s);
  // The combined name head_ahelm_a is package 1. The body brings its own view hands, so body_f
  // gives hands_a, number 0.
  EXPECT_EQ(s.head, 1u);
  EXPECT_EQ(s.body, 2u);
  EXPECT_EQ(s.viewHands, 0u);
  s = {3, 1, 0};
  Cust_ApplyPreset(1, &s);  // an unknown head name keeps the head
  EXPECT_EQ(s.head, 3u);
  EXPECT_EQ(s.body, 3u);
  EXPECT_EQ(s.viewHands, 1u);
  s = {3, 1, 0};
  Cust_ApplyPreset(9, &s);  // no row
  EXPECT_EQ(s.head, 3u);
  EXPECT_EQ(s.body, 1u);
}

TEST_F(Customization, RandomPicksDrawCountedPackagesOnly) {
  Init();
  uint32_t seed = 1234;
  int32_t categories[3] = {};
  for (int i = 0; i < 400; ++i) {
    CustomizationSelection s{};
    Cust_PickRandomSelection(&s, &seed);
    const CustPackage& head = Package(CUST_PART_HEAD, s.head);
    const CustPackage& body = Package(CUST_PART_BODY, s.body);
    // These checks also guard the counter below. A counted package has a category from 0 to 2, so
    // it cannot index past the three elements.
    ASSERT_TRUE(head.counted) << s.head;
    ASSERT_TRUE(body.counted) << s.body;
    ASSERT_EQ(head.category, body.category);
    // The body stores the number across all types and the selection the relative one, so the first
    // view-hands number is taken off.
    ASSERT_EQ(s.viewHands, body.viewHandsPackage - 6270u);
    ++categories[head.category];
  }
  // With shares of 70, 25 and 5 in a hundred, 400 picks should give about 280, 100 and 20. The
  // seed is fixed, so the outcome is the same on every run.
  EXPECT_GT(categories[0], categories[1]);
  EXPECT_GT(categories[1], categories[2]);
  EXPECT_GT(categories[2], 0);
  // The same seed gives the same pick.
  uint32_t a = 99, b = 99;
  CustomizationSelection x{}, y{};
  Cust_PickRandomSelection(&x, &a);
  Cust_PickRandomSelection(&y, &b);
  EXPECT_EQ(std::memcmp(&x, &y, sizeof(x)), 0);
  EXPECT_EQ(a, b);
  // The caller's seed must move on, otherwise repeated calls with the same variable would give the
  // same character each time.
  EXPECT_NE(a, 99u);
}

// The draw's category thresholds (r below 70, below 95, the rest) and the k-th counted package of
// that category, at the seeds whose first draw lands on each side of both thresholds.
TEST_F(Customization, ARandomPickTakesItsCategoryAndTheKthCountedPackageOfIt) {
  Init();
  // Counted packages by category, in package order (heads: head_a, head_a with helm_a, head_b;
  // head_f, head_f with helm_a; head_big; bodies: body_m, body_m2; body_f; body_b).
  const std::vector<uint32_t> heads[3] = {{0, 1, 3}, {4, 5}, {7}};
  const std::vector<uint32_t> bodies[3] = {{0, 1}, {2}, {3}};
  for (const int32_t wanted : {0, 69, 70, 94, 95, 99}) {
    SCOPED_TRACE(wanted);
    uint32_t seed = 1;
    // Looks for a seed whose first draw after one step is the wanted value. The probe is a copy,
    // so the seed itself is still unused when the picker gets it.
    for (;; ++seed) {
      uint32_t probe = seed;
      BG_RandomStep(&probe);
      if (BG_RandomInt(0, 100, &probe) == wanted) break;
    }
    // Replays the picker's draws on a copy: one step, the category, the head, then the body. Each
    // draw changes the state, so a different order would give other values for k and j.
    uint32_t draws = seed;
    BG_RandomStep(&draws);
    BG_RandomInt(0, 100, &draws);
    const int32_t category = wanted < 70 ? 0 : wanted < 95 ? 1 : 2;
    const int32_t k = BG_RandomInt(0, static_cast<int32_t>(heads[category].size()), &draws);
    const int32_t j = BG_RandomInt(0, static_cast<int32_t>(bodies[category].size()), &draws);
    CustomizationSelection s{};
    Cust_PickRandomSelection(&s, &seed);
    EXPECT_EQ(s.head, heads[category][static_cast<size_t>(k)]);
    EXPECT_EQ(s.body, bodies[category][static_cast<size_t>(j)]);
    // Equal end states show that the picker made the same number of draws as the replay, which
    // comparing the picked parts alone would not.
    EXPECT_EQ(seed, draws);
  }
}

// Building the tables draws the profile's default character from them.
TEST_F(Customization, BuildingTheTablesDrawsTheDefaultCharacter) {
  // These values lie far beyond the loaded counts, so the test fails at the first check if
  // Cust_Init does not write the default.
  g_liveDefaultCustomization = CustomizationSelection{0xFFFFu, 0xFFFFu, 0xFFFFu};
  Init();
  const CustomizationSelection& s = g_liveDefaultCustomization;
  // The bounds are checked with ASSERT because the lines below look up packages with these
  // numbers.
  ASSERT_LT(s.head, Cust_GetTypeRecord(CUST_PART_HEAD)->packageCount);
  ASSERT_LT(s.body, Cust_GetTypeRecord(CUST_PART_BODY)->packageCount);
  EXPECT_TRUE(Package(CUST_PART_HEAD, s.head).counted);
  EXPECT_TRUE(Package(CUST_PART_BODY, s.body).counted);
  EXPECT_EQ(s.viewHands, Package(CUST_PART_BODY, s.body).viewHandsPackage - 6270u);
}

TEST_F(Customization, ModelNamesFollowTheMapCamos) {
  Init();
  // Package 1 is head_a with helm_a, which has camo variants, body 2 is body_f and view hands 0 is
  // hands_a.
  const CustomizationSelection helmeted{1, 2, 0};
  const CustomizationSelection bare{0, 0, 0};
  // A map without an entry: "urban" and "woodland".
  Cust_RefreshForMap("mp_elsewhere");
  EXPECT_EQ(Name(CUST_PART_HEAD, helmeted, 0), "head_ahelm_a_urb");
  EXPECT_EQ(Name(CUST_PART_HEAD, helmeted, 1), "head_ahelm_a_wood");
  // A bare head has no camo variants, so its name gets no suffix in either slot.
  EXPECT_EQ(Name(CUST_PART_HEAD, bare, 1), "head_a");
  EXPECT_EQ(Name(CUST_PART_BODY, helmeted, 1), "body_f_woodland");
  EXPECT_EQ(Name(CUST_PART_VIEWHANDS, helmeted, 0), "hands_a_urban");
  // The arena's names for the map; slot 1 serves the axis team.
  Cust_RefreshForMap("mp_test");
  // The slot is worked out from the team, so the check holds whichever team is the axis one. The
  // arena's camoally value, desert, belongs to team 2 and camoopforce, woodland, to team 1.
  EXPECT_EQ(Name(CUST_PART_BODY, helmeted, Cust_IsAxisTeam(2) ? 1 : 0), "body_f_desert");
  EXPECT_EQ(Name(CUST_PART_BODY, helmeted, Cust_IsAxisTeam(1) ? 1 : 0), "body_f_woodland");
  // A camo the table does not have selects camo 0; a part past the loaded ones names the first.
  Cust_SetCamoSlot("arctic", 0);
  EXPECT_EQ(Name(CUST_PART_BODY, CustomizationSelection{0, 100, 9}, 0), "body_m_urban");
  EXPECT_EQ(Name(CUST_PART_VIEWHANDS, CustomizationSelection{0, 0, 9}, 0), "hands_a_urban");

  // A name passes with or without a camo suffix, but the suffix must be the one for its type.
  // Heads use _wood, so a head ending in _woodland is refused although bodies use that suffix.
  struct Test {
    int32_t type;
    const char* name;
    bool custom;
  } tests[] = {
      {CUST_PART_BODY, "body_f_desert", true}, {CUST_PART_BODY, "body_f", true},
      {CUST_PART_HEAD, "head_ahelm_a_wood", true}, {CUST_PART_HEAD, "head_ahelm_a_woodland", false},
      {CUST_PART_BODY, "body_x_desert", false},  {CUST_PART_BODY, "", false},
  };
  for (const Test& t : tests) EXPECT_EQ(Cust_IsCustomizationModel(t.type, t.name), t.custom) << t.name;
  char base[32];
  int32_t camo = -1;
  EXPECT_TRUE(Cust_SplitCamoSuffix(CUST_PART_BODY, "body_f_desert", base, sizeof(base), &camo));
  EXPECT_STREQ(base, "body_f");
  // This is the index among the loaded camos, 2 after the skipped row, and not the 3 written in
  // the table.
  EXPECT_EQ(camo, 2);
  // A suffix with no model before it is no match. The outputs are written even so, as the camo
  // goes from 2 back to 0.
  EXPECT_FALSE(Cust_SplitCamoSuffix(CUST_PART_BODY, "_desert", base, sizeof(base), &camo));
  EXPECT_STREQ(base, "");
  EXPECT_EQ(camo, 0);

  EXPECT_TRUE(Cust_IsBodyCategoryOne(&helmeted));
  EXPECT_FALSE(Cust_IsBodyCategoryOne(&bare));
}

// The body model picks the animation script's category-one set: set when the selection's body
// is of category one and the model is a customisation body, worked out again whenever the
// body model's name changes.
TEST_F(Customization, TheBodyModelSetsTheCategoryOneAnimationFlag) {
  Init();
  QzTest_FreshScriptStrings();
  std::memset(static_cast<void*>(&sv), 0, sizeof(sv));
  SV_InitConfigstrings();
  // An entity's model number is the offset from CS_FAMILY_MODEL, so the models 1, 2 and 3 in the
  // cases below stand for these three names.
  SV_SetConfigstring(CS_FAMILY_MODEL + 1, "body_f_desert");
  SV_SetConfigstring(CS_FAMILY_MODEL + 2, "mp_body_us_rangers_assault_a");
  SV_SetConfigstring(CS_FAMILY_MODEL + 3, "body_m");
  auto context = std::make_unique<BgContext>();
  std::memset(static_cast<void*>(context.get()), 0, sizeof(BgContext));
  BG_SetContext(context.get());
  std::memset(static_cast<void*>(&g_clients[0]), 0, sizeof(GameClient));
  gentity* ent = &g_entities[0];
  ent->gameClient = &g_clients[0];
  const CustomizationSelection categoryOne{1, 2, 0}, other{0, 0, 0};
  struct Case {
    const char* what;
    int32_t model;
    CustomizationSelection selection;
    int32_t flag;
  } cases[] = {
      {"a category-one selection with its customisation body", 1, categoryOne, 1},
      {"a body model that is no customisation body", 2, categoryOne, 0},
      {"a customisation body of another category", 3, other, 0},
  };
  // Neighbouring cases use different models on purpose. The flag is worked out again only when the
  // model's name changes, so a repeated model would keep the previous flag whatever the selection
  // says.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ent->model = c.model;
    g_clients[0].session.netInfo.customization = c.selection;
    EXPECT_TRUE(G_UpdateClientAnimName(ent));
    EXPECT_EQ(BG_GetClientAnimInfo(0)->gender, c.flag);
  }
  ent->gameClient = nullptr;
  ent->model = 0;
  // The global context pointer has to be cleared before the test returns, because the unique_ptr
  // then frees the context it points to.
  BG_SetContext(nullptr);
  SV_ClearConfigstrings();
  QzTest_FreshScriptStrings();
}

TEST_F(Customization, DisabledGivesTheBuiltInNames) {
  Init();
  // Init has already built the tables, so the results below come from the switch alone. Even
  // body_f, a loaded body of category one, is no longer recognised.
  Cust_SetEnabled(0);
  const CustomizationSelection s{1, 2, 0};
  EXPECT_EQ(Name(CUST_PART_HEAD, s, 0), "head_mp_head_a");
  EXPECT_EQ(Name(CUST_PART_BODY, s, 1), "mp_body_us_rangers_assault_a_urban");
  EXPECT_EQ(Name(CUST_PART_VIEWHANDS, s, 0), "viewhands_us_rangers");
  EXPECT_FALSE(Cust_IsCustomizationModel(CUST_PART_BODY, "body_f"));
  EXPECT_FALSE(Cust_IsBodyCategoryOne(&s));
}

TEST_F(Customization, ReadsSelectionsAndMarksOversizedPartsCorrupt) {
  Init();
  // Reading goes head, body, view hands and stops at the first part that is too large. Parts
  // before it are stored, while that part and those after it keep their old value 9. With body 127
  // the head becomes 3, but the valid view hands 2 are not taken.
  struct Case {
    uint32_t head, body, hands;
    bool corrupt;
    CustomizationSelection want;
  } cases[] = {
      {6142, 126, 14, false, {6142, 126, 14}},
      {3, 127, 2, true, {3, 9, 9}},
      {6143, 1, 1, true, {9, 9, 9}},
      {0, 0, 15, true, {0, 0, 9}},
  };
  for (const Case& c : cases) {
    uint8_t bytes[16] = {};
    NetMsg out;
    Msg_Init(&out, bytes, sizeof(bytes));
    // The widths hold slightly more than the ranges: 13 bits reach 8191 against a highest head of
    // 6142, 7 bits reach 127 against 126 and 4 bits reach 15 against 14. The reader therefore has
    // to check each value itself.
    Msg_WriteBits(&out, static_cast<int32_t>(c.head), 13);
    Msg_WriteBits(&out, static_cast<int32_t>(c.body), 7);
    Msg_WriteBits(&out, static_cast<int32_t>(c.hands), 4);
    NetMsg in{};
    Msg_InitReadOnly(&in, bytes, sizeof(bytes));
    CustomizationSelection s{9, 9, 9};
    Cust_ReadSelection(&in, &s);
    // The three parts take 24 bits of a 16-byte buffer, so the message never truly runs out. The
    // overflow mark is how the reader reports a bad value.
    EXPECT_EQ(in.overflowed != 0, c.corrupt) << c.head << " " << c.body;
    EXPECT_EQ(s.head, c.want.head);
    EXPECT_EQ(s.body, c.want.body);
    EXPECT_EQ(s.viewHands, c.want.viewHands);
  }
}

TEST_F(Customization, ChecksumChainsTheFourTables) {
  Init();
  const StringTable* tables[4];
  ASSERT_EQ(Cust_GetChecksumTables(tables), 4);
  uint32_t crc = 7;
  // Each table's checksum is the start value for the next, so the result depends on the order of
  // the tables as well as on their contents.
  for (const StringTable* t : tables) crc = StringTable_Checksum(t, crc);
  EXPECT_EQ(Cust_TablesChecksum(7), crc);
  EXPECT_NE(crc, 7u);
}

TEST_F(Customization, BadTablesEndWithTheirTexts) {
  // With helm_a added the name has 66 characters, which is more than the combined name's buffer
  // holds.
  std::string longName(60, 'x');
  // Package names are unique across types and include combined names. A plain head called
  // head_ahelm_a therefore collides with head_a plus helm_a, and view hands called body_m collide
  // with the body. Rows lacking a needed model are skipped, so a lone body without view hands ends
  // as no bodies found.
  struct Case {
    const char* what;
    const char* table;
    std::string text;
    // The number in a text is not always the one in the table. The empty helmet row numbered 3 is
    // reported as helmet index 1, its position, while an index that is too large is reported as
    // written.
    std::string message;
  } cases[] = {
      {"no camos", "mp/cac/camos.csv", "0,,,_a\n", "no camos found in 'mp/cac/camos.csv'"},
      {"eleven camos", "mp/cac/camos.csv",
       "0,_a,,_a\n1,_b,,_b\n2,_c,,_c\n3,_d,,_d\n4,_e,,_e\n5,_f,,_f\n6,_g,,_g\n7,_h,,_h\n8,_i,,_i\n9,_j,,_j\n10,_k,,_k\n",
       "too many camos found in 'mp/cac/camos.csv'. Max is 10."},
      {"no heads", "mp/cac/heads.csv", "1,,,m,0,,,,0\n", "no head models found in 'mp/cac/heads.csv'"},
      {"no bodies", "mp/cac/bodies.csv", "1,body,,,m,,,,,0\n", "no body models found in 'mp/cac/bodies.csv'"},
      {"duplicate head", "mp/cac/heads.csv", "1,head_a,,m,0,,,,0\n2,head_a,,f,0,,,,0\n",
       "duplicate entry for model 'head_a' (type 0)"},
      {"repeated combination", "mp/cac/heads.csv", "1,head_ahelm_a,,m,0,,,,0\n2,head_a,,f,1,,,,0\n3,x,,b,0,,,,0\n",
       "duplicate entry for model 'head_ahelm_a' (type 0)"},
      {"view hands named like a body", "mp/cac/bodies.csv", "1,body_m,,hands_a,m\n2,body_f,,body_m,f\n",
       "duplicate entry for model 'body_m' (type 2)"},
      {"combined name too long", "mp/cac/heads.csv", "1," + longName + ",,m,1,,,,0\n",
       "'combinedPackageName' is too small for combined model name when parsing '" + longName + "' and 'helm_a'"},
      {"index too large", "mp/cac/heads.csv", "65535,head_a,,m,0,,,,0\n",
       "SetPackagePrimaryIndex: Exceeded max index value for asset 0 (65535)"},
      {"negative index", "mp/cac/heads.csv", "-2,head_a,,m,0,,,,0\n",
       "SetPackagePrimaryIndex: Exceeded max index value for asset 0 (-2)"},
      {"helmet index too large", "mp/cac/helmets.csv", "70000,helm_a,,0\n",
       "SetPackageSecondaryIndex: Exceeded max index value for asset 1 (70000)"},
      {"empty helmet with an index", "mp/cac/helmets.csv", "0,,,0\n3,,,0\n",
       "empty helmet model must be set to '0' (helmet index 1)"},
      {"category without a body", "mp/cac/bodies.csv", "1,body_m,,hands_a,m\n2,body_f,,hands_a,f\n",
       "missing model for a particular category (2). 1 head and 0 body models."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tables tables = Standard();
    // Only one table is replaced and the rest stay valid, so the expected text can come only from
    // the changed one.
    tables[c.table] = c.text;
    Load(tables);
    EXPECT_EQ(Fatal([] { Cust_Init(); }), kPrefix + c.message);
    // A failed build must not leave the tables marked as loaded.
    EXPECT_FALSE(Cust_AreTablesLoaded());
  }
}

TEST_F(Customization, ABadTableEndsTheProcess) {
  // In this style the child process runs the test again from its start instead of continuing from
  // a bare fork, so it loads the tables itself before reaching the fatal call.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Tables tables = Standard();
  // No head has the letter f here, while the standard bodies still include body_f. Category 1 is
  // thus left with no head and one body.
  tables["mp/cac/heads.csv"] = "1,head_a,,m,0,,,,0\n2,head_b,,b,0,,,,0\n";
  Load(tables);
  EXPECT_EXIT(
      {
        Sys_SetErrorTrap([](const char* message) {
          // EXPECT_EXIT matches its pattern against the child's stderr, so the trap has to print
          // the message there. The _exit call then ends the child at once, without running exit
          // handlers or static destructors.
          std::fprintf(stderr, "%s\n", message);
          _exit(255);
        });
        Cust_Init();
      },
      ::testing::ExitedWithCode(255), "missing model for a particular category \\(1\\)\\. 0 head and 1 body models\\.");
}

}  // namespace
