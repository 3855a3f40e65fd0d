#pragma once
// Bot difficulty profiles, personalities and the bot's name in its userinfo.
#include <cstdint>

struct AIState;

enum BotDifficultyParamKind : uint8_t { BOT_PARAM_FLAG = 0, BOT_PARAM_FLOAT = 1 };

struct BotDifficultyParamRow {
  const char* name;
  uint8_t kind;
  int32_t position;  // float index in the block; -1 for flags
  uint32_t mask;     // flag bit; 0 for floats
  int32_t hash;
};

constexpr int32_t BOT_DIFFICULTY_PARAM_ROWS = 60;
constexpr int32_t BOT_DIFFICULTY_DEFAULT = 4;

constexpr BotDifficultyParamRow BotParamFlag(const char* n, uint32_t m) { return {n, BOT_PARAM_FLAG, -1, m, 0}; }
constexpr BotDifficultyParamRow BotParamFloat(const char* n, int32_t p) { return {n, BOT_PARAM_FLOAT, p, 0, 0}; }

// Rows in search order; each float row carries its place in the block.
inline constexpr BotDifficultyParamRow BOT_DIFFICULTY_PARAM_TABLE[BOT_DIFFICULTY_PARAM_ROWS] = {
    BotParamFlag("allowGrenades", 0x1),
    BotParamFlag("adsAllowed", 0x2),
    BotParamFlag("adsDelayFireIn", 0x4),
    BotParamFlag("adsDelayFireOut", 0x8),
    BotParamFlag("adsDelayFireFullAuto", 0x10),
    BotParamFlag("advancedPersonality", 0x20),
    BotParamFlag("quickPistolSwitch", 0x40),
    BotParamFlag("meleeReactAllowed", 0x80),
    BotParamFloat("minInaccuracy", 0),
    BotParamFloat("maxInaccuracy", 1),
    BotParamFloat("sniperInaccuracyScale", 2),
    BotParamFloat("minFireTime", 5),
    BotParamFloat("maxFireTime", 6),
    BotParamFloat("adsDelayFireTime", 9),
    BotParamFloat("adsDelayFireTimeScoped", 10),
    BotParamFloat("minGraceDelayFireTime", 7),
    BotParamFloat("maxGraceDelayFireTime", 8),
    BotParamFloat("averageEnemySightTime", 13),
    BotParamFloat("reactionTime", 14),
    BotParamFloat("meleeReactionTime", 15),
    BotParamFloat("fireAtDeadTime", 11),
    BotParamFloat("lookAtDeadTime", 12),
    BotParamFloat("strafeChance", 16),
    BotParamFloat("diveChance", 17),
    BotParamFloat("slideChance", 18),
    BotParamFloat("cornerFireChance", 19),
    BotParamFloat("cornerJumpChance", 20),
    BotParamFloat("throwKnifeChance", 21),
    BotParamFloat("meleeDist", 22),
    BotParamFloat("meleeChargeDist", 23),
    BotParamFloat("fireFromHipDist", 24),
    BotParamFloat("sprintDistance", 25),
    BotParamFloat("crouchDistance", 26),
    BotParamFloat("goalRadius", 27),
    BotParamFloat("diveDelay", 28),
    BotParamFloat("targetLeadBias", 29),
    BotParamFloat("yawSpeed", 30),
    BotParamFloat("yawSpeedAds", 31),
    BotParamFloat("pitchSpeed", 32),
    BotParamFloat("pitchSpeedAds", 33),
    BotParamFloat("breakMelee", 37),
    BotParamFloat("visionBlinded", 38),
    BotParamFloat("hearingDeaf", 39),
    BotParamFloat("turnAroundPenalty", 40),
    BotParamFloat("awareViewAngle", 41),
    BotParamFloat("minAimResponse", 3),
    BotParamFloat("maxAimResponse", 4),
    BotParamFloat("minCrouchTime", 34),
    BotParamFloat("maxCrouchTime", 35),
    BotParamFloat("grenadeCookPrecision", 36),
    BotParamFloat("strategyLevel", 42),
    BotParamFloat("intelligentSprintLevel", 43),
    BotParamFloat("seeHardwareChance", 44),
    BotParamFloat("targetHardwareChance", 45),
    BotParamFloat("targetVehicleChance", 46),
    BotParamFloat("holdBreathChance", 47),
    BotParamFloat("launcherRespawnChance", 48),
    BotParamFloat("avoidDangerousNodesChance", 49),
    BotParamFloat("avoidSkyPercent", 50),
    BotParamFloat("intelligentReload", 51),
};

// A parameter named in the code, resolved to its row's place when the program is compiled,
// so a read is one load from the bot's block; a name outside the table does not compile.
struct BotDifficultyParamName {
  consteval BotDifficultyParamName(const char* name) : BotDifficultyParamName(BOT_DIFFICULTY_PARAM_TABLE[Row(name)]) {}
  uint8_t kind;
  int32_t position;
  uint32_t mask;

 private:
  constexpr explicit BotDifficultyParamName(const BotDifficultyParamRow& r)
      : kind(r.kind), position(r.position), mask(r.mask) {}
  static constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
  static consteval int32_t Row(const char* name) {
    for (int32_t i = 0; i < BOT_DIFFICULTY_PARAM_ROWS; ++i) {
      const char* a = BOT_DIFFICULTY_PARAM_TABLE[i].name;
      const char* b = name;
      while (*a && *b && Lower(*a) == Lower(*b)) ++a, ++b;
      if (!*a && !*b) return i;
    }
    throw "unknown bot difficulty parameter";
  }
};

const BotDifficultyParamRow* Bot_FindDifficultyParam(const char* name);
const BotDifficultyParamRow* Bot_GetDifficultyParamRow(int32_t row);
// The float a row names, or its flag as 0 or 1.
float Bot_GetDifficultyParam(const AIState* ai, BotDifficultyParamName param);
void Bot_LoadDifficulty(AIState* ai, int32_t difficulty);
void Bot_ApplyMatchDifficulty(AIState* ai);
// Difficulties outside 0..4 become 4 ("default").
int32_t Bot_ClampDifficulty(int32_t difficulty);
bool Bot_IsOutsideSquadModes();
void Bot_SetNameAndClan(AIState* ai, const char* name, const char* clan);
// The player card: a patch and a background row, drawn when none is chosen or when forced.
void Bot_PickPlayerCard(AIState* ai, bool force);
