// The body an agent leaves: the next entity of the agents' body ring takes over the agent's
// pose, motion, model, animation state and riders, a corpse slot keeps its character and tree,
// and a body left on a mover rides it.
#include <algorithm>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "core/dvar.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_corpses.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_anim_side.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_level.h"
#include "game/world/g_module_services.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_settings.h"
#include "game/world/g_tag_link.h"
#include "game/world/missiles/g_corpse.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// The agent's flags a body does not keep (the in-group mark and the teleport toggle), and the
// ones every body has.
constexpr uint32_t kFlagsNotKept = 0x10000002u;
constexpr uint32_t kBodyFlags = 0x140000u;
constexpr int32_t kBodyContents = 0x4008000;
constexpr uint32_t kBodyClipMask = 0x10001u;
constexpr uint8_t kBodyLinkFlags = 2;
constexpr int32_t kNoEntity = 2047;
constexpr int32_t kFirstPlatformEntity = 58;
constexpr int32_t kBodyAttachments = 3;

// The agents' body ring's next entity, released and set up afresh; only the teleport toggle
// survives, flipped, so clients see a new entity in the old place.
gentity* NextBodyEntity() {
  const int32_t i = ((level.agentCorpseNext % CORPSE_SLOT_COUNT) + CORPSE_SLOT_COUNT) % CORPSE_SLOT_COUNT;
  level.agentCorpseNext = (i + 1) % CORPSE_SLOT_COUNT;
  gentity* c = &g_entities[ENTITY_FIRST_AGENT_CORPSE + i];
  const uint32_t previous = c->entityState.stateFlags;
  if (c->isLive) G_ReleaseEntity(c);
  G_InitEntityState(c);
  c->entityState.stateFlags = (previous & 2u) ^ 2u;
  return c;
}

AnimClassEntity ClassView(const gentity* e) {
  AnimClassEntity view{};
  view.entityNumber = G_EntityNumber(e);
  view.entityType = e->entityState.kind;
  view.packedAnimState = static_cast<uint32_t>(e->entityState.words51[ES_WORD_ANIMS - 51]);
  return view;
}

// The anim set the body's tree must belong to: the class's own for a class agent, else the
// player set.
XAnimSet* BodyAnimSet(const gentity* e, const ClientAnimInfo* ci) {
  if (ci && ci->useAnimClass) {
    const AnimClassEntity view = ClassView(e);
    const AnimSideContext* side = BG_GetAnimSideContext();
    return side ? AnimClass_GetEntityAnims(side, &view) : nullptr;
  }
  const BgContext* bg = BG_GetContext();
  return bg ? bg->animTree : nullptr;
}

// The slot keeps its tree while the set stays the same, so a ring of bodies reuses eight trees.
XAnimTree* SlotTree(AgentCorpseSlot* slot, XAnimSet* set) {
  if (slot->animTree && slot->animTree->anims == set) return slot->animTree;
  if (slot->animTree) XAnimTree_FreeScriptOwned(slot->animTree);
  slot->animTree = set ? XAnimTree_CreateScriptOwned(set) : nullptr;
  return slot->animTree;
}

}  // namespace

void Agent_FreeAnimData() {
  for (AgentCorpseSlot& slot : g_agentCorpseSlots) {
    if (slot.animTree) XAnimTree_FreeScriptOwned(slot.animTree);
    slot.animTree = nullptr;
  }
}

void GScr_Method837E(uint32_t entityRef) {
  gentity* e = G_EntityByNumberChecked(entityRef);
  if (!e) return;
  if (!e->agentRec || Scr_ArgCount() < 1) return Scr_RaiseError();
  const int32_t duration = Scr_ArgInt(0);
  Agent* a = e->agentRec;
  PlayerState* ps = &a->ps;
  const int32_t n = G_EntityNumber(e);

  gentity* c = NextBodyEntity();
  EntityState& es = c->entityState;
  *BG_EntityWord(&es, ES_WORD_NUMBER) = ps->entityNumber;
  es.stateFlags = (ps->entityFlags & ~kFlagsNotKept) | (es.stateFlags & 2u) | kBodyFlags;
  G_SetEntityOrigin(c, ps->position);
  G_SetEntityAngles(c, e->world.angles);
  // An agent's body keeps its sideways speed below the clone limit only: speeds towards -x or
  // -y and the fall are kept whole.
  G_StartBodyFall(&es.positionTrajectory, ps->position, ps->velocity);
  const float cap = g_clonePlayerMaxVelocity ? g_clonePlayerMaxVelocity->current.value : 80.0f;
  for (int32_t i = 0; i < 2; ++i) es.positionTrajectory.delta[i] = std::min(ps->velocity[i], cap);
  es.kind = ET_AGENT_CORPSE;
  c->world.type = ET_AGENT_CORPSE;
  c->animates = 1;

  const int32_t k = G_AllocAgentCorpseSlot();
  AgentCorpseSlot& slot = g_agentCorpseSlots[k];
  slot.entityNumber = G_EntityNumber(c);
  slot.time = level.time;
  slot.falling = 0;
  slot.settled = 0;
  const AnimClassEntity view = ClassView(e);
  const AnimClass* cls = (view.packedAnimState & ANIMSTATE_BY_CLASS) ? AnimClass_GetForEntity(&view) : nullptr;
  slot.fourLegged = Agent_UsesAgentAI(n) && cls && cls->poseControlKind == ANIMCLASS_POSE_BONE0 ? 1 : 0;
  const ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  if (ci) slot.anim = *ci;
  XAnimTree* tree = SlotTree(&slot, BodyAnimSet(e, ci));
  slot.anim.animTree = tree;
  if (const DObj* obj = DObj_GetForEntity(e))
    if (obj->tree && tree && obj->tree->anims == tree->anims) XAnimTree_CopyInfosTo(obj->tree, tree);
  ps->corpseWord = k;

  *BG_EntityWord(&es, ES_WORD_GROUND) = kNoEntity;
  *BG_EntityWord(&es, ES_WORD_BODY_KIND) = BG_EntityWordValue(&e->entityState, ES_WORD_BODY_KIND);
  *BG_EntityWord(&es, ES_WORD_COPY_A) = BG_EntityWordValue(&e->entityState, ES_WORD_COPY_A);
  *BG_EntityWord(&es, ES_WORD_COPY_B) = BG_EntityWordValue(&e->entityState, ES_WORD_COPY_B);
  c->world.serverFlags = kBodyLinkFlags;
  c->world.box = e->world.box;
  c->model = e->model;
  for (int32_t i = 0; i < kBodyAttachments; ++i) {
    c->attachModels[i] = e->attachModels[i];
    ScrStr_SetField(&c->attachTags[i], e->attachModels[i] ? e->attachTags[i] : 0);
  }
  std::memcpy(es.words51, e->entityState.words51, sizeof(es.words51));
  // Without the player animation script there are no player animations to pack.
  if (!(ci && ci->useAnimClass) && BG_GetAnimScriptData()) BG_PackPlayerAnimsIntoEntity(ps, &es);

  c->moveClipMask = kBodyClipMask;
  c->world.contents = kBodyContents;
  SV_LinkWorldEntity(&c->world);
  c->handlerRow = ENT_HANDLER_BODY_CLONE;
  c->nextThinkTime = level.time + duration;

  if (cls && cls->scriptable)
    G_BindAgentScriptable(c, cls->scriptable);
  else if (G_ScriptableOwnsEntity(c))
    G_UnbindAgentScriptable(c);

  // The body's animated model on the slot's tree, with the weapons in its hands; the corpse
  // frame pass and the riders' tags need it at once.
  G_InitEntityModel(c, false);

  // What rode on the agent rides on its body now, which hides the parts the agent hid.
  G_TransferLinkedChildren(e, c);
  G_SetEntityPartMask(c, e->entityState.partMask);
  // A body left standing on a moving platform rides it.
  if (ps->groundEntity >= kFirstPlatformEntity && ps->groundEntity < WorldEntityNumber) G_SettleOnPlatform(c);
  Scr_ReturnEntityRef(G_EntityNumber(c), 0);
}
