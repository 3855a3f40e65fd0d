/*
 * Builds a throwaway weapon registry for one test at a time. Constructing the table saves the
 * global registry, clears it and adds the "none" entry. Each later add creates two zeroed records,
 * fills them through byte offsets and publishes their pointers under the next index. That index is
 * what a test passes on to arm a player state. Destruction puts the saved registry back, so the
 * indices and record pointers are good only while the table lives.
 */
#pragma once
// Test support: a small weapon table registered in memory (index 0 is "none"), with the
// values the bot brain reads set by name, and helpers that arm a player state with them.
#include <cstring>
#include <deque>
#include <string>

#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"

struct BotWeapon {
  int32_t type = WEAPTYPE_BULLET;
  int32_t cls = WEAPCLASS_RIFLE;
  int32_t inventory = WEAPINVENTORY_PRIMARY;
  int32_t offhandClass = 0;
  int32_t fireType = WEAPON_FIRETYPE_FULLAUTO;
  int32_t clipSize = 30;
  float nearRange = 1000.0f, farRange = 2000.0f, botRange = 1000.0f;
  float reloadFraction = 0.3f;
  int32_t reloadTime = 2000;
  int32_t speed = 0, upSpeed = 0, forwardSpeed = 0;
  int32_t fuseTime = 0;
  bool noAmmo = false, vehicleOnly = false, cookable = false;
  // Indices are handed out in order, so a pair can name each other before both exist: the first
  // two weapons added get 1 and 2, and use altIndex 2 and 1.
  int32_t altIndex = 0;  // the alternate weapon's index
};

class BotWeaponTable {
 public:
  BotWeaponTable() {
    saved_ = bg_weaponRegistry;
    std::memset(static_cast<void*>(&bg_weaponRegistry), 0, sizeof(bg_weaponRegistry));
    // Takes index 0, so the first weapon a test adds gets 1 and a zero slot in a player state can
    // mean empty.
    Add(BotWeapon{WEAPTYPE_NONE});
  }
  // The body runs before the members are destroyed, so the global registry stops pointing at the
  // records before they are freed.
  ~BotWeaponTable() { bg_weaponRegistry = saved_; }
  BotWeaponTable(const BotWeaponTable&) = delete;
  BotWeaponTable& operator=(const BotWeaponTable&) = delete;

  uint32_t Add(const BotWeapon& w) {
    const int32_t i = bg_weaponRegistry.count++;
    complete_.emplace_back();
    defs_.emplace_back();
    WeaponCompleteDef* cd = &complete_.back();
    WeaponDef* d = &defs_.back();
    std::memset(static_cast<void*>(cd), 0, sizeof(*cd));
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    names_.push_back("weapon" + std::to_string(i));
    cd->name = names_.back().c_str();
    cd->weapDef = d;
    d->name = cd->name;
    BG_SetRecordValue<int32_t>(cd, wcd::kClipSize, w.clipSize);
    BG_SetRecordValue<int32_t>(cd, wcd::kAltWeaponIndex, w.altIndex);
    BG_SetRecordValue<int32_t>(d, wd::kWeaponType, w.type);
    BG_SetRecordValue<int32_t>(d, wd::kWeaponClass, w.cls);
    BG_SetRecordValue<int32_t>(d, wd::kInventoryType, w.inventory);
    BG_SetRecordValue<int32_t>(d, wd::kOffhandClass, w.offhandClass);
    BG_SetRecordValue<int32_t>(d, wd::kFireType, w.fireType);
    BG_SetRecordValue<float>(d, wd::kNearRange, w.nearRange);
    BG_SetRecordValue<float>(d, wd::kFarRange, w.farRange);
    // The records start zeroed, so a scale not set here would read as 0 rather than neutral.
    BG_SetRecordValue<float>(d, wd::kRangeScale, 1.0f);
    BG_SetRecordValue<float>(d, wd::kFireTimeScale, 1.0f);
    BG_SetRecordValue<float>(d, wd::kBotRange, w.botRange);
    BG_SetRecordValue<float>(d, wd::kReloadFraction, w.reloadFraction);
    // Timing words are four bytes each: slot 12 lies 48 bytes past the start of the timings, slot
    // 14 lies 56.
    BG_SetRecordValue<int32_t>(d, wd::kTimings + 4 * kReloadTimingSlot, w.reloadTime);
    BG_SetRecordValue<int32_t>(d, wd::kTimings + 4 * kReloadEmptyTimingSlot, w.reloadTime);
    BG_SetRecordValue<int32_t>(d, 1792, w.speed);  // the projectile's speed and up speed
    BG_SetRecordValue<int32_t>(d, 1796, w.upSpeed);
    BG_SetRecordValue<int32_t>(d, wd::kThrowForwardSpeed, w.forwardSpeed);
    BG_SetRecordValue<int32_t>(d, wd::kFuseTime, w.fuseTime);
    BG_SetRecordValue<uint8_t>(d, wd::kNoAmmo, w.noAmmo ? 1 : 0);
    BG_SetRecordValue<uint8_t>(d, wd::kVehicleOnly, w.vehicleOnly ? 1 : 0);
    BG_SetRecordValue<uint8_t>(d, wd::kActionFlags + wd::kCookable, w.cookable ? 1 : 0);
    bg_weaponRegistry.completeDefs[i] = cd;
    bg_weaponRegistry.defs[i] = d;
    return static_cast<uint32_t>(i);
  }

  // Puts the weapon into the first free slot with a clip and a reserve.
  static void Give(PlayerState* ps, uint32_t w, int32_t clip, int32_t reserve) {
    for (uint32_t& h : ps->heldWeapons)
      if (h == 0) {
        h = w;
        break;
      }
    // An entry already keyed to this weapon is reused, so giving it again overwrites its clip,
    // whereas the held list above takes another slot.
    for (ClipEntry& c : ps->clips)
      if (c.key == 0 || c.key == w) {
        c.key = w;
        c.amounts[0] = clip;
        break;
      }
    for (AmmoEntry& a : ps->ammo)
      if (a.key == 0 || a.key == w) {
        a.key = w;
        a.count = reserve;
        break;
      }
  }

  // The positions of the reload and empty-reload times among the 51 timing words.
  static constexpr int32_t kReloadTimingSlot = 12, kReloadEmptyTimingSlot = 14;

 private:
  WeaponRegistry saved_;
  // Deques keep their elements in place as they grow at the end; the registry and the name
  // pointers hold raw addresses into them.
  std::deque<WeaponCompleteDef> complete_;
  std::deque<WeaponDef> defs_;
  std::deque<std::string> names_;
};
