// Queries of the client game's predicted player state, client game record and entity poses,
// the client row of the shared entity callbacks and the weapon display name.
#include "ui/client/cg_client_state.h"

#include <climits>
#include <cstring>

#include "anim/dobj.h"
#include "core/dvar.h"
#include "database/assets/weapons.h"
#include "game/shared/bg_packed_weapon.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_heat.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_hud.h"
#include "game/shared/weapons/bg_weapon_mode_values.h"
#include "net/net_const_strings.h"
#include "script/scr_string.h"
#include "ui/cg_dvars.h"
#include "ui/cg_entity_pose.h"
#include "ui/cg_trace_services.h"
#include "ui/client/cg_hud.h"
#include "ui/client/cg_pose.h"
#include "ui/client/cl_state.h"

namespace {

constexpr uint32_t kTurretBits = PS_EFLAG_TURRET_MODES;
constexpr uint32_t kVehicleBit = 0x200000;  // link flags: riding a vehicle
constexpr uint32_t kUsingEntityBit = PS_STATUS_USING_ENTITY;
constexpr uint32_t kImmuneBit = 0x4000;
// Tested against weaponModeBits, not against the entity or status flags that the bits above belong
// to.
constexpr uint32_t kAltModeBit = 1u << 14;
constexpr int32_t kConfigStrings = 3435;
// The virtual screen the lock-on marker is placed on.
constexpr CgScreen kFullScreen{640.0f, 480.0f};

CgPredictedState s_predicted;
CgClientGame s_clientGame;
CgWeaponDisplayNames s_displayNames;
CgActionSlot s_actionSlots[CG_ACTION_SLOTS];
constexpr int32_t kConfigDataSize = 0x10000;
// Holds offsets into s_configData rather than pointers, so zeroing the array makes each entry name
// the byte at offset 0.
int32_t s_configOffsets[kConfigStrings];
// Offset 0 is the empty text every unset entry names.
char s_configData[kConfigDataSize];
// Next free byte of s_configData. It starts at 1 because byte 0 is shared by the unset entries and
// must stay zero.
int32_t s_configDataUsed = 1;
// Marker position cached for the client time in s_lockScreenTime; the X and Y getters share it.
float s_lockScreenPos[2];
int32_t s_lockScreenTime;
// A player's standing collision box, as the shared movement rules use it.
const Bounds kStandingBox = {{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};

const PlayerState* Ps() { return &s_predicted.ps; }
uint32_t LockFlags() { return static_cast<uint32_t>(s_predicted.ps.lockOn[0]); }
bool OnTurret(const PlayerState* ps) { return (ps->entityFlags & kTurretBits) != 0; }
// Asks for the connection state on each call, so the scope queries built on it change as soon as
// the state reaches or drops below 10.
bool InGame() {
  ClientConnectionInfo info;
  CL_GetConnectionInfo(&info);
  return info.state >= 10;
}

// The vehicle the player is in: the one his seat names as the used entity, else the one he
// rides through his state (the server row of the weapon-in-use slot reads the same).
int32_t VehicleNumber(const PlayerState* ps) { return (ps->entityFlags & kVehicleBit) ? ps->useEnt : ps->vehicleEnt; }

// The entity the player is linked to: the turret in use, or the vehicle he is in.
int32_t LinkedEntity(const PlayerState* ps) { return OnTurret(ps) ? ps->turretEnt : VehicleNumber(ps); }

// Range-checks the number before the pose lookup and gives null outside 0 to CG_MAX_ENTITIES - 1,
// so callers can pass entity fields straight from the player state. The pose is the one of local
// client 0.
const EntityPose* PoseOf(int32_t entity) {
  if (entity < 0 || entity >= CG_MAX_ENTITIES) return nullptr;
  return CG_GetEntityPose(0, entity);
}

// Copies while fewer than size - 1 characters are in the buffer.
void Append(char* buffer, int32_t size, const char* text) {
  if (!text || size <= 0) return;
  // The buffer must already hold terminated text, which is why CG_GetWeaponDisplayName clears its
  // first byte before appending. With size 4 and "ab" in the buffer, appending "cde" stores only
  // the c and then the terminator, leaving "abc".
  size_t used = std::strlen(buffer);
  while (*text && static_cast<int32_t>(used) < size - 1) buffer[used++] = *text++;
  buffer[used] = 0;
}

// Reads a pointer stored at byte offset at within the attachment record. Copying its bytes avoids
// reading the record through a pointer of another type; the result may be null, so callers test it
// before indexing.
const uint8_t* ReferencedBlock(const AttachmentDef* a, size_t at) {
  const uint8_t* block;
  std::memcpy(&block, reinterpret_cast<const uint8_t*>(a) + at, sizeof(block));
  return block;
}

// Maps an attachment to its display name through the index at byte 272. A null attachment or an
// index outside 0 to 95 gives null, which NonEmpty and Append both accept.
const char* AttachmentName(const AttachmentDef* a) {
  if (!a) return nullptr;
  int32_t index;
  std::memcpy(&index, reinterpret_cast<const uint8_t*>(a) + 272, sizeof(index));
  return index >= 0 && index < 96 ? s_displayNames.attachment[index] : nullptr;
}

bool NonEmpty(const char* text) { return text && text[0]; }

// Closes the gap so that the list stays packed, since its readers stop at the first null or test
// only place 0. Dropping place 1 of A, B, C, D leaves A, C, D, null; dropping place 3 only clears
// it.
void DropAttachment(AttachmentDef** list, int32_t at) {
  for (int32_t i = at; i < 3; ++i) list[i] = list[i + 1];
  list[3] = nullptr;
}

// Answers kind 0 with the pose's model index and kind 1 with the standing box, the latter only for
// players and agents. Any other kind, or a pose without record flag bit 0, fails before the angles
// and origin are written, so the caller must check the result. The box has static storage, so the
// pointer handed out stays valid after the call.
bool EntityTransformOf(int32_t, int32_t entity, EntityTransform* request) {
  const EntityPose* pose = PoseOf(entity);
  if (!pose || !(pose->recordFlags & 1)) return false;
  if (request->kind == 0) {
    request->reserved = static_cast<int32_t>(pose->modelIndex);
  } else if (request->kind == 1) {
    if (pose->state.kind != CG_ET_PLAYER && pose->state.kind != CG_ET_AGENT) return false;
    // The same box the server answers with, so that predicted and server movement agree.
    request->collisionModel = &kStandingBox;
  } else {
    return false;
  }
  std::memcpy(request->angles, pose->angles, sizeof(request->angles));
  std::memcpy(request->origin, pose->origin, sizeof(request->origin));
  return true;
}

}  // namespace

CgPredictedState* CG_GetPredictedState(int32_t localClient) { return localClient == 0 ? &s_predicted : nullptr; }
CgClientGame* CG_GetClientGame(int32_t localClient) { return localClient == 0 ? &s_clientGame : nullptr; }
int32_t CG_GetClientGameTime(int32_t) { return CG_GetGameState()->time; }
float CG_GetClientTimeSeconds() { return static_cast<float>(CG_GetClientGameTime(0)) * 0.001f; }
// Only the client's snapshot processing, which this program has not, moves the threshold on;
// so no effect element is ever born too early for a body.
int32_t CG_GetPhysicsElemTimeThreshold() { return INT_MIN; }
CgWeaponDisplayNames* CG_GetWeaponDisplayNames() { return &s_displayNames; }
CgActionSlot* CG_GetActionSlots(int32_t localClient) { return localClient == 0 ? s_actionSlots : nullptr; }

int32_t CG_IsGameActive() { return s_clientGame.gameActive; }
int32_t CG_IsRadarJamImmune() { return (s_predicted.immunityFlags & kImmuneBit) ? 1 : 0; }
float CG_GetAdsFraction() { return Ps()->adsFraction; }
bool CG_IsMissileCamActive() { return s_clientGame.missileCam != 0; }

// Any one of three conditions is enough: the jammed flag, a positive intensity, or a fade above 0
// and no greater than the limit. With a limit of 0.5 a fade of 0.3 counts and 0.7 does not.
// Without the setting the limit is 0, so the fade alone can never report jamming.
bool CG_IsRadarJammed() {
  // The jam-fade limit is a client setting this program never registers.
  const Dvar* limit = Dvar_Find("cg_radarJamFadeLimit");
  const float fadeLimit = limit ? limit->current.value : 0.0f;
  const float fade = s_clientGame.radarJamFade;
  return s_predicted.radarJammed != 0 || s_clientGame.radarJamIntensity > 0.0f || (fade > 0.0f && fade <= fadeLimit);
}

// Immunity silences only the intensity; CG_IsRadarJammed does not consult it and can still be true
// while this returns 0.
float CG_GetRadarJamIntensity() { return CG_IsRadarJamImmune() ? 0.0f : s_clientGame.radarJamIntensity; }
bool CG_IsEmpJammed() { return BG_PlayerStateFlag10Set(Ps()); }
bool CG_IsRadarEnabled() { return s_predicted.radarMode == 1; }

int32_t CG_KillcamHidesWeapon() {
  const int32_t kind = s_clientGame.killcamKind;
  return s_clientGame.killcam && (kind == 1 || kind == 3 || kind == 7) ? 1 : 0;
}

const char* CG_GetCurrentWeaponName(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return buffer;
  uint32_t weapon = 0;
  if (!CG_KillcamHidesWeapon()) {
    // LinkedEntity prefers the turret, so a player with both turret and vehicle bits gets the name
    // of the turret entity's weapon. On a turret without the vehicle bit, the name comes from the
    // current weapon instead.
    const EntityPose* linked = PoseOf(LinkedEntity(Ps()));
    if (Ps()->entityFlags & kVehicleBit) weapon = linked ? linked->state.weapon : 0;
    else weapon = CG_GetCurrentWeapon(Ps());
  }
  return BG_GetWeaponName(weapon, buffer, static_cast<size_t>(size));
}

bool CG_IsReloading() {
  for (const WeaponHandState& hand : Ps()->weaponHands)
    if (hand.state >= 8 && hand.state <= 12) return true;
  return false;
}

bool CG_IsAdsJavelin() {
  const PlayerState* ps = Ps();
  const uint32_t weapon = BG_GetPlayerActiveWeapon(ps);
  // The fraction must be exactly 1, so the answer stays false during the whole raise, even at
  // 0.99.
  return !OnTurret(ps) && BG_PackedWeaponIndex(weapon) != 0 && ps->adsFraction == 1.0f &&
         BG_GetWeaponOverlayKind(weapon, false) == 1;
}

// Finds the weapon of the entity the player operates, trying turret, then used entity, then
// vehicle. The weapon carried in hand is never returned: a player on foot gets 0, as does a turret
// whose turretUsed is zero, without trying the later cases.
int32_t CG_GetWeaponInUse(const PlayerState* ps, int32_t localClient) {
  int32_t entity;
  if (OnTurret(ps)) {
    if (!ps->turretUsed) return 0;
    entity = ps->turretEnt;
  } else if (ps->statusFlags & kUsingEntityBit) {
    entity = ps->useEnt;
  } else {
    return CG_IsVehicleWeaponActive(localClient) ? static_cast<int32_t>(CG_GetVehicleWeapon(localClient)) : 0;
  }
  const EntityPose* pose = entity == ENTITYNUM_NONE ? nullptr : PoseOf(entity);
  return pose ? static_cast<int32_t>(pose->state.weapon) : 0;
}

int32_t CG_IsWeaponHeatActive(int32_t localClient) {
  const uint32_t weapon = static_cast<uint32_t>(CG_GetWeaponInUse(Ps(), localClient));
  if (BG_PackedWeaponIndex(weapon) == 0) return 0;
  const WeaponDef* def = BG_GetWeaponDef(weapon, false);
  if (!def) return 0;
  float heat;
  float cool;
  std::memcpy(&heat, reinterpret_cast<const uint8_t*>(def) + wd::kHeatRate, sizeof(heat));
  std::memcpy(&cool, reinterpret_cast<const uint8_t*>(def) + wd::kCoolRate, sizeof(cool));
  // Both rates must be non-zero, so a weapon that heats but has no cooling rate does not count as
  // a heat weapon.
  return heat != 0.0f && cool != 0.0f ? 1 : 0;
}

int32_t CG_IsWeaponOverheated() {
  const PlayerState* ps = Ps();
  if (!OnTurret(ps) || !ps->turretUsed) return 0;
  const EntityPose* pose = PoseOf(ps->turretEnt);
  return pose ? BG_TurretHeatState(&pose->state)->overheated : 0;
}

float CG_GetWeaponHeat() {
  const PlayerState* ps = Ps();
  if (!OnTurret(ps) || !ps->turretUsed) return 0.0f;
  const EntityPose* pose = PoseOf(ps->turretEnt);
  if (!pose) return 0.0f;
  // The mask keeps only the index part of the packed weapon, so the definition is looked up
  // without the other packed bits.
  const WeaponDef* def = BG_GetWeaponDef(pose->state.weapon & PACKED_WEAPON_INDEX_MASK, false);
  if (!def) return 0.0f;
  // The heat record is evaluated at client time less the predicted offset: time 5000 with an
  // offset of 100 is read as 4900.
  return BG_WeaponHeatFraction(def, BG_TurretHeatState(&pose->state),
                               CG_GetClientGameTime(0) - s_predicted.heatTimeOffset);
}

bool CG_HasScopeOverlay(int32_t localClient) {
  const uint32_t weapon = static_cast<uint32_t>(CG_GetWeaponInUse(Ps(), localClient));
  if (BG_PackedWeaponIndex(weapon) == 0) return false;
  const uint8_t* view = BG_GetWeaponAdsViewParams(weapon, false);
  // The first field of the view parameters is the overlay pointer. When there are no parameters it
  // stays null and the overlay kind alone decides.
  const void* overlay = nullptr;
  if (view) std::memcpy(&overlay, view, sizeof(overlay));
  return overlay != nullptr || BG_GetWeaponOverlayKind(weapon, false) == 2;
}

bool CG_IsScoped(int32_t localClient) {
  if (!InGame()) return false;
  // The two tests cover different weapons: the first the turret, used entity or vehicle weapon,
  // the second the player's active weapon with its aim progress.
  return CG_HasScopeOverlay(localClient) || CG_GetScopeFraction(Ps(), nullptr);
}

bool CG_IsScopedThermal(int32_t localClient) {
  if (!InGame()) return false;
  if (!CG_HasScopeOverlay(localClient) && !CG_GetScopeFraction(Ps(), nullptr)) return false;
  // The thermal test below reads the player's active weapon, which is not the one being looked
  // through on a turret, so a turret scope never counts as thermal here.
  if (OnTurret(Ps())) return false;
  return BG_IsThermalViewActive(BG_GetPlayerActiveWeapon(Ps()), Ps());
}

// Turns aim progress into zoom progress. Outside the third-person case, zoom occupies only the
// last part c of the raise: with c = 0.25 and an aim fraction of 0.9 the result is (0.9 - 0.75) /
// 0.25 = 0.6, and anything up to 0.75 gives 0. In third person without the aim view flag, the aim
// fraction is used directly.
float CG_GetAdsZoomFraction(const PlayerState* ps, uint32_t weapon) {
  float a = ps->adsFraction;
  if (a <= 0.0f) return 0.0f;
  if (a >= 1.0f) return 1.0f;
  if (!BG_UsesThirdPersonView(ps) || BG_IsAdsViewFlagActive(ps)) {
    float first = 0.0f;
    float second = 0.0f;
    BG_GetWeaponModeValuePair(ps, weapon, (ps->weaponModeBits & kAltModeBit) != 0, &first, &second);
    const float c = s_clientGame.zoomSelector ? first : second;
    // Rejecting c at or below 0 also protects the division that follows.
    if (c <= 0.0f) return 0.0f;
    a = (a - (1.0f - c)) / c;
  }
  return a < 0.0f ? 0.0f : (a > 1.0f ? 1.0f : a);
}

// Bit 0 means a lock is in progress or held and bit 1 that it is complete, so a flag word of 1 is
// locking while 3 is locked and no longer locking.
bool CG_IsWeaponLocking() { return (LockFlags() & 1u) && !(LockFlags() & 2u); }
int32_t CG_IsWeaponLocked() { return (LockFlags() >> 1) & 1; }
int32_t CG_IsWeaponAttackTop() { return (LockFlags() >> 2) & 1; }
int32_t CG_IsWeaponAttackDirect() { return (LockFlags() >> 3) & 1; }
int32_t CG_IsWeaponLockTooClose() { return (LockFlags() >> 4) & 1; }

// Solid once locked, off without a lock, and blinking between the two. Each period is one half of
// the blink, off first: a rate of 2 gives 500 ms, so time 1250 falls in half 2 and is off, while
// 1750 falls in half 3 and is on. The negated comparisons also catch a rate that is not a number.
bool CG_WeaponLockBlink(float ratePerSecond) {
  if (LockFlags() & 2u) return true;
  if (!(LockFlags() & 1u)) return false;
  // The rate comes from a menu file: a rate that is no positive number stays on like 0.
  if (!(ratePerSecond > 0.0f)) return true;
  const float periodMs = 1000.0f / ratePerSecond;
  // A period longer than any clock value never ends its first (off) half; converting it would
  // not fit the integer.
  if (!(periodMs < 2147483648.0f)) return false;
  const int32_t period = static_cast<int32_t>(periodMs);
  // Faster than once a millisecond the marker cannot blink: it stays on.
  if (period == 0) return true;
  const int32_t n = CG_GetClientGameTime(0) / period;
  return n % 2 != 0;
}

// Projects the lock target onto the 640 by 480 virtual screen. Flag bit 0x40 selects the stored
// target point; otherwise the target's tag_body bone is used, or its pose origin if the bone
// cannot be found. Without lock bit 0 both outputs are 0.
void CG_ComputeWeaponLockScreenPos(int32_t localClient, const CgPredictedState* state, float* x, float* y) {
  float out[2] = {0.0f, 0.0f};
  if (static_cast<uint32_t>(state->ps.lockOn[0]) & 1u) {
    float point[3];
    if (static_cast<uint32_t>(state->ps.lockOn[0]) & 0x40u) {
      std::memcpy(point, state->lockTargetPoint, sizeof(point));
    } else {
      EntityPose* pose = CG_GetEntityPose(localClient, state->lockTargetEntity);
      DObj* model = state->lockTargetEntity >= 0 && state->lockTargetEntity < CG_MAX_ENTITIES && (pose->recordFlags & 1)
                        ? DObj_GetForClientEntity(pose->state.entityNum)
                        : nullptr;
      if (!model || !CG_GetPoseBonePosition(pose, model, ScrStr_FindText("tag_body"), point))
        std::memcpy(point, pose->origin, sizeof(point));
    }
    CG_WorldPosToScreen(localClient, &kFullScreen, point, out);
  }
  *x = out[0];
  *y = out[1];
}

float CG_GetWeaponLockScreenPosX(int32_t localClient) {
  const int32_t now = CG_GetClientGameTime(localClient);
  // Recomputes at most once per client time value, so X and Y read in the same frame belong to the
  // same projection. A lock change within that time shows only when the time moves.
  if (s_lockScreenTime != now) {
    CG_ComputeWeaponLockScreenPos(localClient, &s_predicted, &s_lockScreenPos[0], &s_lockScreenPos[1]);
    s_lockScreenTime = now;
  }
  return s_lockScreenPos[0];
}

float CG_GetWeaponLockScreenPosY(int32_t localClient) {
  // Called for its refresh of the cached pair; the returned X is not needed.
  CG_GetWeaponLockScreenPosX(localClient);
  return s_lockScreenPos[1];
}

namespace {
const EntityPose* VehiclePose(const PlayerState* ps) {
  const int32_t vehicle = VehicleNumber(ps);
  return vehicle == ENTITYNUM_NONE ? nullptr : PoseOf(vehicle);
}
}  // namespace

// Does not check that the pose is present or what kind of entity it is. CG_GetWeaponInUse
// therefore asks CG_IsVehicleWeaponActive first.
uint32_t CG_GetVehicleWeapon(int32_t) {
  const EntityPose* pose = VehiclePose(Ps());
  return pose ? pose->state.weapon : 0;
}

bool CG_IsUsingVehicle() { return (Ps()->entityFlags & kVehicleBit) != 0; }

bool CG_IsVehicleWeaponActive(int32_t) {
  const EntityPose* pose = VehiclePose(Ps());
  if (!pose || !(pose->recordFlags & 1)) return false;
  const int32_t type = pose->state.kind;
  return (type == CG_ET_HELICOPTER || type == CG_ET_VEHICLE) && pose->state.weapon != 0;
}

// Builds the weapon name, then one attachment name or the combined label, then the alternate name
// if the definition has one. Attachments are collected from the weapon passed in, even when the
// alternate weapon is shown. Index 0 gives empty text.
char* CG_GetWeaponDisplayName(uint32_t weapon, bool alternate, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return buffer;
  buffer[0] = 0;
  if (BG_PackedWeaponIndex(weapon) == 0) return buffer;
  const uint32_t shown = alternate ? BG_GetWeaponAltWeapon(weapon) : weapon;
  const int32_t index = BG_PackedWeaponIndex(shown);
  Append(buffer, size, index < 160 ? s_displayNames.weapon[index] : nullptr);

  WeaponOverrideList list{};
  BG_CollectWeaponAttachments(weapon, &list);
  AttachmentDef** a = list.places;
  if (!alternate && (weapon & 0x60000u) && a[0]) {
    const uint8_t* block = ReferencedBlock(a[0], 80);
    if (block && block[1]) DropAttachment(a, 0);
  }
  if ((shown & 0x1c000u) && a[0]) {
    // Drops at most one attachment, the first whose block has byte 6 set and byte 5 clear. The
    // break matters because the drop shifts the later places down.
    for (int32_t i = 0; i < 4 && a[i]; ++i) {
      const uint8_t* block = ReferencedBlock(a[i], 64);
      if (block && block[6] && !block[5]) {
        DropAttachment(a, i);
        break;
      }
    }
  }
  if (a[0]) {
    Append(buffer, size, " ");
    const char* name = AttachmentName(a[0]);
    // next is the place after the one that supplied the name. If that place is named too, the
    // combined label replaces both: an unnamed first place followed by two named ones gives the
    // label. With only place 0 named, or place 2 named after an unnamed place 1, the first name
    // stands alone.
    int32_t next = 1;
    if (!NonEmpty(name) && a[1]) {
      name = AttachmentName(a[1]);
      next = 2;
    }
    if (NonEmpty(name)) {
      if (next < 4 && a[next] && NonEmpty(AttachmentName(a[next]))) name = s_displayNames.combinedAttachments;
    } else {
      // Reached when neither of the first two places gave a name, so the last two are tried in
      // order.
      name = NonEmpty(AttachmentName(a[2])) ? AttachmentName(a[2]) : AttachmentName(a[3]);
    }
    Append(buffer, size, name);
  }
  const WeaponDef* def = BG_GetWeaponDef(shown, false);
  if (def) {
    const char* altName;
    std::memcpy(&altName, reinterpret_cast<const uint8_t*>(def) + 80, sizeof(altName));
    if (NonEmpty(altName)) {
      Append(buffer, size, " / ");
      Append(buffer, size, index < 160 ? s_displayNames.alternate[index] : nullptr);
    }
  }
  return buffer;
}

// Never returns null: a bad index gives the shared text at offset 0. Constant indices are answered
// before the stored offsets are consulted. Stored text lives in s_configData, so a returned
// pointer must not be kept across CL_ClearConfigStrings, after which new strings overwrite those
// bytes.
const char* CL_GetConfigString(int32_t index) {
  if (index < 0 || index >= kConfigStrings) return s_configData;
  if (NCS_IsConstStringIndex(index)) return NCS_GetConfigStringText(index);
  return s_configData + s_configOffsets[index];
}

// Appends the text and moves the entry's offset to it. A 10-character string takes 11 bytes, so
// the first one stored fills bytes 1 to 11 and the next starts at 12. When the space runs out it
// returns false before touching the offset, so the entry keeps its former text.
bool CL_SetConfigString(int32_t index, const char* text) {
  if (index < 0 || index >= kConfigStrings || !text) return false;
  const size_t length = std::strlen(text);
  // Empty text uses the shared byte at offset 0, so clearing an entry takes no space and works
  // even when the table is full.
  if (length == 0) {
    s_configOffsets[index] = 0;
    return true;
  }
  // Replaced strings keep their old bytes until the table is cleared.
  if (length + 1 > static_cast<size_t>(kConfigDataSize - s_configDataUsed)) return false;
  std::memcpy(s_configData + s_configDataUsed, text, length + 1);
  s_configOffsets[index] = s_configDataUsed;
  s_configDataUsed += static_cast<int32_t>(length + 1);
  return true;
}

void CL_ClearConfigStrings() {
  std::memset(s_configOffsets, 0, sizeof(s_configOffsets));
  s_configDataUsed = 1;
}

// Fills only the client rows, leaving other sides' rows untouched. Traces for both entity and
// vehicle movement go through the same client function.
void CG_InstallEntitySideCallbacks() {
  EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_CLIENT];
  row.trace = CG_TraceWithFlags;
  row.entityTransform = EntityTransformOf;
  row.usedEntityWeapon = CG_GetWeaponInUse;
  g_vehicleSideCallbacks[PMOVE_SIDE_CLIENT].trace = CG_TraceWithFlags;
}

bool CG_IsActionSlotUsable(int32_t localClient, int32_t slot) {
  const CgActionSlot* slots = CG_GetActionSlots(localClient);
  if (!slots || slot < 0 || slot >= CG_ACTION_SLOTS) return false;
  const CgActionSlot& s = slots[slot];
  // The override skips the type, weapon and ammunition checks, but not the range check on the
  // slot.
  if (s.override) return true;
  const PlayerState* ps = Ps();
  switch (s.type) {
    case 1:
      return s.weapon != 0 && BG_PlayerHasWeaponSlot(ps, s.weapon) && !BG_WeaponOutOfAmmo(ps, s.weapon);
    case 2:
      if (BG_PackedWeaponIndex(ps->currentWeapon) == 0 || BG_IsDeadMoveType(ps->moveType)) return false;
      // Any held weapon with an alternate toggle is enough, not just the current one; empty places
      // hold 0 and are skipped.
      for (uint32_t held : ps->heldWeapons)
        if (held && BG_WeaponHasAltToggle(held)) return true;
      return false;
    case 3:
      return true;
    default:
      return false;
  }
}

uint32_t CG_GetCurrentWeapon(const PlayerState* ps) { return ps->currentWeapon; }

// Reports whether the active weapon's scope is in view and how far. The output is cleared first,
// so each early return leaves 0 in it. A false result can still come with a small value, such as
// 0.005, because the fraction is written before the 0.01 threshold is applied.
bool CG_GetScopeFraction(const PlayerState* ps, float* out) {
  if (out) *out = 0.0f;
  uint32_t weapon = BG_GetPlayerActiveWeapon(ps);
  const bool alt = (ps->weaponModeBits & kAltModeBit) && BG_WeaponHasAltToggle(weapon);
  if (BG_PackedWeaponIndex(weapon) == 0) return false;
  const uint8_t* view = BG_GetWeaponAdsViewParams(weapon, alt);
  const void* overlay = nullptr;
  if (view) std::memcpy(&overlay, view, sizeof(overlay));
  const bool sniperScope = BG_GetWeaponClass(weapon, alt) == WEAPCLASS_SNIPER && BG_GetWeaponOverlayKind(weapon, alt) == 2;
  // A second overlay also needs the online layer's query, which is false in this program.
  if (!sniperScope && !overlay) return false;
  const float f = CG_GetAdsZoomFraction(ps, weapon);
  if (out) *out = f;
  return f > 0.01f;
}
