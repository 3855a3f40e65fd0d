// Flag bits that mark an entity for the bots, and the bots' watched list kept in step.
#include "game/builtins/gscr_entity_flags.h"

#include "ai/bots/bot_map_data.h"
#include "game/builtins/gscr_args.h"
#include "game/shared/bg_events.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

// While any of these stays set the entity is watched.
constexpr uint32_t kWatchedBits = 0x2400000;
// An entity the scripts may no longer change the flags of.
constexpr uint32_t EF_SCRIPT_LOCKED = 0x20000000u;

// The entity whose flags can change, with its player state when it has one; null after a
// script error.
gentity* FlaggableEntity(uint32_t entityRef, PlayerState** ps) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) {
    Scr_RaiseError();
    return nullptr;
  }
  *ps = G_EntityClientOrAgent(ent);
  if ((ent->entityState.stateFlags & EF_SCRIPT_LOCKED) || (!*ps && ent->entityState.kind != ET_SCRIPTMOVER)) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

}  // namespace

void G_SetEntityFlagBits(uint32_t entityRef, uint32_t bits) {
  PlayerState* ps = nullptr;
  gentity* ent = FlaggableEntity(entityRef, &ps);
  if (!ent) return;
  if (ps) {
    ps->entityFlags |= bits;
  } else {
    // A mover remembers the player it is flagged for.
    gentity* player = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
    if (!player || !player->gameClient) {
      Scr_RaiseError();
      return;
    }
    ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = G_EntityNumber(player);
    ent->entityState.stateFlags |= bits;
  }
  if (!Bot_RegisterFlaggedEntity(ent)) Scr_RaiseError();
}

void G_ClearEntityFlagBits(uint32_t entityRef, uint32_t bits) {
  PlayerState* ps = nullptr;
  gentity* ent = FlaggableEntity(entityRef, &ps);
  if (!ent) return;
  uint32_t& flags = ps ? ps->entityFlags : ent->entityState.stateFlags;
  flags &= ~bits;
  if (!(flags & kWatchedBits)) Bot_UnregisterFlaggedEntity(ent);
}
