// The animated models that an entity's kind builds instead of its plain model fields.
#include "ai/bots/agent_services.h"
#include "anim/dobj.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_model.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_scriptable.h"

namespace {

// No record number: the body is built without a client's saved animation state or tree.
constexpr int32_t kNoRecordNumber = -1;

// A player-like body built from an animation record: the body and part models it names and the
// weapons in the hands, animated by the record's own tree. Without model data in the record the
// entity has no instance.
void BuildFromRecord(gentity* ent, int32_t recordNumber, ClientAnimInfo* ci) {
  if (!ci || !BG_GetContext()) return;
  BG_SelectHandsWeaponModel(recordNumber, nullptr, &ent->entityState, ci, ent->attachIgnoreCollision);
  DObj* obj = DObj_GetForEntityNum(G_EntityNumber(ent));
  if (obj && obj->tree != ci->animTree) DObj_SetAnimTree(obj, ci->animTree);
}

// The animation record of the corpse slot that holds the entity; null when no slot does.
template <typename Slot>
ClientAnimInfo* CorpseRecord(const gentity* ent, Slot (&slots)[CORPSE_SLOT_COUNT]) {
  const int32_t n = G_EntityNumber(ent);
  for (Slot& slot : slots)
    if (slot.entityNumber == n) return &slot.anim;
  return nullptr;
}

}  // namespace

bool G_CreateKindEntityModel(gentity* ent) {
  // A player's body is built from its animation record: the body, its attachments and the
  // weapons it holds.
  if (ent->gameClient) {
    G_CreatePlayerModel(ent);
    return true;
  }
  // An agent's the same way from its own record, with the names as they are now.
  if (ent->agentRec) {
    Agent_UpdateCharacter(ent);
    BuildFromRecord(ent, G_EntityNumber(ent), BG_GetClientAnimInfo(G_EntityNumber(ent)));
    return true;
  }
  const int32_t kind = ent->entityState.kind;
  // A body shows what its corpse slot kept of the one who left it. A corpse no slot holds has
  // nothing kept and shows its model fields.
  if (kind == ET_PLAYER_CORPSE || kind == ET_AGENT_CORPSE) {
    ClientAnimInfo* ci =
        kind == ET_PLAYER_CORPSE ? CorpseRecord(ent, g_playerCorpseSlots) : CorpseRecord(ent, g_agentCorpseSlots);
    if (!ci) return false;
    BuildFromRecord(ent, kNoRecordNumber, ci);
    return true;
  }
  if (kind == ET_ITEM) return G_CreateItemEntityModel(ent);
  const int32_t n = G_EntityNumber(ent);
  // A missile shows its weapon's projectile, or nothing when the weapon has none.
  if (kind == ET_MISSILE) {
    const XModel* model = BG_GetWeaponProjectileModel(ent->entityState.weapon, ent->entityState.weaponAlternate != 0);
    if (model) {
      const DObjModelEntry entry{const_cast<XModel*>(model), 0, 0};
      DObj_CreateForEntity(&entry, 1, nullptr, n);
    }
    return true;
  }
  // An entity bound to a scriptable shows the instance's current model on a fresh tree.
  uint32_t index = 0;
  if (G_GetEntityScriptableIndex(ent, &index)) {
    if (XModel* model = G_GetScriptableModel(static_cast<int32_t>(index))) {
      const DObjModelEntry entry{model, 0, 0};
      DObj_CreateForEntity(&entry, 1, nullptr, n);
      return true;
    }
  }
  return false;
}
