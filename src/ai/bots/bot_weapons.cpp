// The bot brain's weapon queries and weapon choices.
#include "ai/bots/bot_weapons.h"

#include <algorithm>
#include <cmath>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_awareness.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_difficulty.h"
#include "ai/bots/bot_fire.h"
#include "ai/bots/bot_view.h"
#include "ai/bots/bot_vocab.h"
#include "ai/nav/ai_helpers.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/player_state.h"
#include "game/shared/user_cmd.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_mode_values.h"
#include "game/shared/weapons/bg_weapon_offhand.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_sights.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/shared/weapons/bg_weapon_timing.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"

namespace {

constexpr float kGravity = 800.0f;

// A null player state reads as normal mode, which lets the query helpers below pass one through.
bool Alt(const PlayerState* ps) { return ps && BG_PlayerAltMode(ps); }
// Gate for packed weapon values: index 0 means no weapon, and an index outside the tables must not
// reach the record lookups.
bool Usable(uint32_t w) { return BG_PackedWeaponIndex(w) != 0 && BG_IsPackedWeaponInTables(w); }
// These three readers turn a missing record into zero, so callers can chain them onto
// Bot_GetWeaponDef without a null test.
int32_t DefInt(const WeaponDef* d, size_t at) { return d ? BG_RecordValue<int32_t>(d, at) : 0; }
float DefFloat(const WeaponDef* d, size_t at) { return d ? BG_RecordValue<float>(d, at) : 0.0f; }
uint8_t DefByte(const WeaponDef* d, size_t at) { return d ? BG_RecordValue<uint8_t>(d, at) : 0; }

// Compares the whole packed value. Callers rule out 0 first, since it stands for no weapon.
bool SlotHolds(const PlayerState* ps, uint32_t w) {
  for (uint32_t h : ps->heldWeapons)
    if (h == w) return true;
  return false;
}

bool CarriesShield(const PlayerState* ps) {
  for (uint32_t h : ps->heldWeapons)
    if (Usable(h) && BG_IsWeaponRiotShield(h, false)) return true;
  return false;
}

int32_t Level() { return level.time; }

// The under-barrel attachment answers the lethal button.
bool UnderbarrelTakesLethal(const PlayerState* ps) {
  return bg_underbarrelWeaponEnabled && bg_underbarrelWeaponEnabled->current.enabled &&
         BG_PlayerHasUnderbarrelWeapon(ps->heldWeapons) != 0;
}

// Wraps degrees into -180 up to but not including 180. For 270: 0.75 - floor(1.25) = -0.25, which
// gives -90.
float Normalize180(float x) { return (x / 360.0f - std::floor(x / 360.0f + 0.5f)) * 360.0f; }

}  // namespace

// Alt mode is read from the player, not from w, so it selects the record for whichever weapon is
// asked about. Null means w is not usable.
WeaponDef* Bot_GetWeaponDef(const PlayerState* ps, uint32_t w) {
  if (!Usable(w)) return nullptr;
  return BG_GetWeaponDef(w, Alt(ps));
}

bool Bot_IsNoWeapon(uint32_t w) { return w == 0; }

bool Bot_CanAds(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  return ps && !(ps->weaponModeBits & WMB_ADS_DISABLED);
}

// False also comes back for an unusable weapon, which is why the ammo queries test Usable as well.
bool Bot_WeaponNoAmmo(const PlayerState* ps, uint32_t w) { return DefByte(Bot_GetWeaponDef(ps, w), wd::kNoAmmo) != 0; }

// Zero can mean empty, unusable or a weapon that needs no ammo. Pair it with Bot_WeaponUsesAmmo to
// tell an empty gun from the others, as Bot_ScoreWeapon does.
int32_t Bot_GetWeaponAmmo(const PlayerState* ps, uint32_t w) {
  if (!Usable(w) || Bot_WeaponNoAmmo(ps, w)) return 0;
  return BG_GetPlayerTotalAmmo(ps, w, Alt(ps));
}

int32_t Bot_GetWeaponClipAmmo(const PlayerState* ps, uint32_t w, int32_t hand) {
  if (!Usable(w) || Bot_WeaponNoAmmo(ps, w)) return 0;
  const uint64_t key = BG_GetWeaponClipIndex(w, Alt(ps));
  // Key 0 means the weapon has no clip, so it must not match an entry whose key is also 0. The
  // mask keeps the hand index at 0 or 1.
  for (const ClipEntry& c : ps->clips)
    if (c.key == key && key != 0) return c.amounts[hand & 1];
  return 0;
}

int32_t Bot_GetWeaponReserveAmmo(const PlayerState* ps, uint32_t w) {
  if (!Usable(w) || Bot_WeaponNoAmmo(ps, w)) return 0;
  const uint64_t key = BG_GetWeaponAmmoIndex(w, Alt(ps));
  for (const AmmoEntry& a : ps->ammo)
    if (a.key == key && key != 0) return a.count;
  return 0;
}

bool Bot_WeaponUsesAmmo(const PlayerState* ps, uint32_t w) {
  if (!Usable(w) || Bot_WeaponNoAmmo(ps, w)) return false;
  return BG_GetWeaponClipIndex(w, Alt(ps)) != 0 || BG_GetWeaponAmmoIndex(w, Alt(ps)) != 0;
}

// The masks hold one bit per weapon type and per class, and a match in either is enough. A mask of
// 0 switches that half of the test off.
bool Bot_HasUsableWeapon(const AIState* ai, uint32_t typeMask, uint32_t classMask) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps) return false;
  for (uint32_t w : ps->heldWeapons) {
    if (!Usable(w)) continue;
    // Weapons that use no ammo get past this line, which is how a riot shield can be found with no
    // rounds.
    if (Bot_WeaponUsesAmmo(ps, w) && Bot_GetWeaponAmmo(ps, w) <= 0) continue;
    if ((typeMask & (1u << Bot_GetWeaponType(ps, w))) || (classMask & (1u << Bot_GetWeaponClass(ps, w)))) return true;
  }
  return false;
}

// Inside the first damage range the answer is yes. Beyond it, factor stretches the range for
// weapons other than spread guns that still do some minimum damage: with range 1000 and factor
// 1.5, an enemy at 1200 passes for a rifle but not for a shotgun.
bool Bot_EnemyInWeaponRange(AIState* ai, float factor) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps) return false;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  if (!Usable(w)) return false;
  float far = 0.0f, near = 0.0f;
  BG_GetWeaponDamageRanges(ps, w, Alt(ps), &far, &near);
  const float d = ai->brain.enemyDist;
  if (d < far) return true;
  return Bot_GetWeaponClass(ps, w) != WEAPCLASS_SPREAD && d < far * factor && BG_GetWeaponMinDamage(w, Alt(ps)) > 0;
}

bool Bot_CanHoldBreath(const PlayerState* ps) {
  return ps && BG_WeaponCanHoldBreath(ps) && ps->breathHeldTime < BG_GetMaxBreathTime(ps);
}

// An unusable weapon gets a class value of its own instead of a table lookup with a bad index.
// Bot_GetWeaponType does the same with WEAPTYPE_NONE.
int32_t Bot_GetWeaponClass(const PlayerState* ps, uint32_t w) {
  return Usable(w) ? BG_GetWeaponClass(w, Alt(ps)) : WEAPCLASS_NON_PLAYER;
}
int32_t Bot_GetWeaponType(const PlayerState* ps, uint32_t w) {
  return Usable(w) ? BG_GetWeaponType(w, Alt(ps)) : WEAPTYPE_NONE;
}

// The long range is the smaller of 0.75 of the second damage range and twice the record's bot
// range, and the short range is a quarter of it. With 2000 and 600 that is min(1500, 1200) = 1200
// and 300. Either output may be null, and an unusable weapon gives 0 for both.
void Bot_GetWeaponRanges(const PlayerState* ps, uint32_t w, float* shortRange, float* longRange) {
  float far = 0.0f, near = 0.0f;
  float botRange = 0.0f;
  if (Usable(w)) {
    BG_GetWeaponDamageRanges(ps, w, Alt(ps), &far, &near);
    botRange = DefFloat(Bot_GetWeaponDef(ps, w), wd::kBotRange);
  }
  float hint = 2.0f * botRange;
  if (ps && BG_PlayerHasPerkBit(ps, 22)) hint *= 1.25f;  // the longer-range perk
  // The perk has raised only the hint, so the damage range still caps the result: a hint of 1400
  // becomes 1750 but stops at 1500 when the second damage range is 2000.
  const float l = std::min(0.75f * near, hint);
  if (longRange) *longRange = l;
  if (shortRange) *shortRange = 0.25f * l;
}

float Bot_GetWeaponRange(const PlayerState* ps, uint32_t w) {
  float l = 0.0f;
  Bot_GetWeaponRanges(ps, w, nullptr, &l);
  return l;
}
float Bot_GetWeaponShortRange(const PlayerState* ps, uint32_t w) {
  float s = 0.0f;
  Bot_GetWeaponRanges(ps, w, &s, nullptr);
  return s;
}
// Implements the declaration in bot_view.h for the weapon active at the moment of the call.
// Without a player state it gives 0.
float Bot_GetWeaponRange(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  return ps ? Bot_GetWeaponRange(ps, BG_GetPlayerActiveWeapon(ps)) : 0.0f;
}

uint32_t Bot_GetActiveWeapon(const PlayerState* ps) { return BG_GetPlayerActiveWeapon(ps); }
// The result indexes weaponHands and the clip amounts, so it is masked to 0 or 1.
int32_t Bot_GetActiveHand(const PlayerState* ps) { return BG_PlayerActiveWeaponDualWield(ps) & 1; }

// Returns 0 for a null entity, one without a player state, or another weapon type, so the result
// also serves as a yes or no.
uint32_t Bot_GetEnemyProjectileWeapon(const gentity* ent) {
  const PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  if (!ps) return 0;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  return Bot_GetWeaponType(ps, w) == WEAPTYPE_PROJECTILE ? w : 0;
}

uint32_t Bot_GetEnemyGunWeapon(const gentity* ent) {
  const PlayerState* ps = ent ? G_EntityClientOrAgent(ent) : nullptr;
  if (!ps) return 0;
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  return Bot_IsGunWeapon(ps, w) ? w : 0;
}

// Values are cosines, so a larger one is a narrower cone: 0.98 is about 11 degrees, 0.97 about 14,
// 0.94 about 20 and 0.87 about 30. The -1 for other classes is the cosine of a half turn, which
// sets no limit.
float Bot_GetFireConeCos(const PlayerState* ps, uint32_t w) {
  switch (Bot_GetWeaponClass(ps, w)) {
    case WEAPCLASS_RIFLE:
    case WEAPCLASS_PISTOL:
    case WEAPCLASS_ROCKETLAUNCHER:
      return 0.97f;
    case WEAPCLASS_SNIPER:
      return 0.98f;
    case WEAPCLASS_MG:
    case WEAPCLASS_TURRET:
      return 0.87f;
    case WEAPCLASS_SMG:
      return 0.94f;
    default:
      return -1.0f;
  }
}

namespace {
// The order of classes is the order of preference. On failure the outputs keep their old values,
// and either may be null.
bool FindOffhand(const PlayerState* ps, const int32_t* classes, int32_t n, int32_t* outClass, uint32_t* outWeapon) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t w = BG_FindOffhandWeaponOfClass(ps, classes[i]);
    if (w != 0) {
      if (outClass) *outClass = classes[i];
      if (outWeapon) *outWeapon = w;
      return true;
    }
  }
  return false;
}
}  // namespace

bool Bot_FindLethal(const PlayerState* ps, int32_t* outClass, uint32_t* outWeapon) {
  const uint32_t active = BG_GetPlayerActiveWeapon(ps);
  if (Usable(active) && BG_WeaponHasSpecialAltAttachment(active)) {
    // While a weapon with a special alt attachment is active, a lethal can be offered only if that
    // attachment is a grenade launcher and the dvar lets it answer the lethal button.
    if (!UnderbarrelTakesLethal(ps) || !BG_IsUnderbarrelGrenadeLauncher(active)) return false;
  }
  // These are the classes that Bot_GetOffhandButton maps to 0x4000, so a change here must be made
  // there too.
  static const int32_t kLethal[] = {1, 4, 5};
  return FindOffhand(ps, kLethal, 3, outClass, outWeapon);
}

bool Bot_FindTactical(const PlayerState* ps, int32_t* outClass, uint32_t* outWeapon) {
  static const int32_t kTactical[] = {3, 2};
  return FindOffhand(ps, kTactical, 2, outClass, outWeapon);
}

// Returns the first match in slot order, or 0. Bit n of classMask admits weapon class n.
uint32_t Bot_FindPrimaryOfClass(const PlayerState* ps, int32_t inventoryType, uint32_t classMask) {
  for (uint32_t w : ps->heldWeapons) {
    const WeaponDef* d = Bot_GetWeaponDef(ps, w);
    if (!d) continue;
    if (DefInt(d, wd::kInventoryType) == inventoryType && (classMask & (1u << DefInt(d, wd::kWeaponClass)))) return w;
  }
  return 0;
}

float Bot_GetZoomFov(const PlayerState* ps, uint32_t w) {
  if (!Usable(w) || !ps) return 0.0f;
  // A variable zoom's level decides; else the weapon's, with its mode block and attachments.
  const float own = BG_GetVariableZoomFov(ps, w);
  return own != 0.0f ? own : BG_GetWeaponAdsZoomFov(ps, w, Alt(ps));
}

uint32_t Bot_GetOffhandButton(const PlayerState* ps, uint32_t w) {
  if (!Usable(w)) return 0;
  // Reads the normal record whatever the player's mode, because the button belongs to the offhand
  // weapon itself.
  const int32_t c = DefInt(BG_GetWeaponDef(w, false), wd::kOffhandClass);
  (void)ps;
  return (c == 1 || c == 4 || c == 5) ? 0x4000u : 0x8000u;
}

bool Bot_WeaponVehicleOrLockMode(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps) return false;
  const WeaponDef* d = Bot_GetWeaponDef(ps, BG_GetPlayerActiveWeapon(ps));
  return d && (DefByte(d, wd::kVehicleOnly) != 0 || DefInt(d, wd::kLockMode) == 1);
}

bool Bot_FindLethalThrowable(const AIState* ai, const PlayerState* ps, int32_t* outClass, uint32_t* outWeapon) {
  int32_t c = 0;
  uint32_t w = 0;
  if (!Bot_FindLethal(ps, &c, &w)) return false;
  // Class 4 and weapons that fail Bot_IsThrowable are refused unless grenade bit 0x4 is set, the
  // bit that makes Bot_SolveGrenadeThrow check the script's target. Bot_FindLethal yields one
  // candidate, so a refusal does not move on to the next class.
  if (!((c != 4 && Bot_IsThrowable(ps, w)) || (ai->brain.grenadeBits & 0x4u))) return false;
  if (outClass) *outClass = c;
  if (outWeapon) *outWeapon = w;
  return true;
}

bool Bot_FindTacticalThrowable(const AIState* ai, const PlayerState* ps, int32_t* outClass, uint32_t* outWeapon) {
  int32_t c = 0;
  uint32_t w = 0;
  if (!Bot_FindTactical(ps, &c, &w)) return false;
  if (!(Bot_IsThrowable(ps, w) || (ai->brain.grenadeBits & 0x4u))) return false;
  if (outClass) *outClass = c;
  if (outWeapon) *outWeapon = w;
  return true;
}

bool Bot_UnderbarrelIsGrenadeLauncher(const PlayerState* ps) {
  if (!ps || !UnderbarrelTakesLethal(ps)) return false;
  // Looks through the held weapons, so the launcher need not be in hand, unlike the test in
  // Bot_FindLethal.
  for (uint32_t w : ps->heldWeapons)
    if (Usable(w) && BG_IsUnderbarrelGrenadeLauncher(w)) return true;
  return false;
}

bool Bot_WeaponUsesAds(const PlayerState* ps, uint32_t w) { return Usable(w) && BG_WeaponUsesAds(w, Alt(ps)) != 0; }
bool Bot_WeaponHasScopeView(const PlayerState* ps, uint32_t w) {
  return Usable(w) && BG_WeaponScoped(ps, w, Alt(ps)) != 0;
}
bool Bot_WeaponThrowFlag(const PlayerState* ps, uint32_t w) {
  return DefByte(Bot_GetWeaponDef(ps, w), wd::kThrowFlag) != 0;
}

bool Bot_IsZoomed(const AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  // While an offhand weapon is in use the sights flag does not count as zoom.
  return ps && (ps->moveFlags & MOVEF_SIGHTS) && !(ps->weaponModeBits & WMB_OFFHAND_ACTIVE);
}

bool Bot_IsSpreadOrAltState(const PlayerState* ps) {
  const uint32_t w = BG_GetPlayerActiveWeapon(ps);
  const WeaponSlotState* slot = Usable(w) ? BG_GetWeaponSlotState(ps, w) : nullptr;
  return (slot && slot->altMode) || Bot_GetWeaponClass(ps, w) == WEAPCLASS_SPREAD;
}

bool Bot_IsGunWeapon(const PlayerState* ps, uint32_t w) {
  const int32_t t = Bot_GetWeaponType(ps, w);
  return t == WEAPTYPE_BULLET || t == WEAPTYPE_PROJECTILE;
}

// Accepts grenades and throwing knives, then drops those whose launch speeds do not suit a throw.
// Class 5 needs a positive upward speed, so 0 is refused there but passes for class 1.
bool Bot_IsThrowable(const PlayerState* ps, uint32_t w) {
  const WeaponDef* d = Bot_GetWeaponDef(ps, w);
  if (!d) return false;
  const int32_t cls = DefInt(d, wd::kWeaponClass);
  if (cls != WEAPCLASS_GRENADE && cls != WEAPCLASS_THROWINGKNIFE) return false;
  int32_t speed = 0, up = 0;
  BG_GetWeaponProjectileSpeed(w, Alt(ps), &speed, &up);
  const int32_t off = DefInt(d, wd::kOffhandClass);
  if (off == 5 && up <= 0) return false;
  if (up <= -1000) return false;
  return !(off == 3 && speed <= 600 && DefByte(d, wd::kThrowFlag));
}

bool Bot_CanCookGrenade(const PlayerState* ps, uint32_t w) {
  const WeaponDef* d = Bot_GetWeaponDef(ps, w);
  if (!d) return false;
  if (UnderbarrelTakesLethal(ps) && Bot_GetOffhandButton(ps, w) == 0x4000u) {
    const uint32_t active = BG_GetPlayerActiveWeapon(ps);
    // When the lethal button fires the launcher, the launcher's alt record decides about cooking.
    // If the active weapon has no such attachment, the grenade's own record stays in use.
    if (Usable(active) && BG_WeaponHasSpecialAltAttachment(active)) d = BG_GetWeaponDef(active, true);
  }
  const int32_t fuse = DefInt(d, wd::kFuseKind);
  return BG_DefActionFlag(d, wd::kCookable) || fuse == 1 || fuse == 2;
}

int32_t Bot_GetGrenadeFuseTime(const PlayerState* ps, uint32_t w) { return DefInt(Bot_GetWeaponDef(ps, w), wd::kFuseTime); }

// Gives the launch speeds that Bot_SolveGrenadeThrow builds its arc from. The four outputs must
// not be null, and they are written only on success.
bool Bot_GetThrowParams(const gentity* thrower, const PlayerState* ps, uint32_t w, bool* cook, float* speed,
                        float* forwardSpeed, float* upSpeed) {
  const WeaponDef* d = Bot_GetWeaponDef(ps, w);
  if (!d) return false;
  int32_t s = 0, u = 0;
  if (UnderbarrelTakesLethal(ps) && Bot_GetOffhandButton(ps, w) == 0x4000u) {
    const uint32_t active = BG_GetPlayerActiveWeapon(ps);
    // The button is routed to the launcher here, so without one in hand there is no throw to
    // describe.
    if (!Usable(active) || !BG_WeaponHasSpecialAltAttachment(active)) return false;
    BG_GetWeaponProjectileSpeed(active, true, &s, &u);
    *cook = BG_DefActionFlag(BG_GetWeaponDef(active, true), wd::kCookable);
    *speed = static_cast<float>(s);
    *upSpeed = static_cast<float>(u);
    *forwardSpeed = 0.0f;
    return true;
  }
  BG_GetWeaponProjectileSpeed(w, Alt(ps), &s, &u);
  *cook = BG_DefActionFlag(d, wd::kCookable);
  *speed = static_cast<float>(s);
  *forwardSpeed = static_cast<float>(DefInt(d, wd::kThrowForwardSpeed));
  *upSpeed = static_cast<float>(u);
  // Only grenades take the thrower's scales, and a scale of 0 leaves the speed as it was: 900 with
  // 1.2 becomes 1080, with 0 it stays 900. The forward speed is not scaled.
  if (DefInt(d, wd::kWeaponClass) == WEAPCLASS_GRENADE) {
    float speedScale = 0.0f, upScale = 0.0f;
    G_GetGrenadeThrowScales(thrower, &speedScale, &upScale);
    if (speedScale > 0.0f) *speed *= speedScale;
    if (upScale > 0.0f) *upSpeed *= upScale;
  }
  return true;
}

// Gives the time to refill the clip of the active hand. An empty bullet weapon uses the
// empty-reload times, other cases the normal ones.
int32_t Bot_GetReloadTime(const PlayerState* ps, uint32_t w) {
  if (!Usable(w)) return 0;
  const bool alt = Alt(ps), dual = BG_PlayerDualActive(ps);
  const int32_t hand = Bot_GetActiveHand(ps);
  const int32_t clip = Bot_GetWeaponClipAmmo(ps, w, hand);
  int32_t full, perRound;
  if (clip == 0 && Bot_GetWeaponType(ps, w) == WEAPTYPE_BULLET) {
    full = BG_GetWeaponReloadEmptyTime(w, alt, dual);
    perRound = BG_GetWeaponReloadEmptyAddTime(w, alt, dual);
    // A weapon with no separate per-round time for an empty clip uses its normal one.
    if (perRound == 0) perRound = BG_GetWeaponReloadAddTime(w, alt, dual);
  } else {
    full = BG_GetWeaponReloadTime(w, alt, dual);
    perRound = BG_GetWeaponReloadAddTime(w, alt, dual);
  }
  // A segmented reload takes one step per missing round: a clip of 8 holding 3, at 400 a round,
  // takes 5 * 400 = 2000.
  if (BG_WeaponSegmentedReload(w, alt)) return (BG_GetWeaponClipSize(ps, w, alt) - clip) * perRound;
  return full;
}

// Decides whether the bot wants its shield and records the wish as a time stamp. Bot_ScoreWeapon
// honours it for 1000 ms, so the wish is never cleared here: it lapses once this function stops
// renewing it.
void Bot_ThinkShieldNeed(AIState* ai) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps || !CarriesShield(ps)) return;
  BotBrain& b = ai->brain;
  if (!Bot_CanSeeEnemy(ai)) {
    if (b.botFlags & Bot_FlagBit(BOT_FLAG_PREFER_SHIELD_OUT)) b.weaponWishTime = Level();
    return;
  }
  gentity* e = AI_GetEnemyEntity(ai);
  const PlayerState* eps = e ? G_EntityClientOrAgent(e) : nullptr;
  // Against another bot that carries a shield the wish is not renewed, so an earlier one runs out.
  if (eps && CarriesShield(eps) && Bot_IsBotEntity(e)) return;
  bool usable = false;
  float myRange = 0.0f;
  for (uint32_t w : ps->heldWeapons) {
    if (!Usable(w) || !Bot_IsGunWeapon(ps, w) || Bot_GetWeaponAmmo(ps, w) <= 0) continue;
    usable = true;
    // Ends up as the longest range among the guns that still have ammo, for the comparison with
    // the enemy's range below.
    myRange = std::max(myRange, Bot_GetWeaponRange(ps, w));
  }
  bool wish;
  // An enemy in the middle of a reload is treated like one that is not facing the bot.
  const bool enemyBusy = eps && BG_IsReloadingState(eps->weaponHands[Bot_GetActiveHand(eps)].state);
  if (e && Bot_IsEntityFacingMe(ai, e) && !enemyBusy) {
    if (!usable) wish = true;
    else if (ai->head.entity && ai->head.entity->health <= 100) wish = true;
    else if (Bot_GetEnemyProjectileWeapon(e)) wish = true;
    else if (!eps) wish = false;
    else {
      const float range = Bot_GetWeaponRange(eps, Bot_GetEnemyGunWeapon(e));
      // The shield is wanted where the enemy can reach the bot but not the reverse: enemy range
      // 1500, distance 1200 and own range 900 give true.
      wish = range >= b.enemyDist && b.enemyDist > myRange;
    }
  } else {
    // With no pressing threat, only the lack of a loaded gun calls for the shield.
    wish = !usable;
  }
  if (wish) b.weaponWishTime = Level();
}

void Bot_ThinkWeaponSwitch(AIState* ai, UserCmd* cmd) {
  PlayerState* ps = ai->brain.ps;
  if (!ps) return;
  BotBrain& b = ai->brain;
  const int32_t s = ps->weaponHands[Bot_GetActiveHand(ps)].state;
  const bool ready = s == WS_IDLE || s == WS_RAISE || s == WS_SHOOT || BG_IsSprintState(s);
  // Automatic choice waits until the hand is in one of the ready states, while a standing request
  // goes ahead in any state.
  if (b.weaponSwitchRequest == 0 && !ready) return;
  if (ps->moveFlags & MOVEF_MANTLE) return;
  // Selecting the current weapon first means that the paths below which pick nothing leave it in
  // hand.
  cmd->selectedWeapon = ps->currentWeapon;
  // A request is kept while its weapon is held, even after the switch, and this holds off
  // automatic choice. It is dropped below once the weapon has left the slots.
  if (b.weaponSwitchRequest != 0 && SlotHolds(ps, b.weaponSwitchRequest)) {
    if (b.weaponSwitchRequest != ps->currentWeapon) cmd->selectedWeapon = b.weaponSwitchRequest;
    return;
  }
  b.weaponSwitchRequest = 0;
  gentity* e = AI_GetEnemyEntity(ai);
  uint32_t w = Bot_ChooseWeapon(ai, e, false);
  // The second pass lets empty guns compete, so it is reached only when the first found neither a
  // scoring weapon nor a fallback.
  if (w == 0) w = Bot_ChooseWeapon(ai, e, true);
  if (w != 0) cmd->selectedWeapon = w;
}

uint32_t Bot_ChooseWeapon(AIState* ai, gentity* enemy, bool secondPass) {
  const PlayerState* ps = ai->brain.ps;
  if (!ps) return 0;
  int32_t best = 0;
  uint32_t bestWeapon = 0, fallbackWeapon = 0;
  for (uint32_t w : ps->heldWeapons) {
    bool fallback = false;
    const int32_t score = Bot_ScoreWeapon(ai, w, ps, enemy, secondPass, &fallback);
    // The strict comparison leaves a tie with the earlier slot.
    if (score > best) {
      best = score;
      bestWeapon = w;
    }
    if (fallback && fallbackWeapon == 0) fallbackWeapon = w;
  }
  // A weapon marked as needing no ammo is taken only when nothing scored. Since the first pass can
  // already return it, it comes before an empty gun.
  return best > 0 ? bestWeapon : fallbackWeapon;
}

// Returns 0 for a weapon that must not be chosen, and otherwise a sum of small bonuses. The
// fallback output marks a no-ammo weapon that may be used if nothing else scores.
int32_t Bot_ScoreWeapon(AIState* ai, uint32_t w, const PlayerState* ps, gentity* enemy, bool secondPass,
                        bool* fallback) {
  *fallback = false;
  if (w == 0 || !Usable(w) || !SlotHolds(ps, w)) return 0;
  const BotBrain& b = ai->brain;
  const WeaponDef* def = Bot_GetWeaponDef(ps, w);
  const int32_t hand = Bot_GetActiveHand(ps);
  const uint32_t active = BG_GetPlayerActiveWeapon(ps);
  const uint32_t activeBit = 1u << Bot_GetWeaponClass(ps, active);
  const int32_t activeClip = Bot_GetWeaponClipAmmo(ps, active, hand);
  // Needs both a wish less than 1000 ms old and a held weapon of the shield type, so a stale or
  // impossible wish does not rule out the guns.
  const bool shieldTime = Level() - b.weaponWishTime < 1000 && Bot_HasUsableWeapon(ai, 1u << WEAPTYPE_RIOTSHIELD, 0);
  // Mask 61 is binary 111101, which admits classes 0, 2, 3, 4 and 5.
  const uint32_t main = Bot_FindPrimaryOfClass(ps, WEAPINVENTORY_PRIMARY, 61);
  const uint32_t mainBit = main ? 1u << Bot_GetWeaponClass(ps, main) : 0;
  const bool vehicleTarget = enemy && Bot_IsVehicleTarget(enemy);
  const bool otherVehicle = enemy && enemy->vehicleInstance;
  const bool engaged = Bot_CanSeeEnemy(ai);
  // With an enemy in sight, a loaded active weapon of the main weapon's class keeps that class
  // preferred, which avoids a switch in the middle of a fight.
  const bool keepMain = engaged && (activeBit & mainBit) && activeClip != 0;
  const bool camper = ai->profile.personality == 3;
  // Bit n stands for class n: 5 prefers classes 0 and 2, and 29 prefers 0, 2, 3 and 4.
  uint32_t preferred = camper ? 5u : 29u;
  if (!shieldTime && (Bot_PrimaryOfClassUsable(ai, mainBit) || keepMain)) preferred |= mainBit;
  else if (camper) preferred |= 2u;
  int32_t typeMain = WEAPTYPE_BULLET, typeSecond = WEAPTYPE_PROJECTILE;
  // Must follow the step that adds the main weapon's class, so that an SMG, shotgun or pistol
  // loses its preference against a vehicle even as the main weapon.
  if (vehicleTarget) {
    preferred &= ~((1u << WEAPCLASS_SMG) | (1u << WEAPCLASS_SPREAD) | (1u << WEAPCLASS_PISTOL));
    preferred |= 1u << WEAPCLASS_ROCKETLAUNCHER;
  }
  if (vehicleTarget || otherVehicle) {
    typeMain = WEAPTYPE_PROJECTILE;
    typeSecond = WEAPTYPE_BULLET;
  }
  const bool shield = BG_IsWeaponRiotShield(w, BG_PlayerAltMode(ps));
  if (!secondPass && Bot_GetWeaponAmmo(ps, w) == 0 && Bot_WeaponUsesAmmo(ps, w)) return 0;
  // Works both ways: a shield is out unless it is wanted, and while it is wanted everything else
  // is out.
  if (shield != shieldTime) return 0;
  const int32_t type = DefInt(def, wd::kWeaponType), cls = DefInt(def, wd::kWeaponClass),
                inv = DefInt(def, wd::kInventoryType);
  if (type == WEAPTYPE_GRENADE || cls == WEAPCLASS_TURRET) return 0;
  if (inv == WEAPINVENTORY_EXCLUSIVE || inv == WEAPINVENTORY_ALTMODE) return 0;
  if (DefByte(def, wd::kVehicleOnly) && !vehicleTarget) return 0;
  if (DefByte(def, wd::kNoAmmo) && !shield) {
    *fallback = true;
    return 0;
  }
  int32_t score = 0;
  // Favours drawing a pistol over reloading. Without this bonus a score reaches at most 3 + 3 + 3
  // + 1 = 10, so one other primary with an empty clip lifts the pistol level with the best of them
  // or above.
  if ((ai->profile.params.flags & 0x40u) && engaged && cls == WEAPCLASS_PISTOL && inv == WEAPINVENTORY_PRIMARY) {
    for (uint32_t o : ps->heldWeapons) {
      if (o == w || !Usable(o)) continue;
      if (DefInt(Bot_GetWeaponDef(ps, o), wd::kInventoryType) != WEAPINVENTORY_PRIMARY) continue;
      if (BG_PlayerHasWeaponSlot(ps, o) && Bot_GetWeaponClipAmmo(ps, o, hand) == 0) score += 10;
    }
  }
  if (cls == WEAPCLASS_MG && DefByte(def, wd::kMgFlagA) && DefByte(def, wd::kMgFlagB)) score += 3;
  if (preferred & (1u << cls)) score += 3;
  if (type == typeMain) score += 3;
  else if (type == typeSecond) score += 1;
  // This single point settles near ties for the weapon in hand and prevents needless switching.
  if (w == ps->currentWeapon) score += 1;
  return score;
}

// Solves the low arc to a target at horizontal distance a and height bHeight above the launch
// point, using the speeds from Bot_GetThrowParams. False means that the throw has no solution, or
// that the view is too far off a scripted target. The outputs are written only on success.
bool Bot_SolveGrenadeThrow(AIState* ai, float a, float bHeight, const float* viewAngles, uint32_t weapon,
                           float* pitchChange, int32_t* flightMs, float* velocity) {
  const PlayerState* ps = ai->brain.ps;
  const gentity* self = ai->head.entity;
  if (!ps || !self) return false;
  float forward[3], right[3], up[3];
  Math_AnglesToVectors(viewAngles, forward, right, up);
  const BotBrain& br = ai->brain;
  if (br.grenadeBits & 0x4u) {
    float to[3] = {br.scriptGrenadeTarget[0] - self->world.origin[0], br.scriptGrenadeTarget[1] - self->world.origin[1],
                   br.scriptGrenadeTarget[2] - self->world.origin[2]};
    Math_Vec3Normalize(to);
    // The view must lie within about 26 degrees of the scripted target, as the cosine limit is
    // 0.9.
    if (Math_Vec3Dot(forward, to) < 0.9f) return false;
  }
  bool cook = false;
  float S = 0.0f, F = 0.0f, U = 0.0f;
  if (!Bot_GetThrowParams(self, ps, weapon, &cook, &S, &F, &U)) return false;
  float v[3] = {forward[0] * S, forward[1] * S, forward[2] * S};
  if (F != 0.0f) {
    float h[2] = {forward[0], forward[1]};
    Math_Vec2Normalize(h);
    // The extra forward speed acts along the ground, so the vertical part of the view is left out
    // before scaling.
    v[0] += h[0] * F;
    v[1] += h[1] * F;
  }
  float vlen = std::sqrt(Math_Vec3Dot(v, v));
  if (vlen <= 0.0f) vlen = 1.0f;
  const float vdir[3] = {v[0] / vlen, v[1] / vlen, v[2] / vlen};
  float wv[3] = {v[0] + up[0] * U, v[1] + up[1] * U, v[2] + up[2] * U};
  const float c = Math_Vec3Dot(wv, wv);
  float wdir[3];
  Math_Vec3NormalizeTo(wv, wdir);
  // The upward push tilts the launch away from the thrown direction. This difference in pitch is
  // taken off the solved angle later, since the push will add it again.
  const float dp = Math_VecToPitch(wdir) - Math_VecToPitch(vdir);
  // Distance 0 would put a zero in the divisor below.
  if (a * kGravity == 0.0f) return false;
  // Taking the minus root picks the flatter of two arcs. With launch speed 900 (c = 810000), a =
  // 500 and height 0, the tangent is about 0.264, an angle of nearly 15 degrees.
  const float theta =
      std::atan((c - std::sqrt(c * c - kGravity * (2.0f * bHeight * c + kGravity * a * a))) / (kGravity * a));
  // A target out of reach makes the root's argument negative and theta not a number, which is
  // caught here.
  if (!std::isfinite(theta)) return false;
  const float thetaDeg = theta * 57.29578f;
  *pitchChange = Normalize180(Normalize180(-thetaDeg) - Normalize180(dp));
  float out[3] = {vdir[0], vdir[1], std::sin(theta)};
  Math_Vec3Normalize(out);
  // The vertical part sets the flight time below, the time to fall back to launch height: 200
  // upward gives 200 * 2 / 800 = 0.5 s, or 500 ms.
  for (int32_t i = 0; i < 3; ++i) velocity[i] = out[i] * vlen;
  // A downward throw rises not at all; a negative flight would hold a cooked grenade past
  // its fuse.
  *flightMs = std::max(0, static_cast<int32_t>(velocity[2] * 2.0f / 800.0f * 1000.0f));
  return true;
}

bool Bot_FindGrenade(AIState* ai, const PlayerState* ps, int32_t* outClass, uint32_t* outWeapon) {
  const gentity* e = AI_GetEnemyEntity(ai);
  // Against a client enemy only a lethal will do, whatever kind the script asked for.
  if (e && e->gameClient) return Bot_FindLethalThrowable(ai, ps, outClass, outWeapon);
  // Kind 2 is "tactical" in kGrenadeKind. It changes just the order of the two searches, so the
  // other sort still serves when the first is missing.
  if (ai->brain.scriptGrenadeKind != 2)
    return Bot_FindLethalThrowable(ai, ps, outClass, outWeapon) ||
           Bot_FindTacticalThrowable(ai, ps, outClass, outWeapon);
  return Bot_FindTacticalThrowable(ai, ps, outClass, outWeapon) || Bot_FindLethalThrowable(ai, ps, outClass, outWeapon);
}
