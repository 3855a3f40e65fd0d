// Script vocabularies of the bot brain, button requests and the search points.
#include "ai/bots/bot_vocab.h"

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_memory.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "core/strings.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"

namespace {

// Matches without regard to case and returns the word's index, so a table's order fixes its
// values: "Veteran" in kDifficulty gives 3. Null or unmatched text gives the caller's unknown
// value.
template <int32_t N>
int32_t Lookup(const char* const (&words)[N], const char* text, int32_t unknown) {
  if (!text) return unknown;
  for (int32_t i = 0; i < N && words[i] && *words[i]; ++i)
    if (I_CompareNoCase(words[i], text) == 0) return i;
  return unknown;
}

const char* const kDifficulty[] = {"recruit", "regular", "hardened", "veteran", "default"};
const char* const kGoalPriority[] = {"none", "hunt", "guard", "camp", "objective", "critical", "tactical"};
const char* const kPathStyle[] = {"undefined",    "default",    "sneak",     "cqb",       "beeline",
                                  "hunt_traffic", "hunt_edges", "overwatch", "objective", "scripted"};
// Bot_ScoreWeapon tests the profile's personality against 3, the index of "camper", so moving that
// word would change weapon choice.
const char* const kPersonality[] = {"default", "run_and_gun", "cqb", "camper"};
const char* const kGoalType[] = {"code_path",   "code_search", "script_search", "code_seek",
                                 "script_seek", "code_forced", "script_forced"};
const char* const kMemoryEvent[] = {"kill", "death", "known_enemy", "pathing_avoid_location",
                                    "pathing_avoid_radius_los"};
const char* const kMemoryFlag[] = {"killer_camper", "killer_died", "investigated"};
// Keep this order equal to BotButton, whose values the press and release functions compare
// against: "ads" is index 4, BOT_BUTTON_ADS.
const char* const kButton[] = {"use", "attack", "jump", "melee", "ads", "lethal", "tactical"};
// A new word needs its BotFlag entry at the same place, and the unknown value 17 in
// Bot_FlagFromName must stay equal to BOT_FLAG_COUNT.
const char* const kFlag[] = {"separation",      "hide_indoors",       "disable_movement", "disable_rotation",
                             "force_sprint",    "cautious",           "grenade_objectives", "disable_stand",
                             "disable_crouch",  "disable_prone",      "use_obj_path_style", "prefer_melee",
                             "throw_knife_melee", "prefer_shield_out", "path_monster_clip", "path_traverse_wait",
                             "no_enemy_search"};
const char* const kGrenadeKind[] = {"none", "lethal", "tactical"};
const char* const kNodeDanger[] = {"ally", "enemy", "enemy_known", "enemy_predict", "path_ally"};
const char* const kComparison[] = {">", "<"};

// Use and ads have no bit because they run on deadlines. They and unknown buttons give 0, which
// changes nothing when set or cleared.
uint32_t PressBit(int32_t button) {
  switch (button) {
    case BOT_BUTTON_ATTACK:
      return 0x1;
    case BOT_BUTTON_LETHAL:
      return 0x2;
    case BOT_BUTTON_TACTICAL:
      return 0x4;
    case BOT_BUTTON_MELEE:
      return 0x8;
    case BOT_BUTTON_JUMP:
      return 0x10;
    default:
      return 0;
  }
}

}  // namespace

// The unknown value is one past the last index, so a caller can tell a bad word from "default".
int32_t Bot_DifficultyFromName(const char* t) { return Lookup(kDifficulty, t, 5); }
// Unlike the difficulty lookup, an unknown word here cannot be told from "none", as both give 0.
int32_t Bot_GoalPriorityFromName(const char* t) { return Lookup(kGoalPriority, t, 0); }
int32_t Bot_PathStyleFromName(const char* t) { return Lookup(kPathStyle, t, 10); }
int32_t Bot_PersonalityFromName(const char* t) { return Lookup(kPersonality, t, 4); }
int32_t Bot_GoalTypeFromName(const char* t) { return Lookup(kGoalType, t, 7); }
int32_t Bot_MemoryEventFromName(const char* t) { return Lookup(kMemoryEvent, t, 5); }
int32_t Bot_MemoryFlagFromName(const char* t) {
  // Asking for -1 keeps a miss apart from index 0 and is caught before the shift. "investigated"
  // has index 2 and becomes 4.
  const int32_t i = Lookup(kMemoryFlag, t, -1);
  return i < 0 ? 0 : 1 << i;
}
int32_t Bot_ButtonFromName(const char* t) { return Lookup(kButton, t, 7); }
int32_t Bot_FlagFromName(const char* t) { return Lookup(kFlag, t, 17); }
int32_t Bot_GrenadeKindFromName(const char* t) { return Lookup(kGrenadeKind, t, 3); }
int32_t Bot_NodeDangerFromName(const char* t) { return Lookup(kNodeDanger, t, 5); }
int32_t Bot_ComparisonFromName(const char* t) { return Lookup(kComparison, t, 2); }
// Stored values outside their lists read as the list's default word.
const char* Bot_DifficultyName(int32_t d) { return kDifficulty[d >= 0 && d <= 4 ? d : 4]; }
const char* Bot_GoalPriorityName(int32_t p) { return kGoalPriority[p >= 0 && p <= 6 ? p : 0]; }
const char* Bot_PersonalityName(int32_t p) { return kPersonality[p >= 0 && p <= 3 ? p : 0]; }

// Use and ads get an end time, 5300 for d = 300 at time 5000, and a later press replaces it even
// if that ends sooner. Other buttons set a pending bit and ignore d.
void Bot_PressButton(AIState* ai, int32_t button, int32_t d) {
  if (button == BOT_BUTTON_USE) ai->brain.scriptUseUntil = level.time + d;
  else if (button == BOT_BUTTON_ADS) ai->brain.scriptAdsUntil = level.time + d;
  else ai->brain.pendingPresses |= PressBit(button);
}

void Bot_ReleaseButton(AIState* ai, int32_t button) {
  if (button == BOT_BUTTON_USE) ai->brain.scriptUseUntil = level.time;
  else if (button == BOT_BUTTON_ADS) ai->brain.scriptAdsUntil = level.time;
  else ai->brain.pendingPresses &= ~PressBit(button);
}

// Groups recent deaths by killer and place, writes the places with at least two, and returns how
// many were written, up to capacity. Without a sentient or in free-for-all there is no side to
// ask, so the result is 0.
int32_t Bot_CollectSearchPoints(AIState* ai, bool humansOnly, float (*out)[3], int32_t capacity) {
  if (!ai->head.sentient || aiTeamModeFFA == 1) return 0;
  const int32_t team = ai->head.sentient->eTeam;
  int32_t mask = 0;
  // Collects the teams that are not enemies: an enemy mask of 0100 gives 1011.
  for (int32_t t = 0; t < 4; ++t)
    if (!(AI_EnemyTeamMask(team) & (1 << t))) mask |= 1 << t;
  struct Cluster {
    int32_t count;
    float pos[3];
    int32_t entity;
  };
  constexpr int32_t kMaxClusters = 18;
  Cluster clusters[kMaxClusters];
  int32_t used = 0;
  BotMemoryWalk walk;
  Bot_InitMemoryWalk(&walk);
  const int32_t now = level.time;
  while (const BotMemoryEvent* e = Bot_NextTeamMemoryEvent(ai, mask, now, now - 30000, &walk)) {
    // Keeps kind 1, "death" in kMemoryEvent, with "killer_camper" set and "killer_died" clear.
    if (!(e->flags & 1) || (e->flags & 2) || e->kind != 1) continue;
    // This range test must come before the index into g_entities below.
    if (e->entity < 0 || e->entity >= level.numEntities) continue;
    if (humansOnly && Bot_IsBotEntity(&g_entities[e->entity])) continue;
    bool merged = false;
    for (int32_t i = 0; i < used && !merged; ++i) {
      const float d[3] = {clusters[i].pos[0] - e->position[0], clusters[i].pos[1] - e->position[1],
                          clusters[i].pos[2] - e->position[2]};
      // Merges deaths to the same killer within 300 units (300 squared is 90000) of the group's
      // first death. That point does not move: deaths at 0, 250 and 500 along a line make two
      // groups.
      if (clusters[i].entity == e->entity && d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < 90000.0f) {
        ++clusters[i].count;
        merged = true;
      }
    }
    // Once 18 groups exist, new places are dropped while existing groups still count up.
    if (!merged && used < kMaxClusters)
      clusters[used++] = {1, {e->position[0], e->position[1], e->position[2]}, e->entity};
  }
  int32_t written = 0;
  for (int32_t i = 0; i < used && written < capacity; ++i)
    if (clusters[i].count > 1) {
      for (int32_t k = 0; k < 3; ++k) out[written][k] = clusters[i].pos[k];
      ++written;
    }
  return written;
}
