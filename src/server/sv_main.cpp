// The server's statics, its settings and small shared services.
#include <cstring>

#include "ai/bots/bot_clients.h"
#include "core/dvar.h"
#include "core/patch_fetch.h"
#include "database/db_thread.h"
#include "platform/random.h"
#include "server/server.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_pending.h"
#include "server/sv_migration.h"
#include "server/sv_stream_sync.h"

// Holds the server's two global state objects, `svs` and `sv`, registers the server's settings and
// answers small questions about them. SV_Init defines the dvars, and the typed readers then fetch
// them by name or through a DvarHandle. A reader that finds no dvar returns zero, false or an
// empty string, so its caller needs no null check. The remaining functions build values used
// between server and clients: the spawn server id, the protocol version and the challenge.
ServerStatic svs;
ServerLocal sv;

namespace {

// Kept for the life of the process.
uint8_t s_serverId;

// A fixed constant of this build that clients and server agree on.
constexpr uint32_t kPlatformSignature = 0x51A7F00Du;

const Dvar* Find(const char* name) { return Dvar_Find(name); }

}  // namespace

uint8_t SV_GetServerIdByte() { return s_serverId; }
void SV_SetServerIdByte(uint8_t id) { s_serverId = id; }

// Steps the high four bits and keeps the low four. The high part runs from 1 to 15 and then back
// to 1, so a result never has zero there: 0x23 gives 0x33, and 0xF3 gives 0x13.
uint8_t SV_NextSpawnServerId(uint8_t id) {
  int32_t high = (id >> 4) + 1;
  if (high > 15) high = 1;
  return static_cast<uint8_t>((high << 4) | (id & 0x0F));
}

// The type of the dvar is not checked, so the name must belong to an integer dvar.
int32_t SV_DvarInt(const char* name) {
  const Dvar* d = Find(name);
  return d ? d->current.integer : 0;
}
bool SV_DvarBool(const char* name) {
  const Dvar* d = Find(name);
  return d && d->current.enabled;
}
// The handle is passed by pointer and has to outlive the call to be of use, so callers keep it in
// static storage.
int32_t SV_DvarInt(DvarHandle* handle) {
  const Dvar* d = Dvar_FromHandle(handle);
  return d ? d->current.integer : 0;
}
bool SV_DvarBool(DvarHandle* handle) {
  const Dvar* d = Dvar_FromHandle(handle);
  return d && d->current.enabled;
}
// Unlike the numeric readers this one checks the type and the pointer, so the result is never null
// and can go straight into a message.
const char* SV_DvarString(const char* name) {
  const Dvar* d = Find(name);
  return d && d->type == DVAR_TYPE_STRING && d->current.string ? d->current.string : "";
}
float SV_DvarFloat(const char* name) {
  const Dvar* d = Find(name);
  return d ? d->current.value : 0.0f;
}

// A missing sv_running counts as not running. This asks the dvar, while SV_IsGameActive asks the
// run state in `sv`.
bool SV_IsRunning() {
  static DvarHandle running = DVAR_HANDLE("sv_running");  // asked several times a frame
  const Dvar* d = Dvar_FromHandle(&running);
  return d && d->current.enabled;
}
bool SV_IsGameActive() { return sv.runState == SS_GAME; }

int32_t SV_ProtocolVersion() {
  // Clients announce 32766 while no patch is loaded (the reported version, not the saved one).
  uint32_t patch = static_cast<uint32_t>(Com_GetFFotDVersionReported() & 0xFFFF);
  // The patch number fills the upper 16 bits and the build number the lower, so SV_PROTOCOL_BUILD
  // must fit in 16 bits or it would change the patch part. A patch of 32766 gives 0x7FFE0000
  // combined with the build. A patch of 0x8000 or more makes the result negative, so compare it
  // for equality, not by size.
  return static_cast<int32_t>((patch << 16) | SV_PROTOCOL_BUILD);
}

uint32_t SV_PlatformSignature() { return kPlatformSignature; }

// The result covers the whole 32-bit range, negative numbers and zero included, so no value can
// serve as a mark for "no challenge".
int32_t SV_RandomChallenge() {
  uint32_t value = 0;
  // The kernel's source fails only in a broken process; a zero challenge then still works.
  if (!Plat_GetRandomBytes(&value, sizeof(value))) value = 0;
  return static_cast<int32_t>(value);
}

// Accepts 1 to 63 characters from a-z, 0-9 and underscore, which keeps dots, slashes and spaces
// out of the name. "mp_test1" passes, "Mp_test1" fails on its capital. The name must not be null.
bool SV_IsValidMapName(const char* name) {
  size_t length = std::strlen(name);
  if (length == 0 || length > 63) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}


int32_t SV_GetServerTime() { return svs.time; }

void SV_Init() {
  Dvar_DefineString("g_gametype", "war", 0x482, "Current game type");
  Dvar_DefineBool("g_hardcore", false, 0x480, "Hardcore?");
  SV_RegisterGameTypeDvars();
  SV_RegisterGameModeDvar();
  Dvar_DefineBool("xblive_competitionmatch", false, 0x480, "MLG Rules?");
  // Default, minimum and maximum are the same number, so the range leaves no other value.
  Dvar_DefineInt("protocol", 111, 111, 111, 0x2400, "Protocol version");
  Dvar_DefineString("mapname", "", 0x2400, "Current map name");
  Dvar_DefineInt("sv_privateClientsForClients", 0, 0, 18, 0x400, "The # of private clients (we send this to clients)");
  // Defined before sv_privateClients and ui_maxclients because both take their numbers from the
  // dvar returned here.
  const Dvar* maxClients = Dvar_DefineInt("sv_maxclients", 18, 1, 18, 0x10480,
                                          "The maximum number of clients that can connect to a server");
  // The upper limit is the value of sv_maxclients at this moment: with 12 set, at most 12 slots
  // can be private. A later change of sv_maxclients does not move this limit.
  Dvar_DefineInt("sv_privateClients", 0, 0, maxClients->current.integer, 0x10400,
                 "Maximum number of private clients allowed on the server");
  Dvar_DefineInt("ui_maxclients", maxClients->current.integer, 1, 18, 0x4000,
                 "The maximum number of clients that can connect to a server");
  Dvar_DefineInt("ds_buildnumber_override", -1, -1, 65536, 0, "Force build# override for ds/client compatibility");
  Dvar_DefineBool("ds_info_enable", false, 0, "Enable ds info string");
  Dvar_DefineString("ds_info", "", 0, "ds info string");
  Dvar_DefineString("sv_hostname", "Hollowmark 3", 0x10400, "Host name of the server");
  Dvar_DefineBool("sv_allowClientConsole", false, 0x10400, "Allow remote clients to access the console");
  Dvar_DefineString("sv_privatePassword", "", 0x10000, "password for the privateClient slots");
  Dvar_DefineInt("sv_timeout", 30, 0, 1800, 0, "seconds without any message");
  Dvar_DefineInt("sv_connectTimeout", 120, 0, 1800, 0, "seconds without any message when a client is loading");
  Dvar_DefineInt("sv_rejoinTimeout", 5, 0, 1800, 0, "seconds without any message before allowing a rejoin");
  Dvar_DefineInt("sv_zombietime", 2, 0, 1800, 0, "seconds to sync messages after disconnect");
  Dvar_DefineInt("sv_reconnectlimit", 3, 0, 1800, 0, "minimum seconds between connect messages");
  Dvar_DefineString("sv_allowedClan1", "", 0, "Allow this clan to join the server");
  Dvar_DefineString("sv_allowedClan2", "", 0, "Allow this clan to join the server");
  Dvar_DefineBool("sv_showAverageBPS", false, 0, "Show average bytes per second for net debugging");
  Dvar_DefineFloat("sv_kickBanTime", 300.0f, 0.0f, 3600.0f, 0x10000,
                   "Time in seconds for a player to be banned from the server after being kicked");
  Dvar_DefineFloat("sv_trackFrameMsecThreshold", 50.0f, 0.0f, 3.40282347e38f, 0,
                   "server frame time that will trigger script time tracking.");
  Dvar_DefineInt("sv_minPingClamp", 100, 50, 200, 0, "Clamp the minimum ping to this value");
  Bot_RegisterDvars();
  Dvar_DefineInt("sv_local_client_snapshot_msec", -1, -1, 100, 0, "Local client snapshot rate, add to cl_penaltyTime");
  // The shortest pause between two messages to a remote client, and the unit of the back-off in
  // SV_CompressAndSendMessage.
  Dvar_DefineInt("sv_remote_client_snapshot_msec", 100, 50, 100, 0,
                 "Remote client snapshot rate, add to cl_penaltyTime");
  // At the maximum of 16384 the size no longer selects zlib, since SV_CompressAndSendMessage also
  // demands a message below 16384 bytes.
  Dvar_DefineInt("sv_zlib_threshold", 1200, 1, 16384, 0,
                 "Message size threshold which triggers more aggressive compression");
  Dvar_DefineInt("sv_cumulThinkTime", 100, 75, 2147483647, 0, "Max client think per server 50 msec frame");
  Dvar_DefineInt("sv_useExtraCompress", 1, 0, 1, 0, "Use zlib compress for gamestate/baseline/score packets");
  Dvar_DefineInt("sv_testValue", 400, 0, 400, 0, "Max antilag rewind");
  Dvar_DefineInt("sv_checkMinPlayers", 4, 0, 18, 0, "Check min players. 0 disables");
  Dvar_DefineString("nextmap", "", 0, "Next map to play");
  Dvar_DefineInt("sv_network_fps", 50, 20, 200, 0x4, "Number of times per second the server checks for net messages");
  Dvar_DefineBool("sv_clientArchive", true, 0, "Have the clients archive data to save bandwidth on the server");
  Dvar_DefineInt("sv_hugeSnapshotSize", 4000, 0, 2147483647, 0, "Size of a snapshot to be considered 'huge'");
  Dvar_DefineInt("sv_hugeSnapshotDelay", 200, 0, 2147483647, 0,
                 "How long to wait before building a new snapshot after a 'huge' snapshot is sent");
  Dvar_DefineBool("clientSideEffects", true, 0x4, "Enable loading _fx.gsc files on the client");
  Dvar_DefineInt("sv_archiveClientsPositions", 1, 0, 1, 0,
                 "Archive the client positions to speed up SV_GetClientPositionsAtTime");
  Dvar_DefineBool("sv_error_on_baseline_failure", true, 0, "Throw an error if the const baseline data is invalid.");
  SV_RegisterCommands();
  SV_StreamSync_ClearActive();
  SV_RegisterMigrationDvars();
}
