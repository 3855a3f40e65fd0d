// Net constant strings: chains by category, configstring indices, capacities, the set CRC,
// the walks over configstring slots, net sound indices and the level load.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "database/db_fixture.h"
#include "ncs_test_lists.h"
#include "net/net_const_strings.h"

namespace {

// Drives the net constant string module with hand-built lists and checks what its lookups, walks
// and CRC return. The lists of a category form a chain headed by the list added last, and
// positions in that chain give string indices, configstring slots and sound net indices, so the
// order of the NCS_AddStringList calls decides the expected numbers. The chains outlive a single
// test, so the fixture empties them before and after each one. The level tests instead link
// records into the asset database and let NCS_LoadLevelConstStrings choose the order.
class NcsTest : public DbFixture {
 protected:
  // Zone 1 must exist before a test body runs: it is the default zone of NcsTest_LinkAsset and the
  // one passed to Load. NCS_Clear then drops whatever an earlier test left in the chains.
  void SetUp() override {
    DbFixture::SetUp();
    AddZone(1, "mp_test", DB_ZONE_CODE);
    NCS_Clear();
  }
  // Lists declared in a test body are already destroyed at this point, so the chains are emptied
  // without another lookup, and before the database fixture goes down.
  void TearDown() override {
    NCS_Clear();
    DbFixture::TearDown();
  }
};

std::string At(int32_t category, int32_t index) {
  // The seed is a non-null pointer that is never dereferenced. It makes a failed lookup that
  // forgets to write null visible.
  const char* text = reinterpret_cast<const char*>(1);
  if (!NCS_GetStringByIndex(category, index, &text)) return text ? "<not null>" : "<none>";
  return text;
}

// The chain puts b before a, so model index 0 is "b0" and a's strings follow as 1 and 2, in their
// own order within the list. The weapon list shares the text "a0" but counts from 0 in its own
// category.
TEST_F(NcsTest, StringsAreIndexedFromTheListAddedLastByCategory) {
  NcsTestList a("a", NCS_CAT_MODEL, 0, {"a0", "a1"});
  NcsTestList b("b", NCS_CAT_MODEL, 0, {"b0"});
  NcsTestList weapons("w", NCS_CAT_WEAPON, 0, {"a0", "rifle"});
  ASSERT_TRUE(NCS_AddStringList(&a.record));
  ASSERT_TRUE(NCS_AddStringList(&b.record));
  ASSERT_TRUE(NCS_AddStringList(&weapons.record));

  const struct {
    int32_t category;
    int32_t index;
    const char* text;
  } byIndex[] = {
      {NCS_CAT_MODEL, 0, "b0"},          {NCS_CAT_MODEL, 1, "a0"},
      {NCS_CAT_MODEL, 2, "a1"},          {NCS_CAT_MODEL, 3, "<none>"},
      {NCS_CAT_MODEL, -1, "<none>"},     {NCS_CAT_WEAPON, 0, "a0"},
      {NCS_CAT_WEAPON, 1, "rifle"},      {NCS_CAT_WEAPON, 2, "<none>"},
      {NCS_CAT_SHOCK, 0, "<none>"},      {-1, 0, "<none>"},
      {NCS_CATEGORY_COUNT, 0, "<none>"},
  };
  for (const auto& c : byIndex) EXPECT_EQ(At(c.category, c.index), c.text) << c.category << "/" << c.index;

  const struct {
    int32_t category;
    const char* text;
    int32_t index;  // -1: absent
  } byText[] = {
      {NCS_CAT_MODEL, "b0", 0},       {NCS_CAT_MODEL, "a1", 2},   {NCS_CAT_MODEL, "A1", -1},  // case counts
      {NCS_CAT_WEAPON, "a0", 0},      {NCS_CAT_WEAPON, "b0", -1}, {NCS_CAT_MODEL, "rifle", -1},
      {NCS_CATEGORY_COUNT, "a0", -1},
  };
  for (const auto& c : byText) {
    // 77 is no valid index here, so it shows whether a failed search wrote to the output.
    int32_t index = 77;
    bool found = NCS_FindStringIndex(c.category, c.text, &index);
    EXPECT_EQ(found, c.index >= 0) << c.text;
    EXPECT_EQ(index, c.index >= 0 ? c.index : 77) << c.text;  // untouched when absent
  }
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_MODEL), 3);
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_WEAPON), 2);
  EXPECT_EQ(NCS_GetCategoryCount(99), 0);

  NcsTestList classes("acl", NCS_CAT_ANIM_CLASS, 0, {"human", "dog"});
  ASSERT_TRUE(NCS_AddStringList(&classes.record));
  int32_t animClass = -1;
  EXPECT_TRUE(NCS_FindAnimClassIndex("dog", &animClass));
  EXPECT_EQ(animClass, 1);
  // "b0" does exist, but in the model category, so this fails only if the search is confined to
  // anim classes.
  EXPECT_FALSE(NCS_FindAnimClassIndex("b0", &animClass));
}

// A slot is the category's first index plus 1 plus the position in the chain. Models start at
// 1100, so "a0" at position 1 sits in 1100 + 1 + 1 = 1102; config dvars start at 11, so "g_x" sits
// in 12.
TEST_F(NcsTest, ConfigstringSlotsFollowTheCategoryRanges) {
  NcsTestList a("a", NCS_CAT_MODEL, 0, {"a0", "a1"});
  NcsTestList b("b", NCS_CAT_MODEL, 0, {"b0"});
  NcsTestList sounds("s", NCS_CAT_SOUND, 0, {"snd0"});  // no configstrings
  NcsTestList dvars("d", NCS_CAT_CONFIG_DVAR, 2, {"g_x"});
  for (auto* list : {&a, &b, &sounds, &dvars}) ASSERT_TRUE(NCS_AddStringList(&list->record));

  const struct {
    int32_t configstring;
    const char* text;  // null: not a net constant string
  } cases[] = {
      {1100, nullptr},  // the range's first index is never used
      {1101, "b0"},    {1102, "a0"}, {1103, "a1"},  {1104, nullptr}, {11, nullptr},   {12, "g_x"},
      {13, nullptr},   {0, nullptr}, {-1, nullptr}, {3434, nullptr}, {3435, nullptr}, {100000, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NCS_IsConstStringIndex(c.configstring), c.text != nullptr) << c.configstring;
    const char* text = NCS_GetConfigStringText(c.configstring);
    if (c.text) {
      EXPECT_STREQ(text, c.text) << c.configstring;
    } else {
      EXPECT_EQ(text, nullptr) << c.configstring;
    }
  }
}

// The first index of a range stays unused, which costs one string: capacity 160 takes 100 + 59 =
// 159 weapons but refuses 100 + 60. Categories without a configstring range have no such limit.
TEST_F(NcsTest, ACategoryHoldsOneStringLessThanItsCapacity) {
  const struct {
    int32_t category;
    int32_t firstList;
    int32_t secondList;
    bool fits;
  } cases[] = {
      {NCS_CAT_LOCSEL_MATERIAL, 1, 1, true},  // capacity 3
      {NCS_CAT_LOCSEL_MATERIAL, 2, 1, false}, {NCS_CAT_LOCSEL_MATERIAL, 3, 0, false},
      {NCS_CAT_WEAPON, 100, 59, true},                                              // capacity 160
      {NCS_CAT_WEAPON, 100, 60, false},       {NCS_CAT_CONFIG_DVAR, 127, 0, true},  // capacity 128
      {NCS_CAT_CONFIG_DVAR, 127, 1, false},   {NCS_CAT_SOUND, 4000, 4000, true},    // no range, no limit
      {NCS_CAT_NETWORK_DVAR, 256, 256, true},
  };
  for (const auto& c : cases) {
    // The cases share the same chains, so each must start from empty or its count would include
    // the one before.
    NCS_Clear();
    NcsTestList first("first", c.category, 0, "x", c.firstList);
    NcsTestList second("second", c.category, 0, "y", c.secondList);
    // The && stops after a refused first list, so the second is added only on top of an accepted
    // one.
    bool ok = NCS_AddStringList(&first.record) && NCS_AddStringList(&second.record);
    EXPECT_EQ(ok, c.fits) << c.category << ": " << c.firstList << " + " << c.secondList;
    // A refused list leaves the category as it was.
    EXPECT_EQ(NCS_GetCategoryCount(c.category),
              c.fits ? c.firstList + c.secondList
                     : (c.firstList < g_netConstCategories[c.category].capacity ? c.firstList : 0));
  }
}

TEST_F(NcsTest, ListsThatCannotBeIndexedAreRefusedAndEmptyOrTagListsIgnored) {
  NcsTestList empty("empty", NCS_CAT_MODEL, 0, {});
  NcsTestList tags("tags", NCS_CAT_EFFECT_TAG, 0, {"tag_origin"});
  EXPECT_TRUE(NCS_AddStringList(&empty.record));
  EXPECT_TRUE(NCS_AddStringList(&tags.record));
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_MODEL), 0);
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_EFFECT_TAG), 0);
  // Strings of ignored lists must not reach the CRC either, or it would differ from 0 here because
  // of "tag_origin".
  EXPECT_EQ(NCS_GetCrc(), 0u);

  NcsTestList badHigh("bad", NCS_CATEGORY_COUNT, 0, {"x"});
  NcsTestList badLow("bad", -3, 0, {"x"});
  NcsTestList noStrings("nostrings", NCS_CAT_MODEL, 0, {"x"});
  // The count stays 1 while the array is null, which is what gets refused. The empty list above
  // also has a null array, but its count of 0 makes it acceptable.
  noStrings.record.strings = nullptr;
  EXPECT_FALSE(NCS_AddStringList(&badHigh.record));
  EXPECT_FALSE(NCS_AddStringList(&badLow.record));
  EXPECT_FALSE(NCS_AddStringList(&noStrings.record));
  EXPECT_FALSE(NCS_AddStringList(nullptr));

  // A string left null by its zone reads as empty text.
  NcsTestList holes("holes", NCS_CAT_MODEL, 0, {"x", "y"});
  // The record's array is this vector's own storage, so the change reaches the record without
  // another call to Set.
  holes.pointers[0] = nullptr;
  ASSERT_TRUE(NCS_AddStringList(&holes.record));
  EXPECT_EQ(At(NCS_CAT_MODEL, 0), "");
  EXPECT_STREQ(NCS_GetConfigStringText(1101), "");
}

// Sounds are used because their category has no capacity limit, so the number of lists is the only
// thing that can run out.
TEST_F(NcsTest, TheChainNodePoolIsNeverOverrun) {
  // NcsTestList can be neither copied nor moved, and its record points into the object. A deque
  // constructs each list in place and never relocates it while growing at the end; a vector could
  // not hold them.
  std::deque<NcsTestList> lists;
  for (int32_t i = 0; i < NCS_MAX_LISTS; ++i) {
    std::string name = "s";
    name += std::to_string(i);
    lists.emplace_back("l", NCS_CAT_SOUND, 0, std::vector<std::string>{name});
    ASSERT_TRUE(NCS_AddStringList(&lists.back().record)) << i;
  }
  NcsTestList extra("extra", NCS_CAT_SOUND, 0, {"one more"});
  EXPECT_FALSE(NCS_AddStringList(&extra.record));
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_SOUND), NCS_MAX_LISTS);
  // The refused list must not have become the head: index 0 still belongs to the last accepted
  // list, number 127 counted from 0.
  EXPECT_EQ(At(NCS_CAT_SOUND, 0), "s127");
}

TEST_F(NcsTest, TheCrcChainsEveryStringInAdditionOrderAndClearEmptiesEverything) {
  NcsTestList a("a", NCS_CAT_MODEL, 0, {"alpha", "beta"});
  NcsTestList b("b", NCS_CAT_SOUND, 0, {"gamma"});
  ASSERT_TRUE(NCS_AddStringList(&a.record));
  ASSERT_TRUE(NCS_AddStringList(&b.record));
  // Continuing a CRC-32 over several pieces equals one run over their concatenation, so the
  // expected value is taken from the joined text, with no separators or terminators. The sound
  // list counts too, although it has no configstrings.
  EXPECT_EQ(NCS_GetCrc(), NcsTest_Crc(0, "alphabetagamma"));

  NCS_Shutdown();
  EXPECT_EQ(NCS_GetCrc(), 0u);
  EXPECT_FALSE(NCS_IsLoaded());
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_MODEL), 0);
  EXPECT_FALSE(NCS_IsConstStringIndex(1101));
  EXPECT_EQ(At(NCS_CAT_MODEL, 0), "<none>");
}

// One callback call, with the text copied into a string so that it stays valid after the walk.
struct Visit {
  int32_t configstring;
  std::string text;
  bool operator==(const Visit& o) const { return configstring == o.configstring && text == o.text; }
};
// The walk hands userData through unchanged; it must be the vector that Walk passes in.
void Record(int32_t configstring, const char* text, void* userData) {
  static_cast<std::vector<Visit>*>(userData)->push_back({configstring, text});
}
// Collects the calls of a walk in the order they are made, so that a whole pass compares with one
// expected list. The vector is local, so the walk has to finish its callbacks before it returns.
std::vector<Visit> Walk(void (*walk)(NcsStringCallback, void*)) {
  std::vector<Visit> visits;
  walk(Record, &visits);
  return visits;
}

// Lists of other kinds are not reported but still use up slots. The chain gives "m2" 1101, "m1a"
// 1102, "m1b" 1103 and "m0" 1104, so the walk over kinds 1 and 0 begins at 1102.
TEST_F(NcsTest, WalksPassConfigstringIndicesThatRunOverSkippedLists) {
  // Added first to last: the chain runs kind2, kind1, kind0 (head first).
  NcsTestList kind0("k0", NCS_CAT_MODEL, 0, {"m0"});
  NcsTestList kind1("k1", NCS_CAT_MODEL, 1, {"m1a", "m1b"});
  NcsTestList kind2("k2", NCS_CAT_MODEL, 2, {"m2"});
  NcsTestList vehicles("v", NCS_CAT_VEHICLE, 0, {"tank"});
  NcsTestList sounds("s", NCS_CAT_SOUND, 0, {"boom"});
  NcsTestList allDvars("n", NCS_CAT_NETWORK_DVAR, 2, {"g_y"});
  NcsTestList configDvars("c", NCS_CAT_CONFIG_DVAR, 2, {"g_x"});
  for (auto* l : {&kind0, &kind1, &kind2, &vehicles, &sounds, &allDvars, &configDvars})
    ASSERT_TRUE(NCS_AddStringList(&l->record));

  using V = std::vector<Visit>;
  // The expected numbers are the same slots NCS_GetConfigStringText resolves; a walk that counted
  // only the lists it reports would disagree with it.
  EXPECT_EQ(Walk(NCS_ForEachModelKind2), (V{{1101, "m2"}}));
  EXPECT_EQ(Walk(NCS_ForEachModelKinds1Then0), (V{{1102, "m1a"}, {1103, "m1b"}, {1104, "m0"}}));
  EXPECT_EQ(Walk(NCS_ForEachVehicleString), (V{{2125, "tank"}}));
  EXPECT_EQ(Walk(NCS_ForEachWeaponKind2), V{});
  // Only categories with configstrings, in category order.
  EXPECT_EQ(Walk(NCS_ForEachConstString),
            (V{{1101, "m2"}, {1102, "m1a"}, {1103, "m1b"}, {1104, "m0"}, {2125, "tank"}, {12, "g_x"}}));
}

TEST_F(NcsTest, EachKindPassRestartsTheIndex) {
  // The kind-0 list is added first so that it ends up behind the kind-1 list in the chain. In the
  // opposite order "zero" would take the first slot and the test would not show that skipped lists
  // are counted.
  NcsTestList shock0("s0", NCS_CAT_SHOCK, 0, {"zero"});
  NcsTestList shock1("s1", NCS_CAT_SHOCK, 1, {"one"});
  NcsTestList weapon2("w2", NCS_CAT_WEAPON, 2, {"w2"});
  NcsTestList weapon0("w0", NCS_CAT_WEAPON, 0, {"w0"});
  for (auto* l : {&shock0, &shock1, &weapon2, &weapon0}) ASSERT_TRUE(NCS_AddStringList(&l->record));
  using V = std::vector<Visit>;
  // Chain: one (1), zero (0). The kind-0 pass starts again at first + 1 and counts "one".
  EXPECT_EQ(Walk(NCS_ForEachShockKinds1Then0), (V{{2669, "one"}, {2670, "zero"}}));
  EXPECT_EQ(Walk(NCS_ForEachShockKind2), V{});
  // "w0" was added last and heads the chain at 3109, so "w2" gets 3110 although it is the only
  // string reported.
  EXPECT_EQ(Walk(NCS_ForEachWeaponKind2), (V{{3110, "w2"}}));
  EXPECT_EQ(Walk(NCS_ForEachWeaponKinds1Then0), (V{{3109, "w0"}}));
}

// Numbering starts at 256 and follows the chain, newer list first. A name with no loaded sound
// still consumes its number, and a loaded sound outside the chain gets none.
TEST_F(NcsTest, SoundNetIndicesCountEveryNameOfTheSoundChain) {
  Load(1, ASSET_TYPE_SOUND, "weap_fire", 0);
  Load(1, ASSET_TYPE_SOUND, "step", 0);
  Load(1, ASSET_TYPE_SOUND, "not_in_chain", 0);
  NcsTestList older("older", NCS_CAT_SOUND, 0, {"step"});
  NcsTestList newer("newer", NCS_CAT_SOUND, 0, {"missing_sound", "weap_fire"});
  ASSERT_TRUE(NCS_AddStringList(&older.record));
  ASSERT_TRUE(NCS_AddStringList(&newer.record));
  // The table is built from the loaded sounds and the chain, so it has to come after both the
  // loads and the list additions.
  NCS_BuildSoundIndexTable();

  const struct {
    const char* name;
    bool found;
    uint16_t netIndex;
  } cases[] = {
      {"weap_fire", true, 257},  // the missing sound before it used up 256
      {"step", true, 258},
      {"missing_sound", false, 0},
      {"not_in_chain", false, 0},
  };
  for (const auto& c : cases) {
    // 999 is never a correct result, so the 0 expected for a missing name must have been written
    // by the call.
    uint16_t netIndex = 999;
    EXPECT_EQ(NCS_GetSoundNetIndex(c.name, &netIndex), c.found) << c.name;
    EXPECT_EQ(netIndex, c.netIndex) << c.name;
  }
  // Clearing has to drop the sound table along with the chains, or "step" would still answer 258.
  NCS_Clear();
  uint16_t netIndex = 999;
  EXPECT_FALSE(NCS_GetSoundNetIndex("step", &netIndex));
  EXPECT_EQ(netIndex, 0);
}

// ---- the level load ----

class NcsLevelTest : public NcsTest {
 protected:
  // Prepares one empty level list for each category that zones can supply, named from the
  // category's short name, as in "ncs_fxt_level" for effect tags. Nothing is linked yet, so a test
  // can fill or leave out a list first.
  void SetUp() override {
    NcsTest::SetUp();
    for (int32_t category = 0; category < NCS_ASSET_CATEGORY_COUNT; ++category) {
      std::string name = std::string("ncs_") + g_netConstCategories[category].shortName + "_level";
      levels_.emplace_back(name.c_str(), category, 0, std::vector<std::string>{});
    }
  }
  // Links the level lists, leaving out the category given. The default of -1 matches no category,
  // so then all are linked.
  void LinkLevels(int32_t except = -1) {
    for (int32_t category = 0; category < NCS_ASSET_CATEGORY_COUNT; ++category) {
      if (category != except) NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &levels_[category].record);
    }
  }
  NcsTestList& Level(int32_t category) { return levels_[category]; }

  // Holds the lists in place for the whole test, indexed by category: they are added in category
  // order, and the linked records point into them.
  std::deque<NcsTestList> levels_;
};

TEST_F(NcsLevelTest, ListsAreAddedByKindCategoryLanguageAndName) {
  // Set replaces the string pointers and the count in the record, so the lists are filled before
  // LinkLevels hands the records over.
  Level(NCS_CAT_MODEL).Set({"level"});
  Level(NCS_CAT_EFFECT_TAG).Set({"tag_fx"});
  LinkLevels();
  NcsTestList kind1("ncs_mdl_aaa", NCS_CAT_MODEL, 1, {"kind1"});
  NcsTestList language("ncs_mdl_ENG_extra", NCS_CAT_MODEL, 0, {"english"});
  NcsTestList otherLanguage("ncs_mdl_fre_extra", NCS_CAT_MODEL, 0, {"french"});
  NcsTestList late("ncs_mdl_zzz", NCS_CAT_MODEL, 0, {"zzz"});
  NcsTestList weapons("ncs_wep_extra", NCS_CAT_WEAPON, 0, {"gun"});
  // The order of linking differs from the expected order of addition: the kind-1 list is linked
  // before the other extra lists yet must be added last.
  for (auto* l : {&kind1, &language, &otherLanguage, &late, &weapons})
    NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &l->record);

  ASSERT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); })) << Com_GetErrorMessage();
  EXPECT_TRUE(NCS_IsLoaded());
  // Added: kind 0 (fre_extra, level, zzz, then the language list), weapons, then kind 1; the
  // chain reads from the list added last.
  std::vector<std::string> chain;
  for (int32_t i = 0; i < NCS_GetCategoryCount(NCS_CAT_MODEL); ++i) chain.push_back(At(NCS_CAT_MODEL, i));
  EXPECT_EQ(chain, (std::vector<std::string>{"kind1", "english", "zzz", "level", "french"}));
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_EFFECT_TAG), 0);  // never chained, but its level list is needed
  // "gun" stands between "english" and "kind1", which shows that all kind-0 lists, across
  // categories, come before any kind-1 list. "tag_fx" is missing because effect tags are never
  // chained.
  EXPECT_EQ(NCS_GetCrc(), NcsTest_Crc(0, "frenchlevelzzzenglishgunkind1"));
}

TEST_F(NcsLevelTest, AMissingLevelListIsADropErrorThatLeavesNothingBehind) {
  // The omitted category never contributes strings, yet its level list is still required.
  LinkLevels(NCS_CAT_EFFECT_TAG);
  EXPECT_TRUE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); }));
  EXPECT_STREQ(Com_GetErrorMessage(),
               "\x1fMissing NetConstStrings asset 'ncs_fxt_level' for current map. Data version is likely out of "
               "sync with the game version.");
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_FALSE(NCS_IsLoaded());
  // The recorded error has to be cleared before the second attempt, which must then succeed with
  // only the missing list added.
  Com_ResetErrorStateForTest();

  NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &Level(NCS_CAT_EFFECT_TAG).record);
  EXPECT_FALSE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); }));
  EXPECT_TRUE(NCS_IsLoaded());
}

TEST_F(NcsLevelTest, ListsThatDoNotFitFailTheWholeLoad) {
  LinkLevels();
  // Three strings are one too many for a category of capacity 3. The model list would fit by
  // itself, so its count of 0 below shows that the failure discards everything.
  NcsTestList big("ncs_sel_big", NCS_CAT_LOCSEL_MATERIAL, 0, {"a", "b", "c"});
  NcsTestList fine("ncs_mdl_fine", NCS_CAT_MODEL, 0, {"m"});
  NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &big.record);
  NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &fine.record);
  EXPECT_TRUE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "EXE_TRANSMITERROR");
  EXPECT_FALSE(NCS_IsLoaded());
  EXPECT_EQ(NCS_GetCategoryCount(NCS_CAT_MODEL), 0);
  EXPECT_EQ(NCS_GetCrc(), 0u);
}

TEST_F(NcsLevelTest, AZoneListInADvarCategoryFailsTheLoad) {
  LinkLevels();
  // NCS_AddStringList accepts this category when called directly, as the walk test does, so the
  // refusal here belongs to the level load.
  NcsTestList intruder("ncs_network_dvar_extra", NCS_CAT_NETWORK_DVAR, 2, {"fake_dvar"});
  NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &intruder.record);
  EXPECT_TRUE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "EXE_TRANSMITERROR");
  EXPECT_FALSE(NCS_IsLoaded());
}

TEST_F(NcsLevelTest, AListOfAnUnknownCategoryFailsTheLoad) {
  // All required level lists are present, so the failure can only come from the list with category
  // 40.
  LinkLevels();
  NcsTestList unknown("ncs_bad_level", 40, 0, {"x"});
  NcsTest_LinkAsset(ASSET_TYPE_NETCONSTSTRINGS, &unknown.record);
  EXPECT_TRUE(QzTest_Unwound([] { NCS_LoadLevelConstStrings(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "EXE_TRANSMITERROR");
}

}  // namespace
