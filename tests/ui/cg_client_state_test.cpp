// The client game's queries over hand-filled predicted player states, client game records and
// entity poses; the client row of the shared entity callbacks; weapon display names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "game/shared/movement/bg_pmove.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game_shared/weapon_fixture.h"
#include "ui/cg_dvars.h"
#include "ui/cg_trace_services.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cg_hud.h"
#include "ui/client/cg_pose.h"

namespace {

// Checks the client game's queries by writing straight into the records that the CG_ accessors
// return for client 0 and then asking one query at a time. Those records outlive a test, so what a
// case writes stays until something clears it: ClientQueries wipes them around its tests, while
// the two weapon fixtures clear only what they set themselves. Poses are filled first, then the
// player state that points at them by entity number, then the query runs. The weapon fixtures also
// load and register weapons before a test, because names and zoom values are looked up by the
// registered index.
void ResetClient() {
  std::memset(static_cast<void*>(CG_GetPredictedState(0)), 0, sizeof(CgPredictedState));
  *CG_GetClientGame(0) = CgClientGame{};
  *CG_GetMutableGameState() = CgGameState{};
  *CG_GetHudView(0) = CgHudView{};
  for (int32_t i = 0; i < CG_ACTION_SLOTS; ++i) CG_GetActionSlots(0)[i] = CgActionSlot{};
  // Only entities 0 to 63 are cleared, so a case must pose entities below 64 or its pose leaks
  // into later tests.
  for (int32_t e = 0; e < 64; ++e) *CG_GetEntityPose(0, e) = EntityPose{};
  PlayerState& ps = CG_GetPredictedState(0)->ps;
  // Zero is a real entity number, so after the wipe the player would seem to ride entity 0 and to
  // have it as turret. Both fields need the explicit "none" value.
  ps.vehicleEnt = ENTITYNUM_NONE;
  ps.turretEnt = ENTITYNUM_NONE;
}

// Fills the pose in place and returns it so that a caller can add an origin, angles or a box. Only
// the number, kind, weapon and record flags are written; everything else keeps its earlier value.
// Bit 0 of recordFlags marks the pose active, and any other record flag is overwritten.
EntityPose* Pose(int32_t entity, int32_t type, uint32_t weapon, bool active = true) {
  EntityPose* pose = CG_GetEntityPose(0, entity);
  pose->state.entityNum = entity;
  pose->state.kind = type;
  pose->state.weapon = weapon;
  pose->recordFlags = active ? 1 : 0;
  return pose;
}

// Resets before and after each test, so it neither depends on what another suite left in client 0
// nor leaves anything behind for one.
class ClientQueries : public ::testing::Test {
 protected:
  void SetUp() override { ResetClient(); }
  void TearDown() override { ResetClient(); }
  static PlayerState& Ps() { return CG_GetPredictedState(0)->ps; }
};

TEST_F(ClientQueries, ReloadingIsAnyHandInTheFiveReloadStates) {
  // The reload states run from 8 to 12. The row with 7 and 13 holds the neighbours on both sides,
  // and a single hand in the range is enough.
  const struct {
    int32_t right, left;
    bool reloading;
  } cases[] = {{0, 0, false}, {8, 0, true}, {0, 12, true}, {7, 13, false}, {10, 10, true}};
  for (const auto& c : cases) {
    Ps().weaponHands[0].state = c.right;
    Ps().weaponHands[1].state = c.left;
    EXPECT_EQ(CG_IsReloading(), c.reloading) << c.right << " " << c.left;
  }
}

TEST_F(ClientQueries, LockOnBitsAndTheBlink) {
  // The period is 1000 / rate ms, and the marker shows in odd periods. At rate 2 the period is 500
  // ms: time 400 falls in period 0 (off), 600 in period 1 (on). Time -600 gives period -1, whose
  // remainder by 2 is -1 in C++, so a test for exactly 1 would miss it. Rate 5000 gives 0.2 ms,
  // which becomes 0 and must not be divided by. Rate 1e-7 gives 1e10 ms, more than an int32_t can
  // hold.
  const struct {
    int32_t flags;
    float rate;
    int32_t time;
    bool blink;
  } cases[] = {
      {0x2, 0.5f, 0, true},     // locked: always on
      {0x0, 2.0f, 600, false},  // not locking
      {0x1, 0.0f, 600, true},   // no rate while locking
      {0x1, 2.0f, 400, false},  // 500 ms periods: the first is off
      {0x1, 2.0f, 600, true},
      {0x1, 2.0f, -600, true},  // a negative odd period counts as odd
      {0x1, 5000.0f, 3, true},  // a period of 0 ms stays on
      {0x1, 1e-7f, 2000000000, false},     // a period beyond the clock: still in its first half
      {0x1, 1e-7f, -2000000000, false},
      {0x1, std::nanf(""), 600, true},     // no usable rate: like no rate
      {0x1, -INFINITY, 600, true},
      {0x1, INFINITY, 600, true},          // a period of 0 ms
  };
  for (const auto& c : cases) {
    Ps().lockOn[0] = c.flags;
    CG_GetMutableGameState()->time = c.time;
    EXPECT_EQ(CG_WeaponLockBlink(c.rate), c.blink) << c.flags << " " << c.rate << " " << c.time;
  }
  // Locking (0x1), attack from the top (0x4) and too close (0x10) are read independently, while
  // the direct attack has a bit of its own that is not set here.
  Ps().lockOn[0] = 0x1 | 0x4 | 0x10;
  EXPECT_TRUE(CG_IsWeaponLocking());
  EXPECT_EQ(CG_IsWeaponLocked(), 0);
  EXPECT_EQ(CG_IsWeaponAttackTop(), 1);
  EXPECT_EQ(CG_IsWeaponAttackDirect(), 0);
  EXPECT_EQ(CG_IsWeaponLockTooClose(), 1);
  // With both bits set, locked (0x2) wins over locking (0x1).
  Ps().lockOn[0] = 0x3;
  EXPECT_FALSE(CG_IsWeaponLocking()) << "already locked";
}

TEST_F(ClientQueries, TheWeaponInUseComesFromTheTurretTheUsedEntityOrTheVehicle) {
  Pose(5, CG_ET_TURRET, 0x21);
  Pose(6, CG_ET_SCRIPTMOVER, 0x22);
  Pose(7, CG_ET_HELICOPTER, 0x23);
  Pose(8, CG_ET_HELICOPTER, 0x24, false);
  // Each entity has its own weapon number, so the result shows which source was used. The sources
  // are tried in order and do not fall through: with a turret flag set but the turret unused the
  // answer is 0, although entities 6 and 7 could supply a weapon. The seat flag 0x200000 likewise
  // reads useEnt alone, so the inactive helicopter 8 gives 0 even with the active 7 in vehicleEnt.
  const struct {
    const char* what;
    uint32_t entityFlags, statusFlags;
    int32_t turretUsed, turretEnt, useEnt, vehicleEnt;
    int32_t weapon;
  } cases[] = {
      {"a turret not in use", 0x800, 0, 0, 5, 6, 7, 0},
      {"the turret in use", 0x1000, 0, 1, 5, 6, 7, 0x21},
      {"a turret in use without an entity", 0x2000, 0, 1, 2047, 6, 7, 0},
      {"the used entity", 0, PS_STATUS_USING_ENTITY, 0, 5, 6, 7, 0x22},
      {"the active helicopter ridden", 0, 0, 0, 5, 6, 7, 0x23},
      {"an inactive helicopter", 0, 0, 0, 5, 6, 8, 0},
      {"nothing", 0, 0, 0, 5, 6, 2047, 0},
      {"the seat's active helicopter", 0x200000, 0, 0, 5, 7, 2047, 0x23},
      {"the seat's inactive helicopter", 0x200000, 0, 0, 5, 8, 7, 0},
      {"a seat whose used entity is no vehicle", 0x200000, 0, 0, 5, 6, 7, 0},
  };
  for (const auto& c : cases) {
    Ps().entityFlags = c.entityFlags;
    Ps().statusFlags = c.statusFlags;
    Ps().turretUsed = c.turretUsed;
    Ps().turretEnt = c.turretEnt;
    Ps().useEnt = c.useEnt;
    Ps().vehicleEnt = c.vehicleEnt;
    EXPECT_EQ(CG_GetWeaponInUse(&Ps(), 0), c.weapon) << c.what;
  }
  // The shared rules ask through the client row.
  CG_InstallEntitySideCallbacks();
  // useEnt 6 and vehicleEnt 7 remain from the table's last row, so 0x21 also shows that the turret
  // goes first.
  Ps().entityFlags = 0x1000;
  Ps().turretUsed = 1;
  Ps().turretEnt = 5;
  EXPECT_EQ(g_entitySideCallbacks[PMOVE_SIDE_CLIENT].usedEntityWeapon(&Ps(), 0), 0x21);
  EXPECT_EQ(g_entitySideCallbacks[PMOVE_SIDE_CLIENT].trace, &CG_TraceWithFlags);
}

TEST_F(ClientQueries, TheTransformSlotAnswersForActivePosesByKind) {
  CG_InstallEntitySideCallbacks();
  auto transform = g_entitySideCallbacks[PMOVE_SIDE_CLIENT].entityTransform;
  EntityPose* player = Pose(3, CG_ET_PLAYER, 0);
  player->origin[0] = 10.0f;
  player->angles[1] = 90.0f;
  player->solid = 15u | 1u << 8 | 102u << 16;
  Pose(4, CG_ET_SCRIPTMOVER, 0);
  Pose(9, CG_ET_PLAYER, 0, false);
  const struct {
    int32_t entity, kind;
    // A player answers kinds 0 and 1, a script mover only kind 0. Kind 2 is refused even for a
    // player, and an inactive pose is refused whatever its type.
    bool answered;
  } cases[] = {{3, 0, true}, {3, 1, true}, {4, 0, true}, {4, 1, false}, {3, 2, false}, {9, 0, false}};
  player->modelIndex = 7;
  for (const auto& c : cases) {
    EntityTransform t{};
    t.kind = c.kind;
    EXPECT_EQ(transform(0, c.entity, &t), c.answered) << c.entity << " kind " << c.kind;
    if (c.answered && c.entity == 3) {
      EXPECT_EQ(t.origin[0], 10.0f);
      EXPECT_EQ(t.angles[1], 90.0f);
    }
    // Kind 0 hands over the model index, as the server row does.
    if (c.answered && c.kind == 0 && c.entity == 3) {
      EXPECT_EQ(t.reserved, 7);
    }
    // Kind 1 gives the standing box the server gives, not the entity's networked box.
    if (c.answered && c.kind == 1) {
      // Stops the test here on a null model, since the box is read through this pointer next. A
      // middle of 35 with a half height of 35 makes the box run from z 0 to 70.
      ASSERT_NE(t.collisionModel, nullptr);
      const Bounds* box = static_cast<const Bounds*>(t.collisionModel);
      EXPECT_EQ(box->halfSize[0], 15.0f);
      EXPECT_EQ(box->midPoint[2], 35.0f);
      EXPECT_EQ(box->halfSize[2], 35.0f);
    }
  }
}

TEST_F(ClientQueries, RadarEmpAndKillcamStates) {
  CgPredictedState* s = CG_GetPredictedState(0);
  CgClientGame* g = CG_GetClientGame(0);
  EXPECT_FALSE(CG_IsRadarJammed());
  g->radarJamIntensity = 0.5f;
  EXPECT_TRUE(CG_IsRadarJammed());
  EXPECT_EQ(CG_GetRadarJamIntensity(), 0.5f);
  // Immunity makes the reported intensity 0 while the stored 0.5 stays as it was.
  s->immunityFlags = 0x4000;
  EXPECT_EQ(CG_IsRadarJamImmune(), 1);
  EXPECT_EQ(CG_GetRadarJamIntensity(), 0.0f);
  g->radarJamIntensity = 0.0f;
  // The jammed flag is enough by itself: the intensity is now 0 and the immunity bit is still set,
  // yet the radar counts as jammed.
  s->radarJammed = 1;
  EXPECT_TRUE(CG_IsRadarJammed());
  s->radarMode = 1;
  EXPECT_TRUE(CG_IsRadarEnabled());
  for (int32_t kind = 0; kind < 9; ++kind) {
    g->killcam = 1;
    g->killcamKind = kind;
    EXPECT_EQ(CG_KillcamHidesWeapon(), kind == 1 || kind == 3 || kind == 7 ? 1 : 0) << kind;
  }
  g->killcam = 0;
  EXPECT_EQ(CG_KillcamHidesWeapon(), 0);
}

TEST_F(ClientQueries, TheLockMarkerIsPlacedOnceAClientFrame) {
  CgHudView* view = CG_GetHudView(0);
  // An identity view looks along +x with +y to the left, and half-angle tangents of 1 make the
  // view 90 degrees wide. A point at (100, 0, 0) lands in the centre, 320 by 240. At (100, 100, 0)
  // it is as far left as it is deep, which is the left edge, x = 0.
  view->axis[0][0] = view->axis[1][1] = view->axis[2][2] = 1.0f;
  view->tanHalfFovX = view->tanHalfFovY = 1.0f;
  CgPredictedState* s = CG_GetPredictedState(0);
  // Bit 0x40 takes the position from lockTargetPoint; without it, as further down,
  // lockTargetEntity is used.
  s->ps.lockOn[0] = 0x1 | 0x40;
  s->lockTargetPoint[0] = 100.0f;
  // At the cache's own time nothing is computed.
  EXPECT_EQ(CG_GetWeaponLockScreenPosX(0), 0.0f);
  CG_GetMutableGameState()->time = 50;
  EXPECT_FLOAT_EQ(CG_GetWeaponLockScreenPosX(0), 320.0f);
  EXPECT_FLOAT_EQ(CG_GetWeaponLockScreenPosY(0), 240.0f);
  s->lockTargetPoint[1] = 100.0f;
  EXPECT_FLOAT_EQ(CG_GetWeaponLockScreenPosX(0), 320.0f) << "the same frame keeps its position";
  CG_GetMutableGameState()->time = 100;
  EXPECT_FLOAT_EQ(CG_GetWeaponLockScreenPosX(0), 0.0f);
  // The entity's origin without a model; no lock gives (0, 0).
  s->ps.lockOn[0] = 0x1;
  s->lockTargetEntity = 12;
  Pose(12, CG_ET_VEHICLE, 0)->origin[0] = 100.0f;
  CG_GetMutableGameState()->time = 150;
  EXPECT_FLOAT_EQ(CG_GetWeaponLockScreenPosX(0), 320.0f);
  s->ps.lockOn[0] = 0;
  CG_GetMutableGameState()->time = 200;
  EXPECT_EQ(CG_GetWeaponLockScreenPosX(0), 0.0f);
  EXPECT_EQ(CG_GetWeaponLockScreenPosY(0), 0.0f);
  // The cached position and its time are not part of what ResetClient clears. Asking once more at
  // time 0 without a lock leaves the cache at time 0 and (0, 0), which the first check of this
  // test relies on when it is run again.
  CG_GetMutableGameState()->time = 0;
  CG_GetWeaponLockScreenPosX(0);
}

TEST_F(ClientQueries, ActionSlotsByType) {
  // A slot is usable if its first field is set or its type allows it. Type 3 needs nothing more,
  // type 1 needs its weapon to be held, and type 9 is not usable. Slot 4, which is not filled
  // here, and index -1 answer false.
  CgActionSlot* slots = CG_GetActionSlots(0);
  slots[0] = CgActionSlot{1, 0, 0};
  slots[1] = CgActionSlot{0, 3, 0};
  slots[2] = CgActionSlot{0, 1, 0x15};
  slots[3] = CgActionSlot{0, 9, 0};
  EXPECT_TRUE(CG_IsActionSlotUsable(0, 0));
  EXPECT_TRUE(CG_IsActionSlotUsable(0, 1));
  EXPECT_FALSE(CG_IsActionSlotUsable(0, 2)) << "not held";
  // The weapon sits in the fifth place, so looking only at the first held weapon would not find
  // it.
  Ps().heldWeapons[4] = 0x15;
  EXPECT_TRUE(CG_IsActionSlotUsable(0, 2));
  EXPECT_FALSE(CG_IsActionSlotUsable(0, 3));
  EXPECT_FALSE(CG_IsActionSlotUsable(0, 4));
  EXPECT_FALSE(CG_IsActionSlotUsable(0, -1));
}

TEST_F(ClientQueries, UnsetConfigStringsAreEmpty) {
  // EXPECT_STREQ treats null and "" as different, so an unset or out-of-range index must give a
  // real empty string.
  EXPECT_STREQ(CL_GetConfigString(1057), "");
  EXPECT_STREQ(CL_GetConfigString(-1), "");
  EXPECT_STREQ(CL_GetConfigString(100000), "");
}

using weapontest::Attachment;
using weapontest::Packed;
using weapontest::Weapon;

class WeaponDisplayNames : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription rifle = Weapon("m4");
    FFWAttachmentDescription reflex = Attachment("reflex");
    // The number at byte 272 is the attachment's index into the display name table. Index 3 is
    // given no name below, which makes that attachment the unnamed one.
    FFW_PutI32(&reflex.bytes, 272, 1);
    FFWAttachmentDescription silencer = Attachment("silencer");
    FFW_PutI32(&silencer.bytes, 272, 2);
    FFWAttachmentDescription unnamed = Attachment("unnamed");
    FFW_PutI32(&unnamed.bytes, 272, 3);
    rifle.others[0] = reflex;
    rifle.others[1] = silencer;
    rifle.others[2] = unnamed;
    Load({rifle});
    m4_ = Register("m4");
    CgWeaponDisplayNames* names = CG_GetWeaponDisplayNames();
    *names = CgWeaponDisplayNames{};
    names->weapon[m4_] = "M4 Carbine";
    names->attachment[1] = "Red Dot";
    names->attachment[2] = "Silencer";
    names->combinedAttachments = "Custom";
  }
  // The name table is global and keyed by registered index, so a name left in it could appear on
  // another test's weapon with the same index.
  void TearDown() override {
    *CG_GetWeaponDisplayNames() = CgWeaponDisplayNames{};
    WeaponFixture::TearDown();
  }
  static std::string Name(uint32_t weapon, int32_t size = 1024) {
    // The 'x' filling makes stale bytes visible if the name is not terminated. At least one byte
    // is allocated even for a size of 0 or less, while the size itself is passed on unchanged.
    std::string buffer(static_cast<size_t>(size > 0 ? size : 1), 'x');
    return CG_GetWeaponDisplayName(weapon, false, buffer.data(), size);
  }
  int32_t m4_ = 0;
};

TEST_F(WeaponDisplayNames, TheNameTakesItsAttachments) {
  const uint32_t w = static_cast<uint32_t>(m4_);
  // Bit n of others selects the rifle's attachment n. 0x3 picks two named attachments, so the
  // combined word replaces both names; 0x6 picks the silencer and the unnamed one, which leaves a
  // single name to show.
  const struct {
    uint32_t others;
    const char* name;
  } cases[] = {
      {0, "M4 Carbine"},
      {0x1, "M4 Carbine Red Dot"},
      {0x3, "M4 Carbine Custom"},
      {0x4 | 0x2, "M4 Carbine Silencer"},  // the unnamed attachment adds nothing to the name
  };
  for (const auto& c : cases) EXPECT_EQ(Name(Packed(m4_, 0, 0, 0, c.others)), c.name) << c.others;
  EXPECT_EQ(Name(0), "") << "no weapon";
  EXPECT_EQ(Name(w, 1), "");
  // The size includes the terminator: 5 bytes hold four characters, and a size of 1 holds only the
  // empty string.
  EXPECT_EQ(Name(w, 5), "M4 C");
}

// The weapon name the HUD shows: in a vehicle seat the weapon of the vehicle the seat names,
// otherwise the player's own current weapon; none while a killcam hides it.
TEST_F(WeaponDisplayNames, TheCurrentWeaponNameInAVehicleSeatIsTheVehiclesWeapon) {
  // This fixture prepares weapons only, so the test clears the client records itself, here and at
  // its end.
  ResetClient();
  const uint32_t m4 = static_cast<uint32_t>(m4_);
  Pose(7, CG_ET_VEHICLE, m4);
  char none[64];
  // Whatever weapon 0 is called is read from the registry instead of being assumed.
  BG_GetWeaponName(0, none, sizeof(none));
  PlayerState& ps = CG_GetPredictedState(0)->ps;
  // The rows also fill the source that must be ignored: "seated in nothing" has the m4 in hand and
  // vehicle 7 in vehicleEnt, yet only useEnt counts in a seat. On foot, vehicleEnt 7 does not lend
  // its weapon to empty hands.
  const struct {
    const char* what;
    uint32_t entityFlags, currentWeapon;
    int32_t useEnt, vehicleEnt, killcamKind;
    bool named;  // the m4's name, else weapon 0's
  } cases[] = {
      {"seated in the vehicle", 0x200000, 0, 7, ENTITYNUM_NONE, 0, true},
      {"seated, a killcam hides it", 0x200000, 0, 7, ENTITYNUM_NONE, 1, false},
      {"seated in nothing", 0x200000, m4, ENTITYNUM_NONE, 7, 0, false},
      {"on foot with the m4", 0, m4, 7, ENTITYNUM_NONE, 0, true},
      {"on foot, empty-handed", 0, 0, 7, 7, 0, false},
  };
  for (const auto& c : cases) {
    ps.entityFlags = c.entityFlags;
    ps.currentWeapon = c.currentWeapon;
    ps.useEnt = c.useEnt;
    ps.vehicleEnt = c.vehicleEnt;
    // Kind 0 in the table stands for no killcam at all.
    CG_GetClientGame(0)->killcam = c.killcamKind != 0;
    CG_GetClientGame(0)->killcamKind = c.killcamKind;
    char name[64];
    EXPECT_STREQ(CG_GetCurrentWeaponName(name, sizeof(name)), c.named ? "m4" : none) << c.what;
  }
  ResetClient();
}

// The view zooms over the last portion of the aiming movement that the weapon's mode values
// give, the selector choosing which.
class AdsZoom : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    FFWWeaponDescription scoped = Weapon("scoped");
    // A nonzero selector picks the first value, 0.5, and selector 0 the one four bytes later,
    // 0.25.
    FFW_PutF32(&scoped.def, FFW_WEAPDEF_MODE_VALUES, 0.5f);
    FFW_PutF32(&scoped.def, FFW_WEAPDEF_MODE_VALUES + 4, 0.25f);
    Load({scoped, Weapon("plain")});
    scoped_ = Register("scoped");
    plain_ = Register("plain");
  }
  void TearDown() override {
    CG_GetClientGame(0)->zoomSelector = 0;
    WeaponFixture::TearDown();
  }
  int32_t scoped_ = 0, plain_ = 0;
};

TEST_F(AdsZoom, TheFractionRunsOverTheChosenPortionWithinItsBounds) {
  // The zoom is (ads - (1 - portion)) / portion, held within 0 and 1. With portion 0.5, ads 0.75
  // gives 0.25 / 0.5 = 0.5, and 0.25 would give -0.5, so 0. With portion 0.25, ads 0.875 gives
  // 0.125 / 0.25 = 0.5. The plain weapon's portion is 0, which cannot be divided by: it jumps from
  // 0 to 1 when fully aimed.
  const struct {
    int32_t weapon;
    int32_t selector;
    float ads, zoom;
  } cases[] = {
      {1, 0, -0.5f, 0.0f}, {1, 0, 0.0f, 0.0f}, {1, 0, 1.0f, 1.0f}, {1, 0, 1.5f, 1.0f},
      {1, 1, 0.75f, 0.5f},  // the first portion, 0.5: halfway through the last half
      {1, 1, 0.25f, 0.0f},  // before the portion starts
      {1, 0, 0.875f, 0.5f}, // the second portion, 0.25
      {2, 1, 0.75f, 0.0f},  // a weapon without portions does not zoom before it is fully aimed
      {2, 0, 1.0f, 1.0f},
  };
  for (const auto& c : cases) {
    PlayerState ps{};
    ps.adsFraction = c.ads;
    CG_GetClientGame(0)->zoomSelector = c.selector;
    // The table uses 1 and 2 as labels, because the real indices are known only after
    // registration.
    const uint32_t weapon = static_cast<uint32_t>(c.weapon == 1 ? scoped_ : plain_);
    EXPECT_FLOAT_EQ(CG_GetAdsZoomFraction(&ps, weapon), c.zoom) << c.weapon << " " << c.selector << " " << c.ads;
  }
}

}  // namespace
