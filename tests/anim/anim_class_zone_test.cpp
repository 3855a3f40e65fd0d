// Anim classes as the server meets them: an animclass asset read from a zone, found by its
// slot among the map's net constant strings, its states and aliases matched by the script
// strings the zone brought, its tree name from the asset and the state start through it.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_class.h"
#include "anim_fixture.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "game/shared/bg_anim_side.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"

using namespace animtest;

namespace {

DObj* g_obj;
DObj* SideDObj(int32_t, int32_t, const AnimClassEntity*, AnimClassInstance*) { return g_obj; }

void Put16(FFWNode* n, size_t at, uint16_t v) { std::memcpy(n->bytes.data() + at, &v, 2); }
void PutFloat(FFWNode* n, size_t at, float v) { std::memcpy(n->bytes.data() + at, &v, 4); }
void PutInt(FFWNode* n, size_t at, int32_t v) { std::memcpy(n->bytes.data() + at, &v, 4); }

FFWNode AimSet() {
  FFWNode aim = FFW_MakeNode(FFW_ANIMCLASS_ENTRY_SIZE);
  aim.scriptStrings[0] = "aim";
  aim.scriptStrings[4] = "aim_base";
  for (uint32_t i = 0; i < 8; ++i) aim.scriptStrings[8 + 4 * i] = "aim_" + std::to_string(i);
  return aim;
}

FFWNode Pair(const char* alias, const char* anim) {
  FFWNode pair = FFW_MakeNode(8);
  pair.scriptStrings[0] = alias;
  pair.scriptStrings[4] = anim;
  return pair;
}

// A state with its aliases (alias name, animation name) and, when given, an aim set.
FFWNode State(const char* name, const char* notify, float blend, uint8_t flags,
              std::vector<std::pair<const char*, const char*>> aliases, bool aim) {
  FFWNode state = FFW_MakeNode(FFW_ANIMCLASS_STATE_SIZE);
  state.scriptStrings[0] = name;
  if (notify) state.scriptStrings[4] = notify;
  PutFloat(&state, 8, blend);
  state.bytes[12] = flags;
  state.bytes[13] = static_cast<uint8_t>(aliases.size());
  if (aim) FFW_NodeRecord(&state, 16, AimSet());
  for (const auto& [alias, anim] : aliases) FFW_NodeField(&state, 24).records.push_back(Pair(alias, anim));
  FFW_NodeBytes(&state, 32, std::vector<uint8_t>(8 * aliases.size(), 0));  // the entries, filled at game start
  return state;
}

// "soldier_class": states walking (aliases fast -> slow, easy -> once; an aim set) and
// standing (easy -> once), its tree "mp_soldier.atr", spine pose control.
FFWNode SoldierClass() {
  FFWNode set = FFW_MakeNode(FFW_ANIMCLASS_SET_SIZE);
  set.scriptStrings[0] = "default";
  Put16(&set, 4, 2);
  Put16(&set, 6, 1);
  FFW_NodeField(&set, 8).records = {
      State("walking", "walk_note", 0.2f, ANIMCLASS_STATE_TIME_FROM_START, {{"fast", "slow"}, {"easy", "once"}}, true),
      State("standing", nullptr, 0.0f, 0, {{"easy", "once"}}, false)};
  FFW_NodeRecord(&set, 16, AimSet());
  FFWNode header = FFW_MakeNode(FFW_ANIMCLASS_SIZE);
  FFW_NodeString(&header, 0, "soldier_class");
  FFW_NodeRecord(&header, 8, set);
  PutInt(&header, 16, ANIMCLASS_POSE_SPINE);
  header.scriptStrings[20] = "mp_soldier.atr";
  return header;
}

class AnimClassZoneTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    NCS_Clear();
    LoadAssets({BodyModel()}, {StillAnim("slow", 60, true), StillAnim("once", 30, false)},
               {{ASSET_TYPE_ANIMCLASS, SoldierClass()}});
    ASSERT_TRUE(NCS_AddStringList(&classes_.record));
  }
  void TearDown() override {
    NCS_Clear();
    AnimFixture::TearDown();
  }

  // Slot 0 names no class; slot 1 the zone's; slot 2 one no zone holds.
  NcsTestList classes_{"ncs_animclass_level", ANIMCLASS_NET_CATEGORY, 0, {"", "soldier_class"}};
};

TEST_F(AnimClassZoneTest, TheClassOfASlotIsTheZonesAssetWithItsStatesAndAliases) {
  EXPECT_EQ(AnimClass_GetByIndex(0), nullptr);
  EXPECT_EQ(AnimClass_GetByIndex(7), nullptr);
  AnimClass* soldier = AnimClass_GetByIndex(1);
  ASSERT_NE(soldier, nullptr);
  EXPECT_STREQ(soldier->name, "soldier_class");
  EXPECT_EQ(soldier->poseControlKind, ANIMCLASS_POSE_SPINE);
  char tree[64];
  AnimClass_GetTreeName(soldier, tree, sizeof tree);
  EXPECT_STREQ(tree, "mp_soldier");

  // The entity's packed word names its slot: the class comes through the net strings.
  AnimClassEntity entity{};
  entity.packedAnimState = ANIMSTATE_BY_CLASS | 1u << 13;
  EXPECT_EQ(AnimClass_GetForEntity(&entity), soldier);

  // States and aliases by the names scripts use, matched against the zone's script strings.
  uint32_t state = 99, alias = 99;
  ASSERT_TRUE(AnimClass_FindState(soldier, ScrStr_FromText("standing", 0), &state));
  EXPECT_EQ(state, 1u);
  EXPECT_TRUE(AnimClass_FindAlias(soldier, 1, ScrStr_FromText("easy", 0), &alias));
  EXPECT_EQ(alias, 0u);
  ASSERT_TRUE(AnimClass_FindState(soldier, ScrStr_FromText("walking", 0), &state));
  EXPECT_EQ(state, 0u);
  EXPECT_TRUE(AnimClass_FindAlias(soldier, 0, ScrStr_FromText("easy", 0), &alias));
  EXPECT_EQ(alias, 1u);
  EXPECT_FALSE(AnimClass_FindAlias(soldier, 1, ScrStr_FromText("fast", 0), &alias));
  EXPECT_EQ(alias, 1u);  // the standing state's alias count
  EXPECT_FALSE(AnimClass_FindState(soldier, ScrStr_FromText("prone", 0), &state));
  EXPECT_EQ(state, 2u);

  AnimClass_SetPackedState(0, 1, &entity);
  EXPECT_STREQ(ScrStr_ToText(AnimClass_GetStateNotifyName(soldier, &entity)), "walk_note");
  const AnimClassAimSet* aim = soldier->stateTable->states[0].aimSet;
  ASSERT_NE(aim, nullptr);
  EXPECT_STREQ(ScrStr_ToText(static_cast<ScrStringId>(aim->directionalAnimNames[7])), "aim_7");
  const AnimClassAimSet* none = soldier->stateTable->states[1].aimSet;  // a copy: the record is packed
  EXPECT_EQ(none, nullptr);
}

TEST_F(AnimClassZoneTest, AStateOfTheZonesClassStartsItsAliasedAnimation) {
  AnimClass* soldier = AnimClass_GetByIndex(1);
  ASSERT_NE(soldier, nullptr);
  // What game start does with the names: the entries get the animations' places in the set.
  sets_.emplace_back(XAnimSet_Size(3), 0);
  auto* set = reinterpret_cast<XAnimSet*>(sets_.back().data());
  set->count = 3;
  XAnim_SetBlendNode(set, 0, "root", 1, 2, 0);
  XAnim_SetPrimitive(set, 1, "slow");
  XAnim_SetPrimitive(set, 2, "once");
  for (uint32_t s = 0; s < soldier->stateTable->stateCount; ++s) {
    AnimClassState& st = soldier->stateTable->states[s];
    for (uint32_t a = 0; a < st.aliasCount; ++a) {
      const std::string anim = ScrStr_ToText(static_cast<ScrStringId>(st.aliases[2 * a + 1]));
      st.entries[a] = anim == "slow" ? 1 : 2;
    }
  }
  XAnimTree* tree = NewTree(set);
  g_obj = Create(3, {{"body", ""}}, tree);
  AnimSideContext side{};
  side.time = 10000;
  side.getDObj = SideDObj;
  AnimClassInstance instance{};
  instance.tree = tree;
  AnimClassEntity entity{};
  entity.entityNumber = 3;
  entity.packedAnimState = ANIMSTATE_BY_CLASS | 1u << 13;
  entity.animStartTime = 9500;
  AnimClass_SetPackedState(1, 0, &entity);  // standing, easy -> once

  ASSERT_TRUE(AnimClass_NeedsRestart(soldier, &entity, &instance, 0));
  AnimClass_StartStateAnim(&side, 0, soldier, &entity, &instance, 0);
  const uint16_t once = XAnimInfo_Find(tree, 2, tree->rootInfo);
  ASSERT_NE(once, 0);
  EXPECT_EQ(XAnimInfo_Get(once)->state.goalWeight, 1.0f);
  EXPECT_FALSE(AnimClass_NeedsRestart(soldier, &entity, &instance, 0));
}

}  // namespace
