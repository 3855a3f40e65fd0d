// Entity models on skinned models written by the fastfile writer: tags in world space after the
// entity moves, attachments in their slots with their collision bits, and the hidden-part mask
// carried across a detach.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "anim/anim_fixture.h"
#include "anim/bone_mask.h"
#include "game/shared/bg_events.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_phys_hooks.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

namespace {

using animtest::Bone;
using animtest::BodyModel;
using animtest::Model;

class EntityModels : public animtest::AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    FFWModelDescription body = BodyModel();
    body.boundsMid = {0, 0, 30};
    body.boundsHalf = {15, 12, 30};
    std::vector<FFWModelDescription> models = {
        body,
        Model("gun", {Bone("tag_gun", -1, {0, 0, 0}), Bone("tag_gun_flash", 0, {10, 0, 0})}),
        Model("hat", {Bone("tag_hat", -1, {0, 0, 0}), Bone("tag_hat_top", 0, {0, 0, 3})}),
    };
    for (int32_t i = 0; i < 5; ++i) {
      const std::string name = "part" + std::to_string(i);
      models.push_back(Model(name.c_str(), {Bone(("tag_" + name).c_str(), -1, {0, 0, 0})}));
    }
    LoadAssets(models, {});
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    const char* names[] = {"body", "gun", "hat", "part0", "part1", "part2", "part3", "part4"};
    for (int32_t i = 0; i < 8; ++i) SV_SetConfigstring(CS_FAMILY_MODEL + 1 + i, names[i]);
    G_ClearModelTable();
    G_LoadLevelModels();
    level = {};
    G_ResetEntityPool(0);
    ent_ = G_Spawn();
    G_SetEntityModelName(ent_, "body");
  }
  void TearDown() override {
    G_FreeEntityModel(ent_);
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    AnimFixture::TearDown();
  }
  static ScrStringId Tag(const char* name) { return ScrStr_FindText(name); }
  void ExpectTagAt(const char* tag, float x, float y, float z) {
    SCOPED_TRACE(tag);
    float at[3];
    ASSERT_TRUE(G_EntityTagOrigin(ent_, Tag(tag), at));
    EXPECT_NEAR(at[0], x, 1e-3f);
    EXPECT_NEAR(at[1], y, 1e-3f);
    EXPECT_NEAR(at[2], z, 1e-3f);
  }
  // Tags are read in a new calculation pass, as each server frame starts one.
  static void NewPass() { SV_ResetSkeletonCache(); }
  gentity* ent_ = nullptr;
};

TEST_F(EntityModels, TagsAreFoundInWorldSpaceWhereverTheEntityStands) {
  EXPECT_EQ(ent_->model, 1);
  G_InitEntityModel(ent_, false);
  ASSERT_NE(DObj_GetForEntityNum(G_EntityNumber(ent_)), nullptr);
  // tag_weapon lies at (1, 15, 18) in the body's own space.
  ExpectTagAt("tag_weapon", 1, 15, 18);
  const float origin[3] = {100, 0, 0}, angles[3] = {0, 90, 0};
  G_SetEntityOrigin(ent_, origin);
  G_SetEntityAngles(ent_, angles);
  NewPass();
  ExpectTagAt("tag_weapon", 85, 1, 18);
  float axis[3][3], at[3];
  ASSERT_EQ(G_EntityTagTransform(ent_, Tag("tag_weapon"), axis, at), 1);
  EXPECT_NEAR(axis[0][1], 1.0f, 1e-4f);  // the tag's forward turned with the entity
  EXPECT_EQ(G_EntityTagTransform(ent_, Tag("tag_gun_flash"), axis, at), 0);
}

int32_t g_controlCalls = 0;
uint32_t g_controlMask[8];
void RecordBoneControl(gentity*, uint32_t* mask) {
  ++g_controlCalls;
  std::memcpy(g_controlMask, mask, sizeof(g_controlMask));
}

TEST_F(EntityModels, TheHandlerDrivesTheBonesOnceAPassBeforeATagIsRead) {
  struct RowSwap {
    explicit RowSwap(int32_t row) : row_(row), saved_(g_entityHandlers[row]) {
      g_entityHandlers[row].onBoneControl = RecordBoneControl;
    }
    ~RowSwap() { g_entityHandlers[row_] = saved_; }
    int32_t row_;
    EntityHandler saved_;
  } swap(ent_->handlerRow);
  g_controlCalls = 0;
  G_InitEntityModel(ent_, false);
  NewPass();
  float at[3];
  ASSERT_TRUE(G_EntityTagOrigin(ent_, Tag("tag_weapon"), at));
  EXPECT_EQ(g_controlCalls, 1);
  const int32_t bone = SV_DObjGetBoneIndex(&ent_->world, Tag("tag_weapon"));
  ASSERT_GT(bone, 0);
  // The bone and its chain up to the root are handed to the handler.
  EXPECT_TRUE(BoneMask_Test(g_controlMask, static_cast<uint32_t>(bone)));
  EXPECT_TRUE(BoneMask_Test(g_controlMask, 0));
  ASSERT_TRUE(G_EntityTagOrigin(ent_, Tag("tag_weapon"), at));
  EXPECT_EQ(g_controlCalls, 1) << "already calculated in this pass";
  NewPass();
  ASSERT_TRUE(G_EntityTagOrigin(ent_, Tag("tag_weapon"), at));
  EXPECT_EQ(g_controlCalls, 2);
}

TEST_F(EntityModels, AMissileShowsItsWeaponsProjectileNeverItsModelField) {
  // No weapon, so no projectile: the body named in the model field is not shown.
  ent_->entityState.kind = ET_MISSILE;
  ent_->entityState.weapon = 0;
  G_InitEntityModel(ent_, false);
  EXPECT_EQ(DObj_GetForEntityNum(G_EntityNumber(ent_)), nullptr);
  ent_->entityState.kind = ET_GENERAL;
  G_InitEntityModel(ent_, false);
  EXPECT_NE(DObj_GetForEntityNum(G_EntityNumber(ent_)), nullptr);
}

TEST_F(EntityModels, AttachedModelsHangOnTheirTagsAndCanBeRetagged) {
  G_InitEntityModel(ent_, false);
  ASSERT_EQ(G_EntityAttachModel(ent_, "gun", Tag("tag_weapon"), false), 1);
  ExpectTagAt("tag_gun_flash", 11, 15, 18);
  EXPECT_EQ(G_EntityAttachModel(ent_, "nomodel", Tag("tag_weapon"), false), 0);
  EXPECT_EQ(G_EntityRetagModel(ent_, "gun", Tag("j_head"), Tag("tag_origin")), 0);  // not on that tag
  ASSERT_EQ(G_EntityRetagModel(ent_, "gun", Tag("tag_weapon"), Tag("tag_origin")), 1);
  NewPass();
  ExpectTagAt("tag_gun_flash", 10, 0, 0);
  EXPECT_EQ(G_EntityDetachModel(ent_, "gun", Tag("tag_weapon")), 0);
  EXPECT_EQ(G_EntityDetachModel(ent_, "gun", Tag("tag_origin")), 1);
  float at[3];
  EXPECT_FALSE(G_EntityTagOrigin(ent_, Tag("tag_gun_flash"), at));
}

TEST_F(EntityModels, DetachingMovesTheLaterSlotsAndTheirCollisionBitsDown) {
  G_InitEntityModel(ent_, false);
  for (int32_t i = 0; i < 5; ++i)
    ASSERT_EQ(G_EntityAttachModel(ent_, ("part" + std::to_string(i)).c_str(), Tag("tag_origin"), i == 1 || i == 3), 1);
  EXPECT_EQ(ent_->attachIgnoreCollision, 0b01010u);
  ASSERT_EQ(G_EntityDetachModel(ent_, "part2", Tag("tag_origin")), 1);
  const uint16_t expected[] = {4, 5, 7, 8, 0};  // model indices of part0, part1, part3, part4
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(ent_->attachModels[i], expected[i]) << i;
  EXPECT_EQ(ent_->attachTags[4], 0u);
  EXPECT_EQ(ent_->attachIgnoreCollision, 0b0110u);
  ExpectTagAt("tag_part4", 0, 0, 0);

  G_EntityDetachAll(ent_);
  EXPECT_EQ(ent_->attachModels[0], 0);
  EXPECT_EQ(ent_->attachIgnoreCollision, 0u);
}

TEST_F(EntityModels, ATwentiethAttachmentFailsAndChangesNothing) {
  G_InitEntityModel(ent_, false);
  for (int32_t i = 0; i < ENTITY_ATTACH_COUNT; ++i) ASSERT_EQ(G_EntityAttachModel(ent_, "part0", Tag("tag_origin"), false), 1);
  EXPECT_EQ(G_EntityAttachModel(ent_, "gun", Tag("tag_weapon"), true), 0);
  EXPECT_EQ(ent_->attachModels[ENTITY_ATTACH_COUNT - 1], 4);
  EXPECT_EQ(ent_->attachIgnoreCollision, 0u);
}

TEST_F(EntityModels, HiddenPartsOfTheOtherModelsSurviveADetach) {
  G_InitEntityModel(ent_, false);
  ASSERT_EQ(G_EntityAttachModel(ent_, "gun", Tag("tag_weapon"), false), 1);
  ASSERT_EQ(G_EntityAttachModel(ent_, "hat", Tag("j_head"), false), 1);
  DObj* obj = DObj_GetForEntityNum(G_EntityNumber(ent_));
  ASSERT_EQ(DObj_GetBoneCount(obj), 13);  // body 9, gun 2, hat 2
  uint32_t hidden[8] = {};
  hidden[0] = (0x80000000u >> 3) | (0x80000000u >> 10) | (0x80000000u >> 12);  // j_head, gun flash, hat top
  DObj_SetHiddenParts(obj, hidden);
  // Attaching keeps the mask.
  ASSERT_EQ(G_EntityAttachModel(ent_, "part0", Tag("tag_origin"), false), 1);
  uint32_t kept[8];
  DObj_GetHiddenParts(DObj_GetForEntityNum(G_EntityNumber(ent_)), kept);
  EXPECT_EQ(kept[0], hidden[0]);

  ASSERT_EQ(G_EntityDetachModel(ent_, "gun", Tag("tag_weapon")), 1);
  uint32_t after[8];
  DObj_GetHiddenParts(DObj_GetForEntityNum(G_EntityNumber(ent_)), after);
  // j_head stays at 3, the hat's top moves from 12 to 10, the gun's flash is gone.
  EXPECT_EQ(after[0], (0x80000000u >> 3) | (0x80000000u >> 10));
  EXPECT_EQ(ent_->entityState.partMask[0], after[0]);

  G_EntityDetachAll(ent_);
  DObj_GetHiddenParts(DObj_GetForEntityNum(G_EntityNumber(ent_)), after);
  EXPECT_EQ(after[0], 0x80000000u >> 3);  // only the body's own bones keep theirs
}

TEST_F(EntityModels, ModelQueriesByIndexAnswerFromTheLoadedModels) {
  // A name no zone provides, set after the level's models were loaded.
  SV_SetConfigstring(CS_FAMILY_MODEL + 9, "ghost");
  struct Case {
    int32_t index;
    bool isDefault;
    bool hasBounds;
  } cases[] = {{1, false, true}, {2, false, true}, {9, true, false}, {10, true, false}, {0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(G_IsModelDefault(c.index), c.isDefault);
    Bounds b{};
    EXPECT_EQ(G_GetModelBounds(c.index, &b), c.hasBounds);
    EXPECT_EQ(G_ModelPhysCollmap(c.index), nullptr);  // the writer's models carry none
  }
  Bounds b;
  ASSERT_TRUE(G_GetModelBounds(1, &b));
  EXPECT_EQ(std::vector<float>(b.midPoint, b.midPoint + 3), (std::vector<float>{0, 0, 30}));
  EXPECT_EQ(std::vector<float>(b.halfSize, b.halfSize + 3), (std::vector<float>{15, 12, 30}));
}

TEST_F(EntityModels, AReplacedModelBuildsWithTheOtherModelsBonesUnderItsOwnName) {
  G_SetEntityModelName(ent_, "hat");
  G_ReplaceModelAsset(ent_->model, "gun");
  EXPECT_STREQ(G_GetModelForIndex(ent_->model)->name, "hat");
  EXPECT_FALSE(G_IsModelDefault(ent_->model));
  G_InitEntityModel(ent_, false);
  ExpectTagAt("tag_gun_flash", 10, 0, 0);
  float at[3];
  EXPECT_FALSE(G_EntityTagOrigin(ent_, Tag("tag_hat_top"), at));
  // An unknown index or an empty name replaces nothing.
  G_ReplaceModelAsset(12, "gun");
  G_ReplaceModelAsset(2, "");
  EXPECT_STREQ(G_GetModelForIndex(2)->name, "gun");
}

TEST_F(EntityModels, AMissingTagIsADropErrorNamingTheModel) {
  struct Case {
    bool withModel;
    const char* message;
  } cases[] = {{false, "Missing tag [tag_weapon] on entity [58]\n"},
               {true, "Missing tag [tag_gun] on entity [58] (body)\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.withModel) G_InitEntityModel(ent_, false);
    float at[3];
    EXPECT_TRUE(QzTest_Unwound([&] {
      G_EntityTagOriginOrError(ent_, Tag(c.withModel ? "tag_gun" : "tag_weapon"), at);
    }));
    EXPECT_STREQ(Com_GetErrorMessage(), c.message);
    Com_ResetErrorStateForTest();
  }
}

}  // namespace
