// The bone controllers of players and agents: the spine and pelvis turn with the body angles
// of the shared rules (lean, torso twist, prone pitch), and the root takes the body's offset.
#include <cstdint>

#include "anim/dobj.h"
#include "anim/skeleton.h"
#include "game/players/p_client_life.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_body_angles.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "server/sv_game_services.h"

namespace {

constexpr const char* kSpineBones[4] = {"back_low", "back_mid", "back_up", "pelvis"};

void ApplyBodyAngles(gentity* ent, uint32_t* boneMask) {
  const int32_t n = G_EntityNumber(ent);
  DObj* obj = DObj_GetForEntityNum(n);
  ClientAnimInfo* ci = n >= 0 && n < CLIENT_ANIM_INFO_COUNT ? BG_GetClientAnimInfo(n) : nullptr;
  if (!obj || !ci) return;
  if (const PlayerState* ps = G_EntityClientOrAgent(ent)) G_UpdateClientAnimInfo(ps, ci);
  float angles[6][3];
  BG_ComputePlayerBodyAngles(&ent->entityState, ci, angles);
  for (int32_t i = 0; i < 4; ++i) {
    // A model without one of the bones simply keeps that part of its pose.
    const int32_t bone = SV_DObjGetBoneIndex(&ent->world, G_ScrConstString(kSpineBones[i]));
    if (bone >= 0) DObj_SetRootFrameBoneAngles(obj, boneMask, static_cast<uint32_t>(bone), angles[i]);
  }
  DObj_SetLocalBoneIfRequested(obj, boneMask, 0, angles[5], angles[4]);
}

}  // namespace

void G_PlayerController(gentity* ent, uint32_t* boneMask) { ApplyBodyAngles(ent, boneMask); }

void G_CorpseController(gentity* ent, uint32_t* boneMask) { ApplyBodyAngles(ent, boneMask); }
