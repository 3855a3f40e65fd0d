// Script control of turrets: arcs, convergence, accuracy, spread, team, script targets, spin,
// fire blocking, usability, mode, owner, rest pitch, and scripted mounting and firing. Every
// check runs before the turret record is written.
#include <cmath>
#include <cstring>

#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_sentry_placement.h"
#include "game/world/g_turret.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// Shadows TURRET_FIRE_BLOCKED in the entity state. The two are set and cleared together by the
// block and unblock handlers and must stay in step.
constexpr uint32_t kBlockFireEntityFlag = 0x4000000;

gentity* Turret(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  // An entity without a turret record is a script error, and null tells the handler to stop.
  // Handlers that go through here can use turretInfo without testing it again.
  if (ent && !ent->turretInfo) {
    Scr_RaiseError();
    return nullptr;
  }
  return ent;
}

TurretInfo* Info(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  return ent ? ent->turretInfo : nullptr;
}

void SetFlag(uint32_t entityRef, uint32_t flag, bool on) {
  // Changes only the bits of the given flag: clearing 0x4 in 0x5 leaves 0x1. Without a turret
  // nothing is written.
  if (TurretInfo* t = Info(entityRef)) t->turretFlags = on ? (t->turretFlags | flag) : (t->turretFlags & ~flag);
}

// The player of the method's self and the turret of argument 0.
bool PlayerAndTurret(uint32_t entityRef, gentity** player, gentity** turret) {
  *player = G_EntityByNumberChecked(entityRef);
  // The outputs may be used only when the result is true. On this path the turret pointer has not
  // been written at all.
  if (!*player) return false;
  if (!(*player)->gameClient) {
    Scr_RaiseError();
    return false;
  }
  *turret = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!*turret) return false;
  if (!(*turret)->turretInfo) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// Argument i as a player entity, or null for undefined; false after a script error.
bool ArgPlayerOrUndefined(int32_t i, gentity** out) {
  *out = nullptr;
  // Undefined is a valid answer meaning no player, so the result is true with a null output.
  // Callers have to test the pointer separately from the result.
  if (Scr_ArgType(i) == SCR_UNDEFINED) return true;
  gentity* ent = G_EntityByNumberChecked(Scr_ArgEntityRef(i));
  if (!ent) return false;
  if (!ent->gameClient) {
    Scr_RaiseError();
    return false;
  }
  *out = ent;
  return true;
}

// The script target and its offset from arguments 0 and 1; false after a script error.
bool ArgScriptTarget(gentity* turret, bool finiteOffset) {
  gentity* target = G_EntityByNumberChecked(Scr_ArgEntityRef(0));
  if (!target) return false;
  float offset[3] = {0.0f, 0.0f, 0.0f};
  if (Scr_ArgCount() > 1) Scr_ArgVector(1, offset);
  // The offset is checked before the record is touched, so an infinite or NaN component leaves the
  // previous target and offset in force.
  if (finiteOffset)
    for (float v : offset)
      if (!std::isfinite(v)) {
        Scr_RaiseError();
        return false;
      }
  TurretInfo* t = turret->turretInfo;
  EntHandle_Set(&t->scriptTarget, target);
  // The offset is replaced on every call. Leaving out the second argument therefore resets an
  // earlier offset to zero instead of keeping it.
  std::memcpy(t->scriptTargetOffset, offset, sizeof(offset));
  return true;
}

void PushEntityOrNothing(gentity* ent) {
  // With no entity nothing is pushed, so the handler ends without a return value.
  if (ent) G_ScriptPushEntity(ent);
}

}  // namespace

void GScr_TurretSetReadinessStates(uint32_t entityRef) { SetFlag(entityRef, TURRET_READINESS, true); }
void GScr_TurretClearReadinessStates(uint32_t entityRef) { SetFlag(entityRef, TURRET_READINESS, false); }

void GScr_TurretIsEngaged(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) Scr_ReturnInt(G_TurretIsEngaged(ent) ? 1 : 0);
}

void GScr_TurretStartKeepSpinning(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) G_TurretSetKeepSpinning(ent, true);
}
void GScr_TurretStopKeepSpinning(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) G_TurretSetKeepSpinning(ent, false);
}

void GScr_TurretGetSpin(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) Scr_ReturnFloat(G_TurretGetSpinFraction(ent));
}

void GScr_PlayerMountTurret(uint32_t entityRef) {
  gentity *player, *turret;
  // The script calls this on the player with the turret as argument, while the turret service
  // takes the turret first.
  if (PlayerAndTurret(entityRef, &player, &turret)) G_TurretScriptMount(turret, player);
}

void GScr_PlayerDismountTurret(uint32_t entityRef) {
  gentity *player, *turret;
  if (PlayerAndTurret(entityRef, &player, &turret)) G_TurretScriptDismount(turret, player);
}

void GScr_TurretFire(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) G_TurretScriptFire(ent);
}

void GScr_TurretGetOwner(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  // A turret without use state returns nothing, which differs from one that has the state but no
  // owner.
  if (!ent || !ent->useState) return;
  gentity* owner = EntHandle_Get(&ent->ownerHandle);
  // When the handle yields no entity, the slot at NoEntityNumber is pushed in place of a null
  // pointer.
  G_ScriptPushEntity(owner ? owner : &g_entities[NoEntityNumber]);
}

void GScr_TurretSetOwnerPlayer(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  // Either flag is enough here, whereas GScr_TurretSetOwnerFlag insists on TURRET_SENTRY.
  if (!(ent->turretInfo->turretFlags & (TURRET_AUTOMATIC | TURRET_SENTRY))) {
    Scr_RaiseError();
    return;
  }
  gentity* player;
  if (!ArgPlayerOrUndefined(0, &player)) return;
  // The owner can't be cleared while the owner-flag word of the entity state is non-zero. Setting
  // another player is still allowed then.
  if (!player && BG_EntityWordValue(&ent->entityState, ES_WORD_TURRET_OWNER_FLAG) != 0) {
    Scr_RaiseError();
    return;
  }
  G_TurretSetOwner(ent, player);
}

void GScr_TurretSetOwnerFlag(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  if (!(ent->turretInfo->turretFlags & TURRET_SENTRY)) {
    Scr_RaiseError();
    return;
  }
  gentity* player;
  if (ArgPlayerOrUndefined(0, &player)) G_TurretSetOwnerFlag(ent, player);
}

void GScr_TurretSetScriptOnly(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  const bool on = Scr_ArgInt(0) != 0;
  // The name is optional; null is handed on when the script leaves it out.
  const char* name = Scr_ArgCount() > 1 ? Scr_ArgText(1) : nullptr;
  G_TurretSetScriptOnly(ent, on, name);
}

// Usable means that TURRET_SCRIPT_ONLY is clear, so making the turret usable switches the flag off
// and making it unusable switches it on.
void GScr_TurretMakeUsable(uint32_t entityRef) { SetFlag(entityRef, TURRET_SCRIPT_ONLY, false); }
void GScr_TurretMakeUnusable(uint32_t entityRef) { SetFlag(entityRef, TURRET_SCRIPT_ONLY, true); }

void GScr_TurretSetScriptTarget(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) ArgScriptTarget(ent, false);
}

void GScr_TurretSnapToTarget(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  // The snap takes only the turret, so the target must already be in its record. If reading the
  // target fails, the turret does not snap to the old one.
  if (ent && ArgScriptTarget(ent, true)) G_TurretSnapToScriptTarget(ent);
}

void GScr_TurretClearScriptTarget(uint32_t entityRef) {
  // Only the handle is cleared. The stored offset stays until the next script target overwrites
  // it.
  if (TurretInfo* t = Info(entityRef)) EntHandle_Set(&t->scriptTarget, nullptr);
}

void GScr_TurretGetTarget(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (!t) return;
  const int32_t flag = Scr_ArgInt(0);
  // A zero argument asks for the current target in any case; a non-zero one gets it only while
  // TURRET_AIM_VALID is set. Without a target, or with the aim not valid, nothing is returned.
  if (flag == 0 || (t->turretFlags & TURRET_AIM_VALID)) PushEntityOrNothing(EntHandle_Get(&t->currentTarget));
}

void GScr_TurretSetSpread(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (t) t->spread = Scr_ArgFloat(0);
}

void GScr_TurretSetConvergenceTime(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (!t) return;
  const float seconds = Scr_ArgFloat(0);
  const char* axis = Scr_ArgCount() > 1 ? Scr_ArgText(1) : "yaw";
  // Seconds become whole milliseconds with any remainder cut off: 0.25 is stored as 250. Without
  // an axis name the yaw time is set, and an unknown name raises an error with both times
  // unchanged.
  const int32_t ms = static_cast<int32_t>(seconds * 1000.0f);
  if (std::strcmp(axis, "yaw") == 0) {
    t->yawConvergenceTime = ms;
  } else if (std::strcmp(axis, "pitch") == 0) {
    t->pitchConvergenceTime = ms;
  } else {
    Scr_RaiseError();
  }
}

void GScr_TurretSetAccuracy(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (!t) return;
  if (Scr_ArgCount() != 1) {
    Scr_RaiseError();
    return;
  }
  const float accuracy = Scr_ArgFloat(0);
  // Written as a negated range test so that NaN, which fails every comparison, is rejected along
  // with values outside 0 to 1.
  if (!(accuracy >= 0.0f && accuracy <= 1.0f)) {
    Scr_RaiseError();
    return;
  }
  t->accuracy = accuracy;
}

void GScr_TurretSetTeam(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (!t) return;
  const char* team = Scr_ArgText(0);
  // Team names must match exactly, including case. Any other name raises an error and the turret
  // keeps its team.
  if (std::strcmp(team, "axis") == 0) {
    t->turretTeam = 1;
  } else if (std::strcmp(team, "allies") == 0) {
    t->turretTeam = 2;
  } else {
    Scr_RaiseError();
  }
}

void GScr_TurretSetPlacementBox(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) G_TurretSetPlacementBox(ent);
}

void GScr_TurretSetRightArc(uint32_t entityRef) {
  // Right and top arcs are stored as limits at or below zero, left and bottom arcs at or above it.
  // An argument of 45 gives -45 here, while -10 would give 10 and is held at 0, so the
  // straight-ahead direction always stays inside the arc.
  if (TurretInfo* t = Info(entityRef)) t->minYaw = std::fmin(-Scr_ArgFloat(0), 0.0f);
}
void GScr_TurretSetLeftArc(uint32_t entityRef) {
  if (TurretInfo* t = Info(entityRef)) t->maxYaw = std::fmax(Scr_ArgFloat(0), 0.0f);
}
void GScr_TurretSetTopArc(uint32_t entityRef) {
  if (TurretInfo* t = Info(entityRef)) t->minPitch = std::fmin(-Scr_ArgFloat(0), 0.0f);
}
void GScr_TurretSetBottomArc(uint32_t entityRef) {
  if (TurretInfo* t = Info(entityRef)) t->maxPitch = std::fmax(Scr_ArgFloat(0), 0.0f);
}

void GScr_TurretSetSpinDownTime(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  const float seconds = Scr_ArgFloat(0);
  if (seconds < 0.0f) {
    Scr_RaiseError();
    return;
  }
  // Rounds to the nearest millisecond rather than cutting off: 0.0006 seconds is 0.6, plus 0.5
  // makes 1.1, and the floor is 1.
  G_TurretSetSpinDownTime(ent, static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f)));
}

void GScr_TurretSetRestPitch(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  if (Scr_ArgCount() != 1) {
    Scr_RaiseError();
    return;
  }
  G_TurretSetDropPitch(ent, Scr_ArgFloat(0));
}

void GScr_TurretComputeRestPitch(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  // The pitch is worked out by the service, so passing one is an error; GScr_TurretSetRestPitch is
  // the handler that takes a value.
  if (Scr_ArgCount() != 0) {
    Scr_RaiseError();
    return;
  }
  G_TurretComputeDropPitch(ent);
}

void GScr_TurretBlockFire(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) {
    ent->turretInfo->turretFlags |= TURRET_FIRE_BLOCKED;
    ent->entityState.stateFlags |= kBlockFireEntityFlag;
  }
}

void GScr_TurretUnblockFire(uint32_t entityRef) {
  if (gentity* ent = Turret(entityRef)) {
    ent->turretInfo->turretFlags &= ~TURRET_FIRE_BLOCKED;
    ent->entityState.stateFlags &= ~kBlockFireEntityFlag;
  }
}

void GScr_TurretSetSpinEnabled(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (!t) return;
  if (Scr_ArgCount() < 1) {
    Scr_RaiseError();
    return;
  }
  // The argument says whether spinning is enabled but the flag says it never happens, so a
  // non-zero argument clears the flag.
  if (Scr_ArgInt(0) != 0) t->turretFlags &= ~TURRET_NEVER_SPIN;
  else t->turretFlags |= TURRET_NEVER_SPIN;
}

void GScr_TurretSetHoldAfterModeChange(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (!t) return;
  if (Scr_ArgInt(0) != 0) t->turretFlags |= TURRET_HOLD_AFTER_MODE;
  else t->turretFlags &= ~TURRET_HOLD_AFTER_MODE;
}

void GScr_TurretIsTriggerReady(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  // The fire check runs only when the trigger is held; both must be true for 1.
  Scr_ReturnInt(ent->turretInfo->triggerHeld && G_TurretCanFire(ent) ? 1 : 0);
}

void GScr_TurretSetMode(uint32_t entityRef) {
  gentity* ent = Turret(entityRef);
  if (!ent) return;
  // Each name maps to the bits given to G_TurretSetMode. Some modes share bits: "sentry" is the
  // 0x4 of "auto_nonai" plus 0x8, and "sentry_offline" has the 0x8 without the 0x4. Names are
  // matched exactly, and an unknown one raises an error with the mode unchanged.
  static const struct {
    const char* name;
    uint32_t bits;
  } kModes[] = {{"manual", 0x0}, {"auto_nonai", 0x4}, {"manual_target", 0x804}, {"sentry", 0xC},
                {"sentry_offline", 0x408}};
  const char* name = Scr_ArgText(0);
  for (const auto& m : kModes)
    if (std::strcmp(name, m.name) == 0) {
      G_TurretSetMode(ent, m.bits);
      return;
    }
  Scr_RaiseError();
}

void GScr_TurretGetMode(uint32_t entityRef) {
  TurretInfo* t = Info(entityRef);
  if (!t) return;
  // The sentry flag is tested first and wins when the automatic flag is set as well. Only three
  // names can come back, so the other two modes are reported as one of these.
  if (t->turretFlags & TURRET_SENTRY) Scr_ReturnText("sentry");
  else if (t->turretFlags & TURRET_AUTOMATIC) Scr_ReturnText("auto_nonai");
  else Scr_ReturnText("manual");
}
