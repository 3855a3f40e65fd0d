#pragma once
// Weapons and attachments described by the values the game rules read, built into described
// headers (zone_layouts_common.h) for FFW_AddDescribedAsset. Attachments are written inline
// in the weapon's attachment lists.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fastfile_writer/zone_layouts_common.h"

// Places of the values in the weapon header (WeaponCompleteDef).
constexpr uint32_t FFW_WEAPON_ADS_ZOOM_FOV = 144;
constexpr uint32_t FFW_WEAPON_CLIP_SIZE = 148;
constexpr uint32_t FFW_WEAPON_FIRE_TIME = 152;
constexpr uint32_t FFW_WEAPON_DUAL_FIRE_TIME = 156;
constexpr uint32_t FFW_WEAPON_PENETRATION_SCALE = 160;
constexpr uint32_t FFW_WEAPON_ADS_GUN_KICK_RECOVERY = 164;
constexpr uint32_t FFW_WEAPON_HIP_GUN_KICK_RECOVERY = 168;
constexpr uint32_t FFW_WEAPON_ALT_RAISE_TIME = 204;
constexpr uint32_t FFW_WEAPON_DUAL_ALT_RAISE_TIME = 208;
constexpr uint32_t FFW_WEAPON_FIRE_ANIM_TIME = 232;
constexpr uint32_t FFW_WEAPON_DUAL_FIRE_ANIM_TIME = 236;
constexpr uint32_t FFW_WEAPON_FIRST_RAISE_TIME = 240;
constexpr uint32_t FFW_WEAPON_DUAL_FIRST_RAISE_TIME = 244;
constexpr uint32_t FFW_WEAPON_HEARTBEAT_SENSOR = 248;  // byte

// Places of the values in the weapon definition (WeaponDef).
constexpr uint32_t FFW_WEAPDEF_WEAPON_TYPE = 144;
constexpr uint32_t FFW_WEAPDEF_WEAPON_CLASS = 148;
constexpr uint32_t FFW_WEAPDEF_PENETRATE_TYPE = 152;
constexpr uint32_t FFW_WEAPDEF_INVENTORY_TYPE = 156;
constexpr uint32_t FFW_WEAPDEF_FIRE_TYPE = 160;
constexpr uint32_t FFW_WEAPDEF_BURST_COOLDOWN = 164;
constexpr uint32_t FFW_WEAPDEF_OFFHAND_CLASS = 168;
constexpr uint32_t FFW_WEAPDEF_MAX_AMMO = 172;
// The HUD's scope overlay kind (int32: 0 none, 1 lock-on launcher, 2 sniper scope) and the
// scripts' count C (int32).
constexpr uint32_t FFW_WEAPDEF_OVERLAY_KIND = 176;
constexpr uint32_t FFW_WEAPDEF_SCRIPT_COUNT_C = 180;
constexpr uint32_t FFW_WEAPDEF_AMMO_CAP = 964;
constexpr uint32_t FFW_WEAPDEF_SHOT_COUNT = 968;
constexpr uint32_t FFW_WEAPDEF_SHARED_AMMO_CAP = 988;
constexpr uint32_t FFW_WEAPDEF_DAMAGE = 992;
constexpr uint32_t FFW_WEAPDEF_PLAYER_DAMAGE = 996;
constexpr uint32_t FFW_WEAPDEF_MELEE_DAMAGE = 1000;
// The normal and the dual-wield timing records: 51 int32 each (position n at + 4n).
constexpr uint32_t FFW_WEAPDEF_TIMINGS = 1004;
constexpr uint32_t FFW_WEAPDEF_DUAL_TIMINGS = 1208;
constexpr uint32_t FFW_WEAPDEF_FIRE_TIME_SCALE = 1588;  // float
constexpr uint32_t FFW_WEAPDEF_RANGE_SCALE = 1592;      // float
constexpr uint32_t FFW_WEAPDEF_RELOAD_AMMO_ADD = 1600;
constexpr uint32_t FFW_WEAPDEF_RELOAD_START_ADD = 1604;
// Aiming values: the ADS fire threshold (float), the 12 hip spread floats, the ADS rates per
// ms (floats) and the reload ADS time.
constexpr uint32_t FFW_WEAPDEF_ADS_FIRE_THRESHOLD = 1596;
constexpr uint32_t FFW_WEAPDEF_HIP_SPREAD = 1488;
// The sight parameters: int32 isScope, bytes switchable, sightToggle, secondMode.
constexpr uint32_t FFW_WEAPDEF_SIGHT_PARAMS = 1428;
// The two move speed scales (floats).
constexpr uint32_t FFW_WEAPDEF_MOVE_SPEED_SCALES = 1412;
// The two mode values (floats), after the move speed scales.
constexpr uint32_t FFW_WEAPDEF_MODE_VALUES = 1420;
// Sway floats: adsSwayAmplitude, hipSwayAmplitude, adsSwaySpeed, hipSwaySpeed, crouch scale,
// prone scale, ramp start, ramp length.
constexpr uint32_t FFW_WEAPDEF_SWAY = 1536;
constexpr uint32_t FFW_WEAPDEF_ADS_IN_RATE = 1636;
constexpr uint32_t FFW_WEAPDEF_ADS_OUT_RATE = 1640;
constexpr uint32_t FFW_WEAPDEF_RELOAD_ADS_TIME = 1644;
// The kick sets (aimed at 2000, hip at 2068; adsSpread between at 2064), each: int32 kick
// factor, then floats kick percent, view pitch min, max, yaw min, max, minimum strength, four
// spring values, gun pitch min, max, yaw min, max, minimum strength.
constexpr uint32_t FFW_WEAPDEF_ADS_KICK_SET = 2000;
constexpr uint32_t FFW_WEAPDEF_ADS_SPREAD = 2064;
constexpr uint32_t FFW_WEAPDEF_HIP_KICK_SET = 2068;
constexpr uint32_t FFW_WEAPDEF_ADS_KICK_FACTOR = FFW_WEAPDEF_ADS_KICK_SET;
constexpr uint32_t FFW_WEAPDEF_HIP_KICK_FACTOR = FFW_WEAPDEF_HIP_KICK_SET;
// Offhand values (int32): player anim type, fuse, prepare, hold, primed hold, detonate time
// and delay; then the byte flags noFire, fireOnlyOnGround, detonator, holdFire,
// lockOnRequired, clearanceRequired, waitForHold, cancelable, cookable, knife,
// unselectableEmpty.
constexpr uint32_t FFW_WEAPDEF_PLAYER_ANIM_TYPE = 1960;
constexpr uint32_t FFW_WEAPDEF_FUSE_TIME = 1964;
constexpr uint32_t FFW_WEAPDEF_OFFHAND_PREPARE_TIME = 1968;
constexpr uint32_t FFW_WEAPDEF_OFFHAND_HOLD_TIME = 1972;
constexpr uint32_t FFW_WEAPDEF_PRIMED_HOLD_TIME = 1976;
constexpr uint32_t FFW_WEAPDEF_DETONATE_TIME = 1980;
constexpr uint32_t FFW_WEAPDEF_DETONATE_DELAY = 1984;
constexpr uint32_t FFW_WEAPDEF_ACTION_FLAGS = 1988;
// A missile's drift: interval (float s), amplitude (float) and start distance (int32).
constexpr uint32_t FFW_WEAPDEF_WANDER = 2168;
// Missile values: guidance type (int32), steering acceleration, acceleration time (floats),
// stickiness (int32), the bullet ricochet chance (float), the flashbang inner radius (int32),
// the drift acceleration (float, after the wander values); the missile byte flags
// sticksToPlayers, sticksToVehicles, sticksToTurrets, randomStickAxis, timedDetonation, rolls,
// shieldImpactBonus, spinsWhenThrown, alwaysBreaksGlass. The two bounce tables are written
// from the description's parallelBounce and perpendicularBounce.
constexpr uint32_t FFW_WEAPDEF_GUIDANCE_TYPE = 1868;
constexpr uint32_t FFW_WEAPDEF_STEERING_ACCELERATION = 1872;
constexpr uint32_t FFW_WEAPDEF_ACCELERATION_TIME = 1876;
constexpr uint32_t FFW_WEAPDEF_STICKINESS = 1880;
constexpr uint32_t FFW_WEAPDEF_RICOCHET_CHANCE = 1884;
constexpr uint32_t FFW_WEAPDEF_FLASH_INNER_RADIUS = 1920;
// The aimed view offset scale (float).
constexpr uint32_t FFW_WEAPDEF_ADS_VIEW_OFFSET_SCALE = 1924;
constexpr uint32_t FFW_WEAPDEF_DRIFT_ACCELERATION = 2180;
constexpr uint32_t FFW_WEAPDEF_MISSILE_FLAGS = 2632;
constexpr uint32_t FFW_WEAPDEF_STICKS_TO_PLAYERS = FFW_WEAPDEF_MISSILE_FLAGS + 0;
constexpr uint32_t FFW_WEAPDEF_STICKS_TO_VEHICLES = FFW_WEAPDEF_MISSILE_FLAGS + 1;
constexpr uint32_t FFW_WEAPDEF_STICKS_TO_TURRETS = FFW_WEAPDEF_MISSILE_FLAGS + 2;
constexpr uint32_t FFW_WEAPDEF_RANDOM_STICK_AXIS = FFW_WEAPDEF_MISSILE_FLAGS + 3;
constexpr uint32_t FFW_WEAPDEF_TIMED_DETONATION = FFW_WEAPDEF_MISSILE_FLAGS + 4;
constexpr uint32_t FFW_WEAPDEF_ROLLS = FFW_WEAPDEF_MISSILE_FLAGS + 5;
constexpr uint32_t FFW_WEAPDEF_SHIELD_IMPACT_BONUS = FFW_WEAPDEF_MISSILE_FLAGS + 6;
constexpr uint32_t FFW_WEAPDEF_SPINS_WHEN_THROWN = FFW_WEAPDEF_MISSILE_FLAGS + 7;
constexpr uint32_t FFW_WEAPDEF_ALWAYS_BREAKS_GLASS = FFW_WEAPDEF_MISSILE_FLAGS + 8;
constexpr uint32_t FFW_WEAPDEF_BOUNCE_SURFACES = 31;
// Turret values: the stance (int32), the yaw and pitch convergence times, the maximum range
// and the spread (floats), the four turn speeds (pitch min, max, yaw min, max), the
// player-animation scale (floats), the use and drop hint indices (int32), the sweep speed,
// acceleration and pause and the overheat penalty (floats), the spin-up byte; the three sound
// names are written from the description's turret sound names.
constexpr uint32_t FFW_WEAPDEF_TURRET_STANCE = 2232;
constexpr uint32_t FFW_WEAPDEF_TURRET_CONVERGENCE = 2236;
constexpr uint32_t FFW_WEAPDEF_TURRET_MAX_RANGE = 2244;
constexpr uint32_t FFW_WEAPDEF_TURRET_SPREAD = 2264;
constexpr uint32_t FFW_WEAPDEF_TURRET_TURN_SPEEDS = 2268;
constexpr uint32_t FFW_WEAPDEF_TURRET_ANIM_SCALE = 2284;
constexpr uint32_t FFW_WEAPDEF_TURRET_HINT_INDICES = 2288;
constexpr uint32_t FFW_WEAPDEF_TURRET_SWEEP = 2304;
constexpr uint32_t FFW_WEAPDEF_TURRET_OVERHEAT_PENALTY = 2316;
constexpr uint32_t FFW_WEAPDEF_TURRET_SPIN_UP = 2648;
// Mounted weapons (floats): heat rate, cool rate, spin-up time, spin-down time.
constexpr uint32_t FFW_WEAPDEF_HEAT_RATE = 2216;
constexpr uint32_t FFW_WEAPDEF_SPIN_UP_TIME = 2224;
// The aimed bob amount and factor (floats).
constexpr uint32_t FFW_WEAPDEF_ADS_BOB_AMOUNT = 2184;
constexpr uint32_t FFW_WEAPDEF_ADS_BOB_FACTOR = 2188;
// The sprint duration scale (float), the equipment sound type (int32) and the four turret
// arcs (floats).
constexpr uint32_t FFW_WEAPDEF_SPRINT_DURATION_SCALE = 2192;
constexpr uint32_t FFW_WEAPDEF_EQUIPMENT_SOUND_TYPE = 2196;
constexpr uint32_t FFW_WEAPDEF_TURRET_ARCS = 2200;
// The position sway (floats). Three moving sets of 52 bytes, standing, crouched, prone: the
// move-speed threshold, then position, angle, forward position and forward angle offsets (3
// floats each). Then the smoothing rates (position and angle standing, the same prone) and
// the blocked states' offset length.
constexpr uint32_t FFW_WEAPDEF_MOVE_SETS = 664;
constexpr uint32_t FFW_WEAPDEF_MOVE_SET_SIZE = 52;
constexpr uint32_t FFW_WEAPDEF_SWAY_RATES = 820;
constexpr uint32_t FFW_WEAPDEF_BLOCKED_OFFSET_LENGTH = 836;
// Stance offsets, crouched then prone (16 bytes each): position (3 floats), aimed pitch.
constexpr uint32_t FFW_WEAPDEF_STANCE_OFFSETS = 1648;
// The lag limits (2), the hip and aimed lag sets (rate, then the angle pitch, angle yaw,
// position side and position up gains), the shock lag factor, the spring pitch and yaw limits.
constexpr uint32_t FFW_WEAPDEF_LAG_LIMITS = 1696;
constexpr uint32_t FFW_WEAPDEF_LAG_SETS = 1704;
constexpr uint32_t FFW_WEAPDEF_SHOCK_LAG_FACTOR = 1744;
constexpr uint32_t FFW_WEAPDEF_SPRING_LIMITS = 1748;
constexpr uint32_t FFW_WEAPDEF_MIN_DAMAGE = 1620;
constexpr uint32_t FFW_WEAPDEF_MIN_PLAYER_DAMAGE = 1624;
constexpr uint32_t FFW_WEAPDEF_NEAR_RANGE = 1628;  // float
// Projectile values: int32 explosionRadius, inner and outer damage, float cone angle, two
// float bullet explosion scales, int32 speed, up speed, arming distance, float lifetime.
constexpr uint32_t FFW_WEAPDEF_PROJECTILE = 1768;
constexpr uint32_t FFW_WEAPDEF_EXPLOSION_KIND = 1824;
// hasMeleeValues (byte), then floats meleeAssistRate, meleeRange, meleeBoxExtentB, lungeRange,
// meleeBoxExtentA from +4.
constexpr uint32_t FFW_WEAPDEF_MELEE_VALUES = 2376;
constexpr uint32_t FFW_WEAPDEF_FAR_RANGE = 1632;   // float
// The byte flags from here, one byte each in this order: linksAmmoByName, usesChargeValue,
// adsNeedsAmmo, fastReloadAllowed, rifleBullets, bulletImpactFlag, rechamberAfterShot, usesAds,
// canHoldBreath, hasVariableZoom, adsWhileRechambering, explosiveBullets, waitsForAds,
// reloadsWholeAdds, segmentedReload, countedReload, blocksProne, isSilenced, explosionFacesUp,
// explosionAlongTravel, explodesOnImpact, sightToggleAllowed, sightSecondModeAllowed,
// adsSpreadIgnoresSights, altAnimSelect, noAttachments, clipOnly, refillable, freezesMovement.
constexpr uint32_t FFW_WEAPDEF_FLAGS = 2600;
constexpr uint32_t FFW_WEAPDEF_LINKS_AMMO_BY_NAME = FFW_WEAPDEF_FLAGS + 0;
constexpr uint32_t FFW_WEAPDEF_USES_CHARGE_VALUE = FFW_WEAPDEF_FLAGS + 1;
constexpr uint32_t FFW_WEAPDEF_RECHAMBER = FFW_WEAPDEF_FLAGS + 6;
constexpr uint32_t FFW_WEAPDEF_USES_ADS = FFW_WEAPDEF_FLAGS + 7;
constexpr uint32_t FFW_WEAPDEF_CAN_HOLD_BREATH = FFW_WEAPDEF_FLAGS + 8;
constexpr uint32_t FFW_WEAPDEF_WAITS_FOR_ADS = FFW_WEAPDEF_FLAGS + 12;
constexpr uint32_t FFW_WEAPDEF_RELOADS_WHOLE_ADDS = FFW_WEAPDEF_FLAGS + 13;
constexpr uint32_t FFW_WEAPDEF_SEGMENTED_RELOAD = FFW_WEAPDEF_FLAGS + 14;
constexpr uint32_t FFW_WEAPDEF_COUNTED_RELOAD = FFW_WEAPDEF_FLAGS + 15;
constexpr uint32_t FFW_WEAPDEF_ALT_ANIM_SELECT = FFW_WEAPDEF_FLAGS + 24;
constexpr uint32_t FFW_WEAPDEF_NO_ATTACHMENTS = FFW_WEAPDEF_FLAGS + 25;
constexpr uint32_t FFW_WEAPDEF_CLIP_ONLY = FFW_WEAPDEF_FLAGS + 26;
constexpr uint32_t FFW_WEAPDEF_REFILLABLE = FFW_WEAPDEF_FLAGS + 27;
constexpr uint32_t FFW_WEAPDEF_FREEZES_MOVEMENT = FFW_WEAPDEF_FLAGS + 28;
// The scripts' flag byte C, after the dual-wield lock (2629) and clip-fraction (2630) bytes.
constexpr uint32_t FFW_WEAPDEF_SCRIPT_FLAG_C = 2631;
// The byte that marks a weapon used without ammunition.
constexpr uint32_t FFW_WEAPDEF_NO_AMMO = 2672;

// Places in the attachment header.
constexpr uint32_t FFW_ATTACH_TYPE = 16;
constexpr uint32_t FFW_ATTACH_WEAPON_TYPE_OVERRIDE = 20;
constexpr uint32_t FFW_ATTACH_WEAPON_CLASS_OVERRIDE = 24;
// The attachment's count C for the scripts (int32, 0 keeps the weapon's) and its scale (float at
// 276, 0 counts as 1).
constexpr uint32_t FFW_ATTACH_SCRIPT_COUNT_C = 28;
constexpr uint32_t FFW_ATTACH_SCRIPT_COUNT_C_SCALE = 276;
// Group references: records written as plain bytes of their size.
constexpr uint32_t FFW_ATTACH_FIRE_GROUP = 56;        // 32 bytes
constexpr uint32_t FFW_ATTACH_AIM_GROUP = 64;         // 9 bytes
constexpr uint32_t FFW_ATTACH_RELOAD_GROUP = 72;      // 2 bytes
constexpr uint32_t FFW_ATTACH_USAGE_GROUP = 80;       // 3 bytes
constexpr uint32_t FFW_ATTACH_HANDLING_GROUP = 96;    // 12 bytes
constexpr uint32_t FFW_ATTACH_AMMO_GROUP = 104;       // 24 bytes
constexpr uint32_t FFW_ATTACH_DAMAGE_GROUP = 112;     // 28 bytes
constexpr uint32_t FFW_ATTACH_LOCATION_DAMAGE = 120;  // 76 bytes
constexpr uint32_t FFW_ATTACH_SWAY_GROUP = 128;       // 24 bytes
constexpr uint32_t FFW_ATTACH_PRIMARY_MODE = 136;     // 64 bytes
constexpr uint32_t FFW_ATTACH_SECONDARY_MODE = 144;   // 64 bytes
// Mode block floats: adsSpread, adsViewOffsetScale, adsInTime, adsOutTime, reloadAdsTime
// (int32), adsZoomFov, modeValueA, modeValueB, adsSwayScale, adsBobScale, fireTimeScale,
// rangeScale, adsFireThreshold.
constexpr uint32_t FFW_MODE_VALUES = 24;
constexpr uint32_t FFW_MODE_FIRE_TIME_SCALE = 40;
constexpr uint32_t FFW_MODE_RANGE_SCALE = 44;
constexpr uint32_t FFW_ATTACH_HIP_SPREAD = 152;       // 24 bytes
constexpr uint32_t FFW_ATTACH_VIEW_KICK = 160;        // 24 bytes
constexpr uint32_t FFW_ATTACH_GUN_KICK = 168;         // 48 bytes
constexpr uint32_t FFW_ATTACH_SIGHT_GROUP = 176;      // 88 bytes
constexpr uint32_t FFW_ATTACH_PROJECTILE_GROUP = 216; // 144 bytes
// The projectile group (144 bytes): int32 radius, inner, outer damage, float cone angle,
// int32 speed, up speed, arming distance, float lifetime, the weapon name at +32, int32
// explosion kind at +48, bytes faces-up and explodes-on-impact at +64 and +65.
// Scales, floats in this order from here: ammo, nearRange, farRange, meleeTime, fireTime,
// sway, primaryMode, secondaryMode, hipSpread, viewKick, gunKick, gunKickRecovery; then the
// bytes showsFoldedSights and sharesAmmo.
constexpr uint32_t FFW_ATTACH_SCALES = 224;
constexpr uint32_t FFW_ATTACH_SHOWS_FOLDED_SIGHTS = 272;
constexpr uint32_t FFW_ATTACH_SHARES_AMMO = 273;

// Little-endian values into a record.
void FFW_PutU8(std::vector<uint8_t>* bytes, uint32_t at, uint8_t v);
void FFW_PutI32(std::vector<uint8_t>* bytes, uint32_t at, int32_t v);
void FFW_PutF32(std::vector<uint8_t>* bytes, uint32_t at, float v);

struct FFWAttachmentDescription {
  std::string name;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(280);  // the header's plain values
  std::map<uint32_t, std::vector<uint8_t>> groups;          // by reference place
  std::string fireRumble, meleeImpactRumble;                // the rumble group, when either is set
  std::string projectileWeaponName;                         // in the projectile group
};

struct FFWWeaponAnimOverride {
  uint16_t attachmentIdA, attachmentIdB;
  int32_t animSlot, time, altTime;
};
struct FFWWeaponComboValues {
  int32_t attachmentId, value1, value2, value3;
};

struct FFWWeaponDescription {
  std::string name;
  std::string altWeaponName;
  std::string ammoName, clipName, sharedAmmoCapName;
  std::string projectileWeaponName, fireRumble, meleeImpactRumble;
  // Velocity factors by surface type (at most 31 each; missing entries are 0); empty: no table.
  std::vector<float> parallelBounce, perpendicularBounce;
  // The weapon's own damage multiplier per hit location (22 entries); empty: none.
  std::vector<float> locationDamage;
  std::string turretFiringLoopSound, turretFireEndSound, turretSweepLoopSound;
  std::vector<uint8_t> header = std::vector<uint8_t>(296);  // plain values of the header
  std::vector<uint8_t> def = std::vector<uint8_t>(2712);    // plain values of the definition
  std::array<std::optional<FFWAttachmentDescription>, 6> scopes;
  std::array<std::optional<FFWAttachmentDescription>, 3> altModes;
  std::array<std::optional<FFWAttachmentDescription>, 8> others;
  std::vector<FFWWeaponAnimOverride> animOverrides;
  std::vector<FFWWeaponComboValues> comboValues;
};

bool FFW_BuildAttachment(const FFWAttachmentDescription& attachment, FFWNode* header, std::string* error);
bool FFW_BuildWeapon(const FFWWeaponDescription& weapon, FFWNode* header, std::string* error);
