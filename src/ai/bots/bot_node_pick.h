#pragma once
// Scored node picks: a script names a purpose and a list of candidate nodes; each candidate
// is scored by the purpose's evaluator and one or more of the best are drawn at random, the
// best most likely.
#include <cstdint>

struct AIState;
struct pathnode;

enum BotNodePickType : int32_t {
  BOT_PICK_NONE = 0,
  BOT_PICK_CAPTURE = 1,
  BOT_PICK_PROTECT = 2,
  BOT_PICK_GRENADE_FROM = 3,
  BOT_PICK_GRENADE_TARGET = 4,
  BOT_PICK_AMBUSH = 5,
  BOT_PICK_SENTRY = 6,
  BOT_PICK_TRAFFIC = 7,
  BOT_PICK_EXPOSED = 8,
  BOT_PICK_HIDE = 9,
  BOT_PICK_HIDE_FROM = 10,
  BOT_PICK_COMBAT = 11,
  BOT_PICK_CAMP = 12,
  BOT_PICK_TRAP = 13,
  BOT_PICK_AERIAL_TARGET = 14,
  BOT_PICK_EXPOSURE_VIS = 15,
};

enum BotNodePickFlag : uint32_t {
  BOT_PICK_IGNORE_OCCUPANCY = 0x1,
  BOT_PICK_IGNORE_NO_SKY = 0x2,
  BOT_PICK_IGNORE_SKY = 0x4,
  BOT_PICK_LENIENT = 0x8,
  BOT_PICK_STRICT_LOS = 0x10,
  BOT_PICK_DONT_CROSS_ISLANDS = 0x20,
};

constexpr int32_t BOT_PICK_MAX_CANDIDATES = 1024;

struct BotNodePickRequest {
  int32_t entity;
  int32_t type;
  int32_t node;   // -1 none
  int32_t value;
  float point[3];   // (0, 0, 0): not given
  float point2[3];
  uint32_t options;
};

struct BotScoredNode {
  int32_t node;
  int32_t score;
};

// The type index of a purpose name (ignoring case); 0 for none or an unknown name.
int32_t Bot_NodePickTypeFromName(const char* name);
// The option bit of a name; 0 for an unknown name.
uint32_t Bot_NodePickFlagFromName(const char* name);

// Script side: both raise a script error on misuse (and then return 0).
int32_t Bot_ReadNodeArray(BotScoredNode* out, int32_t argIndex);
int32_t Bot_ParseNodePickRequest(AIState* ai, int32_t argIndex, BotNodePickRequest* out);

// A cleared request of the bot for a type (node -1).
void Bot_InitNodePickRequest(AIState* ai, int32_t type, BotNodePickRequest* out);
int32_t Bot_FindRequestNode(const BotNodePickRequest* r, const float* point);
void Bot_ScoreNodes(BotScoredNode* entries, int32_t count, BotNodePickRequest* r);
int32_t Bot_ScoreNode(int32_t node, const BotNodePickRequest* r);
int32_t Bot_PickFromScoredNodes(AIState* ai, BotScoredNode* entries, int32_t count, int32_t topN,
                                BotNodePickRequest* r, int32_t wanted, int32_t* out);
int32_t Bot_RankScoredNodes(AIState* ai, BotScoredNode* entries, int32_t count, BotNodePickRequest* r, int32_t* out);
