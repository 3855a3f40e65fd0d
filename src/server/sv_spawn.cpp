// Server start-up of a map, the counter wrap, the match end and shutdown.
#include <atomic>
#include <cstring>
#include <iterator>

#include "collision/cm_map.h"
#include "core/cmd.h"
#include "core/omnvars.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/error_recovery.h"
#include "core/file_system.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "database/db_zone_changes.h"
#include "dedicated/ds_host_state.h"
#include "dedicated/ds_slots.h"
#include "game/shared/bg_server_services.h"
#include "game/world/g_db_services.h"
#include "live/live_session.h"
#include "net/net_const_strings.h"
#include "net/net_loopback.h"
#include "net/net_oob.h"
#include "net/msg.h"
#include "platform/thread.h"
#include "script/scr_objects.h"
#include "server/server.h"
#include "server/sv_game.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_snapshot.h"
#include "server/sv_snapshot_archive.h"
#include "server/sv_migration.h"
#include "server/sv_stats.h"
#include "server/sv_stream_sync.h"
#include "ai/bots/agent_life.h"
#include "server/sv_pending.h"
#include "ui/playlists/playlist.h"

namespace {

constexpr int32_t kTimeWrapLimit = 0x70000000;

// The map's name, kept across the shutdown that a restart needs.
char s_restartMap[64];
const char* s_matchEndReason = "EXE_MATCHENDED";

void SetFrameCount() { svs.snapshotFrameCount = SV_DvarBool("onlinegame") ? 16 : 8; }

int32_t GameRandom() {
  uint32_t v = static_cast<uint32_t>(SV_RandomChallenge());
  return static_cast<int32_t>(v & 0x7FFF);
}

void QueueMapCommand(const char* map) { Cmd_AppendText(0, va("map %s\n", map)); }

// A public online match of a playlist with a round count ends once a team has won the
// majority of its rounds.
bool RoundsDone() {
  if (!SV_DvarBool("onlinegame") || SV_DvarBool("xblive_privatematch")) return false;
  const int32_t rounds = Playlist_GetNumRounds(0, Playlist_IndexFromPlaylistNumber(0, SV_DvarInt("playlist")));
  if (rounds == 0) return false;
  return DSGame_GetTeamRoundWins(1) > rounds / 2 || DSGame_GetTeamRoundWins(2) > rounds / 2;
}

}  // namespace

void SV_RegisterMaxClients(int32_t minimum) {
  Dvar_DefineInt("ui_maxclients", 18, 1, 18, 0x3, "The maximum number of clients that can connect to a server");
  const Dvar* maxClients = Dvar_DefineInt("sv_maxclients", 18, 1, SV_DvarInt("ui_maxclients"), 0x482,
                                          "The maximum number of clients that can connect to a server");
  Dvar_ClearModified(maxClients);
  if (maxClients->current.integer < minimum) Dvar_SetInt(maxClients, minimum);
}

void SV_InitClientArray() {
  SV_RegisterMaxClients(1);
  SetFrameCount();
  SV_SetSnapshotRingSizes(svs.snapshotFrameCount);
  svs.clientCount = SV_DvarInt("sv_maxclients");
  svs.agentLimit = 0;
  Dvar_SetBoolByName("sv_running", true);
}

void SV_ResizeClientArray() {
  SetFrameCount();
  int32_t highest = 0;
  for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i)
    if (svs.clients[i].state > CS_RESERVED) highest = i + 1;
  if (highest == 0) highest = 1;
  int32_t before = SV_DvarInt("sv_maxclients");
  SV_RegisterMaxClients(highest);
  if (SV_DvarInt("sv_maxclients") != before) {
    // Slots in use keep their numbers; the rest are cleared for the new size.
    for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i)
      if (svs.clients[i].state <= CS_RESERVED) std::memset(&svs.clients[i], 0, sizeof(ServerClient));
  }
  SV_SetSnapshotRingSizes(svs.snapshotFrameCount);
}

void SV_EndGameAndHalt() { SV_ShutdownGameModule(); }

void SV_LoadLevelNetNames() {
  // The names whose configstring indices the clients know in advance: models, vehicles,
  // effects and the rest that the game's precaches look up.
  NCS_LoadLevelConstStrings();
  // String omnvars travel as indices into this map's UI strings.
  Omnvar_ResetForMap();
}

void SV_SpawnMap(const char* mapName, bool keepResources, bool keepClients, int32_t restartKind) {
  char map[64];
  I_CopyTerminated(map, mapName, sizeof(map));
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Spawning map: %s, gametype %s\n", map, SV_DvarString("g_gametype"));
  Com_HaltServerThread();
  SV_SetServerThreadRunning(false);
  DB_WaitForLoadsAndRenderWork();
  // Before the zones: whether the bot data loads follows the game's agents as well as its bots.
  Agent_StoreMaxAgents();
  Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
  // A new map reads through the search paths of the game folder now set (fs_game may have
  // changed since the last map); a folder without the default config puts the last good one back.
  if (!keepResources) FS_RestartFileSystem();
  // The game type is judged by the catalogue the loaded zones hold now, not by the list read
  // at an earlier spawn.
  G_InvalidateGameTypeList();
  SV_RegisterGameTypeDvars();
  SV_ResetMigration();
  SV_ForgetPendingMapRestart();
  SV_ClearXuidValues();
  if (SV_IsRunning()) {
    for (int32_t i = 0; i < svs.clientCount; ++i)
      if (svs.clients[i].state > CS_RESERVED)
        NET_SendOutOfBandText(2, &svs.clients[i].channel.remoteAddress,
                              va("loadingnewmap\n%s\n%s", map, SV_DvarString("g_gametype")));
    Plat_Sleep(250);
  }
  Dvar_SetStringByName("mapname", map);
  Dvar_SetStringByName("ui_mapname", map);
  SV_ShutdownGameModule();
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state != CS_FREE && c->botKind == CLIENT_BOT) SV_DisconnectClient(c, "EXE_PLAYERKICKED", false);
  }
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Server: %s\n", map);
  Sys_GetThreadContext()->dvarChangeMask = ~static_cast<uint32_t>(DVAR_THREAD_200);
  SV_ClearConfigstrings();
  DS_ClearDataEvent();
  svs.dataChecksum = SV_Game()->computeDataChecksum();
  svs.checksumFeed = (GameRandom() << 16) ^ GameRandom() ^ Sys_Milliseconds();
  // The per-map subsystems start afresh; among them the asset entries' flags, so that the
  // defaults the last map's assets become when its zones go are freed unless still referenced.
  if (!keepResources || keepClients) Com_ResetAfterServerShutdown();
  if (!keepResources) DB_LoadMapZones(map, 0);
  if (SV_IsRunning()) SV_ResizeClientArray();
  else SV_InitClientArray();
  SV_InitConfigstrings();
  SV_LoadLevelNetNames();
  SV_StreamSync_MapStart(keepClients, restartKind != 0);
  Dvar_SetIntByName("sv_privateClientsForClients", SV_DvarInt("sv_privateClients"));
  SV_ResetFrameCounters();
  svs.snapshotFlagBase ^= 0x4;
  Dvar_SetStringByName("nextmap", "map_restart");
  Dvar_SetIntByName("cl_paused", 0);
  char path[128];
  Com_FormatInto(path, sizeof(path), "maps/mp/%s.d3dbsp", map);
  CM_LoadMap(path, &sv.mapChecksum);
  SV_SetServerIdByte(SV_NextSpawnServerId(SV_GetServerIdByte()));
  sv.runState = SS_LOADING;
  SV_RefreshPlayerInfos();
  if (Session_Exists()) {
    uint64_t id = Session_GetId();
    SV_SetConfigstring(CS_SESSION_ID, va("%08x%08x", static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32)));
  }
  // The configstrings were cleared and the old game fully shut down above, so the game starts
  // as on a first spawn even when the clients stay: a restart start would skip writing the net
  // constant strings and loading the scripts, and the precaches would find nothing.
  SV_InitGameModule(false);
  if (!keepClients) {
    for (int32_t i = 0; i < svs.clientCount; ++i) {
      ServerClient* c = &svs.clients[i];
      if (c->state <= CS_RESERVED) continue;
      if (c->botKind != CLIENT_HUMAN) {
        SV_DisconnectClient(c, "", false);
        SV_FreeClientSlot(c);
        continue;
      }
      c->baselineAcked = 0;
      const char* refusal = SV_Game()->clientConnect(i, c->scriptObject);
      if (refusal) {
        SV_DisconnectClient(c, refusal, true);
        continue;
      }
      c->state = CS_CONNECTED;
    }
  }
  SV_SetInitialConfigstrings();
  Com_PrintToChannel(CON_CHANNEL_SERVER, "Spawn map (%s, %s) complete.\n", map, SV_DvarString("g_gametype"));
  Com_PrintToChannel(CON_CHANNEL_SERVER, "-----------------------------------\n");
}

namespace {
// The snapshot counter found about to wrap after the server thread's last frame (-1: none).
// The server thread writes the counters; the main thread, which restarts the map, reads only
// this.
std::atomic<int32_t> s_counterNearWrap{-1};
constexpr const char* kWrapCounterNames[] = {
    "numSnapshotEntities",         "nextCachedSnapshotEntities", "nextCachedSnapshotClients",
    "nextArchivedSnapshotFrames",  "nextCachedSnapshotFrames",   "numSnapshotClients",
    "numSnapshotAgents",           "scriptableSnapshots.snapNextIndex",
    "scriptableSnapshots.cachedSnapNextIndex"};
}  // namespace

void SV_NoteCounterWrap() {
  const int64_t counters[][2] = {
      {svs.numSnapshotEntities, 2147483646LL - svs.entityRingSize},
      {svsArchive.nextCachedSnapshotEntities, 2147472846LL},
      {svsArchive.nextCachedSnapshotClients, 2147483322LL},
      {svsArchive.archive.nextArchivedSnapshotFrames, 2147482446LL},
      {svsArchive.nextCachedSnapshotFrames, 2147483134LL},
      {svs.numSnapshotClients, 2147483646LL - svs.clientRingSize},
      {svs.numSnapshotAgents, 2147483646LL - svs.agentRingSize},
      {svsRings.nextScriptable, 2147483646LL - svs.scriptableRingSize},
      {static_cast<uint32_t>(svsArchive.cachedSnapNextIndex), 2147483628LL},
  };
  static_assert(std::size(counters) == std::size(kWrapCounterNames));
  int32_t found = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(counters)) && found < 0; ++i)
    if (counters[i][0] >= counters[i][1]) found = i;
  s_counterNearWrap.store(found, std::memory_order_relaxed);
}

void SV_ClearCounterWrap() { s_counterNearWrap.store(-1, std::memory_order_relaxed); }

bool SV_CheckCounterWrap() {
  if (SV_ServerTimeForMainThread() > kTimeWrapLimit) {
    I_CopyTerminated(s_restartMap, SV_DvarString("mapname"), sizeof(s_restartMap));
    Com_ShutdownServer("EXE_SERVERRESTARTTIMEWRAP");
    QueueMapCommand(s_restartMap);
    return true;
  }
  // Taken: the restart's shutdown zeroes the counters, and a later check finds nothing.
  int32_t counter = s_counterNearWrap.exchange(-1, std::memory_order_relaxed);
  if (counter < 0) return false;
  SV_RestartMapWithReason("EXE_SERVERRESTARTMISC", kWrapCounterNames[counter]);
  return true;
}

void SV_RestartMapWithReason(const char* reason, const char* detail) {
  char text[256];
  if (detail && *detail) Com_FormatInto(text, sizeof(text), "%s\x1f%s", reason, detail);
  else I_CopyTerminated(text, reason, sizeof(text));
  I_CopyTerminated(s_restartMap, SV_DvarString("mapname"), sizeof(s_restartMap));
  Com_ShutdownServer(text);
  QueueMapCommand(s_restartMap);
}

void SV_ReportMatchEnd() {
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state == CS_ZOMBIE) SV_RemoveClientFromSession(i, "PLATFORM_DISCONNECTED_FROM_SERVER", true);
    if (c->state == CS_ACTIVE) {
      // Every bot's address is of the bot kind, which the address match does not tell apart:
      // a bot's host slot is its own client number, as it registered it.
      int32_t slot = c->channel.remoteAddress.kind == NA_BOT ? i : DSGame_FindClientByAddress(&c->channel.remoteAddress);
      if (slot >= 0) DSGame_SetSlotResults(slot, SV_Game()->getClientScore(i), SV_Game()->getClientDeaths(i));
    }
  }
  s_matchEndReason = RoundsDone()                   ? "roundsdone"
                     : SV_MigrationCountExceeded()  ? "EXE_MIGRATIONLIMIT"
                                                    : "EXE_MATCHENDED";
  DS_GameEnded(s_matchEndReason);
}

void SV_RequestMatchEnd() {
  SV_ReportMatchEnd();
  SV_SetEndRequest(s_matchEndReason);
}

void SV_SendFinalMessage(const char* reason) {
  for (int32_t pass = 0; pass < 2; ++pass) {
    for (int32_t i = 0; i < svs.clientCount; ++i) {
      ServerClient* c = &svs.clients[i];
      if (c->state <= CS_RESERVED || c->channel.remoteAddress.kind == NA_LOOPBACK) continue;
      if (c->state == CS_ACTIVE) {
        if (pass == 0) SV_QueueServerCommand(c, true, "%c \"%s\"", 'r', reason);
      } else {
        NET_SendOutOfBandText(2, &c->channel.remoteAddress, va("disconnect %s", reason));
      }
      c->snapshotDueTime = -1;
    }
    SV_SendClientSnapshots();
  }
}

void SV_Shutdown(const char* reason) {
  if (!SV_IsRunning()) return;
  Com_HaltServerThread();
  SV_SetServerThreadRunning(false);
  {
    static uint8_t drain[SV_SCRATCH_MESSAGE_SIZE];
    NetMsg msg;
    Msg_Init(&msg, drain, sizeof(drain));
    NetAddress from;
    while (NET_GetServerLoopbackPacket(&from, &msg)) {
    }
  }
  Com_PrintToChannel(CON_CHANNEL_SERVER, "----- Server Shutdown -----\n");
  Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
  // Clients that a host migration is moving on are not told to disconnect from the match.
  if (SV_IsMigrating()) SV_MigrationShutdown();
  else SV_SendFinalMessage(reason);
  SV_ShutdownGameModule();
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state > CS_ZOMBIE) SV_DisconnectClient(&svs.clients[i], "EXE_DISCONNECTED", true);
  SV_ReleaseAllClients();
  SV_ClearConfigstrings();
  SV_MigrationShutdown();
  Dvar_SetBoolByName("sv_running", false);
  NCS_Shutdown();
  std::memset(&svs, 0, sizeof(svs));
  SV_ClearRemovalRequests();
  SV_ClearCounterWrap();
  if (!SV_DvarBool("onlinegame")) Session_DeleteWithoutWait();
  Com_PrintToChannel(CON_CHANNEL_SERVER, "---------------------------\n");
}
