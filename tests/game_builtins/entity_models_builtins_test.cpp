// Model, attachment, part and tag builtins on the fastfile writer's skinned body model, through
// assembled scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "anim/anim_fixture.h"
#include "anim/dobj.h"
#include "ai/bots/agent.h"
#include "game/players/p_player_words.h"
#include "game/world/g_weapon_fire.h"
#include "game/builtins/gscr_entity_models.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity_models.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "script_probe_fixture.h"
#include "game_world/builtin_call.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"

namespace {

using animtest::Bone;
using animtest::BodyModel;
using animtest::Model;

// Methods: attach 32792, detach 32806, detachall 32809, count 32810, modelname 32811,
// tagname 32812, ignorecollision 32836, hidepart 32837, hideall 32839, showpart 32840,
// showall 32841, tagorigin 33147, tagangles 33148, localtoworld 33195, boxpoint 33297.
// Functions: bonecount 378, bonename 412.
const char* kScript = R"(
function attach
  50
  83 "tag_weapon"
  83 "gun"
  65
  170 32792
  105
  159 1
  83 "j_head"
  83 "hat"
  65
  171 32792
  105
  83 "tag_origin"
  83 "part0"
  65
  170 32792
  105
  65
  168 32810
  36 count
  159 1
  65
  169 32811
  36 name
  159 1
  65
  169 32812
  36 tag
  159 1
  65
  169 32836
  36 ignore
  52
function again
  50
  83 "tag_weapon"
  83 "gun"
  65
  170 32792
  105
  65
  168 32810
  36 count
  52
function detachfirst
  50
  83 "tag_weapon"
  83 "gun"
  65
  170 32806
  105
  65
  168 32810
  36 count
  159 0
  65
  169 32811
  36 name
  52
function badslots
  50
  63 19
  65
  169 32811
  105
  128 -1
  65
  169 32812
  105
  83 "tag_weapon"
  83 "nothere"
  65
  170 32806
  105
  52
function many
  50
  83 "tag_origin"
  83 "part0"
  65
  170 32792
  105
  52
function parts
  50
  83 "j_head"
  65
  169 32837
  105
  52
function showparts
  50
  83 "j_head"
  65
  169 32840
  105
  52
function allparts
  50
  65
  168 32839
  105
  52
function noparts
  50
  65
  168 32841
  105
  52
function tags
  50
  83 "tag_weapon"
  65
  169 33147
  36 origin
  83 "tag_weapon"
  65
  169 33148
  36 angles
  52
function badtags
  50
  83 "no_such_tag"
  65
  169 33147
  105
  52
function points
  50
  86 10 0 5
  65
  169 33195
  36 local
  43 0
  43 0
  43 0
  65
  171 33297
  36 boxcentre
  43 1
  43 1
  43 1
  65
  171 33297
  36 boxcorner
  52
function shield
  50
  83 "tag_weapon"
  83 "gun"
  65
  170 32793
  105
  52
function unshield
  50
  83 "tag_weapon"
  83 "gun"
  65
  170 32807
  105
  52
function moveshield
  50
  83 "j_head"
  83 "tag_weapon"
  83 "gun"
  65
  171 32808
  105
  52
function detachall
  50
  65
  168 32809
  105
  52
function instances
  50
  83 "tag_part0"
  65
  169 32838
  105
  52
function bones
  50
  83 "body"
  27 378
  36 bonecount
  159 3
  83 "body"
  28 412
  36 bonename
  63 200
  83 "body"
  28 412
  105
  52
)";

class EntityModelBuiltins : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"attach", "again",   "detachfirst", "badslots", "many",   "parts", "showparts",
            "allparts", "noparts", "tags",      "badtags",  "points", "bones", "shield", "unshield",
            "moveshield", "detachall", "instances"};
  }
  void AddToZone(FFWZone* zone) override {
    FFWModelDescription body = BodyModel();
    body.boundsMid = {0, 0, 30};
    body.boundsHalf = {15, 12, 30};
    std::vector<FFWModelDescription> models = {
        body,
        Model("gun", {Bone("tag_gun", -1, {0, 0, 0}), Bone("tag_gun_flash", 0, {10, 0, 0})}),
        Model("hat", {Bone("tag_hat", -1, {0, 0, 0}), Bone("tag_hat_top", 0, {0, 0, 3})}),
        Model("part0", {Bone("tag_part0", -1, {0, 0, 0})}),
    };
    std::string error;
    for (const FFWModelDescription& m : models) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildXModel(m, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_XMODEL, header, &error)) << error;
    }
  }
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    XAnimInfo_InitPool();
    DObj_CreateEmptyDuplicateInfo();
    DObj_ResetAll();
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    const char* names[] = {"body", "gun", "hat", "part0"};
    for (int32_t i = 0; i < 4; ++i) SV_SetConfigstring(CS_FAMILY_MODEL + 1 + i, names[i]);
    G_ClearModelTable();
    G_LoadLevelModels();
    ent_ = G_Spawn();
    G_SetEntityModelName(ent_, "body");
    G_InitEntityModel(ent_, false);
    ASSERT_NE(DObj_GetForEntity(ent_), nullptr);
  }
  void TearDown() override {
    G_ClearTagQueryCache();
    G_FreeEntityModel(ent_);
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    DObj_ResetAll();
    DObj_ReleaseEmptyDuplicateInfo();
    XAnimInfo_ReleaseEndName();
    ScriptProbeFixture::TearDown();
  }
  uint32_t Run(const char* name) { return RunOn(G_EntityNumber(ent_), name); }
  uint32_t Hidden(int32_t word) {
    uint32_t mask[8];
    DObj_GetHiddenParts(DObj_GetForEntity(ent_), mask);
    return mask[word];
  }
  static std::vector<float> LevelVector(const char* field) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::vector<float> out;
    if (v.type == SCR_VECTOR) out.assign(v.u.vectorValue, v.u.vectorValue + 3);
    Scr_Release(v);
    return out;
  }
  static void ExpectNear(const char* field, std::vector<float> expected) {
    const std::vector<float> got = LevelVector(field);
    ASSERT_EQ(got.size(), 3u) << field;
    for (int32_t k = 0; k < 3; ++k) EXPECT_NEAR(got[k], expected[k], 1e-3f) << field << " " << k;
  }
  gentity* ent_ = nullptr;
};

TEST_F(EntityModelBuiltins, AttachmentsFillSlotsAndADuplicateIsTakenOff) {
  EXPECT_EQ(Run("attach"), 0u);
  EXPECT_EQ(Level("count"), "int 3");
  EXPECT_EQ(Level("name"), "string 'hat'");
  EXPECT_EQ(Level("tag"), "string 'j_head'");
  EXPECT_EQ(Level("ignore"), "int 1");
  // The gun again at the same tag: detached, and refused.
  EXPECT_EQ(Run("again"), 1u);
  EXPECT_EQ(Level("count"), "int 2");
  EXPECT_EQ(ent_->attachModels[0], 3);  // the hat moved down into slot 0
}

TEST_F(EntityModelBuiltins, DetachingMovesLaterSlotsDownAndBadSlotsAreRefused) {
  EXPECT_EQ(Run("attach"), 0u);
  EXPECT_EQ(Run("detachfirst"), 0u);
  EXPECT_EQ(Level("count"), "int 2");
  EXPECT_EQ(Level("name"), "string 'hat'");
  EXPECT_EQ(Run("badslots"), 3u);  // slot 19, slot -1, a model not attached
}

TEST_F(EntityModelBuiltins, ATwentiethAttachmentIsAnError) {
  for (int32_t i = 0; i < ENTITY_ATTACH_COUNT; ++i)
    ASSERT_EQ(G_EntityAttachModel(ent_, "part0", ScrStr_FindText("j_spine"), false), 1);
  EXPECT_EQ(Run("many"), 1u);
}

TEST_F(EntityModelBuiltins, PartsHiddenAndShownByTag) {
  constexpr uint32_t kHeadBit = 0x80000000u >> 3;  // j_head is the body's bone 3
  EXPECT_EQ(Run("parts"), 0u);
  EXPECT_EQ(Hidden(0), kHeadBit);
  EXPECT_EQ(Run("showparts"), 0u);
  EXPECT_EQ(Hidden(0), 0u);
  EXPECT_EQ(Run("allparts"), 0u);
  EXPECT_EQ(Hidden(7), 0xFFFFFFFFu);
  EXPECT_EQ(Run("noparts"), 0u);
  EXPECT_EQ(Hidden(0), 0u);
  // An entity without an animated model has no parts.
  gentity* plain = G_Spawn();
  EXPECT_EQ(RunOn(G_EntityNumber(plain), "parts"), 1u);
}

// Hiding a tag in all instances hides it in every attached model that has it.
TEST_F(EntityModelBuiltins, APartHiddenInAllInstancesIsHiddenInEveryModel) {
  ASSERT_EQ(G_EntityAttachModel(ent_, "part0", ScrStr_FindText("j_spine"), false), 1);
  ASSERT_EQ(G_EntityAttachModel(ent_, "part0", ScrStr_FindText("j_head"), false), 1);
  EXPECT_EQ(Run("instances"), 0u);
  // The body's nine bones come first; each copy of part0 has one.
  EXPECT_EQ(Hidden(0), (0x80000000u >> 9) | (0x80000000u >> 10));
}

// Effects on a tag carry the effect id, the tag's bone above it and, for one client, the
// client's number above that; a tag the model lacks or a non-player is refused.
TEST_F(EntityModelBuiltins, EffectsOnATagCarryTheBoneAndTheClient) {
  constexpr int32_t kHeadBone = 3;  // j_head is the body's bone 3
  auto lastEvent = [this] { return ent_->entityState.events[(ent_->entityState.eventSequence - 1) & 3]; };
  EXPECT_EQ(builtintest::CallWith(GScr_PlayEffectOnTag, {SvInt(5), builtintest::Ent(ent_), SvString("j_head")}).errors,
            0u);
  EXPECT_EQ(lastEvent().event, EV_PLAY_FX_ON_TAG);
  EXPECT_EQ(lastEvent().parameter, 5 + kHeadBone * 256);
  std::memset(static_cast<void*>(&g_clients[2]), 0, sizeof(GameClient));
  g_entities[2].gameClient = &g_clients[2];
  g_entities[2].isLive = 1;
  EXPECT_EQ(builtintest::CallWith(GScr_PlayEffectOnTagForClient,
                                  {SvInt(7), builtintest::Ent(ent_), SvString("J_HEAD"), builtintest::Ent(&g_entities[2])})
                .errors,
            0u);
  EXPECT_EQ(lastEvent().event, EV_PLAY_FX_ON_TAG_FOR_CLIENTS);
  EXPECT_EQ(lastEvent().parameter, 7 + kHeadBone * 256 + 2 * 65536);
  const int32_t sequence = ent_->entityState.eventSequence;
  EXPECT_EQ(builtintest::CallWith(GScr_PlayEffectOnTag, {SvInt(5), builtintest::Ent(ent_), SvString("tag_none")}).errors,
            1u);
  EXPECT_EQ(builtintest::CallWith(GScr_PlayEffectOnTagForClient,
                                  {SvInt(7), builtintest::Ent(ent_), SvString("j_head"), builtintest::Ent(ent_)})
                .errors,
            1u);
  EXPECT_EQ(ent_->entityState.eventSequence, sequence);
  g_entities[2].gameClient = nullptr;
  g_entities[2].isLive = 0;
}

TEST_F(EntityModelBuiltins, TagQueriesAreComputedOncePerFrame) {
  level.time = 100;
  EXPECT_EQ(Run("tags"), 0u);
  ExpectNear("origin", {1, 15, 18});  // tag_weapon in the body's own space
  // Moved within the same frame: the frame's answer stands.
  const float origin[3] = {100, 0, 0}, angles[3] = {0, 90, 0};
  G_SetEntityOrigin(ent_, origin);
  G_SetEntityAngles(ent_, angles);
  SV_ResetSkeletonCache();
  EXPECT_EQ(Run("tags"), 0u);
  ExpectNear("origin", {1, 15, 18});
  level.time = 150;
  EXPECT_EQ(Run("tags"), 0u);
  ExpectNear("origin", {85, 1, 18});
  ExpectNear("angles", {0, 90, 0});
  EXPECT_EQ(Run("badtags"), 1u);
}

TEST_F(EntityModelBuiltins, LocalPointsAndBoxPointsTurnWithTheEntity) {
  const float origin[3] = {100, 0, 0}, angles[3] = {0, 90, 0};
  G_SetEntityOrigin(ent_, origin);
  G_SetEntityAngles(ent_, angles);
  ent_->world.box = Bounds{{2, 0, 30}, {15, 12, 30}};
  EXPECT_EQ(Run("points"), 0u);
  ExpectNear("local", {100, 10, 5});  // forward is +y after the turn
  ExpectNear("boxcentre", {100, 2, 30});
  ExpectNear("boxcorner", {88, 17, 60});
}

TEST_F(EntityModelBuiltins, ModelBonesByIndex) {
  EXPECT_EQ(RunOnLevel("bones"), 1u);  // bone 200 of nine
  EXPECT_EQ(Level("bonecount"), "int 9");
  EXPECT_EQ(Level("bonename"), "string 'j_head'");
}

// The shield's in-use bit and tag follow it: set when attached, the tag moved with it, both
// cleared when it is detached or every model is taken off; an agent's in its own record.
TEST_F(EntityModelBuiltins, TheRiotShieldBitAndTagFollowTheShield) {
  for (const bool agent : {false, true}) {
    SCOPED_TRACE(agent ? "agent" : "player");
    std::memset(static_cast<void*>(&g_agents[0]), 0, sizeof(Agent));
    std::memset(static_cast<void*>(&g_clients[1]), 0, sizeof(GameClient));
    if (agent) ent_->agentRec = &g_agents[0];
    else ent_->gameClient = &g_clients[1];
    const PlayerState* ps = G_EntityClientOrAgent(ent_);
    ASSERT_NE(ps, nullptr);
    const ScrStringId* tag = agent ? &g_agents[0].riotShieldTag : &g_clients[1].frame.riotShieldTag;
    auto tagText = [tag] { return std::string(*tag ? ScrStr_ToText(*tag) : ""); };
    EXPECT_EQ(Run("shield"), 0u);
    EXPECT_EQ(PS_Word(ps, PS_SECOND_FLAGS_OFFSET) & 0x100, 0x100);
    EXPECT_EQ(tagText(), "tag_weapon");
    EXPECT_EQ(Run("moveshield"), 0u);
    EXPECT_EQ(tagText(), "j_head");
    EXPECT_EQ(ent_->attachTags[0], ScrStr_FindText("j_head"));
    EXPECT_EQ(Run("detachall"), 0u);
    EXPECT_EQ(PS_Word(ps, PS_SECOND_FLAGS_OFFSET) & 0x100, 0);
    EXPECT_EQ(tagText(), "");
    EXPECT_EQ(ent_->attachModels[0], 0);
    EXPECT_EQ(Run("shield"), 0u);
    EXPECT_EQ(Run("unshield"), 0u);
    EXPECT_EQ(PS_Word(ps, PS_SECOND_FLAGS_OFFSET) & 0x100, 0);
    EXPECT_EQ(tagText(), "");
    ent_->agentRec = nullptr;
    ent_->gameClient = nullptr;
  }
}

// A shield attached by script stands between its holder and a blast, and bullets glance off
// its tag's axes: for an agent as for a player, each keeping the tag in its own record.
TEST_F(EntityModelBuiltins, AnAttachedRiotShieldProtectsAgentsAndPlayers) {
  for (const bool agent : {false, true}) {
    SCOPED_TRACE(agent ? "agent" : "player");
    std::memset(static_cast<void*>(&g_agents[0]), 0, sizeof(Agent));
    std::memset(static_cast<void*>(&g_clients[1]), 0, sizeof(GameClient));
    if (agent) ent_->agentRec = &g_agents[0];
    else ent_->gameClient = &g_clients[1];
    EXPECT_EQ(Run("shield"), 0u);
    // A body's own model comes from its animation record, which this level has none of: built
    // again from the model field, with the shield on it.
    Agent* const record = ent_->agentRec;
    GameClient* const client = ent_->gameClient;
    ent_->agentRec = nullptr;
    ent_->gameClient = nullptr;
    G_InitEntityModel(ent_, false);
    ent_->agentRec = record;
    ent_->gameClient = client;
    const PlayerState* ps = G_EntityClientOrAgent(ent_);
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(PS_Word(ps, PS_SECOND_FLAGS_OFFSET) & 0x100, 0x100);
    float axis[3][3], origin[3];
    ASSERT_TRUE(G_GetRiotShieldTagTransform(ent_, axis, origin));
    float ahead[3], behind[3];
    for (int32_t k = 0; k < 3; ++k) {
      ahead[k] = origin[k] + axis[0][k] * 100.0f;
      behind[k] = origin[k] - axis[0][k] * 100.0f;
    }
    EXPECT_FLOAT_EQ(G_GetRiotShieldBlastScale(ent_, ahead), 0.95f);
    EXPECT_EQ(G_GetRiotShieldBlastScale(ent_, behind), 0.0f);
    // Taken off, it keeps nothing off.
    EXPECT_EQ(Run("unshield"), 0u);
    EXPECT_FALSE(G_GetRiotShieldTagTransform(ent_, axis, origin));
    EXPECT_EQ(G_GetRiotShieldBlastScale(ent_, ahead), 0.0f);
    ent_->agentRec = nullptr;
    ent_->gameClient = nullptr;
  }
}

// The shield keeps off less of a blast the further the blast lies from straight ahead of it:
// the bands of the four protection settings by the cosine between the shield's facing and the
// blast, none from behind its plane.
TEST_F(EntityModelBuiltins, ARiotShieldsBlastProtectionFallsByTheBlastsAngle) {
  std::memset(static_cast<void*>(&g_clients[1]), 0, sizeof(GameClient));
  ent_->gameClient = &g_clients[1];
  ASSERT_EQ(Run("shield"), 0u);
  GameClient* const client = ent_->gameClient;
  ent_->gameClient = nullptr;
  G_InitEntityModel(ent_, false);
  ent_->gameClient = client;
  float axis[3][3], origin[3];
  ASSERT_TRUE(G_GetRiotShieldTagTransform(ent_, axis, origin));
  const struct {
    float cosine, scale;
  } cases[] = {{0.97f, 0.95f}, {0.95f, 0.8f},  {0.87f, 0.8f},  {0.86f, 0.55f},
               {0.51f, 0.55f}, {0.49f, 0.15f}, {0.02f, 0.15f}, {-0.05f, 0.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cosine);
    const float side = std::sqrt(1.0f - c.cosine * c.cosine);
    float point[3];
    for (int32_t k = 0; k < 3; ++k) point[k] = origin[k] + (axis[0][k] * c.cosine + axis[1][k] * side) * 200.0f;
    EXPECT_NEAR(G_GetRiotShieldFacing(ent_, point), c.cosine, 1e-4f);
    EXPECT_FLOAT_EQ(G_GetRiotShieldBlastScale(ent_, point), c.scale);
  }
  EXPECT_EQ(Run("unshield"), 0u);
  ent_->gameClient = nullptr;
}

}  // namespace
