// Turrets on a small map with a turret weapon and a turret model from the real database:
// spawning from level text and from script, mounting and leaving through use, firing with
// spin-up and heat, aiming within arcs and turn rates, automatic targets and the sentry sweep.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/sentient.h"
#include "anim/anim_fixture.h"
#include "bullet_world_fixture.h"
#include "common/error_trap.h"
#include "core/error.h"
#include "core/math.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_heat.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_spawn.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_turret.h"
#include "game/world/g_use.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "script/scr_builtin.h"
#include "server/sv_local.h"

using bullettest::BulletWorld;

namespace {

constexpr uint32_t kAttack = 0x1;
constexpr int32_t kSightContents = 0x2000000;

// Turret weapon values: arcs left, right, top, bottom; yaw and pitch convergence (s); turn
// speeds pitch min, max, yaw min, max (deg/s).
FFWWeaponDescription TurretWeapon(const char* name, int32_t fireType = WEAPON_FIRETYPE_FULLAUTO) {
  FFWWeaponDescription w = bullettest::BulletWeapon(name, 20, 20, 0.0f, 0.0f, WEAPCLASS_TURRET);
  FFW_PutI32(&w.header, FFW_WEAPON_FIRE_TIME, 100);
  FFW_PutI32(&w.def, FFW_WEAPDEF_FIRE_TYPE, fireType);
  const float arcs[4] = {60.0f, 60.0f, 30.0f, 30.0f};
  for (int32_t i = 0; i < 4; ++i) FFW_PutF32(&w.def, FFW_WEAPDEF_TURRET_ARCS + 4 * i, arcs[i]);
  const float speeds[4] = {0.0f, 360.0f, 0.0f, 360.0f};
  for (int32_t i = 0; i < 4; ++i) FFW_PutF32(&w.def, FFW_WEAPDEF_TURRET_TURN_SPEEDS + 4 * i, speeds[i]);
  return w;
}

// The gun pivots at tag_aim, 15 units above the base; the butt sits 20 units behind it.
FFWModelDescription TurretModel() {
  return animtest::Model("turret_model", {animtest::Bone("tag_origin", -1, {0, 0, 0}),
                                          animtest::Bone("tag_aim", 0, {0, 0, 15}),
                                          animtest::Bone("tag_butt", 1, {-20, 0, 0}),
                                          animtest::Bone("tag_flash", 1, {30, 0, 0}),
                                          animtest::Bone("tag_player", 0, {-25, 0, 40}),
                                          animtest::Bone("tag_weapon", 1, {0, 0, 25})});
}

// A rung of the gunner's turret animation: where his feet stand relative to the gun tag (x and z
// per rung), over frames 0..4 that slide him sideways (y = 10 x (frame - 2)) as the gun turns.
FFWAnimDescription Rung(const char* name, float x, float z) {
  FFWAnimDescription a = animtest::StillAnim(name, 4, false);
  a.hasDelta = true;
  a.deltaTranslation = true;
  a.deltaTrans.frames = {0, 1, 2, 3, 4};
  for (int32_t k = 0; k <= 4; ++k) a.deltaTrans.translations.push_back({x, 10.0f * static_cast<float>(k - 2), z});
  a.flags = static_cast<uint8_t>(a.flags | XANIM_FLAG_DELTA_YAW);
  a.deltaYaw = true;
  a.deltaYawTrack.rotations = {{0, 0, 0, 32767}};
  return a;
}

const char* const kMap =
    "name maps/mp/turrets.d3dbsp\n"
    "world -2048 -2048 -256 2048 2048 512\n"
    "material concrete 0x200000 1\n"
    "box -2048 -2048 -256 2048 2048 -8 mat concrete\n"
    "entity classname worldspawn\n";

class Turrets : public BulletWorld {
 protected:
  void SetUp() override {
    BulletWorld::SetUp();
    XAnimInfo_InitPool();
    DObj_CreateEmptyDuplicateInfo();
    DObj_ResetAll();
    Sentient_InitAll();
    G_InitTurretSlots();
    g_spawnVars = {};
    // The player animation data, empty: entity states pack no animations.
    animData_ = std::make_unique<AnimScriptData>();
    std::memset(static_cast<void*>(animData_.get()), 0, sizeof(AnimScriptData));
    context_ = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->animScriptData = animData_.get();
    context_->serverThread = true;
    BG_SetContext(context_.get());
  }
  void TearDown() override {
    BG_SetContext(nullptr);
    for (int32_t n = 0; n < ENTITY_COUNT; ++n) {
      g_entities[n].turretInfo = nullptr;
      if (DObj_GetForEntityNum(n)) DObj_FreeForEntityNum(n);
    }
    DObj_ResetAll();
    DObj_ReleaseEmptyDuplicateInfo();
    XAnimInfo_ReleaseEndName();
    G_ClearModelTable();
    SV_ClearConfigstrings();
    G_InitTurretSlots();
    Sentient_InitAll();
    g_spawnVars = {};
    BulletWorld::TearDown();
  }

  void LoadWith(const std::vector<FFWWeaponDescription>& weapons, const std::vector<FFWAnimDescription>& anims = {}) {
    Load(weapons, {}, {TurretModel(), animtest::Model("gunner", {animtest::Bone("tag_origin", -1, {0, 0, 0}),
                                                                   animtest::Bone("j_spine", 0, {0, 0, 30})})},
         {}, anims);
    for (const FFWWeaponDescription& w : weapons) Register(w.name.c_str());
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    SV_SetConfigstring(CS_FAMILY_MODEL + 1, "turret_model");
    G_ClearModelTable();
    G_LoadLevelModels();
    InstallMap(kMap);
  }

  // Spawns one block of level text; a drop error comes back as its text.
  std::string SpawnFromText(const std::string& text, gentity** out = nullptr) {
    text_ = text;
    G_ResetSpawnVarParserOver(text_.c_str(), nullptr);
    std::string error;
    gentity* spawned = nullptr;
    if (QzTest_Unwound([&] {
          EXPECT_TRUE(G_ParseSpawnVars(&g_spawnVars));
          G_DispatchSpawnBlock();
          for (int32_t n = level.numEntities - 1; n >= ENTITY_FIRST_GENERAL && !spawned; --n)
            if (g_entities[n].isLive && g_entities[n].turretInfo) spawned = &g_entities[n];
        })) {
      error = Com_GetErrorMessage();
      if (!error.empty() && error[0] == '\x1f') error.erase(0, 1);
      Com_ResetErrorStateForTest();
    }
    g_spawnVars = {};
    if (out) *out = spawned;
    return error;
  }

  gentity* ScriptTurret(float x, float y, const char* weapon = "mg_turret_mp", float yaw = 0.0f) {
    gentity* e = G_Spawn();
    e->model = 1;
    const float origin[3] = {x, y, -8.0f}, angles[3] = {0.0f, yaw, 0.0f};
    G_SetEntityOrigin(e, origin);
    G_SetEntityAngles(e, angles);
    G_SpawnTurret(e, weapon, false);
    return e;
  }

  // A player standing on the floor at (x, y), looking along the yaw, with a sentient.
  static gentity* Gunner(int32_t n, float x, float y, float yaw, int32_t team = 1) {
    gentity* e = Player(n, x, y, team);
    PlayerState& ps = e->gameClient->playerState;
    ps.groundEntity = WorldEntityNumber;
    ps.viewAngles[1] = yaw;
    e->world.contents = kSightContents;
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, e, team);
    e->sentientRec = s;
    SV_LinkWorldEntity(&e->world);
    return e;
  }

  // One 50 ms frame of a manned turret with the given buttons; the shots of that frame.
  static int32_t MannedFrame(gentity* turret, gentity* user, uint32_t buttons) {
    level.time += 50;
    user->gameClient->frame.heldButtons = buttons;
    const int32_t before = turret->entityState.eventSequence;
    G_UpdateUsedTurret(turret);
    return (turret->entityState.eventSequence - before) & 0xff;
  }

  static void Think(gentity* turret, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
      level.time += 50;
      SV_ResetSkeletonCache();
      G_TurretThink(turret);
    }
  }

  std::string text_;
  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
};

TEST_F(Turrets, LevelTextGivesArcsFromItsKeysAndTheWeapon) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = nullptr;
  ASSERT_EQ(SpawnFromText("{ 97 misc_turret 430 \"0 0 -8\" 392 turret_model 767 mg_turret_mp 753 45 746 45 "
                          "747 500 }",
                          &t),
            "");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->entityState.kind, ET_TURRET);
  EXPECT_EQ(t->handlerRow, ENT_HANDLER_TURRET);
  EXPECT_EQ(t->world.contents, 0x200000);
  const TurretInfo* info = t->turretInfo;
  EXPECT_EQ(G_TurretSlotIndex(info), 0);
  EXPECT_FLOAT_EQ(info->minYaw, -45.0f);
  EXPECT_FLOAT_EQ(info->maxYaw, 45.0f);
  // The pitch arcs come from the weapon; no spread key means the level default of 1.
  EXPECT_FLOAT_EQ(info->minPitch, -30.0f);
  EXPECT_FLOAT_EQ(info->maxPitch, 30.0f);
  EXPECT_FLOAT_EQ(info->maxRangeSq, 250000.0f);
  EXPECT_FLOAT_EQ(info->spread, 1.0f);
  EXPECT_EQ(info->savedUserStance, -1);
  EXPECT_EQ(G_TurretOwnerNumber(t), NoEntityNumber);
  EXPECT_EQ(t->nextThinkTime, level.time + 50);
  // The first think computes the rest pitch: the butt, 20 units behind and 15 above the
  // floor, first touches it when swung down by 51 degrees.
  G_TurretFirstThink(t);
  EXPECT_EQ(t->handlerRow, ENT_HANDLER_TURRET_2);
  EXPECT_FLOAT_EQ(info->restPitch, -51.0f);
}

TEST_F(Turrets, SpawnFailuresAreDropErrors) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  EXPECT_EQ(SpawnFromText("{ 97 misc_turret 430 \"0 0 0\" }"), "no weaponinfo specified for turret");
  level.initializing = 1;
  EXPECT_EQ(SpawnFromText("{ 97 misc_turret 767 no_such_turret_mp }"),
            "Bad weaponinfo \"no_such_turret_mp\" specified for turret.  It likely needs to be precached in script.");
  level.initializing = 0;
  // Later, an unregistered weapon is the asking script's error and the level goes on.
  gentity* late = G_Spawn();
  const uint32_t errors = Scr_GetScriptErrorCount();
  std::string error;
  if (QzTest_Unwound([&] { G_SpawnTurret(late, "no_such_turret_mp", true); })) {
    error = Com_GetErrorMessage();
    Com_ResetErrorStateForTest();
  }
  EXPECT_EQ(error, "");
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1);
  EXPECT_EQ(late->turretInfo, nullptr);
  EXPECT_TRUE(G_TurretSlotAvailable());
  for (int32_t i = 0; i < TURRET_SLOT_COUNT; ++i) ScriptTurret(static_cast<float>(i * 100), 0.0f);
  EXPECT_FALSE(G_TurretSlotAvailable());
  EXPECT_EQ(SpawnFromText("{ 97 misc_turret 767 mg_turret_mp }"), "G_SpawnTurret: max number of turrets (32) exceeded");
  // Releasing a turret frees its slot for the next one.
  for (int32_t n = ENTITY_FIRST_GENERAL; n < level.numEntities; ++n)
    if (g_entities[n].turretInfo) {
      G_ReleaseEntity(&g_entities[n]);
      break;
    }
  EXPECT_TRUE(G_TurretSlotAvailable());
}

TEST_F(Turrets, OnlyAPlayerBehindTheGunWithinItsArcCanMountIt) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  t->turretInfo->minYaw = -45.0f;
  t->turretInfo->maxYaw = 45.0f;
  struct Case {
    const char* where;
    float x, y;
    bool usable;
  } cases[] = {
      {"behind", -30.0f, 0.0f, true},     {"behind, 40 degrees off", -30.0f, 25.0f, true},
      {"behind, 60 degrees off", -20.0f, 34.0f, false}, {"in front", 30.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    gentity* p = Gunner(0, c.x, c.y, 0.0f);
    EXPECT_EQ(G_TurretCanBeUsedBy(t, p), c.usable);
  }
  gentity* p = Gunner(0, -30.0f, 0.0f, 0.0f);
  p->gameClient->playerState.groundEntity = NoEntityNumber;  // jumping
  EXPECT_FALSE(G_TurretCanBeUsedBy(t, p));
  p->gameClient->playerState.groundEntity = WorldEntityNumber;
  t->turretInfo->turretFlags |= TURRET_SENTRY;  // a sentry is for its owner only
  EXPECT_FALSE(G_TurretCanBeUsedBy(t, p));
  G_TurretSetOwner(t, p);
  EXPECT_TRUE(G_TurretCanBeUsedBy(t, p));
}

TEST_F(Turrets, ATurretInReachIsOfferedAsTheUseTargetUnlessItRefusesThePlayer) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  gentity* p = Gunner(0, -40.0f, 0.0f, 0.0f);
  PlayerState& ps = p->gameClient->playerState;
  G_PlayerUpdateUseTarget(p);
  EXPECT_EQ(ps.useEnt, G_EntityNumber(t));
  EXPECT_EQ(PS_Word(&ps, PS_HINT_TYPE_OFFSET), 5);
  t->turretInfo->turretFlags |= TURRET_SENTRY;  // someone else's sentry
  G_PlayerUpdateUseTarget(p);
  EXPECT_EQ(PS_Word(&ps, PS_HINT_TYPE_OFFSET), 0);  // the kept use target stays inert
}

TEST_F(Turrets, MountingThroughUseAimsWithTheViewAndLeavingRestoresTheStance) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  TurretInfo* info = t->turretInfo;
  info->minYaw = -45.0f;
  info->maxYaw = 45.0f;
  gentity* p = Gunner(0, -30.0f, 0.0f, 10.0f);
  PlayerState& ps = p->gameClient->playerState;
  ps.moveFlags |= MOVEF_PRONE;
  G_UseEntity(p, t);
  EXPECT_EQ(t->useState, 1);
  EXPECT_EQ(p->useState, 1);
  EXPECT_EQ(EntHandle_Get(&t->ownerHandle), p);
  EXPECT_EQ(ps.turretEnt, G_EntityNumber(t));
  EXPECT_EQ(ps.useEnt, G_EntityNumber(t));
  EXPECT_EQ(ps.entityFlags & PS_EFLAG_TURRET_MODES, 0x1800u);  // the weapon asks for standing
  EXPECT_EQ(info->savedUserStance, 2);
  EXPECT_FLOAT_EQ(G_TurretGunAngle(t, TURRET_GUN_YAW), 10.0f);
  EXPECT_FALSE(G_TurretCanBeUsedBy(t, Gunner(1, -30.0f, 5.0f, 0.0f)));  // taken

  // The view drives the gun, clamped to the arcs.
  for (float yaw : {80.0f, -80.0f, 20.0f}) {
    ps.viewAngles[1] = yaw;
    MannedFrame(t, p, 0);
    EXPECT_FLOAT_EQ(G_TurretGunAngle(t, TURRET_GUN_YAW), std::fmax(-45.0f, std::fmin(45.0f, yaw)));
  }
  // A use press while mounted asks for release, which the next frame performs.
  p->useState = 2;
  MannedFrame(t, p, 0);
  EXPECT_EQ(t->useState, 0);
  EXPECT_EQ(p->useState, 0);
  EXPECT_EQ(EntHandle_Get(&t->ownerHandle), nullptr);
  EXPECT_EQ(ps.turretEnt, NoEntityNumber);
  EXPECT_EQ(ps.useEnt, NoEntityNumber);
  EXPECT_EQ(ps.entityFlags & PS_EFLAG_TURRET_MODES, 0u);
  EXPECT_TRUE(ps.moveFlags & MOVEF_PRONE);
  EXPECT_FLOAT_EQ(ps.eyeHeight, 11.0f);
  EXPECT_EQ(ps.events.events[(ps.events.sequence - 1) & 3].event, EV_STANCE_FORCE_PRONE);
  EXPECT_EQ(info->savedUserStance, -1);
  EXPECT_NEAR(ps.position[0], -30.0f, 1e-3f);
}

TEST_F(Turrets, AMountedPlayersEyeIsTheTurretsPlayerTag) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(100.0f, 0.0f);
  gentity* p = Gunner(0, 70.0f, 0.0f, 0.0f);
  PlayerState& ps = p->gameClient->playerState;
  float standing[3], eye[3];
  BG_GetPlayerEyePosition(&ps, standing, level.time);
  G_GetPlayerEyePosition(&ps, eye);
  EXPECT_FLOAT_EQ(eye[2], standing[2]);
  // Turret bits alone, with no turret manned, leave the eye where the movement rules put it.
  ps.entityFlags |= 0x800u;
  G_GetPlayerEyePosition(&ps, eye);
  EXPECT_FLOAT_EQ(eye[0], standing[0]);
  ps.entityFlags &= ~0x800u;

  G_UseEntity(p, t);
  ASSERT_EQ(ps.turretEnt, G_EntityNumber(t));
  SV_ResetSkeletonCache();
  G_GetPlayerEyePosition(&ps, eye);
  EXPECT_NEAR(eye[0], 75.0f, 1e-3f);
  EXPECT_NEAR(eye[1], 0.0f, 1e-3f);
  EXPECT_NEAR(eye[2], 32.0f, 1e-3f);
  // A turret whose model lost the tag cannot place its gunner's eye.
  DObj_FreeForEntityNum(G_EntityNumber(t));
  SV_ResetSkeletonCache();
  ASSERT_TRUE(QzTest_Unwound([&] { G_GetPlayerEyePosition(&ps, eye); }));
  std::string error = Com_GetErrorMessage();
  Com_ResetErrorStateForTest();
  EXPECT_NE(error.find("G_GetPlayerEyePosition(): Couldn't find [tag_player] on turret"), std::string::npos) << error;
}

TEST_F(Turrets, AScriptSpawnedGunStartsAtRestAndReleaseLetsItsUserGo) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* e = G_Spawn();
  e->model = 1;
  G_SpawnTurret(e, "mg_turret_mp", true);
  EXPECT_FLOAT_EQ(G_TurretGunAngle(e, TURRET_GUN_PITCH), -90.0f);
  EXPECT_FLOAT_EQ(ScriptTurret(100.0f, 0.0f)->turretInfo->restPitch, -90.0f);  // until the first think
  // A weapon that is no turret weapon is refused with a script error and takes no slot.
  Register("defaultweapon_mp");
  gentity* rifle = G_Spawn();
  const uint32_t errors = Scr_GetScriptErrorCount();
  G_SpawnTurret(rifle, "defaultweapon_mp", false);
  EXPECT_EQ(Scr_GetScriptErrorCount(), errors + 1);
  EXPECT_EQ(rifle->turretInfo, nullptr);

  gentity* t = ScriptTurret(0.0f, 0.0f);
  gentity* p = Gunner(0, -30.0f, 0.0f, 0.0f);
  G_UseEntity(p, t);
  ASSERT_EQ(p->useState, 1);
  const int32_t slot = G_TurretSlotIndex(t->turretInfo);
  G_ReleaseEntity(t);
  EXPECT_EQ(p->useState, 0);
  EXPECT_EQ(p->gameClient->playerState.turretEnt, NoEntityNumber);
  EXPECT_EQ(p->gameClient->playerState.entityFlags & PS_EFLAG_TURRET_MODES, 0u);
  EXPECT_EQ(g_turrets[slot].inUse, 0);
  EXPECT_EQ(EntHandle_Get(&g_turrets[slot].currentTarget), nullptr);
}

TEST_F(Turrets, SingleShotFiresOncePerPressAutomaticEveryFireInterval) {
  LoadWith({TurretWeapon("mg_turret_mp"), TurretWeapon("single_turret_mp", WEAPON_FIRETYPE_SINGLESHOT)});
  struct Case {
    const char* weapon;
    int32_t heldShots;
  } cases[] = {{"mg_turret_mp", 5}, {"single_turret_mp", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapon);
    gentity* t = ScriptTurret(0.0f, 0.0f, c.weapon);
    gentity* p = Gunner(0, -30.0f, 0.0f, 0.0f);
    G_UseEntity(p, t);
    int32_t shots = 0;
    for (int32_t i = 0; i < 10; ++i) shots += MannedFrame(t, p, kAttack);  // 500 ms held
    EXPECT_EQ(shots, c.heldShots);
    MannedFrame(t, p, 0);
    MannedFrame(t, p, 0);
    EXPECT_EQ(MannedFrame(t, p, kAttack), 1);  // a new press fires at once
    t->useState = 2;
    p->useState = 2;
    MannedFrame(t, p, 0);
    G_ReleaseEntity(t);
  }
}

TEST_F(Turrets, ASpinUpTurretWaitsForItsBarrelsAndAnOverheatedOneForThePenalty) {
  FFWWeaponDescription spin = TurretWeapon("spin_turret_mp");
  FFW_PutU8(&spin.def, FFW_WEAPDEF_TURRET_SPIN_UP, 1);
  FFW_PutF32(&spin.def, 2224, 0.5f);  // spin-up time
  FFW_PutF32(&spin.def, 2228, 0.5f);  // spin-down time
  FFWWeaponDescription hot = TurretWeapon("hot_turret_mp");
  FFW_PutF32(&hot.def, 2216, 2.0f);  // heat per second
  FFW_PutF32(&hot.def, 2220, 1.0f);  // cooling per second
  FFW_PutF32(&hot.def, FFW_WEAPDEF_TURRET_OVERHEAT_PENALTY, 1.0f);
  LoadWith({spin, hot});

  gentity* t = ScriptTurret(0.0f, 0.0f, "spin_turret_mp");
  gentity* p = Gunner(0, -30.0f, 0.0f, 0.0f);
  G_UseEntity(p, t);
  int32_t shots = 0, frame = 0;
  for (; frame < 40 && !shots; ++frame) shots += MannedFrame(t, p, kAttack);
  // Spinning from 0 to 1 takes 500 ms (frame 11); the first shot is the next fire interval's,
  // 100 ms after the previous attempt.
  EXPECT_EQ(frame, 13);
  EXPECT_FLOAT_EQ(t->turretInfo->spin, 1.0f);
  EXPECT_TRUE(BG_TurretHeatState(&t->entityState)->spinRising);
  // Released, the barrels spin down and the next press has to wait again.
  for (int32_t i = 0; i < 20; ++i) MannedFrame(t, p, 0);
  EXPECT_FLOAT_EQ(t->turretInfo->spin, 0.0f);
  EXPECT_EQ(MannedFrame(t, p, kAttack), 0);

  gentity* h = ScriptTurret(200.0f, 0.0f, "hot_turret_mp");
  gentity* q = Gunner(1, 170.0f, 0.0f, 0.0f);
  G_UseEntity(q, h);
  TurretInfo* info = h->turretInfo;
  for (frame = 0; frame < 200 && info->overheatEndTime == 0; ++frame) MannedFrame(h, q, kAttack);
  ASSERT_GT(info->overheatEndTime, 0);
  EXPECT_EQ(info->overheatEndTime, level.time + 1000);
  EXPECT_TRUE(BG_TurretHeatState(&h->entityState)->overheated);
  EXPECT_FALSE(G_TurretCanFire(h));
  shots = 0;
  while (level.time < info->overheatEndTime) shots += MannedFrame(h, q, kAttack);
  EXPECT_EQ(shots, 0);
  shots = 0;
  for (int32_t i = 0; i < 4; ++i) shots += MannedFrame(h, q, kAttack);
  EXPECT_GT(shots, 0);
}

// A change of spin direction stores the spin reached by then times 65535, truncated: half a
// second into a one-second spin-up the barrels are at 0.5, stored as 32767.
TEST_F(Turrets, AChangeOfSpinDirectionStoresTheSpinReachedTruncated) {
  FFWWeaponDescription spin = TurretWeapon("spin_turret_mp");
  FFW_PutU8(&spin.def, FFW_WEAPDEF_TURRET_SPIN_UP, 1);
  FFW_PutF32(&spin.def, 2224, 1.0f);  // spin-up time
  FFW_PutF32(&spin.def, 2228, 1.0f);  // spin-down time
  LoadWith({spin});
  gentity* t = ScriptTurret(0.0f, 0.0f, "spin_turret_mp");
  gentity* p = Gunner(0, -30.0f, 0.0f, 0.0f);
  G_UseEntity(p, t);
  MannedFrame(t, p, kAttack);
  const TurretHeatState* state = BG_TurretHeatState(&t->entityState);
  ASSERT_TRUE(state->spinRising);
  EXPECT_EQ(state->spinFraction, 0);
  const int32_t start = state->spinStartTime;
  while (level.time < start + 450) MannedFrame(t, p, kAttack);
  MannedFrame(t, p, 0);
  ASSERT_EQ(level.time, start + 500);
  EXPECT_FALSE(state->spinRising);
  EXPECT_EQ(state->spinStartTime, start + 500);
  EXPECT_EQ(state->spinFraction, 32767);
}

TEST_F(Turrets, ScriptTargetPointIsReachedAtTheWeaponsTurnSpeed) {
  FFWWeaponDescription slow = TurretWeapon("slow_turret_mp");
  const float speeds[4] = {0.0f, 90.0f, 0.0f, 90.0f};
  for (int32_t i = 0; i < 4; ++i) FFW_PutF32(&slow.def, FFW_WEAPDEF_TURRET_TURN_SPEEDS + 4 * i, speeds[i]);
  LoadWith({slow});
  gentity* t = ScriptTurret(0.0f, 0.0f, "slow_turret_mp");
  // A point 45 degrees to the left at the height of tag_aim.
  gentity* mark = G_Spawn();
  const float at[3] = {300.0f, 300.0f, 7.0f};
  G_SetEntityOrigin(mark, at);
  EntHandle_Set(&t->turretInfo->scriptTarget, mark);
  // 90 degrees per second is 4.5 degrees per think.
  Think(t, 1);
  EXPECT_NEAR(G_TurretGunAngle(t, TURRET_GUN_YAW), 4.5f, 1e-3f);
  Think(t, 9);
  EXPECT_NEAR(G_TurretGunAngle(t, TURRET_GUN_YAW), 45.0f, 1e-3f);
  EXPECT_TRUE(t->turretInfo->turretFlags & TURRET_AIM_VALID);
  // Outside the arcs (behind the gun): the gun goes back to rest and the target is dropped.
  const float behind[3] = {-300.0f, 10.0f, 7.0f};
  G_SetEntityOrigin(mark, behind);
  Think(t, 1);
  EXPECT_FALSE(t->turretInfo->turretFlags & TURRET_AIM_VALID);
}

// A target standing close in front of a gun with a narrow pitch arc: its eye lies above the arc
// and its feet below, so the gun aims level at its own height; with both points on one side of
// the arc it is not aimed at.
// With the hold bit, a mode change keeps the gun off targets for up to 500 ms while it turns
// home; arriving there ends the hold.
TEST_F(Turrets, AModeChangeWithTheHoldBitTurnsTheGunHomeFirst) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  TurretInfo* info = t->turretInfo;
  gentity* target = Gunner(1, 300.0f, 0.0f, 180.0f, 2);
  G_TurretSetGunAngle(t, TURRET_GUN_YAW, 30.0f);
  info->turretFlags |= TURRET_HOLD_AFTER_MODE;
  G_TurretSetMode(t, TURRET_AUTOMATIC);
  const int32_t changed = level.time;
  Think(t, 1);
  EXPECT_EQ(EntHandle_Get(&info->currentTarget), nullptr);
  EXPECT_EQ(info->targetState, 0);
  EXPECT_LT(G_TurretGunAngle(t, TURRET_GUN_YAW), 30.0f);
  // Home reached within the hold: the hold ends there and the same think takes the target.
  float yaw = G_TurretGunAngle(t, TURRET_GUN_YAW);
  while (!EntHandle_Get(&info->currentTarget) && level.time - changed < 500) {
    Think(t, 1);
    if (!EntHandle_Get(&info->currentTarget)) {
      EXPECT_LT(G_TurretGunAngle(t, TURRET_GUN_YAW), yaw);
      yaw = G_TurretGunAngle(t, TURRET_GUN_YAW);
    }
  }
  EXPECT_EQ(EntHandle_Get(&info->currentTarget), target);
  EXPECT_EQ(info->modeTime, 0);
}

TEST_F(Turrets, ATargetSpanningThePitchArcIsAimedAtLevel) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  gentity* target = Gunner(1, 40.0f, 0.0f, 180.0f, 2);
  TurretInfo* info = t->turretInfo;
  const struct {
    const char* what;
    float minPitch, maxPitch;
    bool aimed;
  } cases[] = {{"spans the arc", -5.0f, 5.0f, true}, {"both below the arc's lower edge", 10.0f, 20.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    info->minPitch = c.minPitch;
    info->maxPitch = c.maxPitch;
    for (int32_t state : {0, 1}) {
      SCOPED_TRACE(state);
      info->targetState = state;
      const float offset[3] = {0.0f, 0.0f, 0.0f};
      float aim[3] = {}, tag[3] = {}, angles[3] = {};
      ASSERT_EQ(G_TurretTargetAngles(t, target, offset, aim, tag, angles), c.aimed);
      if (!c.aimed) continue;
      EXPECT_EQ(angles[0], 0.0f);
      EXPECT_NEAR(tag[2], 7.0f, 1e-3f);  // tag_aim, 15 above the base at -8
      EXPECT_EQ(aim[2], tag[2]);
    }
  }
}

// The snap points the gun at its script target at once; without a script target, or with one
// outside the arcs, it is a script error that leaves the gun where it was.
TEST_F(Turrets, TheSnapPointsTheGunAtTheScriptTargetAtOnce) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  TurretInfo* info = t->turretInfo;
  auto snap = [&] {
    QzTest_Unwound([&] { G_TurretSnapToScriptTarget(t); });
    Com_ResetErrorStateForTest();
  };
  snap();
  EXPECT_EQ(G_TurretGunAngle(t, TURRET_GUN_YAW), 0.0f);
  EXPECT_FALSE(info->turretFlags & TURRET_AIM_VALID);
  gentity* mark = G_Spawn();
  const float behind[3] = {-300.0f, 10.0f, 7.0f};
  G_SetEntityOrigin(mark, behind);
  EntHandle_Set(&info->scriptTarget, mark);
  snap();
  EXPECT_EQ(G_TurretGunAngle(t, TURRET_GUN_YAW), 0.0f);
  EXPECT_FALSE(info->turretFlags & TURRET_AIM_VALID);
  // 45 degrees to the left at the height of tag_aim.
  const float left[3] = {300.0f, 300.0f, 7.0f};
  G_SetEntityOrigin(mark, left);
  snap();
  EXPECT_NEAR(G_TurretGunAngle(t, TURRET_GUN_YAW), 45.0f, 1e-3f);
  EXPECT_NEAR(G_TurretGunAngle(t, TURRET_GUN_PITCH), 0.0f, 1e-3f);
  EXPECT_TRUE(info->turretFlags & TURRET_AIM_VALID);
  EXPECT_EQ(EntHandle_Get(&info->currentTarget), mark);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(info->aimPoint[i], left[i]);
}

TEST_F(Turrets, ANewTargetIsWalkedInFromTheSideOverTheConvergenceTime) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  TurretInfo* info = t->turretInfo;
  G_TurretSetMode(t, TURRET_AUTOMATIC);
  info->yawConvergenceTime = 2000;
  info->pitchConvergenceTime = 2000;
  const float yaw = 30.0f, r = 300.0f;
  gentity* target = Gunner(1, r * std::cos(yaw * MATH_DEG2RAD), r * std::sin(yaw * MATH_DEG2RAD), 180.0f, 2);
  Think(t, 1);
  ASSERT_EQ(EntHandle_Get(&info->currentTarget), target);
  // The first aim point lies 63 units beside the target, on the side of the turret's forward.
  const float dx = info->aimPoint[0] - target->world.origin[0], dy = info->aimPoint[1] - target->world.origin[1];
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 63.0f, 0.5f);
  EXPECT_LT(std::atan2(info->aimPoint[1], info->aimPoint[0]) / MATH_DEG2RAD, yaw);
  std::vector<int32_t> states = {info->targetState};
  float previousGap = 1e9f;
  for (int32_t i = 0; i < 50; ++i) {
    Think(t, 1);
    if (info->targetState != states.back()) states.push_back(info->targetState);
    if (level.time < info->targetTime + 2000) {
      const float gx = info->aimPoint[0] - target->world.origin[0], gy = info->aimPoint[1] - target->world.origin[1];
      const float gap = std::sqrt(gx * gx + gy * gy);
      EXPECT_LE(gap, previousGap + 1e-3f);  // the miss narrows toward 33 units
      EXPECT_GE(gap, 33.0f - 0.5f);
      previousGap = gap;
    }
  }
  EXPECT_EQ(states, (std::vector<int32_t>{0, 2, 1}));
  EXPECT_NEAR(G_TurretGunAngle(t, TURRET_GUN_YAW), yaw, 0.5f);
  EXPECT_TRUE(G_TurretIsEngaged(t));
}

TEST_F(Turrets, TheCurrentTargetIsKeptForFourSecondsUnlessANearerOneTurnsUp) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  TurretInfo* info = t->turretInfo;
  G_TurretSetMode(t, TURRET_AUTOMATIC);
  gentity* nearer = Gunner(1, 200.0f, 20.0f, 180.0f, 2);
  gentity* farther = Gunner(2, 400.0f, -20.0f, 180.0f, 2);
  Think(t, 1);
  ASSERT_EQ(EntHandle_Get(&info->currentTarget), nearer);
  const int32_t chosen = info->targetTime;
  // The farther one is examined every other think but does not win while the near one is kept.
  while (level.time < chosen + 4000) {
    Think(t, 1);
    EXPECT_EQ(EntHandle_Get(&info->currentTarget), nearer);
  }
  bool switched = false;
  for (int32_t i = 0; i < 4 && !switched; ++i) {
    Think(t, 1);
    switched = EntHandle_Get(&info->currentTarget) == farther;
  }
  EXPECT_TRUE(switched);
  // Kept now is the farther one; the near one takes over as soon as it is examined.
  Think(t, 2);
  EXPECT_EQ(EntHandle_Get(&info->currentTarget), nearer);
}

TEST_F(Turrets, RangeTeamAndHiddenTargetsAreNeverEngaged) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  TurretInfo* info = t->turretInfo;
  G_TurretSetMode(t, TURRET_AUTOMATIC);
  gentity* target = Gunner(1, 300.0f, 0.0f, 180.0f, 2);
  // A vehicle the target may sit in, and one it only drives from afar.
  gentity* vehicle = G_Spawn();
  vehicle->entityState.kind = ET_VEHICLE;
  PlayerState& ps = target->gameClient->playerState;
  struct Case {
    const char* what;
    float range;
    int32_t turretTeam;
    uint32_t stateFlags, weaponModeBits;
    int32_t useEnt, vehicleEnt;
    bool engaged;
    uint32_t statusFlags = 0;
  } cases[] = {
      {"unlimited", 0.0f, 0, 0, 0, NoEntityNumber, NoEntityNumber, true},
      {"following another player", 0.0f, 0, 0, 0, NoEntityNumber, NoEntityNumber, false, 0x2000},
      {"out of range", 250.0f, 0, 0, 0, NoEntityNumber, NoEntityNumber, false},
      {"in range", 350.0f, 0, 0, 0, NoEntityNumber, NoEntityNumber, true},
      {"same team", 0.0f, 2, 0, 0, NoEntityNumber, NoEntityNumber, false},
      {"enemy team", 0.0f, 1, 0, 0, NoEntityNumber, NoEntityNumber, true},
      {"hidden", 0.0f, 0, 0x20, 0, NoEntityNumber, NoEntityNumber, false},
      {"hidden by its weapon flags", 0.0f, 0, 0, 0x20, NoEntityNumber, NoEntityNumber, false},
      {"hidden by its weapon flags, seated in a vehicle", 0.0f, 0, 0, 0x20, G_EntityNumber(vehicle), NoEntityNumber,
       true},
      {"hidden by its weapon flags, driving a vehicle from afar", 0.0f, 0, 0, 0x20, NoEntityNumber,
       G_EntityNumber(vehicle), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    G_TurretClearTarget(t);
    info->maxRangeSq = c.range > 0.0f ? c.range * c.range : 3.4e38f;
    info->turretTeam = c.turretTeam;
    target->entityState.stateFlags = c.stateFlags;
    ps.weaponModeBits = c.weaponModeBits;
    ps.useEnt = c.useEnt;
    ps.vehicleEnt = c.vehicleEnt;
    ps.statusFlags = (ps.statusFlags & ~0x2000u) | c.statusFlags;
    Think(t, 2);
    EXPECT_EQ(EntHandle_Get(&info->currentTarget) == target, c.engaged);
  }
}

// Each think looks at one more sentient; the owner and the agents that serve him are passed
// over, agents of nobody or of another player are not.
TEST_F(Turrets, ATurretPassesOverItsOwnerAndHisAgents) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  TurretInfo* info = t->turretInfo;
  gentity* owner = Gunner(1, 100.0f, 0.0f, 180.0f, 2);
  gentity* other = Gunner(2, 200.0f, 0.0f, 180.0f, 2);
  const auto agent = [&](int32_t slot, gentity* master) {
    gentity* e = &g_entities[ENTITY_FIRST_AGENT + slot];
    e->isLive = 1;
    e->entityState.entityNum = ENTITY_FIRST_AGENT + slot;
    e->entityState.kind = ET_AGENT;
    e->agentRec = &g_agents[slot];
    g_agents[slot].ps.entityNumber = ENTITY_FIRST_AGENT + slot;
    // As every player-like entity state carries it: the entity's own number.
    *BG_EntityWord(&e->entityState, ES_WORD_NUMBER) = ENTITY_FIRST_AGENT + slot;
    EntHandle_Set(&e->ownerHandle, master);
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, e, 2);
    e->sentientRec = s;
    return e;
  };
  gentity* ownersAgent = agent(0, owner);
  gentity* othersAgent = agent(1, other);
  gentity* nobodysAgent = agent(2, nullptr);
  *BG_EntityWord(&t->entityState, ES_WORD_TURRET_OWNER) = G_EntityNumber(owner);
  info->turretTeam = 0;
  info->sentientCursor = -1;
  std::vector<gentity*> seen;
  for (int32_t i = 0; i < 8; ++i) {
    gentity* next = G_TurretNextSentient(t);
    if (!next) break;
    seen.push_back(next);
  }
  EXPECT_EQ(seen, (std::vector<gentity*>{other, othersAgent, nobodysAgent}));
  EXPECT_EQ(std::count(seen.begin(), seen.end(), ownersAgent), 0);
  EXPECT_EQ(info->sentientCursor, -1);  // the list ended: the next think starts again
  EntHandle_Set(&ownersAgent->ownerHandle, nullptr);
  EntHandle_Set(&othersAgent->ownerHandle, nullptr);
  for (gentity* e : {ownersAgent, othersAgent, nobodysAgent}) e->agentRec = nullptr;
}

TEST_F(Turrets, ASentryWithoutTargetsSweepsItsArcPausingAtEachEnd) {
  FFWWeaponDescription sentry = TurretWeapon("sentry_turret_mp");
  FFW_PutF32(&sentry.def, FFW_WEAPDEF_TURRET_SWEEP, 90.0f);       // speed
  FFW_PutF32(&sentry.def, FFW_WEAPDEF_TURRET_SWEEP + 4, 180.0f);  // acceleration
  FFW_PutF32(&sentry.def, FFW_WEAPDEF_TURRET_SWEEP + 8, 0.5f);    // pause
  LoadWith({sentry});
  gentity* t = ScriptTurret(0.0f, 0.0f, "sentry_turret_mp");
  G_TurretSetMode(t, TURRET_AUTOMATIC | TURRET_SENTRY);
  gentity* owner = Gunner(0, -30.0f, 0.0f, 0.0f);  // its owner is never a target
  G_TurretSetOwner(t, owner);
  float lowest = 0.0f, highest = 0.0f;
  int32_t still = 0, longestStill = 0, reversals = 0;
  float previous = G_TurretGunAngle(t, TURRET_GUN_YAW), lastStep = 0.0f;
  for (int32_t i = 0; i < 200; ++i) {
    Think(t, 1);
    const float yaw = G_TurretGunAngle(t, TURRET_GUN_YAW);
    lowest = std::fmin(lowest, yaw);
    highest = std::fmax(highest, yaw);
    const float step = yaw - previous;
    if (step == 0.0f) {
      longestStill = std::max(longestStill, ++still);
    } else {
      still = 0;
      if (lastStep != 0.0f && (step > 0.0f) != (lastStep > 0.0f)) ++reversals;
      lastStep = step;
    }
    previous = yaw;
  }
  EXPECT_EQ(EntHandle_Get(&t->turretInfo->currentTarget), nullptr);
  EXPECT_GE(highest, 55.0f);
  EXPECT_LE(highest, 60.0f);
  EXPECT_LE(lowest, -55.0f);
  EXPECT_GE(lowest, -60.0f);
  EXPECT_GE(reversals, 2);
  EXPECT_GE(longestStill, 10);  // 500 ms at each end
  // Without an owner a sentry has no targets at all.
  G_TurretSetOwner(t, nullptr);
  Gunner(1, 300.0f, 0.0f, 180.0f, 2);
  Think(t, 4);
  EXPECT_EQ(EntHandle_Get(&t->turretInfo->currentTarget), nullptr);
}

std::vector<std::array<float, 3>> g_sightStarts;
bool RecordSight(const float* from, const float*, int32_t, int32_t, int32_t) {
  g_sightStarts.push_back({from[0], from[1], from[2]});
  return false;
}

TEST_F(Turrets, AnAIManningATurretLooksFromTheGunWithinItsArcs) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  gentity* t = ScriptTurret(0.0f, 0.0f);
  gentity* p = Gunner(0, -30.0f, 0.0f, 0.0f);
  G_UseEntity(p, t);
  ASSERT_EQ(EntHandle_Get(&t->ownerHandle), p);
  float axis[3][3], gun[3];
  ASSERT_TRUE(G_EntityTagTransform(t, G_ScrConstString("tag_aim"), axis, gun));
  static AIState ai;
  std::memset(static_cast<void*>(&ai), 0, sizeof(ai));
  ai.agentAIMark = 1;
  ai.head.entity = p;
  ai.head.sentient = p->sentientRec;
  ai.head.maxSightDistSq = 8192.0f * 8192.0f;
  EntHandle_Set(&p->sentientRec->scriptTargetEnt, t);
  AI_SetSightTrace(RecordSight);
  level.time = 10000;
  const float ownEye[3] = {p->world.origin[0], p->world.origin[1], p->world.origin[2] + 64.0f};
  auto startedAt = [&](const float* at) {
    return !g_sightStarts.empty() && std::fabs(g_sightStarts.back()[0] - at[0]) < 0.01f &&
           std::fabs(g_sightStarts.back()[2] - at[2]) < 0.01f;
  };

  // Points: from the gun inside the arcs, from the AI's own eye behind it.
  const float ahead[3] = {300.0f, 0.0f, 20.0f}, behind[3] = {-600.0f, 0.0f, 20.0f};
  EXPECT_TRUE(AI_CanSeePointFromEye(&ai, ahead, 0.0f, 0.0f, ENTITY_COUNT - 1));
  EXPECT_TRUE(startedAt(gun));
  EXPECT_TRUE(AI_CanSeePointFromEye(&ai, behind, 0.0f, 0.0f, ENTITY_COUNT - 1));
  EXPECT_TRUE(startedAt(ownEye));

  // Sentients: one ahead is seen from the gun; one far behind, long unnoticed, is not seen
  // and nothing is traced or remembered.
  gentity* front = Gunner(1, 300.0f, 0.0f, 180.0f, 2);
  gentity* back = Gunner(2, -800.0f, 0.0f, 0.0f, 2);
  g_sightStarts.clear();
  EXPECT_TRUE(AI_CanSeeEntityDefault(&ai, front));
  EXPECT_TRUE(startedAt(gun));
  g_sightStarts.clear();
  EXPECT_FALSE(AI_CanSeeEntityDefault(&ai, back));
  EXPECT_TRUE(g_sightStarts.empty());
  EXPECT_EQ(AI_GetSentientInfo(&ai, back->sentientRec)->lastVisibilityTestTime, 0);
  // Noticed within the last second, it is looked for with the AI's own eye.
  AI_GetSentientInfo(&ai, back->sentientRec)->lastNoticeTime = level.time - 500;
  EXPECT_TRUE(AI_CanSeeEntityDefault(&ai, back));
  EXPECT_TRUE(startedAt(ownEye));
  // Off the gun, the AI's own eye serves everywhere.
  G_TurretReleaseOwner(t);
  ASSERT_EQ(EntHandle_Get(&t->ownerHandle), nullptr);
  // The eye is worked out once per frame: the next frame sees from where the release put the AI.
  level.time += 50;
  const float eyeNow[3] = {p->world.origin[0], p->world.origin[1], p->world.origin[2] + 64.0f};
  EXPECT_TRUE(AI_CanSeePointFromEye(&ai, ahead, 0.0f, 0.0f, ENTITY_COUNT - 1));
  EXPECT_TRUE(startedAt(eyeNow)) << g_sightStarts.back()[0] << " " << g_sightStarts.back()[2];
  AI_SetSightTrace(nullptr);
  EntHandle_Set(&p->sentientRec->scriptTargetEnt, nullptr);
}

// Leaving the gun puts the user back at its saved place, one unit up, with its body level; a
// user who is not in the world (a spectator, a dead player) is not put back into it.
TEST_F(Turrets, LeavingPutsTheUserBackLevelAndLeavesAnUnlinkedUserOutOfTheWorld) {
  LoadWith({TurretWeapon("mg_turret_mp")});
  for (const bool linked : {true, false}) {
    SCOPED_TRACE(linked);
    gentity* t = ScriptTurret(0.0f, 0.0f);
    gentity* p = Gunner(0, -30.0f, 0.0f, 10.0f);
    PlayerState& ps = p->gameClient->playerState;
    G_UseEntity(p, t);
    ASSERT_EQ(EntHandle_Get(&t->ownerHandle), p);
    ps.viewAngles[0] = 20.0f;
    ps.viewAngles[1] = 25.0f;
    p->world.angles[0] = 20.0f;
    if (!linked) SV_UnlinkWorldEntity(&p->world);
    const uint32_t teleport = ps.entityFlags & EF_TELEPORT;
    G_TurretReleaseOwner(t);
    EXPECT_EQ(EntHandle_Get(&t->ownerHandle), nullptr);
    EXPECT_EQ(p->world.linked != 0, linked);
    EXPECT_NE(ps.entityFlags & EF_TELEPORT, teleport);
    EXPECT_EQ(p->world.angles[0], 0.0f);
    EXPECT_FLOAT_EQ(ps.viewAngles[1], 25.0f);
    EXPECT_NEAR(ps.position[0], -30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(p->world.origin[2], ps.position[2]);
    G_ReleaseEntity(t);
  }
}

TEST_F(Turrets, AMountedGunnerStandsWhereHisTurretAnimationsRungsPutHimForTheGunsHeight) {
  // Feet relative to the gun tag: the first rung 20 below it, the middle 35, the last 60.
  FFWWeaponDescription weapon = TurretWeapon("mg_turret_mp");
  FFW_PutF32(&weapon.def, FFW_WEAPDEF_TURRET_ANIM_SCALE, 10.0f);  // degrees of gun yaw per frame
  LoadWith({weapon}, {Rung("turret_high", -20.0f, -20.0f), Rung("turret_mid", -30.0f, -35.0f),
                      Rung("turret_low", -45.0f, -60.0f), animtest::StillAnim("turret_empty", 0, false)});
  // The player tree: the turret animation (entry 1) over its three rungs (entries 2..4).
  std::vector<uint8_t> setBytes(XAnimSet_Size(5), 0);
  auto* set = reinterpret_cast<XAnimSet*>(setBytes.data());
  set->count = 5;
  XAnim_SetBlendNode(set, 0, "root", 1, 1, 0);
  XAnim_SetBlendNode(set, 1, "turret_stand", 2, 3, 0);
  XAnim_SetPrimitive(set, 2, "turret_high");
  XAnim_SetPrimitive(set, 3, "turret_mid");
  XAnim_SetPrimitive(set, 4, "turret_low");
  XAnimTree tree{set, 0};
  PlayerAnimation& turretAnim = animData_->animations[1];
  turretAnim.name = "turret_stand";
  turretAnim.flags = PANIMFLAG_TURRET;

  gentity* t = ScriptTurret(0.0f, 0.0f);
  gentity* p = Gunner(0, -30.0f, 0.0f, 0.0f);
  PlayerState& ps = p->gameClient->playerState;
  XModel* body = static_cast<XModel*>(DB_FindXAssetEntry(ASSET_TYPE_XMODEL, "gunner")->header.data);
  const DObjModelEntry entry{body, 0, 0};
  DObj* obj = DObj_CreateForEntity(&entry, 1, &tree, 0);
  ASSERT_NE(obj, nullptr);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(0);
  ci->animTree = &tree;
  ci->legs.anim = 1 | ANIM_TOGGLEBIT;
  ci->legs.animInfo = &turretAnim;
  G_UseEntity(p, t);
  ASSERT_EQ(ps.turretEnt, G_EntityNumber(t));

  struct Case {
    const char* name;
    float turretZ;  // the gun tag is 40 above the turret's base
    float userZ;
    float viewYaw;
    std::array<float, 3> weights;  // high, mid, low
    std::array<float, 3> delta;    // the blended rung delta before it turns with the gun
    float z;                       // where the settling trace leaves him (the floor is at -8)
  } cases[] = {
      // 40 below the gun: between the middle and last rungs, 0.8 and 0.2 of the way; the frame
      // halfway between the middle two (yaw 0) puts him 5 to the right.
      {"gun above him between two rungs", -8.0f, -8.0f, 0.0f, {0, 0.8f, 0.2f}, {-33.0f, -5.0f, -40.0f}, -8.0f},
      // The gun turned 10 degrees moves every rung one frame on, and him around with it.
      {"the gun turned", -8.0f, -8.0f, 10.0f, {0, 0.8f, 0.2f}, {-33.0f, 5.0f, -40.0f}, -8.0f},
      {"exactly on the middle rung", -8.0f, -3.0f, 0.0f, {0, 1.0f, 0}, {-30.0f, -5.0f, -35.0f}, -8.0f},
      // Further below the gun than the last rung reaches: the last alone; nothing under the gun
      // within the standing view height, so he stays where the trace ends.
      {"gun far above him", 40.0f, 0.0f, 0.0f, {0, 0, 1.0f}, {-45.0f, -5.0f, -60.0f},
       80.0f - static_cast<float>(BG_GetStandingViewHeight())},
      // Standing higher than the gun: the first rung alone, settled onto the floor below.
      {"gun below him", -8.0f, 30.0f, 0.0f, {1.0f, 0, 0}, {-20.0f, -5.0f, -20.0f}, -8.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float base[3] = {0.0f, 0.0f, c.turretZ};
    G_SetEntityOrigin(t, base);
    SV_LinkWorldEntity(&t->world);
    ps.position[0] = -30.0f;
    ps.position[1] = 0.0f;
    ps.position[2] = c.userZ;
    ps.viewAngles[1] = c.viewYaw;
    SV_ResetSkeletonCache();
    MannedFrame(t, p, 0);
    ASSERT_EQ(ps.turretEnt, G_EntityNumber(t));
    for (uint16_t i = 0; i < 3; ++i)
      EXPECT_NEAR(XAnimTree_GetAnimWeight(&tree, static_cast<uint16_t>(2 + i)), c.weights[i], 1e-4f) << "rung " << i;
    // Each weighted rung holds the frame the gun's yaw picks: 1.5 of 4 at yaw 0, one more per 10.
    for (uint16_t i = 0; i < 3; ++i) {
      if (c.weights[i] > 0.0f) {
        EXPECT_NEAR(XAnimTree_GetAnimTime(&tree, static_cast<uint16_t>(2 + i)), (1.5f + c.viewYaw / 10.0f) / 4.0f,
                    1e-4f);
      }
    }
    const float yaw = c.viewYaw * MATH_DEG2RAD;
    EXPECT_NEAR(ps.position[0], std::cos(yaw) * c.delta[0] - std::sin(yaw) * c.delta[1], 1e-3f);
    EXPECT_NEAR(ps.position[1], std::sin(yaw) * c.delta[0] + std::cos(yaw) * c.delta[1], 1e-3f);
    EXPECT_NEAR(ps.position[2], c.z, 0.2f);  // a trace stops just short of what it hits
    // The body faces along the gun, and the entity is where the player state is.
    EXPECT_NEAR(p->world.angles[1], c.viewYaw, 1e-3f);
    EXPECT_NEAR(p->world.origin[0], ps.position[0], 1e-4f);
    EXPECT_NEAR(p->world.origin[2], ps.position[2], 1e-4f);
    EXPECT_NEAR(p->entityState.positionTrajectory.base[0], std::round(ps.position[0]), 1.0f);
  }
  // A rung without frames cannot place him.
  XAnim_SetPrimitive(set, 3, "turret_empty");
  SV_ResetSkeletonCache();
  ASSERT_TRUE(QzTest_Unwound([&] { MannedFrame(t, p, 0); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "\x1fPlayer anim 'turret_stand' has no children");
  Com_ResetErrorStateForTest();
  DObj_FreeForEntityNum(0);
  ci->animTree = nullptr;
  ci->legs = {};
}

}  // namespace
