// Bots and test clients: server-side players that enter through the connect path with a
// userinfo built here and a bot address, and that scripts later move into the game.
#include "server/sv_bots.h"

#include <cstdio>
#include <cstring>

#include "ai/bots/bot_names.h"
#include "core/cmd.h"
#include "core/strings.h"
#include "game/players/cust_selection.h"
#include "game/shared/bg_rules.h"
#include "live/live_session.h"
#include "net/net_address.h"
#include "server/sv_local.h"
#include "server/sv_stats.h"
#include "server/sv_stream_sync.h"

namespace {

constexpr int32_t kUserinfoSize = 1024;
constexpr int32_t kConnectLineSize = 2048;

uint16_t s_botCounter;

NetAddress BotAddress(uint16_t number) {
  NetAddress a{};
  NET_SetAddressKind(&a, NA_BOT);
  a.port = number;
  return a;
}

// Connects one server-side player; the slot's client number, or -1 when refused.
int32_t ConnectBot(const char* name, const int32_t parts[3], int32_t botKind) {
  // A free slot that the lobby registered for a member is no bot's: without another one the
  // connect would only be refused (and logged) again at the script's next try.
  bool haveFree = false;
  for (int32_t i = 0; i < svs.clientCount && !haveFree; ++i)
    haveFree = svs.clients[i].state == CS_FREE && !Session_IsSlotRegistered(i);
  if (!haveFree) return -1;
  char userinfo[kUserinfoSize];
  SV_BuildBotUserinfo(userinfo, sizeof(userinfo));
  // Characters that would break the quoted connect line or the userinfo go from the name.
  char cleanName[SV_NAME_SIZE];
  size_t n = 0;
  for (const char* p = name; *p && n + 1 < sizeof(cleanName); ++p)
    if (*p != '"' && *p != '\\' && *p != ';' && static_cast<unsigned char>(*p) >= ' ') cleanName[n++] = *p;
  cleanName[n] = 0;
  const uint16_t number = s_botCounter;
  char line[kConnectLineSize];
  std::snprintf(line, sizeof(line), "connect bot%d \"%s\\name\\%s\\qport\\%d\\ctzHead\\%d\\ctzBody\\%d\"", number, userinfo,
                cleanName, number + 1, parts[0], parts[1]);
  Cmd_TokenizeString(line);
  const NetAddress address = BotAddress(number);
  ++s_botCounter;
  SV_DirectConnect(&address);
  Cmd_EndTokenizedString();
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state != CS_FREE && NET_AddressesEqualWithPort(&c->channel.remoteAddress, &address)) {
      c->botKind = botKind;
      return i;
    }
  }
  return -1;
}

bool BotOrTestClient(int32_t clientNum) {
  return clientNum >= 0 && clientNum < svs.clientCount && svs.clients[clientNum].botKind != CLIENT_HUMAN &&
         svs.clients[clientNum].state != CS_FREE;
}

}  // namespace

void SV_BuildBotUserinfo(char* buffer, int32_t size) {
  int32_t version = 0;
  uint32_t checksum = 0;
  SV_GetStatVersion(&version, &checksum);
  std::snprintf(buffer, static_cast<size_t>(size),
                "\\invited\\0\\cl_anonymous\\0\\color\\4\\snaps\\20\\rate\\5000\\xuid\\%s\\xnaddr\\%s\\natType\\2"
                "\\protocol\\%d\\checksum\\%d\\statver\\%d %u\\platsig\\%d",
                "", "", SV_ProtocolVersion(), static_cast<int32_t>(svs.dataChecksum), version, checksum,
                static_cast<int32_t>(SV_PlatformSignature()));
}

uint16_t SV_GetBotCounter() { return s_botCounter; }

void SV_ReadmitRestoredBots() {
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state != CS_RESERVED || c->botKind != CLIENT_BOT || c->restoreMarker != 5) continue;
    // The prefix first: its keys are the ones a bot must carry; the restored keys follow.
    char userinfo[kUserinfoSize];
    SV_BuildBotUserinfo(userinfo, sizeof(userinfo));
    const size_t used = std::strlen(userinfo);
    I_CopyTerminated(userinfo + used, c->userinfo, sizeof(userinfo) - used);
    const NetAddress address = BotAddress(s_botCounter++);
    SV_ReadmitRestoredBot(c, &address, userinfo);
    if (c->state != CS_CONNECTED) continue;
    c->botKind = CLIENT_BOT;
    SV_SendClientGameState(c);
    // The restored command stays the brain's: the bot thinks on from it.
    const UserCmd cmd = c->lastCmd;
    SV_ClientEnterActive(c, &cmd);
  }
}

int32_t SV_AddTestClient(const char* nameFormat, int32_t a, int32_t b, int32_t c) {
  char name[SV_NAME_SIZE];
  int32_t parts[3];
  if (nameFormat && *nameFormat) {
    // The format comes from the game's scripts: only one integer conversion is honoured.
    char format[64];
    size_t n = 0;
    bool converted = false;
    for (const char* p = nameFormat; *p && n + 3 < sizeof(format); ++p) {
      if (*p == '%') {
        if (p[1] == 'd' && !converted) {
          format[n++] = '%';
          format[n++] = 'd';
          converted = true;
          ++p;
          continue;
        }
        format[n++] = '%';
        format[n++] = '%';
        if (p[1] == '%') ++p;
        continue;
      }
      format[n++] = *p;
    }
    format[n] = 0;
    if (converted) std::snprintf(name, sizeof(name), format, c);
    else std::snprintf(name, sizeof(name), "%s", nameFormat);
    CustomizationSelection selection;
    Cust_ResolveSelection(&selection, static_cast<uint32_t>(a), static_cast<uint32_t>(c), static_cast<uint32_t>(b));
    parts[0] = static_cast<int32_t>(selection.head);
    parts[1] = static_cast<int32_t>(selection.body);
    parts[2] = static_cast<int32_t>(selection.viewHands);
  } else {
    I_CopyTerminated(name, Bot_PickName(), sizeof(name));
    StreamSyncRosterEntry e = SV_StreamSync_NextBotParts();
    for (int32_t i = 0; i < 3; ++i) parts[i] = e.parts[i];
  }
  return ConnectBot(name, parts, CLIENT_BOT);
}

int32_t SV_AddBot(int32_t squadSide, bool forceTestClient, int32_t squadIndex, int32_t entityNum) {
  (void)squadSide;
  (void)squadIndex;
  (void)entityNum;
  char name[SV_NAME_SIZE];
  bool testClient = false;
  if (!BG_BotsOrAgentsEnabled() || forceTestClient) {
    std::snprintf(name, sizeof(name), "tcBot%d", s_botCounter);
    testClient = true;
  } else {
    // Squad matches take names and characters from the squad member records of the online
    // integration, which this server does not have: bots always use the name table.
    I_CopyTerminated(name, Bot_PickName(), sizeof(name));
  }
  StreamSyncRosterEntry e = SV_StreamSync_NextBotParts();
  return ConnectBot(name, e.parts, testClient ? CLIENT_TEST : CLIENT_BOT);
}

bool SV_IsClientStatsReady(int32_t clientNum) {
  return BotOrTestClient(clientNum) && SV_StreamSync_IsClientReady(&svs.clients[clientNum]);
}

int32_t SV_ResendGameStateToBot(int32_t clientNum) {
  if (!BotOrTestClient(clientNum)) return 0;
  ServerClient* client = &svs.clients[clientNum];
  SV_SendClientGameState(client);
  UserCmd empty{};
  SV_ClientEnterActive(client, &empty);
  return 1;
}
