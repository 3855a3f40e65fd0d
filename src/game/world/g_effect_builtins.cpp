// Effect entities made by the level scripts: one-shot effects that a later trigger starts,
// looping effects with their period, and effects only one player receives.
#include "game/world/g_effect_builtins.h"

#include <cmath>
#include <cstring>

#include "core/math.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

namespace {

// Effect errors carry no text on this server.
void EffectError() { Scr_RaiseError(); }

// The result is the whole argument, so zero is tested before SpawnEffect cuts the id to 8 bits.
int32_t EffectIdArg(int32_t i) {
  const int32_t id = Scr_ArgInt(i);
  if (id == 0) EffectError();
  return id;
}

// A direction argument, which must not be the zero vector.
void DirectionArg(int32_t i, float* out) {
  Scr_ArgVector(i, out);
  if (out[0] == 0.0f && out[1] == 0.0f && out[2] == 0.0f) EffectError();
}

// Rounds to the nearest millisecond, with halves going up: 0.25 s gives 250, while 0.0004 s gives
// floor(0.9) = 0.
int32_t Milliseconds(float seconds) { return static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f)); }

// Builds the entity but does not link it, so callers can fill in the remaining words first and
// then call SV_LinkWorldEntity. A null forward or up stands for a direction the script left out.
gentity* SpawnEffect(int32_t kind, int32_t id, const float* origin, const float* forward, const float* up) {
  float angles[3];
  G_AnglesFromForwardUp(forward, up, angles);
  gentity* ent = G_Spawn();
  // Keeps the low 8 bits, so an id of 300 is stored as 44.
  ent->entityState.typeWords[FX_WORD_EFFECT] = id & 0xFF;
  ent->entityState.kind = kind;
  G_SetEntityOrigin(ent, origin);
  std::memcpy(ent->entityState.angleTrajectory.base, angles, sizeof(angles));
  return ent;
}

// spawnFx and the one-player form: effect id, origin, [forward], [up] from argument `first`.
gentity* SpawnOneShot(int32_t first, int32_t count) {
  // The id and the origin are arguments 0 and 1 in both forms; `first` moves only the directions.
  // With first = 2, a count of 3 gives a forward alone and a count of 4 gives both.
  const int32_t id = EffectIdArg(0);
  float forward[3];
  float up[3];
  const bool hasUp = count == first + 2;
  const bool hasForward = count >= first + 1;
  if (hasUp) DirectionArg(first + 1, up);
  if (hasForward) DirectionArg(first, forward);
  float origin[3];
  Scr_ArgVector(1, origin);
  return SpawnEffect(ET_FX, id, origin, hasForward ? forward : nullptr, hasUp ? up : nullptr);
}

}  // namespace

// Arguments in order: effect id, period in seconds, origin, [cull distance], [forward], [up]. Each
// optional one requires those before it, so the count alone tells which are present.
void playLoopedFx() {
  const int32_t count = Scr_ArgCount();
  if (count < 3 || count > 6) {
    Scr_RaiseError();
    return;
  }
  const int32_t id = EffectIdArg(0);
  float forward[3];
  float up[3];
  if (count == 6) DirectionArg(5, up);
  if (count >= 5) DirectionArg(4, forward);
  const float cull = count >= 4 ? Scr_ArgFloat(3) : 0.0f;
  float origin[3];
  Scr_ArgVector(2, origin);
  const int32_t period = Milliseconds(Scr_ArgFloat(1));
  // Tested after rounding, so a tiny positive period such as 0.0004 s is refused too. This comes
  // before the spawn, so a refused period leaves no entity behind.
  if (period <= 0) {
    EffectError();
    return;
  }
  gentity* ent = SpawnEffect(ET_LOOP_FX, id, origin, count >= 5 ? forward : nullptr, count == 6 ? up : nullptr);
  ent->entityState.typeWords[FX_WORD_PERIOD] = period;
  // Copies the float's bits; a plain assignment would convert the number and lose its fraction.
  std::memcpy(&ent->entityState.typeWords[FX_WORD_CULL_DISTANCE], &cull, sizeof(cull));
  SV_LinkWorldEntity(&ent->world);
  G_ScriptPushEntity(ent);
}

void spawnFx() {
  const int32_t count = Scr_ArgCount();
  if (count < 2 || count > 4) {
    Scr_RaiseError();
    return;
  }
  gentity* ent = SpawnOneShot(2, count);
  SV_LinkWorldEntity(&ent->world);
  G_ScriptPushEntity(ent);
}

void GScr_SpawnFxForClient() {
  const int32_t count = Scr_ArgCount();
  if (count < 3 || count > 5) {
    Scr_RaiseError();
    return;
  }
  // Called only for its check, so that a zero id is reported before a bad client; SpawnOneShot
  // reads the id again.
  EffectIdArg(0);
  const uint32_t clientRef = Scr_ArgEntityRef(2);
  // The low half of the reference is the entity number and the high half must be zero. Numbers 0
  // to 17 are the client records, which also keeps the shift below within 32 bits.
  const uint32_t clientNum = clientRef & 0xFFFF;
  if ((clientRef >> 16) != 0 || clientNum >= 18) {
    EffectError();
    return;
  }
  gentity* ent = SpawnOneShot(3, count);
  // Every client but the one the effect is for skips the entity.
  ent->hiddenFromClients[0] = ~(1u << clientNum);
  SV_LinkWorldEntity(&ent->world);
  G_ScriptPushEntity(ent);
}

void GScr_TriggerFx() {
  const int32_t count = Scr_ArgCount();
  if (count < 1 || count > 2) {
    Scr_RaiseError();
    return;
  }
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  // Looping effects have their own kind and are refused here.
  if (!ent || ent->entityState.kind != ET_FX) {
    Scr_RaiseError();
    return;
  }
  // The optional argument is a point in level time, not a delay: 12.5 stores 12500. Without it the
  // effect starts at the current level time.
  ent->entityState.typeWords[FX_WORD_START_TIME] = count == 2 ? Milliseconds(Scr_ArgFloat(1)) : level.time;
}
