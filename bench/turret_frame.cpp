// One game frame of every turret slot in automatic mode choosing among 18 players on the sample
// arena, with a map at the replicated-part limit changing a tenth of its parts and the delta of
// the replication record written for every client: its share of the 50 ms frame
// ("frame_share"), and its time over the sight traces those turrets make alone, measured in the
// same run ("ratio_to_traces").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ai/nav/sentient.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "bench_arena.h"
#include "collision/cm_world_sectors.h"
#include "core/hunk.h"
#include "core/threads.h"
#include "database/assets/models.h"
#include "database/assets/weapons.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_scriptable_replication.h"
#include "game/world/g_services.h"
#include "game/world/g_turret.h"
#include "net/msg.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "ui/match_rules.h"

namespace {

constexpr double kFrameSeconds = 0.05;
constexpr int32_t kPlayers = 18;
// Integer division rounds down, so at most a tenth of the slots change per frame.
constexpr int32_t kChangedParts = SCRIPTABLE_MAX_REPLICATED / 10;

// Raw storage for the two weapon records, written by byte offset. Being static it starts as zeros,
// so fields that Define and Scene leave alone read as zero.
alignas(16) uint8_t s_defs[2][sizeof(WeaponDef)];
alignas(16) uint8_t s_headers[2][sizeof(WeaponCompleteDef)];

// Fills record pair index (0 or 1) and registers both halves. The header keeps the name pointer
// itself, so name must outlive the registry; the callers pass string literals.
void Define(int32_t index, const char* name) {
  uint8_t* d = s_defs[index];
  BG_SetRecordValue<float>(d, wd::kFireTimeScale, 1.0f);
  BG_SetRecordValue<float>(d, wd::kRangeScale, 1.0f);
  BG_SetRecordValue<const char*>(s_headers[index], wcd::kName, name);
  BG_SetRecordValue<WeaponDef*>(s_headers[index], wcd::kDef, reinterpret_cast<WeaponDef*>(d));
  bg_weaponRegistry.completeDefs[index] = reinterpret_cast<WeaponCompleteDef*>(s_headers[index]);
  bg_weaponRegistry.defs[index] = reinterpret_cast<WeaponDef*>(d);
}

// A turret model as the asset loader would leave it: the base, the gun's pivot 15 units up
// and the butt 20 units behind it.
struct TurretModel {
  std::vector<uint32_t> names;
  // One entry per non-root bone, holding the distance back to its parent: bone 1 goes back 1 to
  // bone 0, bone 2 goes back 1 to bone 1.
  std::vector<uint8_t> parents = {1, 1};
  std::vector<int16_t> quats = {0, 0, 0, 32767, 0, 0, 0, 32767};
  // Offsets from the parent bone. They must agree with the base pose below: tag_butt is (0, 0, 15)
  // + (-20, 0, 0) = (-20, 0, 15).
  std::vector<float> trans = {0.0f, 0.0f, 15.0f, -20.0f, 0.0f, 0.0f};
  std::vector<uint8_t> classes = std::vector<uint8_t>(3, 0);
  std::vector<DObjBoneMatrix> base = {DObjBoneMatrix{{0, 0, 0, 1}, {0, 0, 0}, 2},
                                      DObjBoneMatrix{{0, 0, 0, 1}, {0, 0, 15}, 2},
                                      DObjBoneMatrix{{0, 0, 0, 1}, {-20, 0, 15}, 2}};
  std::vector<uint8_t> hits = std::vector<uint8_t>(28 * 3, 0);
  XModel model{};

  // Interns the bone names, so the script string table must be set up first.
  TurretModel() {
    for (const char* n : {"tag_origin", "tag_aim", "tag_butt"}) names.push_back(ScrStr_FromText(n, 0));
    model.name = "bench_turret_model";
    model.numBones = 3;
    model.numRootBones = 1;
    model.scale = 1.0f;
    model.boneNames = names.data();
    model.parentList = parents.data();
    model.quats = quats.data();
    model.trans = trans.data();
    model.partClassification = classes.data();
    model.baseMat = reinterpret_cast<uint8_t*>(base.data());
    model.boneInfo = hits.data();
    model.collLod = -1;
  }
};

// Empty damage script calls: whatever reaches them runs no script during the timed frames.
void Drop(gentity*, ScrStringId, int32_t) {}
void NoPlayerDamage(gentity*, gentity*, gentity*, int32_t, int32_t, int32_t, uint32_t, bool, const float*,
                    const float*, int32_t, int32_t) {}
void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t, int32_t) {}

// Also serves as the mark that the scene is built; Scene returns at once when it is set.
CmsImageHandle s_installed;
TurretModel* s_model = nullptr;
std::vector<gentity*> s_turrets;
// The replication record as it stood before the current frame's changes, against which the deltas
// are written.
ScriptableReplication s_baseline{};
uint8_t s_message[8192];

// Makes client n a live player in entity slot n. SightTraces relies on that numbering when it
// reads the first kPlayers entities as the players.
void Player(int32_t n, const float* origin, int32_t team) {
  gentity* e = &g_entities[n];
  e->isLive = 1;
  e->entityState.entityNum = n;
  e->entityState.kind = ET_PLAYER;
  e->world.number = n;
  e->world.type = ET_PLAYER;
  e->gameClient = &g_clients[n];
  e->health = 100;
  g_clients[n].session.connectState = CON_CONNECTED;
  g_clients[n].session.netInfo.team = team;
  PlayerState& ps = g_clients[n].playerState;
  ps.entityNumber = n;
  // The cleared client record holds 0 here, which would name entity 0, itself a player in this
  // scene.
  ps.vehicleEnt = NoEntityNumber;
  ps.turretEnt = NoEntityNumber;
  ps.eyeHeight = 60.0f;
  std::memcpy(ps.position, origin, 3 * sizeof(float));
  e->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
  e->world.contents = 0x2000000;
  G_SetEntityOrigin(e, origin);
  // Linking comes after the origin, box and contents are set, because the world link is made from
  // them.
  SV_LinkWorldEntity(&e->world);
  Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
  Sentient_Attach(s, e, team);
  e->sentientRec = s;
}

// Builds the shared scene once. The benchmark library may call a benchmark function several times
// while it settles the iteration count, and without the guard each call would add another ring of
// turrets.
void Scene() {
  if (s_installed) return;
  if (!g_hunk.base) Hunk_Init();
  Sys_InitMainThread();
  MatchRules_UseEmptyRecipesForTest(true);  // no recipe zone: bots and agents are off
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  G_InitScriptConstants();
  XAnimInfo_InitPool();
  DObj_CreateEmptyDuplicateInfo();
  DObj_ResetAll();
  s_installed = Bench_InstallSampleArena();
  CM_ClearWorldSectors();
  G_ResetEntityPool(0);
  std::memset(g_clients, 0, sizeof(g_clients));
  g_damageScriptCalls = {Drop, NoPlayerDamage, NoPlayerDamage, NoKill, NoKill};
  level.time = 10000;
  Sentient_InitAll();

  Define(0, "none");
  Define(1, "bench_turret_mp");
  uint8_t* d = s_defs[1];
  BG_SetRecordValue<int32_t>(d, wd::kWeaponType, WEAPTYPE_BULLET);
  BG_SetRecordValue<int32_t>(d, wd::kWeaponClass, WEAPCLASS_TURRET);
  BG_SetRecordValue<int32_t>(d, wd::kDamage, 20);
  BG_SetRecordValue<int32_t>(d, wd::kMinDamage, 20);
  const float arcs[4] = {180.0f, 180.0f, 60.0f, 60.0f};
  // The arcs are consecutive floats, hence the step of 4 bytes per element.
  for (int32_t i = 0; i < 4; ++i) BG_SetRecordValue<float>(d, wd::kTurretArcs + 4 * static_cast<size_t>(i), arcs[i]);
  const float speeds[4] = {0.0f, 360.0f, 0.0f, 360.0f};
  for (int32_t i = 0; i < 4; ++i)
    BG_SetRecordValue<float>(d, wd::kTurretTurnSpeeds + 4 * static_cast<size_t>(i), speeds[i]);
  BG_SetRecordValue<float>(d, wd::kTurretConvergence, 1.5f);
  // Covers both records defined above, index 0 and index 1.
  bg_weaponRegistry.count = 2;

  s_model = new TurretModel();
  G_SetModelForIndex(1, &s_model->model);
  G_InitTurretSlots();
  // The turrets on an inner ring, the players on an outer one.
  for (int32_t i = 0; i < TURRET_SLOT_COUNT; ++i) {
    // The step is 1/32 of a turn in radians. Slot 8 gets a = 1.5708, so it stands at about (0,
    // 150) with a yaw of 90 degrees: each turret faces outward, towards the players' ring.
    const float a = static_cast<float>(i) * 0.19634954f;
    gentity* t = G_Spawn();
    t->model = 1;
    const float origin[3] = {150.0f * std::cos(a), 150.0f * std::sin(a), 0.0f};
    const float angles[3] = {0.0f, a * 57.29578f, 0.0f};
    G_SetEntityOrigin(t, origin);
    G_SetEntityAngles(t, angles);
    G_SpawnTurret(t, "bench_turret_mp", false);
    // Later code reads turretInfo without a check, so a turret that got none ends the run here.
    if (!t->turretInfo) std::abort();
    G_TurretSetMode(t, TURRET_AUTOMATIC);
    s_turrets.push_back(t);
  }
  for (int32_t n = 0; n < kPlayers; ++n) {
    // The step is 1/18 of a turn, so the players close the circle evenly. Player 0 stands at (450,
    // 0) on team 1, player 9 at (-450, 0) on team 2.
    const float a = static_cast<float>(n) * 0.34906585f;
    const float origin[3] = {450.0f * std::cos(a), 450.0f * std::sin(a), 0.0f};
    Player(n, origin, 1 + (n & 1));
  }
  G_ClearScriptableReplication();
  // Puts the slot count at the limit, so the record is at its full size for every delta.
  g_scriptableReplication.slotCount = SCRIPTABLE_MAX_REPLICATED;
}

void ReplicationFrame(int32_t frame) {
  // The copy must precede the stores below; taken later, it would already hold this frame's
  // changes and the delta would miss them. Its cost is part of the timed frame.
  s_baseline = g_scriptableReplication;
  for (int32_t i = 0; i < kChangedParts; ++i) {
    // The slots of one frame are all different, since i * 7 stays below the slot limit. Frame 1
    // with i = 2 gives slot kChangedParts + 14, wrapped at the limit, and state 3.
    const int32_t slot = (frame * kChangedParts + i * 7) % SCRIPTABLE_MAX_REPLICATED;
    const bool was = G_StoreReplicatedPartState(slot, (frame + i) & 7);
    G_LinkChangedReplicatedPart(slot, was);
  }
  G_AdvanceScriptableReplication();
  for (int32_t c = 0; c < kPlayers; ++c) {
    // Each client's delta is written from scratch over the same buffer. Nothing is sent, so only
    // the writing is measured.
    NetMsg msg{};
    Msg_Init(&msg, s_message, sizeof(s_message));
    Msg_WriteDeltaScriptableStates(&msg, &s_baseline, &g_scriptableReplication);
    benchmark::DoNotOptimize(msg.curSize);
  }
}

// The baseline: per turret the two sight traces of a think (the kept target and the
// candidate), from its tag_aim to two players' eyes.
int32_t SightTraces(int32_t frame) {
  int32_t clear = 0;
  const Bounds zero{};
  for (size_t i = 0; i < s_turrets.size(); ++i) {
    gentity* t = s_turrets[i];
    // 15 is the height of tag_aim in TurretModel, and the 60 added below is the eye height set in
    // Player; change them together.
    float from[3] = {t->world.origin[0], t->world.origin[1], t->world.origin[2] + 15.0f};
    for (int32_t k = 0; k < 2; ++k) {
      // Turret 3 in frame 16 takes players 19 % 18 = 1 and 2, so the pairs move round the ring
      // from frame to frame, whatever the team.
      const gentity* p = &g_entities[(static_cast<int32_t>(i) + frame + k) % kPlayers];
      float to[3] = {p->world.origin[0], p->world.origin[1], p->world.origin[2] + 60.0f};
      int32_t hint = 0;
      clear += SV_TraceWorldAndEntities(&hint, from, to, &zero, G_EntityNumber(t), G_EntityNumber(p),
                                        TURRET_SIGHT_MASK) == 0;
    }
  }
  return clear;
}

void BM_TurretsAndReplicationFrame(benchmark::State& state) {
  Scene();
  int32_t frame = 0;
  // A clock of its own around the whole loop, for the ratio to the traces, which are timed the
  // same way further down.
  const auto loopStart = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // One step is the 50 ms of kFrameSeconds. The time and the turrets' state carry over between
    // calls of this function, as the scene is built only once.
    level.time += 50;
    SV_ResetSkeletonCache();
    for (gentity* t : s_turrets) G_TurretThink(t);
    ReplicationFrame(frame++);
  }
  // Despite its name this holds seconds: the elapsed time of all iterations together.
  const double frames = std::chrono::duration<double>(std::chrono::steady_clock::now() - loopStart).count();
  // Counts the turrets holding a target after the last frame. Zero would mean that the thinks
  // ended with nothing engaged, which puts the timing in doubt.
  int32_t engaged = 0;
  for (gentity* t : s_turrets) engaged += EntHandle_Get(&t->turretInfo->currentTarget) != nullptr;
  // The traces alone, the same number of frames, timed in this run.
  const auto start = std::chrono::steady_clock::now();
  int32_t clear = 0;
  // Runs after the timed loop, so it adds nothing to the reported time. The equal number of frames
  // lets the two totals be divided directly.
  for (int64_t i = 0; i < state.iterations(); ++i) clear += SightTraces(static_cast<int32_t>(i));
  const double traces = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(clear);
  // Rate and invert together give measured time over (iterations * 0.05): 1000 iterations taking
  // 0.1 s in all give 0.1 / 50 = 0.002 of a frame.
  state.counters["frame_share"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Worked out by hand, because the library's timer does not cover these traces.
  state.counters["traces_frame_share"] =
      traces / (static_cast<double>(state.iterations()) * kFrameSeconds);
  state.counters["engaged_turrets"] = engaged;
  state.counters["ratio_to_traces"] = traces > 0.0 ? frames / traces : 0.0;
}
BENCHMARK(BM_TurretsAndReplicationFrame)->Unit(benchmark::kMicrosecond);

void BM_TurretSightTracesAlone(benchmark::State& state) {
  // Builds the scene when this benchmark is run by itself; otherwise the existing one is used.
  Scene();
  int32_t frame = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SightTraces(frame++));
  state.counters["frame_share"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TurretSightTracesAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
