// The animated models that an entity's kind builds instead of its plain model fields.
#include "anim/dobj.h"
#include "game/players/p_client_life.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_scriptable.h"

bool G_CreateKindEntityModel(gentity* ent) {
  // A player's body is built from its animation record: the body, its attachments and the
  // weapons it holds.
  if (ent->gameClient) {
    G_CreatePlayerModel(ent);
    return true;
  }
  const int32_t kind = ent->entityState.kind;
  if (ent->agentRec || kind == ET_PLAYER_CORPSE || kind == ET_AGENT_CORPSE || kind == ET_ITEM)
    return G_CreateOtherKindEntityModel(ent);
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
