// Player state to entity state: trajectories, kind and flags, the animation word, the weapons
// shown, and the player's new events copied into the entity's event ring.
#include "game/shared/anim/bg_player_entity.h"

#include <cmath>
#include <cstring>

#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_trajectory.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

namespace {

// Copies a player's state into the entity state that stands for it. BG_PlayerStateToEntityState
// sets the trajectories, then the flags and the mover bit, and ends with
// BG_PlayerStateToEntityStateExtra for kind, animation and weapons. BG_PlayerStateToEntityEvents
// is a separate call that moves new events from two queues into the entity's ring of four. The
// entity state must persist between calls, since the old angles, the mover word's other bits and
// the event sequence are read back.
constexpr uint32_t kStateDead = 0x40000;
constexpr uint32_t kStateSights = 0x80000;

// Decides both the mover bit and whether positions may be snapped to whole units.
bool OnMover(const PlayerState* ps) { return ps->moverEnt >= 58 && ps->moverEnt <= 2045; }

// Weapon index 0 has no definition looked up; -1 stands in for its type.
int32_t InventoryType(uint32_t weapon) {
  return BG_PackedWeaponIndex(weapon) ? BG_WeaponDefValue<int32_t>(weapon, false, wd::kInventoryType) : -1;
}

// Clears times and deltas as well, so no motion from an earlier use of the trajectory remains.
void SetTrajectory(Trajectory* tr, const float* base) {
  tr->type = 1;
  tr->startTime = 0;
  tr->duration = 0;
  for (int32_t i = 0; i < 3; ++i) {
    tr->base[i] = base[i];
    tr->delta[i] = 0.0f;
  }
}

bool ShowsOffhand(int32_t animType) {
  switch (animType) {
    case 9: case 10: case 11: case 13: case 17: case 18: case 20: case 22: case 23: case 28:
      return true;
    default:
      return false;
  }
}

// Fills two words whose meaning depends on the current weapon's anim type. Types 23 and 27 put two
// other primaries in them; the rest put one other primary in second and, during an offhand action,
// the offhand weapon in offhand.
void FillWeaponsShown(const PlayerState* ps, EntityState* es) {
  const uint32_t current = ps->currentWeapon;
  const int32_t animType = BG_GetWeaponPlayerAnimType(current, false);
  const bool currentIsOffhand = InventoryType(current) == WEAPINVENTORY_OFFHAND;
  int32_t* offhand = BG_EntityWord(es, ES_WORD_OFFHAND);
  int32_t* second = BG_EntityWord(es, ES_WORD_SECOND_PRIMARY);
  auto otherPrimary = [&](uint32_t w) {
    return w && w != current && InventoryType(w) == WEAPINVENTORY_PRIMARY;
  };
  if (animType == 23 || animType == 27) {
    *offhand = 0;
    *second = 0;
    if (currentIsOffhand) return;
    int32_t found = 0;
    for (uint32_t w : ps->heldWeapons) {
      if (!otherPrimary(w)) continue;
      if (found++ == 0) {
        *offhand = static_cast<int32_t>(w & 0xFF);
      } else {
        *second = static_cast<int32_t>(w);
        break;
      }
    }
    return;
  }
  *second = 0;
  // With an offhand weapon in hand, the primary kept aside is shown; otherwise the first other
  // primary in held order.
  if (currentIsOffhand) {
    *second = static_cast<int32_t>(ps->primaryKeptWeapon);
  } else {
    for (uint32_t w : ps->heldWeapons) {
      if (otherPrimary(w)) {
        *second = static_cast<int32_t>(w);
        break;
      }
    }
  }
  *offhand = 0;
  // Three tests must pass: hand 0 in states 16 to 21, mode bit 0x80000 clear, and an offhand anim
  // type listed in ShowsOffhand. Otherwise the word stays 0.
  const int32_t handState = ps->weaponHands[0].state;
  if (handState >= 16 && handState <= 21 && !(ps->weaponModeBits & 0x80000) &&
      ShowsOffhand(BG_GetWeaponPlayerAnimType(ps->offhandWeapon, false)))
    *offhand = static_cast<int32_t>(ps->offhandWeapon);
}

const int32_t kKeptEvents[] = {
    EV_RELOAD_ADDAMMO,          EV_RELOAD_START_NOTIFY,        EV_WEAPON_SWITCH_STARTED,
    EV_WEAPON_SWITCH_STARTED_OFFHAND, EV_OFFHAND_END_NOTIFY,   EV_SV_FIRE_WEAPON,
    EV_SV_FIRE_WEAPON_LASTSHOT, EV_SV_FIRE_WEAPON_LEFT,        EV_SV_FIRE_WEAPON_LASTSHOT_LEFT,
    EV_SV_FIRE_TURRET,          EV_STANCE_FORCE_STAND,         EV_STANCE_FORCE_CROUCH,
    EV_STANCE_FORCE_PRONE,      EV_STANCE_INVALID,             EV_SWITCH_OFFHAND,
    EV_EMPTY_OFFHAND_PRIMARY,   EV_EMPTY_OFFHAND_SECONDARY,    EV_RESET_ADS,
    EV_MELEE_BLOOD,             EV_NO_PRIMARY_GRENADE_HINT,    EV_NO_SECONDARY_GRENADE_HINT,
    EV_TARGET_TOO_CLOSE_HINT,   EV_TARGET_NOT_ENOUGH_CLEARANCE_HINT, EV_LOCKON_REQUIRED_HINT,
    EV_VARIABLE_ZOOM_CHANGE,    EV_BULLET_HIT_CLIENT_SMALL,    EV_BULLET_HIT_CLIENT_LARGE,
    EV_BULLET_HIT_CLIENT_EXPLODE};
// Adding or removing an event breaks the build until this count is changed too.
static_assert(sizeof(kKeptEvents) / sizeof(kKeptEvents[0]) == 28);

// Hands each event since *copied to the side's callback and then to the entity's ring. A queue has
// four slots, so it must be copied before a fifth new event overwrites one.
void CopyQueue(int32_t sequence, int32_t* copied, const EventSlot* slots, EntityState* es, int32_t entity,
               int32_t side) {
  int32_t from = *copied;
  // Handles the sequence wrapping at 256: copied 254 and sequence 2 give from = -2, so four events
  // are read, from slots 2, 3, 0 and 1.
  if (from - sequence > 64) from -= 256;
  const auto callback = g_entitySideCallbacks[side].playerEvent;
  for (int32_t s = from; s < sequence; ++s) {
    const EventSlot& ev = slots[s & 3];
    if (callback) callback(entity, ev.event, ev.parameter);
    // The callback above has already run, so events kept from the entity still reach the game
    // side.
    if (ev.event == 0 || BG_IsEventKeptFromEntity(ev.event)) continue;
    es->events[es->eventSequence & 3] = ev;
    es->eventSequence = (es->eventSequence + 1) & 255;
  }
  *copied = sequence;
}

}  // namespace

// The index counts 32-bit words, not bytes, and is not range checked. The ES_WORD_ constants
// depend on the layout of EntityState, so moving a field means changing them.
int32_t* BG_EntityWord(EntityState* es, int32_t word) { return reinterpret_cast<int32_t*>(es) + word; }

// The offset is in bytes, and mask must have room for PS_PART_MASK_WORDS words.
void BG_GetPlayerPartMask(const PlayerState* ps, uint32_t* mask) {
  std::memcpy(mask, reinterpret_cast<const uint8_t*>(ps) + PS_PART_MASK_OFFSET, sizeof(uint32_t) * PS_PART_MASK_WORDS);
}

void BG_SetPlayerPartMask(PlayerState* ps, const uint32_t* mask) {
  std::memcpy(reinterpret_cast<uint8_t*>(ps) + PS_PART_MASK_OFFSET, mask, sizeof(uint32_t) * PS_PART_MASK_WORDS);
}
int32_t BG_EntityWordValue(const EntityState* es, int32_t word) { return reinterpret_cast<const int32_t*>(es)[word]; }

bool BG_IsEventKeptFromEntity(int32_t event) {
  for (int32_t e : kKeptEvents)
    if (e == event) return true;
  return false;
}

void BG_PlayerStateToEntityTrajectories(const PlayerState* ps, EntityState* es, bool snap) {
  SetTrajectory(&es->positionTrajectory, ps->position);
  float angles[3];
  // Starts from the entity's own angles, which remain when the player is on a turret or in a
  // vehicle and neither case below applies.
  std::memcpy(angles, es->angleTrajectory.base, sizeof(angles));
  if (ps->controlFlags & PS_CONTROL_REMOTE) {
    // The reference angles of what the player controls lead the link words.
    std::memcpy(angles, ps->linkWords, sizeof(angles));
  } else if (!(ps->entityFlags & PS_EFLAG_TURRET_MODES) && ps->vehicleEnt == 2047) {
    std::memcpy(angles, ps->viewAngles, sizeof(angles));
  }
  SetTrajectory(&es->angleTrajectory, angles);
  // Truncates toward zero, so 10.7 becomes 10 and -10.7 becomes -10. Players on a mover keep their
  // fractions.
  if (snap && !OnMover(ps)) {
    for (int32_t i = 0; i < 3; ++i) {
      es->positionTrajectory.base[i] = std::trunc(es->positionTrajectory.base[i]);
      es->angleTrajectory.base[i] = std::trunc(es->angleTrajectory.base[i]);
    }
  }
  *BG_EntityWord(es, ES_WORD_LEGS_YAW) = ps->legsYaw;
}

void BG_PlayerStateToEntityStateExtra(PlayerState* ps, EntityState* es) {
  *BG_EntityWord(es, ES_WORD_NUMBER) = ps->entityNumber;
  *BG_EntityWord(es, ES_WORD_COPY_A) = ps->linkWords[3];
  // Written just in turret modes; at other times the word keeps its earlier value.
  if (ps->entityFlags & PS_EFLAG_TURRET_MODES) *BG_EntityWord(es, ES_WORD_TURRET) = ps->turretEnt;
  // Either bit of 0x6000 makes a player, and this test wins over the agent bit.
  if (ps->statusFlags & 0x6000) es->kind = ET_PLAYER;
  else if (ps->statusFlags & 0x800000) es->kind = ET_AGENT;
  else es->kind = ET_INVISIBLE;
  ClientAnimInfo* ci = BG_GetClientAnimInfo(ps->entityNumber);
  if (es->kind == ET_PLAYER || es->kind == ET_AGENT) {
    // Records that use an anim class don't get the packed animation word here; invisible entities
    // get it regardless.
    if (!ci || !ci->useAnimClass) BG_PackPlayerAnimsIntoEntity(ps, es);
    if (ci && (ps->moveFlags & MOVEF_MANTLE)) BG_MantleStateToPlayback(BG_GetMantleState(ps), &ci->mantle);
  } else {
    BG_PackPlayerAnimsIntoEntity(ps, es);
  }
  std::memcpy(BG_EntityWord(es, ES_WORD_COPY_B), reinterpret_cast<const uint8_t*>(ps) + PS_MARK_WORD_OFFSET,
              sizeof(int32_t));
  es->weapon = ps->currentWeapon;
  // The mode bit counts only for a weapon that has an alternate toggle.
  es->weaponAlternate = BG_WeaponHasAltToggle(ps->currentWeapon) && (ps->weaponModeBits & 0x4000) ? 1 : 0;
  // Copies the float's bits into an integer word; an assignment would convert the value and lose
  // the fraction.
  std::memcpy(BG_EntityWord(es, ES_WORD_LEAN), &ps->leanAmount, sizeof(float));
  FillWeaponsShown(ps, es);
  *BG_EntityWord(es, ES_WORD_GROUND) = ps->groundEntity & 0xFFFF;
  BG_GetPlayerPartMask(ps, es->partMask);
}

void BG_PlayerStateToEntityState(PlayerState* ps, EntityState* es, bool snap) {
  BG_PlayerStateToEntityTrajectories(ps, es, snap);
  // Both bits are cleared first, so they reflect this call's move type and sights, not what
  // entityFlags held.
  uint32_t flags = ps->entityFlags & ~(kStateDead | kStateSights);
  if (ps->moveType >= MOVE_DEAD) flags |= kStateDead;
  if (ps->moveFlags & MOVEF_SIGHTS) flags |= kStateSights;
  es->stateFlags = flags;
  int32_t* mover = BG_EntityWord(es, ES_WORD_MOVER);
  *mover = OnMover(ps) ? (*mover | 1) : (*mover & ~1);
  BG_PlayerStateToEntityStateExtra(ps, es);
}

// The player's own events go in before the external ones, and both share the entity's four slots,
// so a fifth event in one call replaces the oldest.
void BG_PlayerStateToEntityEvents(PlayerState* ps, EntityState* es, int32_t side) {
  CopyQueue(ps->events.sequence, &ps->events.copiedSequence, ps->events.events, es, ps->entityNumber, side);
  CopyQueue(ps->externalEvents.sequence, &ps->externalEvents.copiedSequence, ps->externalEvents.events, es,
            ps->entityNumber, side);
  *BG_EntityWord(es, ES_WORD_EVENT_PARM) = 0;
}

bool BG_PlayerNearEntityPosition(const PlayerState* ps, const EntityState* es, int32_t time) {
  float at[3];
  BG_EvaluateTrajectory(&es->positionTrajectory, time, at);
  // Positive when the player is above the entity. With the entity at height 100, the player passes
  // from 12 to 118, and within 36 units on each horizontal axis.
  const float dz = ps->position[2] - at[2];
  return std::fabs(ps->position[0] - at[0]) <= 36.0f && std::fabs(ps->position[1] - at[1]) <= 36.0f && dz >= -88.0f &&
         dz <= 18.0f;
}
