// The body clone a script leaves where a player died: a corpse entity that takes over the
// player's pose, motion and riders, and stops blocking once its life runs out.
#include <algorithm>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "core/dvar.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_corpses.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/player_state.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_level.h"
#include "game/world/g_settings.h"
#include "game/world/g_tag_link.h"
#include "game/world/missiles/g_corpse.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// The player's flags a clone does not keep (the in-group mark and the teleport toggle), and
// the ones every clone has.
constexpr uint32_t kFlagsNotCloned = 0x10000002u;
constexpr uint32_t kCloneFlags = 0x140000u;
constexpr uint32_t kCloneBlocking = 0x100000u;
constexpr int32_t kCloneContents = 0x4008000;
constexpr int32_t kSpentCloneContents = 0x4000000;
constexpr uint32_t kCloneClipMask = 0x10001u;
constexpr uint8_t kCloneLinkFlags = 2;
constexpr int32_t kNoEntity = 2047;
constexpr int32_t kFirstPlatformEntity = 58;

}  // namespace

void G_CloneCorpseThink(gentity* clone) {
  clone->entityState.stateFlags &= ~kCloneBlocking;
  clone->world.contents = kSpentCloneContents;
  clone->world.serverFlags = 0;
  SV_LinkWorldEntity(&clone->world);
}

void GScr_PlayerCloneBody(uint32_t entityRef) {
  gentity* self = G_EntityByNumberChecked(entityRef);
  if (!self || !self->gameClient) {
    Scr_RaiseError();
    return;
  }
  const int32_t life = Scr_ArgInt(0);
  const PlayerState* ps = &self->gameClient->playerState;
  const int32_t clientNum = G_EntityNumber(self);

  // The clone ring's next entity; releasing the one there frees its corpse slot.
  gentity* clone = G_SpawnCloneEntity();
  EntityState& es = clone->entityState;
  *BG_EntityWord(&es, ES_WORD_NUMBER) = clientNum;
  es.stateFlags = (self->entityState.stateFlags & ~kFlagsNotCloned) | (es.stateFlags & 2u) | kCloneFlags;
  G_SetEntityOrigin(clone, self->world.origin);
  G_SetEntityAngles(clone, self->world.angles);
  G_StartBodyFall(&es.positionTrajectory, self->world.origin, ps->velocity);
  es.kind = ET_PLAYER_CORPSE;
  clone->world.type = ET_PLAYER_CORPSE;
  clone->animates = 1;

  const int32_t slot = G_AllocPlayerCorpseSlot();
  PlayerCorpseSlot& record = g_playerCorpseSlots[slot];
  record.entityNumber = G_EntityNumber(clone);
  record.falling = 0;
  record.settled = 0;
  record.scriptState = 0;
  self->gameClient->frame.corpseIndex = slot;  // the player's latest clone
  PS_SetWord(&self->gameClient->playerState, PS_BODY_CLONE_SLOT_OFFSET, slot);
  if (const ClientAnimInfo* ci = BG_GetClientAnimInfo(clientNum)) {
    XAnimTree* tree = record.animTree;
    record.anim = *ci;
    record.anim.animTree = tree;  // the slot keeps its own tree
    // The body starts in the pose the player was in.
    if (const DObj* obj = DObj_GetForEntity(self))
      if (obj->tree && tree && obj->tree->anims == tree->anims) XAnimTree_CopyInfosTo(obj->tree, tree);
  }

  *BG_EntityWord(&es, ES_WORD_GROUND) = kNoEntity;
  // Clients draw the body as the kind of body the player had.
  *BG_EntityWord(&es, ES_WORD_BODY_KIND) = BG_EntityWordValue(&self->entityState, ES_WORD_BODY_KIND);
  BG_PackPlayerAnimsIntoEntity(ps, &es);
  clone->world.box = self->world.box;
  clone->world.serverFlags = kCloneLinkFlags;
  clone->moveClipMask = kCloneClipMask;
  clone->world.contents = kCloneContents;
  SV_LinkWorldEntity(&clone->world);
  clone->handlerRow = ENT_HANDLER_BODY_CLONE;
  clone->nextThinkTime = level.time + life;
  // The body's animated model on the slot's tree, with the weapons in its hands; the corpse
  // frame pass and the riders' tags need it at once.
  G_InitEntityModel(clone, false);

  // What rode on the player rides on its body now.
  G_TransferLinkedChildren(self, clone);
  // The model build starts the body with no hidden parts: it hides what the player hid.
  G_SetEntityPartMask(clone, self->entityState.partMask);
  // A body left standing on a moving platform rides it.
  if (ps->groundEntity >= kFirstPlatformEntity && ps->groundEntity < WorldEntityNumber) G_SettleOnPlatform(clone);
  Scr_ReturnEntityRef(G_EntityNumber(clone), 0);
}
