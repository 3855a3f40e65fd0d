// Bot difficulty parameters from the difficulty table, the per-match draws and the bot's
// name and clan.
#include "ai/bots/bot_difficulty.h"

#include <cstdlib>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/info_string.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "server/sv_local.h"

namespace {

// The table's rows with their name hashes, worked out when the program is compiled.
struct HashedRows {
  // A copy of the header's table, needed because the rows there carry a hash of 0.
  BotDifficultyParamRow rows[BOT_DIFFICULTY_PARAM_ROWS];
};

constexpr HashedRows Hashed() {
  HashedRows h{};
  for (int32_t i = 0; i < BOT_DIFFICULTY_PARAM_ROWS; ++i) {
    h.rows[i] = BOT_DIFFICULTY_PARAM_TABLE[i];
    // This must be the same hash function that Bot_FindDifficultyParam applies to the name it
    // looks for, or no row would match.
    h.rows[i].hash = StringTable_HashText(h.rows[i].name);
  }
  return h;
}

constexpr HashedRows s_table = Hashed();
const BotDifficultyParamRow (&s_rows)[BOT_DIFFICULTY_PARAM_ROWS] = s_table.rows;

}  // namespace

const BotDifficultyParamRow* Bot_GetDifficultyParamRow(int32_t row) {
  return row >= 0 && row < BOT_DIFFICULTY_PARAM_ROWS ? &s_rows[row] : nullptr;
}

const BotDifficultyParamRow* Bot_FindDifficultyParam(const char* name) {
  if (!name) return nullptr;
  const int32_t h = StringTable_HashText(name);
  // The hash rejects most rows cheaply and the text comparison settles the match, so two names
  // with equal hashes are not confused.
  for (const BotDifficultyParamRow& r : s_rows)
    if (r.hash == h && I_CompareNoCase(r.name, name) == 0) return &r;
  return nullptr;
}

float Bot_GetDifficultyParam(const AIState* ai, BotDifficultyParamName param) {
  const BotDifficultyParams& p = ai->profile.params;
  // Flags must be handled first: their position is -1 and must not index the values.
  if (param.kind == BOT_PARAM_FLAG) return (p.flags & param.mask) ? 1.0f : 0.0f;
  return p.values[param.position];
}

int32_t Bot_ClampDifficulty(int32_t difficulty) {
  // For example, 3 stays 3, while -1 and 7 both become 4.
  return difficulty >= 0 && difficulty <= BOT_DIFFICULTY_DEFAULT ? difficulty : BOT_DIFFICULTY_DEFAULT;
}

// Fills the profile from one column of the table. Flags are cleared first but floats are not, so a
// float without a row in the table keeps its previous value. Without a table every flag ends up
// off.
void Bot_LoadDifficulty(AIState* ai, int32_t difficulty) {
  difficulty = Bot_ClampDifficulty(difficulty);
  const StringTable* table = nullptr;
  StringTable_Lookup("mp/botDifficultyTable.csv", &table);
  BotDifficultyParams& p = ai->profile.params;
  p.flags = 0;
  if (!table) return;
  // Column 0 holds the names, so difficulties 0 to 3 read columns 1 to 4. The default difficulty,
  // 4, shares column 2 with difficulty 1.
  const int32_t column = difficulty == BOT_DIFFICULTY_DEFAULT ? 2 : difficulty + 1;
  for (int32_t row = 0;; ++row) {
    const char* name = StringTable_GetCell(table, row, 0);
    if (!*name) break;
    const float value = static_cast<float>(std::strtod(StringTable_GetCell(table, row, column), nullptr));
    const BotDifficultyParamRow* r = Bot_FindDifficultyParam(name);
    // An unknown name ends the load, so rows after it are not applied.
    if (!r) break;
    if (r->kind == BOT_PARAM_FLAG) {
      if (value != 0.0f) p.flags |= r->mask;
      else p.flags &= ~r->mask;
    } else {
      p.values[r->position] = value;
    }
  }
}

bool Bot_IsOutsideSquadModes() {
  return !Dvar_GetBoolByName("squad_match") && !Dvar_GetBoolByName("squad_vs_squad") &&
         !Dvar_GetBoolByName("squad_use_hosts_squad") && !BG_BotsFireteamMode();
}

void Bot_ApplyMatchDifficulty(AIState* ai) {
  // A bot without a sentient is treated as team 1, which reads the same setting as every team
  // other than 2.
  int32_t team = ai->head.entity && ai->head.entity->sentientRec ? ai->head.entity->sentientRec->eTeam : 1;
  const int32_t d = Bot_ClampDifficulty(BG_GetBotsDifficulty(team == 2 ? 1 : 0));
  BotProfile& prof = ai->profile;
  // An emptied card makes Bot_PeriodicUpdate force a new draw, so a changed difficulty also brings
  // a new card.
  if (d != prof.difficulty) prof.playerCard[0] = prof.playerCard[1] = 0;
  prof.difficulty = d;
  // Must run before the personality draw, which reads the flags loaded here.
  Bot_LoadDifficulty(ai, d);
  if (BG_BotsFireteamMode()) {
    prof.personality = 0;
  } else {
    // 0x20 is the "advancedPersonality" flag: with it the draw covers personalities 0 to 3,
    // without it only 0 and 1.
    const int32_t n = (prof.params.flags & 0x20) ? 4 : 2;
    // The unsigned casts keep the remainder from being negative: a random value of -1 with n = 4
    // gives 3.
    prof.personality = static_cast<int32_t>(static_cast<uint32_t>(G_Random()) % static_cast<uint32_t>(n));
  }
  switch (prof.personality) {
    case 0:
    case 1:
      // Personalities 0 and 1 share a coin flip between styles 5 and 6; the other personalities
      // have a fixed style.
      ai->brain.pathStyle = (G_Random() & 1) ? 5 : 6;
      break;
    case 2:
      ai->brain.pathStyle = 3;
      break;
    default:
      ai->brain.pathStyle = 1;
      break;
  }
}

namespace {
// Userinfo values lose what would end or split a key.
void CleanInfoText(char* out, const char* in, size_t size) {
  size_t n = 0;
  // One byte is kept for the terminator, and dropped characters take no room: a size of 8 leaves
  // up to 7 kept characters, and a;b becomes ab.
  for (const char* p = in; *p && n + 1 < size; ++p)
    if (*p != '\\' && *p != '"' && *p != ';') out[n++] = *p;
  out[n] = 0;
}
}  // namespace

// Edits a local copy of the userinfo and mirrors the cleaned text into the client's session. A
// null name or clan leaves that part unchanged.
void Bot_SetNameAndClan(AIState* ai, const char* name, const char* clan) {
  if (!ai->head.entity) return;
  const int32_t n = static_cast<int32_t>(ai->head.entity - g_entities);
  if (n < 0 || n >= svs.clientCount) return;
  char info[1024];
  SV_GetUserinfo(n, info, sizeof(info));
  // Unusable userinfo is replaced by a minimal string, so the edits below start from something
  // well formed.
  if (!Info_IsValidValue(info)) I_CopyTerminated(info, "\\name\\badinfo", sizeof(info));
  GameClient* g = ai->head.entity->gameClient;
  if (name) {
    char clean[32];
    CleanInfoText(clean, name, sizeof(clean));
    Info_SetValue(info, "name", clean);
    if (g) {
      I_CopyTerminated(g->session.netInfo.name, clean, sizeof(g->session.netInfo.name));
      I_CopyTerminated(g->session.requestedName, clean, sizeof(g->session.requestedName));
    }
  }
  if (clan) {
    char clean[8];
    CleanInfoText(clean, clan, sizeof(clean));
    Info_SetValue(info, "clanAbbrev", clean);
    if (g) I_CopyTerminated(g->session.netInfo.clanAbbrev, clean, sizeof(g->session.netInfo.clanAbbrev));
  }
  // Written back once, after both edits; until this call the server's userinfo still has the old
  // text.
  SV_SetUserinfo(n, info);
}
