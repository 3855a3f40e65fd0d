// The animated model of a body at the moment it is left: a player's clone and an agent's corpse
// get their instance at once, built from what their corpse slot kept and animated by the slot's
// tree, so the corpse frame works on it from the first frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/entity_model_services.h"
#include "ai/bots/agent.h"
#include "anim/anim_fixture.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/strings.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_module_services.h"
#include "game/world/missiles/g_corpse.h"
#include "game_world/mover_world_fixture.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"
#include "server/sv_local.h"

namespace {

using animtest::BodyModel;
using animtest::Bone;
using animtest::Model;
using animtest::StillAnim;

constexpr int32_t kPlayer = 3;
constexpr int32_t kAgent = 18;

using modeltest::ModelsOf;

class BodyInstance : public movertest::MoverWorldOn<animtest::AnimFixture> {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();  // a fresh scratch area whatever earlier tests left
    MoverWorldOn::SetUp();
    LoadAssets({BodyModel(), Model("hat", {Bone("tag_hat", -1, {0, 0, 0}), Bone("tag_hat_top", 0, {0, 0, 3})})},
               {StillAnim("still", 10, true)});
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    SV_SetConfigstring(CS_FAMILY_MODEL + 1, "body");
    SV_SetConfigstring(CS_FAMILY_MODEL + 2, "hat");
    G_ClearModelTable();
    G_LoadLevelModels();
    context_ = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->serverThread = true;
    modeltest::InstallModelServices(context_.get(), FindModel);
    // An empty player animation script: the bodies pack their (no) animations from it.
    script_ = std::make_unique<AnimScriptData>();
    std::memset(static_cast<void*>(script_.get()), 0, sizeof(AnimScriptData));
    context_->animScriptData = script_.get();
    BG_SetContext(context_.get());
    liveTree_ = TreeOf({"still"});
    context_->animTree = liveTree_->anims;
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, TreeOf({"still"}), {}, {}, 0, 0, 0};
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
    agent_ = std::make_unique<Agent>();
  }
  void TearDown() override {
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (DObj_GetForEntityNum(n)) DObj_FreeForEntityNum(n);
    Agent_FreeAnimData();
    for (PlayerCorpseSlot& s : g_playerCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0};
    for (AgentCorpseSlot& s : g_agentCorpseSlots) s = {-1, nullptr, {}, {}, 0, 0, 0, 0};
    g_entities[kAgent].agentRec = nullptr;
    BG_SetContext(nullptr);
    G_ClearModelTable();
    SV_ClearConfigstrings();
    MoverWorldOn::TearDown();
  }

  // The living one's animation record: a body with a hat on its head, on the live tree.
  static void Dress(int32_t n, XAnimTree* tree) {
    ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
    *ci = {};
    I_CopyTerminated(ci->modelName, "body", sizeof(ci->modelName));
    ci->modelValid = 1;
    ci->partModels[0].present = 1;
    I_CopyTerminated(ci->partModels[0].modelName, "hat", sizeof(ci->partModels[0].modelName));
    I_CopyTerminated(ci->partModels[0].tagName, "j_head", sizeof(ci->partModels[0].tagName));
    ci->animTree = tree;
  }

  gentity* AgentEntity() {
    gentity* e = &g_entities[kAgent];
    e->isLive = 1;
    e->entityState.entityNum = kAgent;
    e->entityState.kind = ET_AGENT;
    e->world.number = kAgent;
    e->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
    e->agentRec = agent_.get();
    agent_->state.entityNumber = kAgent;
    agent_->ps.entityNumber = kAgent;
    agent_->ps.groundEntity = 2047;
    return e;
  }

  // Runs a body-leaving method on the entity; the script errors it raised.
  static uint32_t Leave(void (*method)(uint32_t), int32_t self, int32_t life) {
    ScrValue* base = g_vm.top;
    *++g_vm.top = SvInt(life);
    g_vm.argCount = 1;
    const uint32_t before = Scr_GetScriptErrorCount();
    method(static_cast<uint32_t>(self));
    if (g_vm.argCount) Scr_ClearPendingArgs();
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return Scr_GetScriptErrorCount() - before;
  }

  std::unique_ptr<BgContext> context_;
  std::unique_ptr<AnimScriptData> script_;
  std::unique_ptr<Agent> agent_;
  XAnimTree* liveTree_ = nullptr;
};

TEST_F(BodyInstance, ABodyHasItsAnimatedModelOnItsSlotsTreeAsSoonAsItIsLeft) {
  struct Case {
    const char* what;
    bool agent;
  } cases[] = {{"a player's clone", false}, {"an agent's corpse", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const float feet[3] = {100.0f, 0.0f, 0.0f};
    gentity* self = k.agent ? AgentEntity() : Player(kPlayer, feet);
    const int32_t n = G_EntityNumber(self);
    Dress(n, liveTree_);
    if (k.agent) G_SetEntityOrigin(self, feet);
    self->entityState.partMask[0] = 0x4u;
    *BG_EntityWord(&self->entityState, ES_WORD_BODY_KIND) = ES_BODY_KIND_ACTOR;
    ASSERT_EQ(Leave(k.agent ? GScr_Method837E : GScr_PlayerCloneBody, n, 1000), 0u);

    // The slot the body holds, as the one who left it names it.
    int32_t bodyNumber = -1;
    XAnimTree* slotTree = nullptr;
    if (k.agent) {
      const AgentCorpseSlot& slot = g_agentCorpseSlots[agent_->ps.corpseWord];
      bodyNumber = slot.entityNumber;
      slotTree = slot.animTree;
    } else {
      const PlayerCorpseSlot& slot = g_playerCorpseSlots[g_clients[kPlayer].frame.corpseIndex];
      bodyNumber = slot.entityNumber;
      slotTree = slot.animTree;
    }
    ASSERT_GE(bodyNumber, 0);
    gentity* body = &g_entities[bodyNumber];
    ASSERT_NE(slotTree, nullptr);
    EXPECT_NE(slotTree, liveTree_);
    const DObj* obj = DObj_GetForEntity(body);
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->tree, slotTree);
    EXPECT_EQ(ModelsOf(obj), (std::vector<std::string>{"body", "hat@j_head"}));
    // The model build does not lose the parts the one who left it hid.
    EXPECT_EQ(body->entityState.partMask[0], 0x4u);
    EXPECT_EQ(BG_EntityWordValue(&body->entityState, ES_WORD_BODY_KIND), ES_BODY_KIND_ACTOR);

    // The corpse frame runs on that instance and keeps it on the slot's tree (its model part:
    // the empty script has no animations to play).
    context_->animScriptData = nullptr;
    G_RunCorpse(body);
    context_->animScriptData = script_.get();
    ASSERT_NE(DObj_GetForEntity(body), nullptr);
    EXPECT_EQ(DObj_GetForEntity(body)->tree, slotTree);
    EXPECT_EQ(ModelsOf(DObj_GetForEntity(body)), (std::vector<std::string>{"body", "hat@j_head"}));
  }
}

}  // namespace
