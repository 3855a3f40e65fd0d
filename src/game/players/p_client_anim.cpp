// A player's animation record and the server's animation pass of its body: the view the body
// aims with, the weapons in its hands and the legs and torso animations of its movement.
#include <cstring>

#include "anim/dobj.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_playback.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_model.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/bg_packed_weapon.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/items/g_weapon_item.h"

void G_UpdateClientAnimInfo(const PlayerState* ps, ClientAnimInfo* ci) {
  if (ps->statusFlags & PSF_VIEW_LINKED) {
    // A view linked to another entity aims the way that entity faces.
    const int32_t parent = PS_Word(ps, PS_VIEW_LINK_ENTITY_OFFSET);
    if (parent >= 0 && parent < ENTITY_COUNT) std::memcpy(ci->viewAngles, g_entities[parent].world.angles, sizeof(ci->viewAngles));
  } else if (ps->vehicleEnt < 0 || ps->vehicleEnt >= WorldEntityNumber) {
    // A rider's aim is the vehicle's business.
    std::memcpy(ci->viewAngles, ps->viewAngles, sizeof(ci->viewAngles));
  }
  if (ps->moveFlags & MOVEF_MANTLE) BG_MantleStateToPlayback(BG_GetMantleState(ps), &ci->mantle);
}

int32_t G_PlayerBodyModels(const EntityState*, const ClientAnimInfo* ci, DObjModelEntry* out, int32_t max) {
  const BgContext* context = BG_GetContext();
  if (!ci || max < 1 || !ci->modelName[0] || !context || !context->models.findModel) return 0;
  XModel* body = context->models.findModel(ci->modelName);
  if (!body) return 0;
  out[0] = {body, 0, 0};
  return 1;
}

int32_t G_PlayerWeaponModels(uint32_t hands, uint32_t second, uint32_t back, DObjModelEntry* list, int32_t count,
                             int32_t max, int32_t* handsStart, int32_t* secondStart) {
  // The weapon in the hands sits where it is dropped from; the other two are stowed on the back.
  // The back weapon goes first: the model build takes each of the other two weapons' models to
  // run up to the next start or the end of the list.
  const struct {
    uint32_t weapon;
    int32_t tag;
    int32_t* start;
  } carried[] = {
      {back, SCR_CONST_TAG_STOWED_BACK, nullptr},
      {hands, SCR_CONST_TAG_WEAPON_RIGHT, handsStart},
      {second, SCR_CONST_TAG_STOWED_BACK, secondStart},
  };
  for (const auto& c : carried) {
    if (c.start) *c.start = -1;
    const int32_t index = BG_PackedWeaponIndex(c.weapon);
    if (index == 0 || index >= BG_GetWeaponCount() || count >= max) continue;
    const XModel* model = G_GetWeaponItemWorldModel(c.weapon);
    if (!model) continue;
    if (c.start) *c.start = count;
    list[count++] = {const_cast<XModel*>(model), g_scriptConstants[c.tag], 0};
  }
  return count;
}

void G_CreatePlayerModel(gentity* ent) {
  const int32_t n = G_EntityNumber(ent);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  G_UpdateClientAnimName(ent);
  if (!ci || !BG_GetContext()) return;
  // An instance left from before is rebuilt from the names as they are now.
  ci->rebuildModel = 1;
  BG_SelectHandsWeaponModel(n, DObj_GetForEntityNum(n), &ent->entityState, ci, ent->attachIgnoreCollision);
}

void G_RunClientAnims(gentity* ent, bool modelChanged) {
  GameClient* client = ent->gameClient;
  const int32_t n = G_EntityNumber(ent);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  if (!client || !ci) return;
  const PlayerState* ps = &client->playerState;
  G_UpdateClientAnimInfo(ps, ci);
  if (modelChanged) DObj_FreeForEntityNum(n);
  // Without an instance this builds one: hit traces and the death of the player need it.
  BG_SelectHandsWeaponModel(n, DObj_GetForEntityNum(n), &ent->entityState, ci, 0);
  if (!DObj_GetForEntityNum(n)) return;
  // A body driven by an animation class is animated by that class's own pass.
  if (ci->useAnimClass || !BG_GetAnimScriptData()) return;
  ci->lowerAnim = BG_GetEntityLegsAnim(&ent->entityState);
  ci->upperAnim = BG_GetEntityTorsoAnim(&ent->entityState);
  const float* moverOrigin = nullptr;
  const float* moverAngles = nullptr;
  const int32_t ground = ps->groundEntity;
  if (ground >= 0 && ground < WorldEntityNumber && ground != n && g_entities[ground].isLive) {
    moverOrigin = g_entities[ground].world.origin;
    moverAngles = g_entities[ground].world.angles;
  }
  BG_RunPlayerAnimState(n, &ent->entityState, ci, ent->world.origin, moverOrigin, moverAngles);
}
