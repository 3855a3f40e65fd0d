#pragma once
// Test support for the weapon step: one player state driven through weapon steps of given
// buttons and milliseconds, with the events each step raised.
#include <memory>
#include <vector>

#include "game/shared/movement/bg_move_services.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_state_machine.h"
#include "weapon_fixture.h"

namespace weapontest {

// Places in the timing records (position n at + 4n).
enum TimingPos : int32_t {
  kTFireDelay = 0,
  kTRechamber = 4,
  kTRechamberEject = 6,
  kTReload = 12,
  kTReloadEmpty = 14,
  kTReloadAdd = 15,
  kTReloadEmptyAdd = 16,
  kTReloadStart = 17,
  kTReloadStartAdd = 18,
  kTReloadEnd = 19,
  kTDrop = 20,
  kTRaise = 21,
  kTAltDrop = 22,
  kTQuickDrop = 23,
  kTQuickRaise = 24,
  kTEmptyRaise = 26,
  kTEmptyDrop = 27,
};

inline void SetTime(FFWWeaponDescription* w, int32_t position, int32_t ms) {
  FFW_PutI32(&w->def, FFW_WEAPDEF_TIMINGS + 4 * position, ms);
  FFW_PutI32(&w->def, FFW_WEAPDEF_DUAL_TIMINGS + 4 * position, ms);
}

// A bullet weapon of the given fire type, clip and fire time, held in the hands.
inline FFWWeaponDescription Gun(const char* name, int32_t fireType, int32_t clip, int32_t fireTime) {
  FFWWeaponDescription w = Weapon(name);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
  FFW_PutI32(&w.def, FFW_WEAPDEF_FIRE_TYPE, fireType);
  FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, clip);
  FFW_PutI32(&w.header, FFW_WEAPON_FIRE_TIME, fireTime);
  FFW_PutI32(&w.header, FFW_WEAPON_DUAL_FIRE_TIME, fireTime);
  FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, 200);
  return w;
}

class WeaponStepFixture : public WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    ResetPlayer();
  }

  // A freshly spawned player with nothing held.
  void ResetPlayer() {
    ps_ = std::make_unique<PlayerState>();
    *ps_ = PlayerState{};
    ps_->groundEntity = 2046;
    ps_->vehicleEnt = 2047;
    ps_->returnGrenadeOwner = 2047;
    pm_ = PlayerMoveContext{};
    pm_.player = ps_.get();
    pm_.side = PMOVE_SIDE_SERVER;
    pml_ = PlayerMoveLocals{};
    pml_.onGround = true;  // the player stands on the ground
  }

  // Holds the weapon (raised before) with the clip and reserve given, and makes it current.
  void Hold(uint32_t weapon, int32_t clip, int32_t reserve, bool current = true) {
    ASSERT_TRUE(BG_GivePlayerWeapon(ps_.get(), weapon));
    BG_GetWeaponSlotState(ps_.get(), weapon)->raisedBefore = 1;
    BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipIndex(weapon, false), 0, clip);
    BG_SetReserveAmmo(ps_.get(), BG_GetWeaponAmmoIndex(weapon, false), reserve);
    if (current) {
      ps_->currentWeapon = weapon;
      pm_.command.selectedWeapon = weapon;
    }
  }

  // One weapon step; returns the events it raised.
  std::vector<int32_t> Step(uint32_t buttons, int32_t msec) {
    return StepSelecting(buttons, msec, pm_.command.selectedWeapon);
  }
  std::vector<int32_t> StepSelecting(uint32_t buttons, int32_t msec, uint32_t selected) {
    pm_.previousCommand = pm_.command;
    pm_.command.buttonBits = buttons;
    pm_.command.selectedWeapon = selected;
    time_ += msec;
    pm_.command.time = time_;
    pml_.stepMsec = msec;
    pml_.stepSeconds = static_cast<float>(msec) * 0.001f;
    const int32_t before = ps_->events.sequence;
    BG_RunWeapons(&pm_, &pml_);
    std::vector<int32_t> events;
    for (int32_t s = before; s != ps_->events.sequence; s = (s + 1) & 0xff)
      events.push_back(ps_->events.events[s & 3].event);
    return events;
  }

  const WeaponHandState& Hand(int32_t h = 0) const { return ps_->weaponHands[h]; }
  int32_t Clip(int32_t h = 0) const { return BG_GetPlayerClipAmmo(ps_.get(), ps_->currentWeapon, false, h); }
  int32_t Reserve() const { return BG_GetReserveAmmo(ps_.get(), ps_->currentWeapon, false); }
  int32_t AnimNumber(int32_t h = 0) const { return Hand(h).anim & 0x7FF; }

  std::unique_ptr<PlayerState> ps_;
  PlayerMoveContext pm_{};
  PlayerMoveLocals pml_{};
  int32_t time_ = 100000;  // the command time: server time, well past the start
};

}  // namespace weapontest
