// The game module's start, frame and stop. The start runs in a fixed order because later
// steps read what earlier ones set up (settings before the weapons, the scripts before the
// animation trees they name, the entity arrays before the level spawn).
#include "game/world/g_main.h"
#include "game/world/missiles/g_mover_riders.h"

#include <cfloat>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "anim/anim_class.h"
#include "anim/dobj.h"
#include "anim/hand_ik.h"
#include "anim/xanim.h"
#include "anim/xanim_play.h"
#include "collision/cm_map.h"
#include "collision/cm_world_sectors.h"
#include "core/cmd_notify.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/file_system.h"
#include "core/hunk.h"
#include "core/omnvars.h"
#include "core/print.h"
#include "core/scratch.h"
#include "core/spline.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "database/assets/sounds.h"
#include "game/builtins/gscr_objectives.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/players/p_services.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_anim_side.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_shock.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/world/g_client_order.h"
#include "game/world/g_client_bookkeeping.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_db_services.h"
#include "game/world/g_weapon_configstrings.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_run.h"
#include "game/world/items/g_anim_class.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_ip_filter.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_module_services.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_scriptable_replication.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_sentry_placement.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "game/world/g_spawn.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_turret.h"
#include "game/world/g_weapon_names.h"
#include "live/live_match_data.h"
#include "live/live_session.h"
#include "net/net_const_strings.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "platform/vmem.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_object_helpers.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "game/world/missiles/g_missile_attractors.h"
#include "server/sv_world.h"
#include "ui/client/con_channels.h"
#include "ui/match_rules.h"

namespace {

// Runs the game module through its life: G_InitGameModule builds the level, G_RunLevelFrame
// advances it by one frame, and G_ShutdownGameModule takes it down. They share the level record,
// the entity and client arrays and the animation contexts held here. The contexts are set for the
// calling thread at the start of a frame and cleared at its end, so code that runs between frames
// has to set them itself, as G_LevelThreadScope does. Activations of triggers are queued in level
// and delivered to the scripts once per frame.
constexpr int32_t kScratchForAnimScript = 0x10000;
// A trigger with this flag also starts the level script's trigger callback, besides the notify
// that every trigger gets.
constexpr uint32_t GFL_LEVEL_SCRIPT_TRIGGER = 0x8000;
// Three steps of 1/60 second add up to 0.05 second, the same span that kFrameSeconds gives the
// vehicles.
constexpr int32_t kWorldFourSteps = 3;
constexpr float kWorldFourStep = 1.0f / 60.0f;
constexpr float kFrameSeconds = 0.05f;

// The level's animation data: the script data, the animation services and the side record
// the anim classes read.
AnimScriptData s_animScriptData;
// Points at the level's script data from the outset, so that a frame never meets a context
// without it (the start fills the data).
BgContext s_bgContext{&s_animScriptData};
AnimSideContext s_animSide;

// One block per client, laid end to end: client c starts at word c * CLIENT_OMNVAR_WORDS, so
// client 2 starts at word 1024.
uint32_t s_clientOmnvars[ENTITY_CLIENT_COUNT * CLIENT_OMNVAR_WORDS];
OmnvarEntry s_levelOmnvars[OMNVAR_MAX_DEFS];
// Kept beside level.virtualBlock because releasing the block needs its size as well as its
// address.
size_t s_virtualBlockSize;

// s_equipmentTypes points into these two arrays, so they have to outlive the function that fills
// them.
const char* s_equipmentNames[16];
float s_equipmentLoudness[16];
EquipmentSoundTypes s_equipmentTypes;

// Pass marks of the trigger notifies: the pass in which a trigger was last notified.
uint8_t s_triggerPass[ENTITY_COUNT];

void RuntimeNotify(gentity* ent, uint32_t name, int32_t argCount) {
  G_EntityNotify(ent, static_cast<ScrStringId>(name), argCount);
}

const GameScriptHooks kRuntimeHooks = {RuntimeNotify, Scr_RunCurrentWaits};
// Script notifies and waits go through this pointer, which is never null: G_SetGameScriptHooks
// puts the runtime's own hooks back when it is given null.
const GameScriptHooks* s_hooks = &kRuntimeHooks;

// The activator is pushed only after the callback has run, so that it is the one argument of the
// notify and is not pending while another thread starts.
void NotifyTrigger(gentity* trigger, gentity* activator) {
  if (trigger->gameFlags & GFL_LEVEL_SCRIPT_TRIGGER) G_RunTriggerFiredCallback(trigger);
  G_ScriptPushEntity(activator);
  G_NotifyByName(trigger, "trigger", 1);
}

void* AnimTreeAlloc(int32_t size) { return Hunk_AllocAlign(static_cast<size_t>(size), 32); }
void* MantleAlloc(int32_t size) { return Hunk_AllocDefault(static_cast<size_t>(size)); }
// Trees allocated on the hunk are not given back one by one, so the free callback has nothing to
// do.
void HunkFree(void*, int32_t) {}

XModel* FindModel(const char* name) { return XModel_GetByName(name, MantleAlloc, MantleAlloc); }
void FreeModel(int32_t entityNumber, int32_t) { DObj_FreeForEntityNum(entityNumber); }
// A client number within range brings that client's animation tree into the new object. Any other
// number, such as -1, builds the object without a tree. The entity's old object is freed first,
// since the new one is stored under the same entity number.
DObj* CreateModel(int32_t entityNumber, int32_t clientNumber, const DObjModelEntry* list, int32_t count) {
  XAnimTree* tree = nullptr;
  if (clientNumber >= 0 && clientNumber < MAX_CLIENT_ANIM_INFOS) tree = s_bgContext.clientInfo[clientNumber].animTree;
  DObj_FreeForEntityNum(entityNumber);
  return DObj_CreateForEntity(list, static_cast<uint16_t>(count), tree, entityNumber);
}
DObj* SideDObj(int32_t entityNumber, int32_t, const AnimClassEntity*, AnimClassInstance*) {
  return DObj_GetForEntityNum(entityNumber);
}

void InstallAnimServices() {
  s_bgContext.animScriptData = &s_animScriptData;
  s_bgContext.serverThread = true;
  s_bgContext.animUser = 0;
  s_bgContext.models = {};
  s_bgContext.models.bodyModels = G_PlayerBodyModels;
  s_bgContext.models.findModel = FindModel;
  s_bgContext.models.weaponModels = G_PlayerWeaponModels;
  s_bgContext.models.freeModel = FreeModel;
  s_bgContext.models.createModel = CreateModel;
  // level.time has to hold the start time before this function is called. The frame length stays 0
  // until the first frame sets it.
  s_bgContext.levelTime = level.time;
  s_bgContext.frameMsec = 0;
  s_animSide.time = level.time;
  s_animSide.timeBase = 0;
  s_animSide.animTreeUser = 0;
  s_animSide.getDObj = SideDObj;
}

// The two contexts are set and cleared as a pair. G_LevelThreadScope looks only at the first one
// to tell whether both are there.
void PointThreadAtLevel() {
  BG_SetContext(&s_bgContext);
  BG_SetAnimSideContext(&s_animSide);
}
void ClearThreadSlot() {
  BG_SetContext(nullptr);
  BG_SetAnimSideContext(nullptr);
}

void WriteConstString(int32_t configstringIndex, const char* text, void*) { SV_SetConfigstring(configstringIndex, text); }
void PrecacheModel(int32_t, const char* name, void*) { G_ModelIndex(name); }
// The slot is taken first, then the file is loaded, and only then are the parameters read from the
// dvars into the slot. A file that cannot be loaded is a drop error.
void PrecacheShock(int32_t, const char* name, void*) {
  const int32_t slot = G_ShellshockIndex(name);
  if (!BG_LoadShockFile(name)) {
    Com_RaiseError(ERR_DROP, "Couldn't find shell shock '%s' -- see console\n", name);
    return;
  }
  if (ShellshockParams* params = BG_GetShellshockParams(slot)) BG_ShockParamsFromDvars(params);
}

// The equipment sound types of footsteps and landings; without the table they carry none.
void InstallEquipmentSoundTypes() {
  const char* kTable = "soundaliases/equipment_snd.def";
  // The old types are taken away first, so each early return below leaves no types set.
  BG_SetEquipmentSoundTypes(nullptr);
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_EQUIPSNDTABLE, kTable)) return;
  const EquipSoundTable* table = DB_FindAssetHeader(ASSET_TYPE_EQUIPSNDTABLE, kTable, 0).equipSndTable;
  if (!table || !table->entries) return;
  // One 16-byte entry per type: its name, then its loudness. Type 15 means none, so at most
  // 15 named types.
  const int32_t count = table->countB < 15 ? static_cast<int32_t>(table->countB) : 15;
  for (int32_t i = 0; i < count; ++i) {
    // Entry i starts at byte 16 * i, so entry 2 has its name pointer at byte 32 and its loudness
    // at byte 40. The fields are copied out because the table is held as plain bytes.
    const uint8_t* entry = table->entries + 16 * i;
    std::memcpy(&s_equipmentNames[i], entry, sizeof(const char*));
    std::memcpy(&s_equipmentLoudness[i], entry + 8, sizeof(float));
  }
  s_equipmentTypes = {count, s_equipmentNames, s_equipmentLoudness};
  BG_SetEquipmentSoundTypes(&s_equipmentTypes);
}

// Returns null when no zone holds path data for the map, and PathNode_Init is then given that
// null.
PathData* FindPathData() {
  char name[128];
  Com_FormatInto(name, sizeof(name), "maps/mp/%s.d3dbsp", Dvar_GetStringByName("mapname"));
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_AIPATHS, name)) return nullptr;
  return DB_FindAssetHeader(ASSET_TYPE_AIPATHS, name, 0).pathData;
}

// The result lies between 1 and ENTITY_CLIENT_COUNT whatever the dvar says: 0 becomes 1, and a
// value above the limit becomes the limit.
int32_t MaxClients() {
  const int32_t n = sv_maxclients ? sv_maxclients->current.integer : Dvar_GetIntByName("sv_maxclients");
  return n < 1 ? 1 : n > ENTITY_CLIENT_COUNT ? ENTITY_CLIENT_COUNT : n;
}

int32_t MatchRulesAgents() {
  const MatchRulesData* rules = MatchRules_GetCurrent();
  const int32_t n = rules ? rules->maxAgents : 0;
  return n > AGENT_COUNT ? AGENT_COUNT : n;
}

void SetUpClients() {
  std::memset(static_cast<void*>(g_entities), 0, sizeof(g_entities));
  level.gentities = g_entities;
  level.maxClients = MaxClients();
  std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
  level.clients = g_clients;
  std::memset(s_clientOmnvars, 0, sizeof(s_clientOmnvars));
  level.clientOmnvars = s_clientOmnvars;
  level.levelOmnvars = s_levelOmnvars;
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    Omnvar_CopyClientDefaults(reinterpret_cast<OmnvarEntry*>(s_clientOmnvars + c * CLIENT_OMNVAR_WORDS));
  // Every client entity gets its GameClient, also those past level.maxClients and those nobody
  // plays. A set gameClient therefore does not mean that a player is there, which is why
  // ClientInUse tests isLive as well.
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c) g_entities[c].gameClient = &g_clients[c];
}

void SetUpAgents() {
  level.maxAgents = MatchRulesAgents();
  std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
  level.agents = g_agents;
  // The cleared value 0 would name a real entity, so an unused agent has to be marked with
  // NoEntityNumber.
  for (Agent& agent : g_agents) agent.state.entityNumber = NoEntityNumber;
}

// The count starts past the entity numbers set aside for reserved names, so that general spawns do
// not take them, and it is held to the spawn limit. The server is given the arrays here, so
// SetUpClients has to have set level.clients before.
void SetUpEntityCount() {
  level.numEntities = ENTITY_FIRST_GENERAL + static_cast<int32_t>(CM_GetReservedEntityNameCount());
  if (level.numEntities > ENTITY_SPAWN_LIMIT) level.numEntities = ENTITY_SPAWN_LIMIT;
  level.firstFreeEntity = level.lastFreeEntity = nullptr;
  SV_RegisterGameArrays(&g_entities[0].world, level.numEntities, static_cast<int32_t>(sizeof(gentity)), level.clients,
                        static_cast<int32_t>(sizeof(GameClient)));
}

// An empty slot holds -1, because 0 is the entity number of the first client.
void ResetCorpseSlots() {
  for (PlayerCorpseSlot& slot : g_playerCorpseSlots) slot.entityNumber = -1;
  for (AgentCorpseSlot& slot : g_agentCorpseSlots) slot.entityNumber = -1;
}

bool ClientInUse(int32_t c) { return g_entities[c].isLive && g_entities[c].gameClient; }
bool ClientPlaying(int32_t c) { return ClientInUse(c) && g_entities[c].gameClient->session.sessionState == SESS_PLAYING; }

void RunAgentThinks() {
  for (int32_t a = 0; a < level.maxAgents; ++a) {
    const int32_t n = g_agents[a].state.entityNumber;
    if (n == NoEntityNumber || n < 0 || n >= ENTITY_COUNT || !g_entities[n].isLive) continue;
    Agent_RunThink(&g_entities[n]);
    G_AgentActionNotifies(&g_entities[n]);
  }
}

void AdvanceAnimTrees(float seconds) {
  for (int32_t n = 0; n < level.numEntities; ++n) {
    if (!g_entities[n].isLive) continue;
    if (DObj* obj = DObj_GetForEntityNum(n)) DObj_UpdateAnimWeights(obj, seconds);
  }
}

// While the advance reports true, the waiting scripts are run and the same entity is advanced
// again. Such a script can release the entity or replace its model, so the live flag and the
// object are read anew on each turn.
void RunAnimNotes(float seconds) {
  for (int32_t n = 0; n < level.numEntities; ++n) {
    gentity* ent = &g_entities[n];
    while (ent->isLive && !(ent->gameFlags & GFL_NO_ANIM_ADVANCE)) {
      DObj* obj = DObj_GetForEntityNum(n);
      if (!obj || !DObj_AdvanceAnimTime(obj, seconds, true)) break;
      G_RunCurrentWaits();
    }
  }
}

// The vehicles' share of the frame is split by the dvar, with at least one step: 2 steps give
// 0.025 second each. The vehicle code runs before its world in each step. The times are fixed and
// do not follow level.frameTime.
void StepPhysics() {
  int32_t steps = physVeh_StepsPerFrame ? physVeh_StepsPerFrame->current.integer : 1;
  if (steps < 1) steps = 1;
  const float dt = kFrameSeconds / static_cast<float>(steps);
  for (int32_t i = 0; i < steps; ++i) {
    VEH_RunPhysicsStep(dt);
    Phys_RunWorldFrame(PHYSICS_WORLD_VEHICLES, dt);
  }
  for (int32_t i = 0; i < kWorldFourSteps; ++i) Phys_RunWorldFrame(PHYSICS_WORLD_ENTITIES, kWorldFourStep);
}

void ReleaseEntityNumber(int32_t n) {
  gentity* ent = &g_entities[n];
  if (ent->isLive) G_ReleaseEntity(ent);
}

// Works for both kinds of corpse slot, which differ in size: slots points at the entity number in
// the first slot, and stride is the size of a whole slot in bytes. A slot without a valid entity
// number is only marked empty.
void ReleaseCorpseRing(int32_t* slots, int32_t stride, int32_t* next) {
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
    int32_t* number = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(slots) + i * stride);
    if (*number >= 0 && *number < ENTITY_COUNT) ReleaseEntityNumber(*number);
    *number = -1;
  }
  *next = 0;
}

}  // namespace

void G_SetGameScriptHooks(const GameScriptHooks* hooks) { s_hooks = hooks ? hooks : &kRuntimeHooks; }

void G_NotifyByName(gentity* ent, const char* name, int32_t argCount) {
  s_hooks->notifyEntity(ent, ScrStr_FindText(name), argCount);
}

void G_RunCurrentWaits() { s_hooks->runCurrentWaits(); }

// A level can hold one block. A second request gets null while the first block is held, and the
// shutdown gives the block back. A failed reservation leaves the size at 0.
void* G_ReserveLevelVirtualBlock(size_t bytes) {
  if (level.virtualBlock) return nullptr;
  level.virtualBlock = Plat_ReserveMemory(bytes);
  s_virtualBlockSize = level.virtualBlock ? bytes : 0;
  return level.virtualBlock;
}

void G_LogPrintf(const char*, ...) {}

// Needs the animation set in s_bgContext and does nothing without it. Clients and player corpses
// get their trees here, while the agents' corpse slots get none.
void G_CreateAnimTrees() {
  XAnimSet* set = s_bgContext.animTree;
  if (!set) return;
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c) s_bgContext.clientInfo[c].animTree = XAnimTree_Create(set, AnimTreeAlloc);
  for (PlayerCorpseSlot& slot : g_playerCorpseSlots) slot.animTree = XAnimTree_Create(set, AnimTreeAlloc);
}

// Each pointer is set to null after its tree is freed, so a second call finds nothing to free. The
// agent corpse slots only have their pointers cleared.
void G_FreeAnimTrees() {
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c) {
    if (s_bgContext.clientInfo[c].animTree) XAnimTree_Free(s_bgContext.clientInfo[c].animTree, HunkFree);
    s_bgContext.clientInfo[c].animTree = nullptr;
  }
  for (PlayerCorpseSlot& slot : g_playerCorpseSlots) {
    if (slot.animTree) XAnimTree_Free(slot.animTree, HunkFree);
    slot.animTree = nullptr;
  }
  Agent_FreeAnimData();
  for (AgentCorpseSlot& slot : g_agentCorpseSlots) slot.animTree = nullptr;
  G_FreeAnimClassRecords();
}

// With restart set, the scripts, the animation data and the trees of the last round are taken as
// still loaded, so the shutdown before it must not have been a full one. With fromHistoryState
// set, the time and the state come from a saved game, and the scripts' main functions are not run.
void G_InitGameModule(int32_t levelTime, int32_t randomSeed, int32_t restart, int32_t registerSettings,
                      int32_t fromHistoryState) {
  ScratchHandle scratch{};
  Hunk_ScratchPush(&scratch, kScratchForAnimScript);
  // The scratch memory is popped by a destructor because the function has more than one way out.
  struct PopScratch {
    ScratchHandle* handle;
    ~PopScratch() { Hunk_ScratchPop(handle); }
  } popScratch{&scratch};

  Com_PrintToChannel(CON_CHANNEL_SERVER, "gamename: %s\n", GAME_NAME);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "gamedate: %s\n", GAME_DATE);
  EntHandle_Init();
  // This also forgets the virtual block and the file handle, so an earlier game must have released
  // them through G_ShutdownGameModule.
  std::memset(static_cast<void*>(&level), 0, sizeof(level));
  Session_ClearReportedParties();  // the game's scripts report the parties anew

  if (registerSettings) {
    G_RegisterDvars();
    G_RegisterDebugDvars();
    VEH_RegisterDvars();
    CSpline_RegisterDebugDvars();
    BG_RegisterDvars();
    G_RegisterSentryPlacementDvars();
    G_RegisterGlassDvars();
    AI_RegisterAgentJumpDvars();
  }
  level.initializing = 1;
  if (!restart) NCS_ForEachConstString(WriteConstString, nullptr);
  SV_SetConfigstring(CS_TIMESCALE_CHANGE, va("%i %i %g %g", 0, 0, 0.0, 1.0));
  PathNode_ResetEntityLinks();
  VEH_ClearDefSlots();
  // The seeding's four generator steps already give 159719620 - seed * 570470319.
  G_SeedRandom(randomSeed);
  int32_t startTime = levelTime;
  if (fromHistoryState) startTime = G_OpenHistoryState();

  G_LoadGlass();
  G_RegisterGametypeLimitDvars();
  CM_ClearWorldSectors();
  level.noEntityWord = NoEntityNumber;
  level.wordOf24 = 24;
  // The time is set this early because InstallAnimServices copies it into both animation contexts.
  level.time = level.startTime = startTime;
  level.currentEntityNum = -1;
  G_InitScriptConstants();
  XAnim_InitHandIK();

  // Models and shocks are precached in two rounds, kind 2 before the weapons are set up and kinds
  // 1 and 0 after the late weapon registration. A restart skips both rounds.
  if (!restart) {
    NCS_ForEachModelKind2(PrecacheModel, nullptr);
    NCS_ForEachShockKind2(PrecacheShock, nullptr);
  }
  G_InitWeapons();
  G_IPFilterLoad();
  InstallAnimServices();
  G_InstallEntitySideCallbacks();
  G_InstallSplineNodeNotify();
  // Scripts reach the entities' native fields (health, origin, the players' session) only
  // through these handlers.
  G_InstallScriptFieldHandlers();
  for (uint64_t& word : level.zeroedWords) word = 0;
  level.scratchBlock = 0;
  level.virtualBlock = nullptr;

  BG_MantleBuildAnimSet(MantleAlloc);
  Phys_InitServerWorlds();
  VEH_RegisterLevelDefs();
  // From here on the animation code finds its contexts on this thread. Both returns below clear
  // them again.
  PointThreadAtLevel();

  if (!restart) {
    Dvar_DefineString("mapname", "", 0x2400, "The current map name");
    // The data is cleared before the loaders fill it. The trees come last in this block because
    // they are created from the set that s_bgContext holds by then.
    std::memset(&s_animScriptData, 0, sizeof(s_animScriptData));
    G_LoadLevelScripts();
    BG_LoadPlayerAnimTypes();
    AnimClass_RegisterAnimRefs();
    BG_LoadPlayerAnimSet(Dvar_GetStringByName("mapname"));
    AnimClass_LoadAnimTrees();
    G_CreateAnimTrees();
    // The check has to wait until the scripts are loaded.
    if (fromHistoryState && !G_HistoryScriptChecksumMatches())
      Com_RaiseError(ERR_DROP, "Save game saved with different script files");
  }
  G_RegisterLevelWeaponsLate();
  if (!restart) {
    NCS_ForEachModelKinds1Then0(PrecacheModel, nullptr);
    NCS_ForEachShockKinds1Then0(PrecacheShock, nullptr);
    G_BuildSoundAliasLookup();
  }
  InstallEquipmentSoundTypes();

  SetUpClients();
  if (!fromHistoryState) Omnvar_CopyGlobalDefaults(s_levelOmnvars);
  SetUpAgents();
  // Bots and agents share the sentients. When neither runs, the pointer stays null, so users of
  // level.sentients have to test it.
  if (BG_BotsOrAgentsEnabled()) {
    level.sentients = g_sentients;
    Sentient_InitAll();
  } else {
    level.sentients = nullptr;
  }
  SetUpEntityCount();

  G_LoadHitLocationTable();
  BG_LoadBulletPenetrationTable();
  G_InitTurretSlots();
  G_ScriptableInitInstances();
  PathNode_Init(FindPathData());
  PathNode_ResetAll();
  G_ResetSpawnVarParser();
  // The spawn lies between the reset of the path nodes and the resolving of their parents, because
  // a parent is an entity that has to exist by then.
  SpawnEntities();
  PathNode_AddZoneNodes();
  PathNode_ResolveParents();
  PathNode_CollectSightLines();
  VEH_ResetSpawnedVehicles();

  SV_SetConfigstring(CS_LEVEL_FLOATS, "0");
  level.fogValues[0] = level.fogValues[1] = FLT_MAX;
  std::memset(level.objectives, 0, sizeof(level.objectives));
  G_ResetObjectives();
  G_ClearActorSoundQueues();
  G_ResetMissileAttractors();
  G_RumbleIndex("riotshield_impact");
  Scr_FreeDeadEntityObjects();
  ResetCorpseSlots();

  // The saved state takes the place of everything the scripts would set up below, so this path
  // leaves before the root objects are created and before any main function runs.
  if (fromHistoryState) {
    G_RestoreHistoryState();
    ClearThreadSlot();
    AI_MapStart();
    return;
  }
  Scr_CreateRootObjects();
  // The scripts' game[] array; a restart keeps the one the last round filled, and a history
  // state brings its own.
  Scr_CreateGlobalArrayVariable();
  G_SpawnScriptStructs();
  // The game type's main runs before the scriptables are spawned, the level's main after them, and
  // the start callback after both. The bots' and agents' scripts follow once their slots are set
  // up.
  G_RunGameTypeMain();
  AI_MapStart();
  G_ClearScriptableReplication();
  G_SpawnScriptables();
  G_MarkScriptableExplosionNodes();
  G_RunLevelMain();
  G_RunStartGameTypeCallback();
  if (BG_ShouldLoadBotData()) {
    Bot_InitLevel();
    G_RunBotsGameTypeMain();
    G_RunBotsMain();
  }
  if (BG_AgentsEnabled()) {
    Agent_InitSlots();
    G_RunAgentsGameTypeMain();
    G_RunAgentsMain();
  }
  ClearThreadSlot();
  // The flag stays set while the main functions run, because weapons may be registered only until
  // here. The count and the names are published afterwards, when the list is complete.
  level.initializing = 0;
  G_SetWeaponCountConfigstring();
  G_SetWeaponNameConfigstrings();
}

// Notifies a trigger at most once per pass and runs the waiting scripts between passes, so a
// script that waits in a loop can see each activator. With trigger 5 set off by A and B and
// trigger 7 by A, the first pass notifies 5 with A and 7 with A, and the second notifies 5 with B.
void G_RunTriggerNotifies() {
  std::memcpy(level.workingTriggers, level.pendingTriggers,
              sizeof(TriggerActivation) * static_cast<size_t>(level.pendingTriggerCount));
  level.workingTriggerCount = level.pendingTriggerCount;
  // The queue is emptied before any script runs, so activations queued by the scripts below wait
  // for the next call.
  level.pendingTriggerCount = 0;
  G_RunCurrentWaits();
  std::memset(s_triggerPass, 0, sizeof(s_triggerPass));
  uint8_t pass = 0;
  bool kept = true;
  while (kept && level.workingTriggerCount > 0) {
    kept = false;
    ++pass;
    if (pass == 0) pass = 1;  // the mark is a byte: a wrapped pass must not match a cleared mark
    for (int32_t i = 0; i < level.workingTriggerCount;) {
      const TriggerActivation entry = level.workingTriggers[i];
      gentity* trigger = entry.triggerNum < ENTITY_COUNT ? &g_entities[entry.triggerNum] : nullptr;
      gentity* activator = entry.activatorNum < ENTITY_COUNT ? &g_entities[entry.activatorNum] : nullptr;
      // A release count that differs from the queued one means the number now belongs to another
      // entity. Such an entry is dropped without a notify.
      const bool stale = !trigger || !activator || !trigger->isLive || !activator->isLive ||
                         trigger->releaseCount != entry.triggerGeneration ||
                         activator->releaseCount != entry.activatorGeneration;
      // This trigger was already notified in this pass. The entry stays in the list and asks for
      // another pass.
      if (!stale && s_triggerPass[entry.triggerNum] == pass) {
        kept = true;
        ++i;
        continue;
      }
      if (!stale) {
        s_triggerPass[entry.triggerNum] = pass;
        NotifyTrigger(trigger, activator);
      }
      // The last entry moves into the freed place, so i is not advanced: the place now holds an
      // entry not yet looked at. The order of the activations is not kept.
      level.workingTriggers[i] = level.workingTriggers[--level.workingTriggerCount];
    }
    G_RunCurrentWaits();
  }
}

namespace {

// Each client's mask of the other clients the server holds active, for the scripts' mask
// queries of this frame.
void UpdateFrameClientMasks() {
  // With clients 0, 1 and 3 active the mask is 11, and client 1 receives 9, the same mask without
  // its own bit.
  uint32_t active = 0;
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT && c < svs.clientCount; ++c)
    if (svs.clients[c].state == CS_ACTIVE) active |= 1u << c;
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    if (ClientInUse(c)) g_clients[c].session.frameClientMask = active & ~(1u << c);
}

}  // namespace

void G_RunLevelFrame(int32_t levelTime) {
  ++level.frameNum;
  // The old time is saved before it is overwritten: going from 1000 to 1050 gives a frameTime of
  // 50 and 0.05 seconds for the animations. Both contexts get the new time before anything in the
  // frame reads it.
  level.previousTime = level.time;
  level.time = levelTime;
  level.frameTime = levelTime - level.previousTime;
  s_bgContext.levelTime = level.time;
  s_bgContext.frameMsec = level.frameTime;
  s_animSide.time = level.time;
  PointThreadAtLevel();
  UpdateFrameClientMasks();
  const float seconds = static_cast<float>(level.frameTime) * 0.001f;

  // Touches are handled ahead of G_RunTriggerNotifies, so activations queued here reach the
  // scripts in the same frame.
  for (int32_t c = 0; c < level.maxClients; ++c)
    if (ClientInUse(c) && !(g_clients[c].frame.controlFlags & 1u)) G_PlayerTouchTriggers(&g_entities[c]);
  RunAgentThinks();
  if (Dvar_GetBoolByName("onlinegame") && Dvar_GetBoolByName("sv_running"))
    LiveStorage_RecordPlayerPositions(level.time);
  AdvanceAnimTrees(seconds);
  G_RunTriggerNotifies();
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    if (ClientPlaying(c)) G_ClientActionNotifies(&g_entities[c]);
  G_RecordPositionHistory();
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    if (ClientPlaying(c)) G_UpdateActorGroundEntities(&g_entities[c], 0);
  for (int32_t n = ENTITY_FIRST_AGENT; n < ENTITY_FIRST_AGENT + ENTITY_AGENT_COUNT; ++n)
    if (g_entities[n].isLive && g_entities[n].agentRec) G_UpdateActorGroundEntities(&g_entities[n], 0);
  G_UpdateAnimClassEntities();
  G_RunActorSoundQueues();
  // The animation notes run before the frame waits, so scripts woken by a note act ahead of those
  // that wait for the frame.
  RunAnimNotes(seconds);
  Scr_RunFrameWaits();
  // The animations have moved on by now, so skeletons cached earlier are dropped before the
  // vehicles, the physics and the entities run.
  SV_ResetSkeletonCache();
  G_ClearRiders();
  VEH_RunFrame();
  StepPhysics();
  G_RunEntities();
  level.currentEntityNum = -1;
  G_AdvanceScriptableReplication();
  G_UpdateClientObjectives();
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    if (ClientInUse(c)) G_UpdateClientHudElems(&g_entities[c]);
  G_UpdatePositionHistoryDeltas();
  G_UpdateEnemySighting();
  for (int32_t c = 0; c < ENTITY_CLIENT_COUNT; ++c)
    if (ClientInUse(c)) G_ClientEndFrame(&g_entities[c]);
  for (int32_t n = ENTITY_FIRST_AGENT; n < ENTITY_FIRST_AGENT + level.maxAgents; ++n)
    if (g_entities[n].isLive) Agent_RunEndFrame(&g_entities[n]);
  BadPlace_RunFrame();
  G_UpdateGlass();
  // The dvar is switched off at the end of the frame, so setting it acts as a request for a single
  // listing.
  if (g_listEntity && g_listEntity->current.enabled) Dvar_SetBool(g_listEntity, false);
  ClearThreadSlot();
}

// Entities that serve as parents of path nodes are left for the second round, after all others are
// gone. That round skips what is no longer live. The world entity is released last, and then the
// level's handles are cleared.
void G_ReleaseAllEntities() {
  for (int32_t n = 0; n < level.numEntities; ++n)
    if (g_entities[n].isLive && !PathNode_IsParentEntity(n)) G_ReleaseEntity(&g_entities[n]);
  for (int32_t n = 0; n < level.numEntities; ++n) ReleaseEntityNumber(n);
  ReleaseEntityNumber(WorldEntityNumber);
  for (EntHandle& handle : level.levelEntityHandles) EntHandle_Set(&handle, nullptr);
  level.numEntities = 0;
  level.firstFreeEntity = level.lastFreeEntity = nullptr;
}

// A full shutdown also drops the scripts, their globals, the weapons and the animation trees.
// Otherwise these stay for a start with restart set, which does not load them again.
void G_ShutdownGameModule(int32_t fullShutdown) {
  ClearThreadSlot();
  // The mantle set lives on the hunk, which a new map clears: the next start builds it anew.
  BG_MantleClearAnimSet();
  // The start sets the hand IK definition up again, holding its bone names anew.
  XAnim_ClearHandIK();
  // The entities go first, while the bots, agents, path nodes, vehicles and physics worlds they
  // may be tied to still exist.
  G_ReleaseAllEntities();
  G_FreeHudElems();
  Bot_LevelShutdown();
  Agent_LevelShutdown();
  PathNode_LevelShutdown();
  VEH_LevelShutdown();
  Phys_ShutdownServerWorlds(false);
  G_FreeGlass();
  AI_FreePaths();
  // The scripts that asked for key-command notifies end here; their names are script strings.
  Cmd_ClearNotifications();
  Scr_Release(level.levelScriptObject);
  // The reference was just given up, so the value is made undefined to keep it from being released
  // twice.
  level.levelScriptObject = Scr_MakeUndefined();
  Scr_ShutdownRuntime();
  if (fullShutdown) {
    // Structs that only hold each other are freed here: nothing but what the next game can
    // still reach (game[] and the slots' script arrays) keeps its fields.
    SV_MarkClientObjects();
    // Marking has to be finished before the sweep in the next line, which frees the structs that
    // were not marked.
    Scr_MarkReachable();
    Scr_FreeUnmarkedStructs();
    // A restart keeps the loaded scripts, and with them the class fields they were linked to.
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    std::memset(&s_animScriptData, 0, sizeof(s_animScriptData));
    s_bgContext.animTree = nullptr;
    GScr_ReleasePlayerDataString();
    Scr_FreeGlobalArrayVariable();
    Scr_FreeScripts();  // also empties the script's two hunk user areas
    G_ForgetLevelWeapons();
    G_FreeAnimTrees();
    // The game-message windows start the next map empty.
    Con_InitMessageWindows();
  }
  if (level.virtualBlock) Plat_ReleaseMemory(level.virtualBlock, s_virtualBlockSize);
  if (level.scratchBlock) FS_ReleaseHandle(static_cast<FsHandle>(level.scratchBlock));
  level.virtualBlock = nullptr;
  s_virtualBlockSize = 0;
  level.scratchBlock = 0;
  // The server is told to forget the entity and client arrays, so that it does not go on using the
  // entities of a level that has ended.
  SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
  // The entity text belongs to the map, which may be unloaded next.
  G_ResetSpawnVarParserOver(nullptr, nullptr);
}

void G_ReleasePlayerCorpses() {
  ReleaseCorpseRing(&g_playerCorpseSlots[0].entityNumber, static_cast<int32_t>(sizeof(PlayerCorpseSlot)),
                    &level.playerCorpseNext);
}

void G_ReleaseAgentCorpses() {
  ReleaseCorpseRing(&g_agentCorpseSlots[0].entityNumber, static_cast<int32_t>(sizeof(AgentCorpseSlot)),
                    &level.agentCorpseNext);
}

void G_PointThreadAtLevel() { PointThreadAtLevel(); }
// Sets the contexts only when the thread has none, and remembers whether it did. A scope opened
// during a frame or inside another scope therefore changes nothing.
G_LevelThreadScope::G_LevelThreadScope() : pointed(BG_GetContext() == nullptr) {
  if (pointed) PointThreadAtLevel();
}
// Only the scope that set the contexts clears them, so an inner scope does not take them away from
// the code around it.
G_LevelThreadScope::~G_LevelThreadScope() {
  if (pointed) ClearThreadSlot();
}
void G_ClearThreadSlot() { ClearThreadSlot(); }
