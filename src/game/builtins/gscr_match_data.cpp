// Match data of the running match and its per-client companion, read and written by path from
// script, and the current match rules (read only).
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/cmd.h"
#include "core/strings.h"
#include "core/structured_data_version.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_structured_data.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "live/live_match_data.h"
#include "live/live_session.h"
#include "platform/clock.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_local.h"
#include "server/sv_stats.h"
#include "ui/match_rules.h"

namespace {

constexpr int32_t kDefNameCapacity = 64;
constexpr int32_t kMatchIdConfigstring = 1052;

char s_matchDataDef[kDefNameCapacity];
uint8_t s_matchData[LIVE_MATCH_DATA_SIZE];
char s_clientMatchDataDef[kDefNameCapacity];

bool NeedDef(const char* name) {
  if (!name[0]) Scr_RaiseError();
  return name[0] != 0;
}

const StructuredDataDef* MatchDef() {
  return StructuredData_GetDefChecked(s_matchDataDef, LIVE_MATCH_DATA_SIZE);
}
const StructuredDataDef* ClientMatchDef() {
  return StructuredData_GetDefChecked(s_clientMatchDataDef, SV_SCRIPT_MATCH_DATA_SIZE);
}

// Shared by both definition setters: the same name again (any case) is accepted and changes
// nothing; a second different name is refused until the match data is cleared.
bool TakeDefName(char* current, uint8_t* buffer, uint32_t size) {
  if (Scr_ArgCount() != 1) {
    Scr_RaiseError();
    return false;
  }
  const char* name = Scr_ArgText(0);
  if (strcasecmp(name, current) == 0) return false;
  if (current[0] || std::strlen(name) >= static_cast<size_t>(kDefNameCapacity)) {
    Scr_RaiseError();
    return false;
  }
  const StructuredDataDef* def = StructuredData_GetDefChecked(name, size);
  I_CopyTerminated(current, name, kDefNameCapacity);
  StructuredData_StampVersion(def, buffer);
  return true;
}

void UploadMatchData(int32_t) {
  const LiveMatchDataRef ref{s_matchData, LIVE_MATCH_DATA_SIZE};
  LiveStorage_UploadMatchData(0, 0, &ref);
}

}  // namespace

void SetMatchData() {
  if (!NeedDef(s_matchDataDef)) return;
  const StructuredDataBuffer buffer{s_matchData, LIVE_MATCH_DATA_SIZE};
  GScr_StructuredDataSetByPath(MatchDef(), &buffer, nullptr, "SetMatchData", GSCR_STATS_NONE);
}

void GetMatchData() {
  if (!NeedDef(s_matchDataDef)) return;
  const StructuredDataBuffer buffer{s_matchData, LIVE_MATCH_DATA_SIZE};
  GScr_StructuredDataReturnByPath(MatchDef(), &buffer, "GetMatchData", GSCR_STATS_NONE);
}

void GScr_SendMatchData() {
  if (!NeedDef(s_matchDataDef)) return;
  Cmd_QueueCallback(0, UploadMatchData);
}

void GScr_ClearMatchData() {
  std::memset(s_matchData, 0, sizeof(s_matchData));
  s_matchDataDef[0] = 0;
}

void GScr_SetMatchDataDef() {
  if (!TakeDefName(s_matchDataDef, s_matchData, LIVE_MATCH_DATA_SIZE)) return;
  // The online layer's recorder and upload write into this record from now on.
  LiveStorage_SetMatchDataRecord(s_matchData);
}

void GScr_SetMatchDataId() {
  if (!NeedDef(s_matchDataDef)) return;
  const uint64_t x = Session_GetSlotXuid(Session_GetLobbyHostSlot()) +
                     static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(Plat_SystemMilliseconds())));
  char text[21] = {};
  std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(x));
  const int32_t id = static_cast<int32_t>(Com_Crc32(text, sizeof(text)));
  char idText[16];
  std::snprintf(idText, sizeof(idText), "%d", id);
  SV_SetConfigstring(kMatchIdConfigstring, idText);

  StructuredDataCursor cursor;
  StructuredData_BeginPath(MatchDef(), &cursor);
  const ScrStringId key = ScrStr_FromText("matchID", 0);
  StructuredData_StepByScriptKey(&cursor, key);
  ScrStr_ReleaseReference(key);
  if (cursor.error || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF) {
    Scr_RaiseError();
    return;
  }
  uint8_t* data = s_matchData;
  StructuredData_WriteInt(&cursor, &data, nullptr, id);
}

void SetClientMatchData() {
  if (!NeedDef(s_clientMatchDataDef)) return;
  const StructuredDataBuffer buffer{SV_GetScriptMatchData(), SV_SCRIPT_MATCH_DATA_SIZE};
  GScr_StructuredDataSetByPath(ClientMatchDef(), &buffer, nullptr, "SetClientMatchData", GSCR_STATS_NONE);
}

void GScr_GetClientMatchData() {
  if (!NeedDef(s_clientMatchDataDef)) return;
  const StructuredDataBuffer buffer{SV_GetScriptMatchData(), SV_SCRIPT_MATCH_DATA_SIZE};
  GScr_StructuredDataReturnByPath(ClientMatchDef(), &buffer, "GetClientMatchData", GSCR_STATS_NONE);
}

void GScr_SetClientMatchDataDef() {
  if (TakeDefName(s_clientMatchDataDef, SV_GetScriptMatchData(), SV_SCRIPT_MATCH_DATA_SIZE))
    SV_SetScriptMatchDataDefinition(s_clientMatchDataDef);
}

void GScr_SendClientMatchData() {
  if (!s_clientMatchDataDef[0]) return;
  for (int32_t i = 0; i < ENTITY_CLIENT_COUNT; ++i)
    if (g_entities[i].gameClient && g_entities[i].gameClient->session.connectState == CON_CONNECTED)
      SV_RequestClientMatchDataSend(i);
}

void GetMatchRulesData() {
  MatchRulesData* rules = MatchRules_GetCurrent();
  if (!rules || !rules->usingRecipe) {
    Scr_RaiseError();
    return;
  }
  const StructuredDataBuffer buffer{rules->data ? rules->data : rules->buffer, MATCH_RULES_DATA_SIZE};
  GScr_StructuredDataReturnByPath(StructuredData_GetDefChecked(MATCH_RULES_DEF_NAME, MATCH_RULES_DATA_SIZE), &buffer,
                                  "GetMatchRulesData", GSCR_STATS_NONE);
}

void GScr_IsUsingMatchRules() {
  const MatchRulesData* rules = MatchRules_GetCurrent();
  Scr_ReturnInt(rules ? rules->usingRecipe : 0);
}

void GScr_PlayerHasOnlineStats(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  if (!ent->gameClient) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnInt(SV_GetClientOnlineStats(G_EntityNumber(ent)) ? 1 : 0);
}
