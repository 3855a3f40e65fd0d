// The player model build: the weapons shown, when the instance is rebuilt, and the bone limit
// that drops the last models first.
#include <cstring>
#include <vector>

#include "anim/dobj.h"
#include "database/assets/models.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/anim/bg_player_model.h"
#include "game/shared/bg_events.h"
#include "game/shared/entity_state.h"
#include <gtest/gtest.h>

namespace {

XModel g_body{};
XModel g_weaponA{};
XModel g_weaponB{};

struct Calls {
  int32_t frees = 0;
  int32_t creates = 0;
  int32_t lastCount = 0;
  std::vector<const XModel*> lastList;
  uint32_t hands = 0, second = 0, back = 0;
} g_calls;

int32_t BodyModels(const EntityState*, const ClientAnimInfo*, DObjModelEntry* out, int32_t) {
  out[0] = {&g_body, 0, 0};
  return 1;
}
void FreeModel(int32_t, int32_t) { ++g_calls.frees; }
XModel* FindModel(const char*) { return nullptr; }
// Each weapon brings one model: the hands weapon A, the second weapon B.
int32_t WeaponModels(uint32_t hands, uint32_t second, uint32_t back, DObjModelEntry* list, int32_t count, int32_t,
                     int32_t* handsStart, int32_t* secondStart) {
  g_calls.hands = hands;
  g_calls.second = second;
  g_calls.back = back;
  if (hands) {
    *handsStart = count;
    list[count++] = {&g_weaponA, 0, 0};
  }
  if (second) {
    *secondStart = count;
    list[count++] = {&g_weaponB, 0, 0};
  }
  return count;
}
DObj* CreateModel(int32_t, int32_t, const DObjModelEntry* list, int32_t count) {
  ++g_calls.creates;
  g_calls.lastCount = count;
  g_calls.lastList.clear();
  for (int32_t i = 0; i < count; ++i) g_calls.lastList.push_back(list[i].model);
  return nullptr;
}

class PlayerModel : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls = Calls{};
    g_body.numBones = 100;
    g_weaponA.numBones = 20;
    g_weaponB.numBones = 20;
    context_ = std::make_unique<BgContext>();
    context_->serverThread = true;
    context_->models = {&BodyModels, &FreeModel, &FindModel, &WeaponModels, &CreateModel};
    BG_SetContext(context_.get());
    ci_ = ClientAnimInfo{};
    ci_.modelValid = 1;
    std::strcpy(ci_.modelName, "body");
    es_ = EntityState{};
    es_.kind = ET_PLAYER;
    es_.weapon = 5;
    *BG_EntityWord(&es_, ES_WORD_SECOND_PRIMARY) = 6;
  }
  void TearDown() override { BG_SetContext(nullptr); }

  std::unique_ptr<BgContext> context_;
  ClientAnimInfo ci_;
  EntityState es_;
  DObj* const existing_ = reinterpret_cast<DObj*>(&g_body);  // stands for a built instance; never read
};

TEST_F(PlayerModel, OnlyAChangedWeaponMaskOrRequestRebuilds) {
  BG_SelectHandsWeaponModel(0, nullptr, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.creates, 1);
  EXPECT_EQ(ci_.weaponAttached, 5u);
  BG_SelectHandsWeaponModel(0, existing_, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.creates, 1);  // nothing changed
  es_.partMask[2] = 0x10;
  BG_SelectHandsWeaponModel(0, existing_, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.creates, 2);  // the part mask alone
  EXPECT_EQ(ci_.storedPartMask[2], 0x10u);
  ci_.rebuildModel = 1;
  BG_SelectHandsWeaponModel(0, existing_, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.creates, 3);
  EXPECT_EQ(ci_.rebuildModel, 0);
  es_.weapon = 7;
  BG_SelectHandsWeaponModel(0, existing_, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.creates, 4);
}

TEST_F(PlayerModel, TheBoneLimitDropsTheLastWeaponNotTheBody) {
  g_body.numBones = 214;  // 214 + 20 + 20 is exactly the limit: all kept
  BG_SelectHandsWeaponModel(0, nullptr, &es_, &ci_, 0);
  ASSERT_EQ(g_calls.creates, 1);
  EXPECT_EQ(g_calls.lastList, (std::vector<const XModel*>{&g_body, &g_weaponA, &g_weaponB}));
  g_body.numBones = 220;  // 220 + 20 fits, + 20 more does not
  ci_.rebuildModel = 1;
  BG_SelectHandsWeaponModel(0, existing_, &es_, &ci_, 0);
  ASSERT_EQ(g_calls.creates, 2);
  EXPECT_EQ(g_calls.lastList, (std::vector<const XModel*>{&g_body, &g_weaponA}));
  g_body.numBones = 255;  // a body that alone is too large leaves no instance
  ci_.rebuildModel = 1;
  BG_SelectHandsWeaponModel(0, existing_, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.creates, 2);
  EXPECT_GE(g_calls.frees, 1);
}

TEST_F(PlayerModel, ATurretUserShowsNoWeaponInTheHands) {
  es_.stateFlags = 0x800;
  BG_SelectHandsWeaponModel(0, nullptr, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.hands, 0u);
  EXPECT_EQ(g_calls.back, 0u);
  EXPECT_EQ(g_calls.second, 6u);
  // A turret with its own view keeps the weapon.
  es_.stateFlags = 0x2000;
  ci_.rebuildModel = 1;
  BG_SelectHandsWeaponModel(0, nullptr, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.hands, 5u);
}

TEST_F(PlayerModel, WithoutAModelNameTheInstanceIsFreed) {
  ci_.modelName[0] = 0;
  BG_SelectHandsWeaponModel(0, existing_, &es_, &ci_, 0);
  EXPECT_EQ(g_calls.creates, 0);
  EXPECT_EQ(g_calls.frees, 1);
}

TEST_F(PlayerModel, AnOffhandWeaponInUseIsShownByItsKind) {
  *BG_EntityWord(&es_, ES_WORD_OFFHAND) = 9;
  BG_SelectHandsWeaponModel(0, nullptr, &es_, &ci_, 0);
  // Every weapon reads anim type 0 here, so the offhand weapon goes to the hands.
  EXPECT_EQ(g_calls.hands, 9u);
  EXPECT_EQ(g_calls.back, 0u);
  EXPECT_EQ(g_calls.second, 6u);
}

}  // namespace
