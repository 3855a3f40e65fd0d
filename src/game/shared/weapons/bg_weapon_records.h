#pragma once
// Where the weapon rules' values lie in the weapon, definition and attachment records. The
// asset records are plain bytes to the loader; these places are fixed by the zone format.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "database/assets/weapons.h"

// WeaponCompleteDef (the weapon header).
namespace wcd {
constexpr size_t kName = 0;
constexpr size_t kDef = 8;
constexpr size_t kHideTags = 24;
constexpr size_t kScopeAttachments = 32;    // 6 references
constexpr size_t kAltModeAttachments = 40;  // 3 references
constexpr size_t kOtherAttachments = 48;    // 8 references
constexpr size_t kAnimNames = 56;
constexpr size_t kAnimOverrideCount = 64;
constexpr size_t kAnimOverrides = 72;  // 40-byte entries
constexpr size_t kComboValueCount = 112;
constexpr size_t kComboValues = 120;  // 16-byte entries
constexpr size_t kAdsZoomFov = 144;
constexpr size_t kClipSize = 148;
constexpr size_t kFireTime = 152;
constexpr size_t kDualFireTime = 156;
constexpr size_t kPenetrationScale = 160;
constexpr size_t kAdsGunKickRecovery = 164;
constexpr size_t kHipGunKickRecovery = 168;
constexpr size_t kAltWeaponName = 192;
constexpr size_t kAltWeaponIndex = 200;
constexpr size_t kAltRaiseTime = 204;
constexpr size_t kDualAltRaiseTime = 208;
constexpr size_t kFireAnimTime = 232;
constexpr size_t kDualFireAnimTime = 236;
constexpr size_t kFirstRaiseTime = 240;
constexpr size_t kDualFirstRaiseTime = 244;
constexpr size_t kHeartbeatSensor = 248;
constexpr size_t kScopeCount = 6;
constexpr size_t kAltModeCount = 3;
constexpr size_t kOtherCount = 8;
}  // namespace wcd

// WeaponAnimOverride entry.
namespace wao {
constexpr size_t kSize = 40;
constexpr size_t kIdA = 0;
constexpr size_t kIdB = 2;
constexpr size_t kSlot = 24;
constexpr size_t kTime = 28;
constexpr size_t kAltTime = 32;
}  // namespace wao

// WeaponComboValues entry.
namespace wcv {
constexpr size_t kSize = 16;
constexpr size_t kId = 0;
constexpr size_t kValues = 4;
}  // namespace wcv

// WeaponDef.
namespace wd {
constexpr size_t kWeaponType = 144;
constexpr size_t kWeaponClass = 148;
constexpr size_t kPenetrateType = 152;
constexpr size_t kInventoryType = 156;
constexpr size_t kFireType = 160;
constexpr size_t kBurstCooldown = 164;
constexpr size_t kOffhandClass = 168;
constexpr size_t kMaxAmmo = 172;
// The scope overlay kind the client's HUD draws (int32: 0 none, 1 a lock-on launcher's view, 2
// a sniper scope), in the free words before the first effect reference at 184.
constexpr size_t kOverlayKind = 176;
static_assert(kMaxAmmo + 4 <= kOverlayKind && kOverlayKind + 4 <= 180, "overlay kind place");
constexpr size_t kAmmoName = 936;
constexpr size_t kAmmoIndex = 944;
constexpr size_t kClipName = 952;
constexpr size_t kClipIndex = 960;
constexpr size_t kAmmoCap = 964;
constexpr size_t kShotCount = 968;
constexpr size_t kSharedAmmoCapName = 976;
constexpr size_t kSharedAmmoCapIndex = 984;
constexpr size_t kSharedAmmoCap = 988;
constexpr size_t kDamage = 992;
constexpr size_t kPlayerDamage = 996;
constexpr size_t kMeleeDamage = 1000;
constexpr size_t kTimings = 1004;      // 51 int32
constexpr size_t kDualTimings = 1208;  // 51 int32
// The aim-mode defaults that a mode block can replace.
constexpr size_t kFireTimeScale = 1588;
constexpr size_t kRangeScale = 1592;
constexpr size_t kReloadAmmoAdd = 1600;
constexpr size_t kMinDamage = 1620;
constexpr size_t kMinPlayerDamage = 1624;
constexpr size_t kNearRange = 1628;
constexpr size_t kFarRange = 1632;
constexpr size_t kReloadStartAdd = 1604;
// Aiming: the ADS fire-animation threshold lies with the mode-block defaults; the hip spread
// values (12 floats: standMin, crouchMin, proneMin, standMax, crouchMax, proneMax, decayRate,
// fireAdd, turnAdd, moveAdd, crouchDecay, proneDecay) and the rates and kicks in their own run.
constexpr size_t kAdsFireThreshold = 1596;
constexpr size_t kHipSpread = 1488;
// The embedded sight parameters: isScope (int32), then the bytes switchable, sightToggle and
// secondMode; an attachment's sight group has the same layout.
constexpr size_t kSightParams = 1428;
// After the dual-wield timings: the two move speed scales, then the two mode values (floats),
// which fill the space up to the sight parameters.
constexpr size_t kMoveSpeedScales = 1412;
constexpr size_t kModeValueA = 1420, kModeValueB = 1424;
static_assert(kModeValueB + 4 == kSightParams, "the mode values lie just before the sight parameters");
// Eight sway floats: adsSwayAmplitude, hipSwayAmplitude, adsSwaySpeed, hipSwaySpeed,
// crouchSwayScale, proneSwayScale, adsSwayRampStart, adsSwayRampLength.
constexpr size_t kSway = 1536;
constexpr size_t kAdsInRate = 1636;   // per ms
constexpr size_t kAdsOutRate = 1640;  // per ms
constexpr size_t kReloadAdsTime = 1644;
// The kick sets, aimed first, each: kick factor (int32), kick percent, view pitch min and max,
// yaw min and max, minimum strength, spring acceleration, maximum speed, damping and
// friction, then gun pitch min and max, yaw min and max, minimum strength (floats); adsSpread
// lies between the two sets.
constexpr size_t kAdsKickSet = 2000;
constexpr size_t kAdsSpread = 2064;
constexpr size_t kHipKickSet = 2068;
constexpr size_t kAdsKickFactor = kAdsKickSet;
constexpr size_t kAdsKickPercent = kAdsKickSet + 4;
constexpr size_t kHipKickFactor = kHipKickSet;
constexpr size_t kHipKickPercent = kHipKickSet + 4;
// Offhand, grenade and detonator values (int32 each) and their byte flags.
constexpr size_t kPlayerAnimType = 1960;
constexpr size_t kFuseTime = 1964;
constexpr size_t kOffhandPrepareTime = 1968;
constexpr size_t kOffhandHoldTime = 1972;
constexpr size_t kPrimedHoldTime = 1976;
constexpr size_t kDetonateTime = 1980;
constexpr size_t kDetonateDelay = 1984;
constexpr size_t kActionFlags = 1988;
// Mounted weapons: heat gained and lost per second, spin-up and spin-down seconds (floats),
// after the turret arcs; 2168..2184 hold a missile's drift values.
constexpr size_t kHeatRate = 2216, kCoolRate = 2220, kSpinUpTime = 2224, kSpinDownTime = 2228;
// The bob while aiming: amount and the factor a scoped bob keeps when aimed (floats).
constexpr size_t kAdsBobAmount = 2184, kAdsBobFactor = 2188;
// The sprint duration scale (float; the sprint lasts 4000 ms times it), the equipment sound
// type (int32, 15 none) and the four turret arcs (floats, degrees, in their stored order).
constexpr size_t kSprintDurationScale = 2192, kEquipmentSoundType = 2196, kTurretArcs = 2200;
// The weapon's position sway (floats). Three moving sets, standing, crouched and prone, each:
// the move-speed threshold, then the position, angle, forward position and forward angle
// offsets (3 floats each); then the position and angle smoothing rates standing, the same
// prone; then the length the blocked states' offset fades over (ms).
constexpr size_t kMoveSets = 664, kMoveSetSize = 52;
constexpr size_t kMoveThreshold = 0, kMovePosition = 4, kMoveAngles = 16, kMoveForwardPosition = 28,
                 kMoveForwardAngles = 40;
constexpr size_t kSwayRates = 820;
constexpr size_t kBlockedOffsetLength = 836;
// The stance offsets, crouched then prone: the position offset (3 floats) and the pitch
// offset while aimed.
constexpr size_t kStanceOffsets = 1648, kStanceOffsetSize = 16;
// The lag: the two limits (without and with the accuracy perk), the hip and the aimed set (each
// the rate, then the gains of the angle pitch, angle yaw, position side and position up), the
// shock lag factor; then the spring limits of pitch and yaw.
constexpr size_t kLagLimits = 1696, kLagSets = 1704, kLagSetSize = 20, kShockLagFactor = 1744, kSpringLimits = 1748;
enum ActionFlag : uint8_t {
  kNoFire,
  kFireOnlyOnGround,
  kDetonator,
  kHoldFire,
  kLockOnRequired,
  kClearanceRequired,
  kWaitForHold,
  kCancelable,
  kCookable,
  kKnife,
  kUnselectableEmpty,
  kActionFlagCount
};
// Missile values that no other place is fixed for, in free space of the record:
// guidanceType (int32, 0 none, 1 and 2 lateral homing, 3 top attack), steeringAcceleration
// (float, units/s^2), accelerationTime (float s), stickiness (int32 0..6), the bullet
// ricochet chance off riot shields (float 0..1), the flashbang's inner radius (int32), the
// drift acceleration (float, after the wander values), and the two bounce tables: references
// to 31 floats each, indexed by surface type (velocity kept along and across the surface).
constexpr size_t kGuidanceType = 1868, kSteeringAcceleration = 1872, kAccelerationTime = 1876, kStickiness = 1880,
                 kRicochetChance = 1884, kFlashInnerRadius = 1920, kDriftAcceleration = 2180;
// The aimed view offset scale (float, degrees of pitch at full aim), after the flashbang's inner
// radius and before the aimed kick set.
constexpr size_t kAdsViewOffsetScale = 1924;
constexpr size_t kParallelBounce = 1888, kPerpendicularBounce = 1896;
constexpr int32_t kBounceSurfaceCount = 31;
// Mounted-weapon values of the turrets (the arcs, heat rate and cool rate lie with the mounted
// values above): the required stance (int32: 0 stand, 1 crouch, 2 prone), the yaw and pitch
// convergence times (floats, s), the maximum range, the spread, the turn speeds (floats: pitch
// minimum and maximum, yaw minimum and maximum), the player-animation scale, the use and drop
// hint indices (int32), the sweep speed, acceleration and pause (floats), the overheat penalty
// (float), the spin-up byte, and the names of the firing loop, fire-end and sweep loop sounds
// (strings).
constexpr size_t kTurretStance = 2232, kTurretConvergence = 2236, kTurretMaxRange = 2244, kTurretSpread = 2264,
                 kTurretTurnSpeeds = 2268, kTurretAnimScale = 2284, kTurretHintIndices = 2288, kTurretSweep = 2304,
                 kTurretOverheatPenalty = 2316, kTurretSpinUp = 2648;
constexpr size_t kTurretFiringLoopSound = 2248, kTurretFireEndSound = 2256, kTurretSweepLoopSound = 2296;
// The missile byte flags, one byte each from here, in this order.
constexpr size_t kMissileFlags = 2632;
enum MissileFlag : uint8_t {
  kSticksToPlayers,
  kSticksToVehicles,
  kSticksToTurrets,
  kRandomStickAxis,
  kTimedDetonation,
  kRolls,
  kShieldImpactBonus,
  kSpinsWhenThrown,
  kAlwaysBreaksGlass,
  kMissileFlagCount
};
// Values only the bot brain reads, after the turret byte: the bot's range hint (float), the
// lock mode word, the throw's forward speed (int32), the clip fraction below which a reload is
// considered (float), the fuse kind (int32), then the bytes noAmmo, vehicleOnly, the two
// machine-gun flags, the throwable flag of tactical offhands and the fire-ready demand.
constexpr size_t kBotRange = 2652, kLockMode = 2656, kThrowForwardSpeed = 2660, kReloadFraction = 2664,
                 kFuseKind = 2668, kNoAmmo = 2672, kVehicleOnly = 2673, kMgFlagA = 2674, kMgFlagB = 2675,
                 kThrowFlag = 2676, kNeedsFireReady = 2677;
// The largest pitch and yaw correction (float, degrees) by which a driven vehicle turret's shot
// may be turned toward its target; after the bot values, before the record's last references.
constexpr size_t kVehicleTurretAimLimit = 2680;
static_assert(kNeedsFireReady < kVehicleTurretAimLimit && kVehicleTurretAimLimit + 4 <= 2700, "aim limit place");
// The byte flags, in their order.
constexpr size_t kFlags = 2600;
enum Flag : uint8_t {
  kLinksAmmoByName,
  kUsesChargeValue,
  kAdsNeedsAmmo,
  kFastReloadAllowed,
  kRifleBullets,
  kBulletImpactFlag,
  kRechamberAfterShot,
  kUsesAds,
  kCanHoldBreath,
  kHasVariableZoom,
  kAdsWhileRechambering,
  kExplosiveBullets,
  kWaitsForAds,
  kReloadsWholeAdds,
  kSegmentedReload,
  kCountedReload,
  kBlocksProne,
  kIsSilenced,
  kExplosionFacesUp,
  kExplosionAlongTravel,
  kExplodesOnImpact,
  kSightToggleAllowed,
  kSightSecondModeAllowed,
  kAdsSpreadIgnoresSights,
  kAltAnimSelect,
  kNoAttachments,
  kClipOnly,
  kRefillable,
  kFreezesMovement,
  kFlagCount
};
static_assert(kFlags + kFlagCount <= kMissileFlags, "the missile flags follow the byte flags");
static_assert(kMissileFlags + kMissileFlagCount <= kTurretSpinUp, "the turret byte follows the missile flags");
}  // namespace wd

// AttachmentDef.
namespace ad {
constexpr size_t kName = 0;
constexpr size_t kAttachmentType = 16;
constexpr size_t kWeaponTypeOverride = 20;
constexpr size_t kWeaponClassOverride = 24;
// Group references, in their order (records the rules do not read lie among them).
constexpr size_t kFireGroup = 56;
constexpr size_t kAimGroup = 64;
constexpr size_t kReloadGroup = 72;
constexpr size_t kUsageGroup = 80;
constexpr size_t kHandlingGroup = 96;
constexpr size_t kAmmoGroup = 104;
constexpr size_t kDamageGroup = 112;
constexpr size_t kLocationDamageGroup = 120;
constexpr size_t kSwayGroup = 128;
constexpr size_t kPrimaryModeBlock = 136;
constexpr size_t kSecondaryModeBlock = 144;
constexpr size_t kHipSpreadGroup = 152;
constexpr size_t kViewKickGroup = 160;
constexpr size_t kGunKickGroup = 168;
constexpr size_t kSightGroup = 176;
constexpr size_t kRumbleGroup = 208;
constexpr size_t kProjectileGroup = 216;
// The scales, in their order.
constexpr size_t kAmmoScale = 224;
constexpr size_t kNearRangeScale = 228;
constexpr size_t kFarRangeScale = 232;
constexpr size_t kMeleeTimeScale = 236;
constexpr size_t kFireTimeScale = 240;
constexpr size_t kSwayScale = 244;
constexpr size_t kPrimaryModeScale = 248;
constexpr size_t kSecondaryModeScale = 252;
constexpr size_t kHipSpreadScale = 256;
constexpr size_t kViewKickScale = 260;
constexpr size_t kGunKickScale = 264;
constexpr size_t kGunKickRecoveryScale = 268;
constexpr size_t kShowsFoldedSights = 272;
constexpr size_t kSharesAmmo = 273;
}  // namespace ad

// AttachmentModeBlock: floats in this order (reloadAdsTime an int32).
namespace amb {
constexpr size_t kSize = 64;
constexpr size_t kAdsSpread = 0, kAdsViewOffsetScale = 4, kAdsInTime = 8, kAdsOutTime = 12, kReloadAdsTime = 16,
                 kAdsZoomFov = 20, kModeValueA = 24, kModeValueB = 28, kAdsSwayScale = 32, kAdsBobScale = 36,
                 kFireTimeScale = 40, kRangeScale = 44, kAdsFireThreshold = 48;
}  // namespace amb

// Sight parameters (a definition's own and an attachment's sight group): isScope is an
// int32, so the first flag byte, switchable, follows it.
namespace wsp {
constexpr size_t kIsScope = 0, kSwitchable = 4, kSightToggle = 5, kSecondMode = 6;
}  // namespace wsp

// Group records' sizes as the stream carries them (the loader reads these lengths).
namespace adg {
constexpr size_t kAmmoSize = 24;
constexpr size_t kDamageSize = 28;
constexpr size_t kAmmoCap = 0, kMaxAmmo = 4, kClipSize = 8, kShotCount = 12, kReloadAmmoAdd = 16, kReloadStartAdd = 20;
constexpr size_t kDamage = 0, kMinDamage = 4, kMeleeDamage = 8, kNearRange = 12, kFarRange = 16, kPlayerDamage = 20,
                 kMinPlayerDamage = 24;
}  // namespace adg

template <class T>
inline T BG_RecordValue(const void* record, size_t at) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof(T));
  return v;
}
template <class T>
inline void BG_SetRecordValue(void* record, size_t at, T v) {
  std::memcpy(static_cast<uint8_t*>(record) + at, &v, sizeof(T));
}
inline const char* BG_RecordText(const void* record, size_t at) {
  const char* t = BG_RecordValue<const char*>(record, at);
  return t ? t : "";
}
template <class T>
inline T* BG_RecordPointer(const void* record, size_t at) {
  return BG_RecordValue<T*>(record, at);
}
inline bool BG_DefActionFlag(const WeaponDef* def, wd::ActionFlag f) {
  return def && BG_RecordValue<uint8_t>(def, wd::kActionFlags + f) != 0;
}
inline bool BG_DefFlag(const WeaponDef* def, wd::Flag f) { return def && BG_RecordValue<uint8_t>(def,
    wd::kFlags + f) != 0; }
