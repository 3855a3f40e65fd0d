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
#include "game/world/g_entity.h"

void G_UpdateClientAnimInfo(const PlayerState* ps, ClientAnimInfo* ci) {
  if (ps->statusFlags & PSF_VIEW_LINKED) {
    // A view linked to another entity aims the way that entity faces.
    const int32_t parent = PS_Word(ps, PS_VIEW_LINK_ENTITY_OFFSET);
    if (parent >= 0 && parent < ENTITY_COUNT) std::memcpy(ci->viewAngles, g_entities[parent].world.angles, sizeof(ci->viewAngles));
  } else if (ps->vehicleEnt < 0 || ps->vehicleEnt >= WorldEntityNumber) {
    // A rider's aim is the vehicle's business.
    std::memcpy(ci->viewAngles, ps->viewAngles, sizeof(ci->viewAngles));
  }
  if (ps->moveFlags & MOVEF_MANTLE) std::memcpy(ci->mantleValues, ps->mantleState, sizeof(ci->mantleValues));
}

void G_RunClientAnims(gentity* ent) {
  GameClient* client = ent->gameClient;
  const int32_t n = G_EntityNumber(ent);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(n);
  if (!client || !ci) return;
  const PlayerState* ps = &client->playerState;
  G_UpdateClientAnimInfo(ps, ci);
  DObj* obj = DObj_GetForEntityNum(n);
  if (!obj) return;
  BG_SelectHandsWeaponModel(n, obj, &ent->entityState, ci, 0);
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
