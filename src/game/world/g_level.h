#pragma once
// The level: one record cleared at every game start, with the fixed arrays it points at.
#include <cstdint>

#include "ai/nav/ai_ent_handle.h"
#include "script/scr_value.h"

struct gentity;
struct GameClient;
struct Agent;
struct Sentient;
struct TurretInfo;
struct OmnvarEntry;

constexpr int32_t LEVEL_OBJECTIVE_COUNT = 32;
constexpr int32_t LEVEL_TRIGGER_ACTIVATIONS = 256;
constexpr int32_t LEVEL_ENTITY_HANDLES = 32;
constexpr int32_t LEVEL_MARK_SETS = 32;
constexpr int32_t LEVEL_CORPSE_SLOTS = 8;
constexpr int32_t CLIENT_OMNVAR_WORDS = 512;

// A script objective: who may see it is its audience kind (0 one client, 1 a team, 2 a
// client mask) with its target.
struct Objective {
  int32_t state;  // 0 empty
  float origin[3];
  int32_t entityNumber;
  int32_t entityFlag;
  int32_t audienceKind;
  int32_t audience;
  int32_t playerInverted;
  int32_t icon;
};
static_assert(sizeof(Objective) == 40);

// A trigger set off since the last frame; generations tell whether trigger and activator
// are still the entities that were queued.
struct TriggerActivation {
  uint16_t triggerNum;
  uint16_t activatorNum;
  int32_t triggerGeneration;
  int32_t activatorGeneration;
};
static_assert(sizeof(TriggerActivation) == 12);

// Per-client marks shared by the entities that carry the same ones.
struct EntityMarkSet {
  int32_t refCount;
  uint8_t values[18];
  uint8_t flags[18];
  uint32_t clientMask;
};
static_assert(sizeof(EntityMarkSet) == 44);

// A body clone of a player: its entity, when it was made and the player's animation record
// (the game's 1,496-byte client record) as it was then.
struct BodyCloneRecord {
  int32_t entityNumber;
  int32_t creationTime;
  uint8_t animInfo[1496];
  uint16_t inUse;
  uint8_t pad[14];
};
static_assert(sizeof(BodyCloneRecord) == 1520);
constexpr int32_t LEVEL_BODY_CLONES = 8;

struct GameLevel {
  GameClient* clients;
  uint32_t* clientOmnvars;    // 18 blocks of CLIENT_OMNVAR_WORDS
  OmnvarEntry* levelOmnvars;
  gentity* gentities;
  int32_t numEntities;
  gentity* firstFreeEntity;  // the released-entity queue of G_Spawn
  gentity* lastFreeEntity;
  TurretInfo* turrets;
  Sentient* sentients;  // none when neither bots nor agents run
  uint64_t word72;
  Agent* agents;
  int32_t initializing;  // the level is starting: weapons may be registered
  int32_t aiEventWord;   // read by the AI event code; cleared before the game type main runs
  Objective objectives[LEVEL_OBJECTIVE_COUNT];
  int32_t maxClients;
  int32_t maxAgents;
  int32_t frameNum;  // game frames run since start
  int32_t time;
  int32_t previousTime;
  int32_t frameTime;
  int32_t startTime;
  // Team scores by team number, the free-for-all flag, per-team flags, a script's client bit
  // mask, and the clients sorted by rank.
  int32_t teamScores[4];
  int32_t freeForAll;
  uint8_t teamFlags[4];
  // Radar given to a whole team by script, by team number: each player of the team has it on
  // top of its own.
  uint8_t teamHasRadar[4];
  uint8_t teamRadarBlocked[4];
  int32_t teamRadarStrength[4];
  uint32_t clientBits;
  int32_t clientOrderCount;
  int32_t clientOrder[18];
  float northCos;  // the level's north direction
  float northSin;
  int32_t restartKind;  // set by the server before a restart
  EntHandle levelEntityHandles[LEVEL_ENTITY_HANDLES];
  float fogValues[2];
  int32_t playerCorpseNext;
  int32_t agentCorpseNext;
  TriggerActivation pendingTriggers[LEVEL_TRIGGER_ACTIVATIONS];
  TriggerActivation workingTriggers[LEVEL_TRIGGER_ACTIVATIONS];
  int32_t pendingTriggerCount;
  int32_t workingTriggerCount;
  int32_t words6236[3];
  int32_t currentEntityNum;  // the entity the entity run is at; -1 outside it
  int64_t scratchBlock;      // a file-system handle, 0 none
  void* virtualBlock;        // reserved address space, null none
  uint64_t zeroedWords[4];
  int32_t noEntityWord;  // 2047 at start
  int32_t wordOf24;      // 24 at start
  ScrValue levelScriptObject;
  int32_t hudPulseCounter;
  EntityMarkSet entityMarkSets[LEVEL_MARK_SETS];
  // Script team values (-3..3) by team number, and the match's exit: 0 none, 1 restart
  // requested, 3 ended; a pending exit refuses a second request for the rest of the level.
  int32_t teamValues[4];
  int32_t exitState;
  int32_t exitArgument;
  // The minimap the script set: upper-left corner and rotated width and height.
  float minimapCorner[2];
  float minimapExtents[2];
  int32_t minimapSet;
  BodyCloneRecord bodyClonesA[LEVEL_BODY_CLONES];
  BodyCloneRecord bodyClonesB[LEVEL_BODY_CLONES];
  // The extent of the map, taken from the path nodes at map start; zero until then.
  float mapSize[3];
};

extern GameLevel level;
