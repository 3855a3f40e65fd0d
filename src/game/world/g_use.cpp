// Using things: every frame the best usable entity around a player is found and published with
// its hint; every command the use-reload and activate buttons turn into a use of it.
#include "game/world/g_use.h"

#include "game/builtins/gscr_entity_state.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "anim/dobj.h"
#include "collision/cm_world_sectors.h"
#include "game/builtins/gscr_entity_state.h"
#include "core/math.h"
#include "core/startup.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/bg_item_pickup.h"
#include "game/shared/bg_packed_weapon.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_phys_hooks.h"
#include "physics/phys_object.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_triggers.h"
#include "game/world/g_turret.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_seats.h"

namespace {

// Works in two halves that meet in the player state. G_PlayerUpdateUseTarget ranks the entities
// near the eye through G_FindUsableEntities and writes the first acceptable one to useEnt,
// together with its hint words. G_PlayerUseThink reads the buttons, has G_PlayerUseBegin turn that
// useEnt into the held entity, and calls G_UseEntity when the hold rules are met. A press
// therefore acts on what the last update published, so the update has to run before a press can
// find a target. Clients and agents share this path through StateOf and UseButtons.
constexpr uint32_t kHinted = 0x1000;
// Has to stay larger than the spread of ordinary scores, so that penalized candidates sort behind
// the rest and can be cut off by count. With the default radii an ordinary score is at most 384:
// 256 for the angle plus 128 for the distance.
constexpr int32_t kUnusablePenalty = 10000;
// The sight test's contents; the co-op mode leaves 0x400 out.
int32_t SightMask() { return Com_GetGameMode() == GAME_MODE_ALIENS ? 0x11 : 0x411; }
constexpr int32_t kGrenadeClass = WEAPCLASS_GRENADE;
constexpr int32_t kKnifeClass = WEAPCLASS_THROWINGKNIFE;

bool IsPrimaryKind(uint32_t w) {
  // Index zero is no weapon, so it is turned down before a definition is read.
  if (BG_PackedWeaponIndex(w) == 0) return false;
  const int32_t kind = BG_WeaponDefValue<int32_t>(w, false, wd::kInventoryType);
  return kind == WEAPINVENTORY_PRIMARY || kind == WEAPINVENTORY_ALTMODE;
}

bool IsThrowingKnife(const gentity* ent) { return BG_GetWeaponClass(ent->entityState.weapon, false) == kKnifeClass; }

// The fallback serves while the dvar pointer is null, so each radius below has a value in any
// case.
float DvarFloat(const Dvar* d, float fallback) { return d ? d->current.value : fallback; }

float UseRadius() { return DvarFloat(player_useRadius, 128.0f); }
float TurretRadius() { return DvarFloat(player_MGUseRadius, 128.0f); }
float ThrowbackOuter() { return DvarFloat(player_throwbackOuterRadius, 160.0f); }
float ThrowbackInner() { return DvarFloat(player_throwbackInnerRadius, 90.0f); }

PlayerState* StateOf(gentity* ent) { return G_EntityClientOrAgent(ent); }

// The use buttons and the held use of a client or an agent.
struct UseButtons {
  uint32_t held;
  uint32_t previous;
  uint32_t fresh;
  // These three pointers lead into the client's frame state or the agent's record, so a write
  // through them changes the real hold. The button words above are copies taken at the time of the
  // call.
  EntHandle* holdEntity;
  int32_t* holdStartTime;
  int32_t* holdDone;
};

// A client record wins over an agent record. For an entity with neither, the result is false and
// out stays unfilled, so callers must test the result before reading it.
bool G_GetUseButtonState(gentity* ent, UseButtons* out) {
  if (GameClient* client = ent->gameClient) {
    ClientFrameState& f = client->frame;
    *out = {f.heldButtons, f.previousButtons, f.newButtons, &f.useHoldEntity, &f.useHoldStartTime, &f.useHoldDone};
    return true;
  }
  if (Agent* a = ent->agentRec) {
    *out = {a->heldButtons, a->previousButtons, a->newButtons, &a->useEntity, &a->useHoldStartTime, &a->useFlag};
    return true;
  }
  return false;
}

// An agent's use is off while script controls it.
bool AgentUseBlocked(const gentity* ent) { return ent->agentRec && (ent->agentRec->controlFlags & AGENT_SCRIPTED); }

// A grenade or other offhand weapon on its way out of the hand keeps the use button off.
bool InOffhandState(const PlayerState* ps) {
  const int32_t state = ps->weaponHands[0].state;
  return state >= 16 && state <= 21;
}
// In the player-state flag word, the word the other use and turret steps read: steering a
// remote-controlled missile keeps the player from using things.
constexpr uint32_t kUseBlocked = PSF_REMOTE_MISSILE;

// Two boxes are apart as soon as one axis separates them. Boxes that just touch count as
// overlapping: with half sizes of 15 each, middles 30 apart still pass.
bool Overlap(const Bounds& a, const Bounds& b) {
  for (int32_t i = 0; i < 3; ++i)
    if (std::fabs(a.midPoint[i] - b.midPoint[i]) > a.halfSize[i] + b.halfSize[i]) return false;
  return true;
}

bool IsClass(const gentity* ent, const char* name) { return ent->classname == G_ScrConstString(name); }

// Scripts make an entity usable only when looked at.
bool LookAtOnly(const gentity* ent) { return G_EntityUseOnlyWhenLookedAt(ent); }

int32_t CompareScores(const void* a, const void* b) {
  return G_CompareUseScores(static_cast<const UseCandidate*>(a), static_cast<const UseCandidate*>(b));
}

// A point in the entity turned by its angles and placed at its origin.
void EntityPoint(const gentity* ent, const float* local, float* out) {
  Axis3 axis;
  Math_AnglesToAxis(ent->world.angles, axis);
  Math_AxisLocalToWorld(local, axis, out);
  for (int32_t i = 0; i < 3; ++i) out[i] += ent->world.origin[i];
}

// Where the eye must see a candidate: the middle of what is drawn rather than of the box.
void SightPoint(gentity* ent, float* out) {
  // Remains the answer when no branch below finds a better point, as for an item without a DObj or
  // a vehicle whose model yields no bounds.
  Math_Vec3Copy(ent->world.linkedBox.midPoint, out);
  const int32_t kind = ent->entityState.kind;
  if (kind == ET_ITEM || kind == ET_SCRIPTMOVER) {
    if (const DObj* obj = DObj_GetForEntityNum(G_EntityNumber(ent))) {
      float centre[3];
      Phys_GetDObjPhysCenter(obj, centre);
      EntityPoint(ent, centre, out);
    }
  } else if (kind == ET_TURRET) {
    G_EntityTagOriginOrError(ent, G_ScrConstString("tag_aim"), out);
  } else if (kind == ET_VEHICLE) {
    Bounds bounds;
    if (G_GetModelBounds(ent->model, &bounds)) EntityPoint(ent, bounds.midPoint, out);
  } else if (kind == ET_MISSILE && IsThrowingKnife(ent) && ent->tagLink && ent->tagLink->parent) {
    // A knife stuck in a body is seen where the body is.
    const gentity* body = ent->tagLink->parent;
    // A knife linked to any other kind of entity keeps the middle of its own box.
    const int32_t k = body->entityState.kind;
    if (k == ET_PLAYER || k == ET_PLAYER_CORPSE || k == ET_AGENT || k == ET_AGENT_CORPSE)
      Math_Vec3Copy(body->world.linkedBox.midPoint, out);
  }
}

}  // namespace

int32_t G_CompareUseScores(const UseCandidate* a, const UseCandidate* b) {
  // The lowest score ranks first. The cast drops the fraction, so 10.9 and 10.2 compare as equal.
  return static_cast<int32_t>(a->score - b->score);
}

// Takes c as the cosine between the view and the direction to the entity, and d as the distance.
// The cone widens as the entity gets nearer or its box larger. A negative c must be turned down
// first, because the last test squares it and would lose the sign. At a distance of 1 or less,
// anything not behind the viewer is inside, which also keeps the division away from zero.
bool G_IsOutsideUseCone(float c, float d, const gentity* ent) {
  if (c < 0.0f) return true;
  if (d <= 1.0f) return false;
  const Bounds& box = ent->world.box;
  float maxima = std::max({box.midPoint[0] + box.halfSize[0], box.midPoint[1] + box.halfSize[1],
                           box.midPoint[2] + box.halfSize[2]});
  // t is the tangent of the cone's half angle, and 1 / (t * t + 1) is the squared cosine of that
  // angle. A box reaching 32 at a distance of 64 gives t = 0.5 and a bound of 0.8, so c has to be
  // at least about 0.894.
  float t = maxima / d;
  return c * c < 1.0f / (t * t + 1.0f);
}

bool G_CanThrowBackGrenade(const gentity* player, const gentity* missile) {
  if (BG_GetWeaponClass(missile->entityState.weapon, false) != kGrenadeClass) return false;
  const gentity* owner = EntHandle_Get(&missile->ownerHandle);
  if (!owner || owner == player) return true;
  int32_t mine = G_GetEntityTeam(player), theirs = G_GetEntityTeam(owner);
  if (mine != theirs) return true;
  // The teams are equal by now. Only 1 and 2 count as real sides, so two players who share any
  // other team number are treated as opponents and may throw back.
  if ((mine != 1 && mine != 2) || (theirs != 1 && theirs != 2)) return true;
  // Between teammates the friendly fire setting decides, and a missing dvar means no.
  return scr_team_fftype && scr_team_fftype->current.integer != 0;
}

bool G_CanPickUpThrowingKnife(const PlayerState* ps, const gentity* missile) {
  const uint32_t w = missile->entityState.weapon;
  // The player must already have a slot for this weapon, since only the room in its clip is
  // weighed afterwards.
  if (BG_GetWeaponClass(w, false) != kKnifeClass || !BG_PlayerHasWeaponSlot(ps, w)) return false;
  // Knives live in the clip alone: one more fits while it is not full.
  return BG_GetPlayerClipAmmo(ps, w, false, 0) < BG_GetWeaponClipSize(ps, w, false);
}

// Fills out with the candidates sorted best first and returns how many at the front are usable.
// Entries past that number are items that can't be picked up or things hidden from the eye, and
// callers must not offer them. out needs room for USE_MAX_CANDIDATES entries. currentTarget is the
// entity number from the previous update, which matters for missiles only.
int32_t G_FindUsableEntities(gentity* ent, UseCandidate* out, int32_t currentTarget) {
  PlayerState* ps = StateOf(ent);
  if (!ps) return 0;
  // The box has to cover the longest reach of any kind, as the exact distance is tested per entity
  // later. The defaults give 192.
  float radius = std::max({192.0f, ThrowbackOuter(), UseRadius(), TurretRadius()});
  float eye[3], forward[3], right[3], up[3];
  G_GetPlayerViewOrigin(ps, eye);
  BG_GetPlayerViewVectors(ps, forward, right, up);
  Bounds area{{eye[0], eye[1], eye[2]}, {radius, radius, 96.0f}};
  // Static, so the contents last only until the next search.
  static uint16_t list[USE_MAX_CANDIDATES];
  int32_t found = CM_FindEntitiesInBox(&area, list, USE_MAX_CANDIDATES, 0x204000);
  int32_t count = 0, unusable = 0;
  for (int32_t i = 0; i < found; ++i) {
    gentity* other = &g_entities[list[i]];
    if (other == ent || !other->isLive) continue;
    if (other->entityState.kind != ET_ITEM && !(other->world.contents & USE_CONTENTS)) continue;
    if (ent->gameClient && !G_IsEntityUsable(ent->gameClient, static_cast<uint16_t>(list[i]))) continue;
    if (ent->agentRec && !Agent_IsRememberedEntity(ent, list[i])) continue;
    const Bounds& box = other->world.linkedBox;
    float dir[3] = {box.midPoint[0] - eye[0], box.midPoint[1] - eye[1], box.midPoint[2] - eye[2]};
    float d = Math_Vec3Length(dir);
    // With the eye exactly at the middle of the box there is no direction, so the entity counts as
    // looked at straight on and the division by zero is avoided.
    float c = d > 0.0f ? Math_Vec3Dot(forward, dir) / d : 1.0f;

    if (IsClass(other, "trigger_use_touch")) {
      // Touch triggers are matched against the player's body, not against view distance. The
      // standing box runs from the player's position to 70 units above it.
      Bounds touch{{ps->position[0], ps->position[1], ps->position[2] + 35.0f}, {15.0f, 15.0f, 35.0f}};
      // With this spawn flag the box follows the stance: 30 units high when prone and 50 when
      // crouched. Without it, a prone player still touches with the full standing height.
      if (other->spawnflags & 2) {
        if (ps->moveFlags & MOVEF_PRONE) touch = {{ps->position[0], ps->position[1], ps->position[2] + 15.0f}, {15, 15, 15}};
        else if (ps->moveFlags & MOVEF_CROUCH)
          touch = {{ps->position[0], ps->position[1], ps->position[2] + 25.0f}, {15, 15, 25}};
      }
      if (!Overlap(touch, box) || !SV_CylinderTouchesEntity(&touch, &other->world)) continue;
      if (LookAtOnly(other) && G_IsOutsideUseCone(c, d, other)) continue;
      // A fixed score, -256 by default, with no share for angle or distance.
      out[count++] = {other, UseRadius() * -2.0f};
      continue;
    }
    int32_t kind = other->entityState.kind;
    // A missile first becomes a candidate inside the inner radius, but the current target skips
    // these checks and stays until the outer reach below. By default that is 90 against 160, so an
    // offered grenade doesn't flicker in and out at the edge.
    if (kind == ET_MISSILE && list[i] != currentTarget) {
      float dx = other->world.origin[0] - ps->position[0], dy = other->world.origin[1] - ps->position[1];
      if (std::sqrt(dx * dx + dy * dy) > ThrowbackInner()) continue;
      if (IsThrowingKnife(other) &&
          (!BG_CanPickupItem(&other->entityState, ps, false) || !G_CanPickUpThrowingKnife(ps, other)))
        continue;
      const float* v = other->entityState.positionTrajectory.delta;
      // Compares squares to spare a root, so the limit is a length of 100. A delta of (60, 80, 0)
      // gives exactly 10000 and still passes. A linked missile is exempt.
      if (!other->tagLink && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 10000.0f) continue;
    }
    float reach = kind == ET_MISSILE ? ThrowbackOuter() : kind == ET_TURRET ? TurretRadius() : UseRadius();
    if (d > reach) continue;
    if (IsClass(other, "trigger_use") && LookAtOnly(other) && G_IsOutsideUseCone(c, d, other)) continue;
    // Lower is better. The angle costs 0 straight ahead, 128 at a right angle and 256 directly
    // behind, and the distance is added at the end. Something straight ahead at 100 units scores
    // 100, while something at a right angle and 20 units away scores 148.
    float score = (1.0f - (c + 1.0f) * 0.5f) * 256.0f;
    // The bonuses below set the priority between kinds. With the default outer radius a missile
    // ends at -96 at worst, still ahead of an entity without a bonus, which starts from zero.
    if (kind == ET_MISSILE) score -= 512.0f;
    if (IsClass(other, "trigger_use")) score -= 256.0f;
    if (kind == ET_SCRIPTMOVER) score -= 192.0f;
    if (kind == ET_TURRET) score -= 128.0f;
    if (kind == ET_ITEM && !BG_CanPickupItem(&other->entityState, ps, false)) {
      score += kUnusablePenalty;
      // Must rise with each penalty given here, because the sight loop and the return value both
      // subtract it to find the end of the usable entries.
      ++unusable;
    }
    out[count++] = {other, score + d};
  }
  // Moves the unusable items to the tail, so that the loop below spends sight traces only on the
  // entries before them.
  std::qsort(out, static_cast<size_t>(count), sizeof(UseCandidate), CompareScores);
  int32_t blocked = 0;
  for (int32_t i = 0; i < count - unusable; ++i) {
    gentity* other = out[i].ent;
    // Touching the trigger is enough, so no line of sight is needed.
    if (IsClass(other, "trigger_use_touch")) continue;
    float point[3];
    SightPoint(other, point);
    Bounds zero{};
    if (!SV_TraceClearWithEntities(eye, point, &zero, G_EntityNumber(ent), G_EntityNumber(other), SightMask(), 0,
                                   nullptr, false)) {
      out[i].score += kUnusablePenalty;
      ++blocked;
    }
  }
  // The sight penalties have changed the order, so a second sort is needed to move hidden entries
  // behind the visible ones. Of 6 candidates with 1 unusable and 2 blocked, the first 3 are
  // returned as usable.
  std::qsort(out, static_cast<size_t>(count), sizeof(UseCandidate), CompareScores);
  return count - unusable - blocked;
}

void G_PlayerUpdateUseTarget(gentity* ent) {
  GameClient* client = ent->gameClient;
  PlayerState* ps = StateOf(ent);
  if (!ps) return;
  const uint32_t controlFlags = client ? client->frame.controlFlags : 0u;
  int32_t previous = ps->useEnt;
  // Cleared before the early returns, so a dead, sprinting or otherwise blocked player gets no
  // hint. useEnt may keep its old number in those cases, and G_PlayerUseBegin then refuses it
  // because the hint type is zero.
  PS_SetWord(ps, PS_HINT_TYPE_OFFSET, 0);
  PS_SetWord(ps, PS_HINT_VALUE_OFFSET, 0);
  // While a picked-up grenade is in hand its fuse and weapon stay; otherwise the offer of a
  // grenade to pick up holds for this frame only.
  if (ps->returnGrenadeOwner == NoEntityNumber) {
    ps->returnGrenadeFuse = 0;
    ps->returnGrenadeWeapon = 0;
    BG_SetReturnGrenadeEnt(ps, NoEntityNumber);
  }
  if (ent->health <= 0 || (controlFlags & 8) ||
      (ps->statusFlags & kUseBlocked))
    return;
  // While useState is set no other target is searched for, whether or not the turret's weapon has
  // a hint.
  if (ent->useState) {
    // On a turret: the hint to get off it, when its weapon has one.
    if ((ps->entityFlags & PS_EFLAG_TURRET_MODES) && ps->turretEnt >= 0 && ps->turretEnt < ENTITY_COUNT) {
      const int32_t drop =
          BG_WeaponDefValue<int32_t>(g_entities[ps->turretEnt].entityState.weapon, false, wd::kTurretHintIndices + 4);
      if (drop > 0) {
        PS_SetWord(ps, PS_HINT_TYPE_OFFSET, 5);
        PS_SetWord(ps, PS_HINT_STRING_OFFSET, drop);
        ps->useEnt = NoEntityNumber;
      }
    }
    return;
  }
  if ((ps->moveFlags & (MOVEF_MANTLE | MOVEF_SPRINT)) || InOffhandState(ps)) return;
  if ((controlFlags & 4) || AgentUseBlocked(ent)) return;
  // A forced hint is shown with no entity behind it, so a press during it finds nothing to hold.
  if (client && client->frame.forcedHintType) {
    PS_SetWord(ps, PS_HINT_TYPE_OFFSET, client->frame.forcedHintType);
    PS_SetWord(ps, PS_HINT_STRING_OFFSET, static_cast<int32_t>(client->frame.forcedHintString));
    ps->useEnt = NoEntityNumber;
    return;
  }
  static UseCandidate candidates[USE_MAX_CANDIDATES];
  int32_t count = G_FindUsableEntities(ent, candidates, previous);
  // A continue in the switch passes the turn to the next best candidate. A return ends the update
  // without a target, even when usable entities wait further down the list.
  for (int32_t i = 0; i < count; ++i) {
    gentity* other = candidates[i].ent;
    int32_t hintType = 0, hintString = 0, hintValue = 0;
    switch (other->entityState.kind) {
      case ET_GENERAL: {
        if (!IsClass(other, "trigger_use") && !IsClass(other, "trigger_use_touch")) {
          ps->useEnt = NoEntityNumber;
          return;
        }
        // A useTeam of zero leaves the trigger open to every team.
        if (other->useTeam && other->useTeam != G_GetEntityTeam(ent)) continue;
        // NoEntityNumber here means the trigger isn't reserved; any other number admits that one
        // entity alone.
        int32_t single = other->kindData.words[TRIGGER_WORD_SINGLE_USER];
        if (single != NoEntityNumber && single != G_EntityNumber(ent)) continue;
        hintType = other->entityState.typeWords[0];
        if (!hintType) {
          ps->useEnt = NoEntityNumber;
          return;
        }
        hintString = other->entityState.typeWords[1];
        break;
      }
      case ET_SCRIPTMOVER:
        hintType = other->entityState.typeWords[0];
        if (!hintType) {
          ps->useEnt = NoEntityNumber;
          return;
        }
        hintString = other->entityState.typeWords[1];
        break;
      case ET_ITEM: {
        const uint32_t w = other->entityState.weapon;
        if (BG_PlayerHasWeaponSlot(ps, w)) continue;
        const bool primary = IsPrimaryKind(w);
        const bool holdingPrimary = IsPrimaryKind(ps->currentWeapon);
        // With a primary in hand the item stays on offer even at two primaries. With another kind
        // of weapon in hand, two primaries are the limit and the item is passed over.
        if (primary && !holdingPrimary && BG_CountPrimaryWeapons(ps) >= 2) continue;
        hintType = 5;
        break;
      }
      case ET_MISSILE:
        if (G_CanThrowBackGrenade(ent, other)) {
          const uint32_t w = other->entityState.weapon;
          // The weapon is given as soon as the grenade is offered, before any button is pressed.
          // If it can't be given, there is no target in this update.
          if (!BG_PlayerHasWeaponSlot(ps, w) && !BG_GivePlayerWeapon(ps, w)) {
            ps->useEnt = NoEntityNumber;
            return;
          }
          // The fuse is the time left until the grenade's next think: 5200 at a level time of 3000
          // leaves 2200. An overdue think gives 0 rather than a negative fuse.
          ps->returnGrenadeFuse = std::max(0, other->nextThinkTime - level.time);
          ps->returnGrenadeWeapon = w;
          // The movement code starts a throwback only while it names the grenade.
          BG_SetReturnGrenadeEnt(ps, G_EntityNumber(other));
        } else if (!G_CanPickUpThrowingKnife(ps, other)) {
          ps->useEnt = NoEntityNumber;
          return;
        }
        hintType = 5;
        break;
      case ET_TURRET: {
        if (!G_TurretCanBeUsedBy(other, ent)) continue;
        hintType = 5;
        hintString = BG_EntityWordValue(&other->entityState, ES_WORD_TURRET_HINT_STRING);
        // The turret's own hint string comes first. The weapon's entry is the fallback, and a
        // negative index there becomes 0, meaning no string.
        if (!hintString) hintString = std::max(0, BG_WeaponDefValue<int32_t>(other->entityState.weapon, false,
                                                                               wd::kTurretHintIndices));
        break;
      }
      case ET_VEHICLE:
        if (!VEH_CanPlayerUse(other, ent)) continue;
        hintType = 1;
        hintString = other->vehicleInstance ? other->vehicleInstance->useHintIndex : 0;
        break;
      default:
        continue;
    }
    ps->useEnt = G_EntityNumber(other);
    other->entityState.stateFlags |= kHinted;
    // A client refers to it now: its release must clear the clients' references to it.
    other->gameFlags |= GFL_CLIENT_REFERENCED;
    PS_SetWord(ps, PS_HINT_TYPE_OFFSET, hintType);
    PS_SetWord(ps, PS_HINT_STRING_OFFSET, hintString);
    PS_SetWord(ps, PS_HINT_VALUE_OFFSET, hintValue);
    return;
  }
}

void G_PlayerUseThink(gentity* ent) {
  PlayerState* ps = StateOf(ent);
  UseButtons b;
  if (!ps || !G_GetUseButtonState(ent, &b)) return;
  const uint32_t controlFlags = ent->gameClient ? ent->gameClient->frame.controlFlags : 0u;
  // Cleared on each call and raised again when a use-reload press didn't go into a use, either
  // because nothing could be held or because the button came up too early.
  ps->weaponModeBits &= ~0x1u;
  bool released = (b.previous & BUTTON_USE_RELOAD) && !(b.held & BUTTON_USE_RELOAD);
  // No use can start under this flag. A hold in progress is dropped, and the press is reported
  // when the button is released.
  if (controlFlags & 8) {
    if (released) ps->weaponModeBits |= 0x1u;
    EntHandle_Set(b.holdEntity, nullptr);
    *b.holdDone = 1;
    return;
  }
  // A finished use clears the held entity, so finding one at release means the hold was cut short.
  // Releasing after a completed use doesn't raise the bit.
  if (EntHandle_Get(b.holdEntity) && released) {
    ps->weaponModeBits |= 0x1u;
    EntHandle_Set(b.holdEntity, nullptr);
    return;
  }
  bool began = false;
  if (b.fresh & (BUTTON_USE_RELOAD | BUTTON_ACTIVATE)) began = G_PlayerUseBegin(ent);
  // began is also true for a press that was spent without holding anything, such as leaving a
  // vehicle. Such a press must not raise the bit as well.
  if (!EntHandle_Get(b.holdEntity) && !began) {
    if (b.fresh & BUTTON_USE_RELOAD) ps->weaponModeBits |= 0x1u;
    return;
  }
  gentity* held = EntHandle_Get(b.holdEntity);
  if (!(b.held & (BUTTON_USE_RELOAD | BUTTON_ACTIVATE)) || !Scr_IsRunning() || !held) return;
  int32_t spawnDelay = g_useholdspawndelay ? g_useholdspawndelay->current.integer : 500;
  int32_t holdTime = g_useholdtime ? g_useholdtime->current.integer : 250;
  // Too soon after spawning, the use only waits. The hold is kept and can still complete in a
  // later frame.
  if (level.time - ent->birthtime < spawnDelay) return;
  // Only use-reload has to be held. With a hold time of 250, a press at 1000 still waits at 1200
  // and goes through at 1250, while activate alone goes through without this wait.
  if ((b.held & BUTTON_USE_RELOAD) && level.time - *b.holdStartTime < holdTime) return;
  G_UseEntity(ent, held);
  EntHandle_Set(b.holdEntity, nullptr);
  *b.holdDone = 1;
}

// The result tells whether the press is spent, not whether an entity is now held. False lets
// G_PlayerUseThink report the press through weaponModeBits.
bool G_PlayerUseBegin(gentity* ent) {
  if (!Scr_IsRunning()) return false;
  PlayerState* ps = StateOf(ent);
  UseButtons b;
  if (!ps || !G_GetUseButtonState(ent, &b)) return false;
  EntHandle_Set(b.holdEntity, nullptr);
  // A seated player leaves a usable vehicle with the press itself.
  if (gentity* vehicle = VEH_GetUsableVehicleOfPlayer(ent)) {
    G_UseEntity(ent, vehicle);
    return true;
  }
  if (ent->useState) {
    // Pressing use on a turret never looks for a new target, and the press is spent even when the
    // flags leave useState unchanged.
    if (!(ps->entityFlags & 0x2000)) ent->useState = (ps->entityFlags & 0x1800) ? 2 : 0;
    return true;
  }
  if ((ps->moveFlags & (MOVEF_MANTLE | MOVEF_SPRINT)) || InOffhandState(ps)) return true;
  if (!PS_Word(ps, PS_HINT_TYPE_OFFSET) || ps->useEnt == NoEntityNumber || ps->useEnt < 0 || ps->useEnt >= ENTITY_COUNT)
    return false;
  gentity* target = &g_entities[ps->useEnt];
  // An offered grenade is thrown back through returnGrenadeEnt, so it never becomes a held use. A
  // throwing knife does, and is picked up through the hold.
  if (target->entityState.kind == ET_MISSILE && !IsThrowingKnife(target)) return false;
  EntHandle_Set(b.holdEntity, target);
  *b.holdStartTime = level.time;
  return true;
}

// Items and missiles go through their touch handler, everything else through its use handler. A
// turret is asked again here, because it may have become unavailable since it was offered.
void G_UseEntity(gentity* user, gentity* target) {
  int32_t kind = target->entityState.kind;
  if (kind == ET_ITEM || kind == ET_MISSILE) {
    if (Scr_IsRunning()) {
      // The user is the one argument announced by the count of 1, so it has to be pushed before
      // the notify.
      G_ScriptPushEntity(user);
      G_EntityNotify(target, G_ScrConstString("touch"), 1);
    }
    target->useState = 1;
    if (auto touch = g_entityHandlers[target->handlerRow % ENT_HANDLER_COUNT].onTouch) touch(target, user, 0);
  } else if (kind != ET_TURRET || G_TurretCanBeUsedBy(target, user)) {
    if (Scr_IsRunning()) {
      G_ScriptPushEntity(user);
      G_EntityNotify(target, G_ScrConstString("trigger"), 1);
    }
    if (auto use = g_entityHandlers[target->handlerRow % ENT_HANDLER_COUNT].onUse) use(target, user, user);
  }
  UseButtons b;
  // Done even when a turret refused, so the same hold can't fire a second time.
  if (G_GetUseButtonState(user, &b)) EntHandle_Set(b.holdEntity, nullptr);
}
