#pragma once
// Map-wide facts the bot brain keeps beside the path-node graph while the map's path data is
// loaded: per-zone records, traversal classes, enclosed nodes, the node box and its edge
// planes, where each sentient last really moved, and the entities scripts flagged for AI.
#include <cstdint>

struct AIState;
struct gentity;
struct pathnode;

constexpr int32_t BOT_FLAGGED_ENTITY_MAX = 64;
constexpr int32_t BOT_MOVE_MARK_BYTES = 1056;  // 66 sentient slots of 16 bytes

// Counters of one team's block of a zone record.
enum BotZoneCounter : int32_t {
  BOT_ZONE_MEMBERS = 0,
  BOT_ZONE_ENEMIES = 1,
  BOT_ZONE_KNOWN_ENEMIES = 2,
  BOT_ZONE_ENEMY_INTEREST = 3,
  BOT_ZONE_PATHS = 4,
  BOT_ZONE_COUNTERS = 5,
};

struct BotZoneRecord {
  uint16_t value;  // set by script; 1 or 2 names the team that holds the zone
  float indoorShare;
  uint8_t teams[2][BOT_ZONE_COUNTERS];  // team 1 at index 0, team 2 at index 1
};

struct BotMoveMark {
  int32_t time;
  float position[3];
};
static_assert(sizeof(BotMoveMark) * 66 == BOT_MOVE_MARK_BYTES);

// Level life.
void Bot_ResetMapDataForGame();
void Bot_ShutdownGame();
void Bot_BuildEnclosedNodeBits();
bool Bot_IsNodeEnclosed(const pathnode* node);
bool Bot_EnclosedNodeBitsBuilt();

// The zone records of the loaded map, or null (no path data or no such zone).
BotZoneRecord* Bot_GetZoneRecord(int32_t zone);
int32_t Bot_GetZoneRecordCount();
float Bot_GetZoneIndoorShare(int32_t zone);

// Node marks and the no-incoming-link bit; node null marks the whole graph.
void Bot_MarkNodesWithoutIncomingLinks(const pathnode* node);

// Every active combatant's mark, humans' too: a killer's mark says whether he stood still.
void Bot_TrackSentientMove(const struct Sentient* s);
int32_t Bot_GetSentientMoveMarkTime(const struct Sentient* s);

// 1 when listed (or already listed), 0 when all slots hold live entities.
int32_t Bot_RegisterFlaggedEntity(const gentity* ent);
int32_t Bot_UnregisterFlaggedEntity(const gentity* ent);
int32_t Bot_GetFlaggedEntity(int32_t slot);

// point null: the bot's origin. nearest and normal may be null.
float Bot_DistanceToMapEdge(AIState* ai, const float* point, float* nearest, float* normal);
float Bot_GetMapSize(AIState* ai, float* out);

// The bot part of the game-state archive: the move marks, each zone's value and the flagged
// entities. Reading checks the size and every entity number; a malformed block is a drop error.
int32_t Bot_MapDataArchiveSize();
void Bot_WriteMapDataArchive(uint8_t* out);
void Bot_ReadMapDataArchive(const uint8_t* in, int32_t size);
