// The turret methods reached through assembled scripts and the real interpreter: checked
// writers of the turret record, mode names read back, the owner of a turret in use, scripted
// mounting, and the script errors that leave the record as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_tables.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "game/world/g_turret.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_vm.h"
#include "script/script_test_support.h"
#include "script_asm/script_zone.h"

namespace {

// Method ids: 0x814E right arc, 0x8150 top arc, 0x812C convergence time, 0x812D accuracy,
// 0x812E team, 0x8152 spin-down time, 0x8064 set mode, 0x8065 get mode, 0x80E1 owner,
// 0x80DE mount (a player method), 0x80FF target.
const char* kScript = R"(
function arcs
  50
  152 30
  65
  169 33102
  105
  52
function arcs2
  50
  159 30
  65
  169 33102
  105
  159 20
  65
  169 33104
  105
  52
function convergence
  50
  43 0.0019
  65
  169 33068
  105
  83 "pitch"
  43 1.5
  65
  170 33068
  105
  52
function badconvergence
  50
  83 "Pitch"
  43 1.5
  65
  170 33068
  105
  52
function accuracy
  50
  43 0.25
  65
  169 33069
  105
  43 1.5
  65
  169 33069
  105
  52
function team
  50
  83 "axis"
  65
  169 33070
  105
  83 "martians"
  65
  169 33070
  105
  52
function spindown
  50
  43 0.0125
  65
  169 33106
  105
  43 -1
  65
  169 33106
  105
  52
function sentry
  50
  83 "sentry"
  65
  169 32868
  105
  65
  168 32869
  36 mode
  52
function manual
  50
  83 "manual"
  65
  169 32868
  105
  65
  168 32869
  36 mode
  52
function badmode
  50
  83 "auto_ai"
  65
  169 32868
  105
  52
function owner
  50
  65
  168 32993
  36 owner
  52
function mount
  50
  83 "targetname"
  83 "gun"
  28 392
  65
  169 32990
  105
  52
function flagson
  50
  65
  168 33109
  105
  159 0
  65
  169 33776
  105
  159 1
  65
  169 33141
  105
  83 "Buddy_Turret"
  159 1
  65
  170 33019
  105
  52
function flagsoff
  50
  65
  168 33140
  105
  159 1
  65
  169 33776
  105
  159 0
  65
  169 33141
  105
  159 0
  65
  169 33019
  105
  52
function usable
  50
  65
  168 33072
  105
  52
function unusable
  50
  65
  168 33073
  105
  52
function target
  50
  159 1
  65
  169 33023
  36 aimed
  159 0
  65
  169 33023
  36 any
  52
)";

class TurretMethods : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();  // a fresh scratch area whatever earlier tests left
    FastFileFixture::SetUp();
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    G_ResetEntityPool(0);
    G_InitTurretSlots();
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    g_entities[0].gameClient = &g_clients[0];
    g_entities[0].isLive = 1;
    g_clients[0].playerState.turretEnt = NoEntityNumber;

    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, {{"turrets", std::string("keytype targetname string\n") + kScript}},
                                        &error))
        << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");

    Scr_BeginLoadScripts();
    GScr_RegisterAllFunctions(nullptr, nullptr);
    GScr_RegisterAllMethods(nullptr, nullptr);
    G_CreateScriptClassMaps();
    Scr_LoadScript("turrets");
    for (const char* name : {"arcs", "arcs2", "convergence", "badconvergence", "accuracy", "team", "spindown",
                             "sentry", "manual", "badmode", "owner", "mount", "flagson", "flagsoff", "usable",
                             "unusable", "target"})
      offsets_.push_back(Scr_GetFunctionOffset("turrets", ScrStr_Canonical(name)));
    Scr_EndLoadScripts();
    for (uint32_t offset : offsets_) ASSERT_NE(offset, 0u);

    // A turret record without a weapon: the methods only write and read it.
    turret_ = G_Spawn();
    G_SetStringField(&turret_->targetname, "gun");
    turret_->turretInfo = &g_turrets[0];
    std::memset(turret_->turretInfo, 0, sizeof(TurretInfo));
    turret_->turretInfo->inUse = 1;
    turret_->turretInfo->savedUserStance = -1;
    turret_->turretInfo->maxYaw = 45.0f;
    turret_->turretInfo->minYaw = -45.0f;
  }
  void TearDown() override {
    g_entities[0].gameClient = nullptr;
    turret_->turretInfo = nullptr;
    G_InitTurretSlots();
    G_ResetEntityPool(0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    Scr_ClearBuiltins();
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  enum Function { kArcs, kArcs2, kConvergence, kBadConvergence, kAccuracy, kTeam, kSpinDown, kSentry, kManual,
                  kBadMode, kOwner, kMount, kFlagsOn, kFlagsOff, kUsable, kUnusable, kTarget };
  // Script errors the call raised, run with the entity as self.
  uint32_t RunOn(gentity* self, Function f) {
    const uint32_t before = Scr_GetScriptErrorCount();
    Scr_ReleaseThread(Scr_StartEntityThread(G_EntityNumber(self), 0, offsets_[f], 0));
    return Scr_GetScriptErrorCount() - before;
  }
  static std::string Level(const char* field) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::string text = SvDescribe(v);
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY)
      text = "entity " + std::to_string(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    Scr_Release(v);
    return text;
  }
  TurretInfo& Info() { return *turret_->turretInfo; }

  std::vector<uint32_t> offsets_;
  fftest::Bytes stream_;
  gentity* turret_ = nullptr;
};

TEST_F(TurretMethods, ArcsNeverCrossTheTurretsForward) {
  EXPECT_EQ(RunOn(turret_, kArcs), 0u);
  EXPECT_FLOAT_EQ(Info().minYaw, 0.0f);  // a right arc of -30 is raised to 0
  EXPECT_EQ(RunOn(turret_, kArcs2), 0u);
  EXPECT_FLOAT_EQ(Info().minYaw, -30.0f);
  EXPECT_FLOAT_EQ(Info().minPitch, -20.0f);
}

TEST_F(TurretMethods, ConvergenceTimesTruncateAndTheAxisTextIsExact) {
  EXPECT_EQ(RunOn(turret_, kConvergence), 0u);
  EXPECT_EQ(Info().yawConvergenceTime, 1);
  EXPECT_EQ(Info().pitchConvergenceTime, 1500);
  Info().pitchConvergenceTime = 7;
  EXPECT_EQ(RunOn(turret_, kBadConvergence), 1u);
  EXPECT_EQ(Info().pitchConvergenceTime, 7);
}

TEST_F(TurretMethods, CheckedValuesAreRefusedBeforeTheRecordChanges) {
  struct Case {
    const char* what;
    Function f;
    uint32_t errors;
  } cases[] = {{"accuracy 0.25 then 1.5", kAccuracy, 1}, {"axis then martians", kTeam, 1},
               {"spin-down 12.5 ms then -1 s", kSpinDown, 1}};
  for (const Case& c : cases) EXPECT_EQ(RunOn(turret_, c.f), c.errors) << c.what;
  EXPECT_FLOAT_EQ(Info().accuracy, 0.25f);
  EXPECT_EQ(Info().turretTeam, 1);
  EXPECT_EQ(Info().spinDownTime, 13);  // rounded to the nearest millisecond
}

TEST_F(TurretMethods, ModesReadBackAndUnknownModesAreRefused) {
  Info().modeTime = 0;
  level.time = 4000;
  EXPECT_EQ(RunOn(turret_, kSentry), 0u);
  EXPECT_EQ(Level("mode"), "string 'sentry'");
  EXPECT_EQ(Info().turretFlags & 0xC0Cu, 0xCu);
  EXPECT_EQ(Info().modeTime, 4000);
  EXPECT_EQ(RunOn(turret_, kManual), 0u);
  EXPECT_EQ(Level("mode"), "string 'manual'");
  EXPECT_EQ(RunOn(turret_, kBadMode), 1u);
  EXPECT_EQ(Info().turretFlags & 0xC0Cu, 0u);
}

TEST_F(TurretMethods, TheOwnerOfATurretInUse) {
  EXPECT_EQ(RunOn(turret_, kOwner), 0u);
  EXPECT_EQ(Level("owner"), "undefined");  // not in use
  turret_->useState = 1;
  EXPECT_EQ(RunOn(turret_, kOwner), 0u);
  EXPECT_EQ(Level("owner"), "entity 2047");  // in use without an owner
  turret_->useState = 0;
}

TEST_F(TurretMethods, APlayerMountsByScriptWithAbsoluteGunAngles) {
  g_clients[0].playerState.viewAngles[1] = 30.0f;
  const float angles[3] = {0.0f, 90.0f, 0.0f};
  G_SetEntityAngles(turret_, angles);
  EXPECT_EQ(RunOn(&g_entities[0], kMount), 0u);
  const PlayerState& ps = g_clients[0].playerState;
  EXPECT_EQ(EntHandle_Get(&turret_->ownerHandle), &g_entities[0]);
  EXPECT_EQ(ps.turretEnt, G_EntityNumber(turret_));
  EXPECT_TRUE(ps.entityFlags & 0x2000);
  EXPECT_TRUE(ps.statusFlags & 0x200000);
  // The view is turned onto the turret through the delta angles.
  EXPECT_FLOAT_EQ(ps.viewAngles[1], 90.0f);
  EXPECT_FLOAT_EQ(ps.angleOffsets[1], 60.0f);
  EXPECT_FLOAT_EQ(G_TurretGunAngle(turret_, TURRET_GUN_YAW), 90.0f);
  // A turret self on a player method is refused.
  EXPECT_EQ(RunOn(turret_, kMount), 1u);
}

// Fire blocking (the record's bit 2 and the entity's 0x4000000 that clients see), spinning,
// holding after a mode change and script-only use: each writer sets and clears its own bit.
TEST_F(TurretMethods, FlagWritersSetAndClearTheirOwnBits) {
  const uint32_t other = 0x1u | 0x10u;  // bits none of them writes
  Info().turretFlags = other;
  turret_->entityState.stateFlags = 0x4u;
  EXPECT_EQ(RunOn(turret_, kFlagsOn), 0u);
  // Script-only with the buddy name (its case ignored) also marks 0x8000000.
  EXPECT_EQ(Info().turretFlags, other | 0x2u | 0x200000u | 0x400000u | 0x200u | 0x8000000u);
  EXPECT_EQ(turret_->entityState.stateFlags, 0x4u | 0x4000000u);
  EXPECT_EQ(RunOn(turret_, kFlagsOff), 0u);
  // Off clears 0x200 only.
  EXPECT_EQ(Info().turretFlags, other | 0x8000000u);
  EXPECT_EQ(turret_->entityState.stateFlags, 0x4u);
  EXPECT_EQ(RunOn(turret_, kUnusable), 0u);
  EXPECT_EQ(Info().turretFlags, other | 0x8000000u | 0x200u);
  EXPECT_EQ(RunOn(turret_, kUsable), 0u);
  EXPECT_EQ(Info().turretFlags, other | 0x8000000u);
}

// The target asked for with flag 1 is given only while the aim point is valid (0x20).
TEST_F(TurretMethods, TheCurrentTargetWithTheAimFlagOnlyWhileTheAimPointIsValid) {
  EntHandle_Set(&Info().currentTarget, &g_entities[0]);
  EXPECT_EQ(RunOn(turret_, kTarget), 0u);
  EXPECT_EQ(Level("aimed"), "undefined");
  EXPECT_EQ(Level("any"), "entity 0");
  Info().turretFlags |= 0x20u;
  EXPECT_EQ(RunOn(turret_, kTarget), 0u);
  EXPECT_EQ(Level("aimed"), "entity 0");
  EntHandle_Set(&Info().currentTarget, nullptr);
}

}  // namespace
