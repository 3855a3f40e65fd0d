// Admission of a client into the game and its userinfo, and the small queries the server and
// the other game parts make of a client record.
#include <cstdlib>
#include <cstring>

#include "ai/nav/sentient.h"
#include "core/error.h"
#include "core/info_string.h"
#include "core/print.h"
#include "core/startup.h"
#include "core/strings.h"
#include "game/players/p_client.h"
#include "game/players/p_client_field_services.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_rules.h"
#include "game/world/g_entity.h"
#include "game/world/g_level_scripts.h"
#include "game/world/g_settings.h"
#include "live/live_session.h"
#include "server/client_state.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_stream_sync.h"

// Admits a client by wiping its record, filling in spectator defaults, reading its userinfo,
// checking the password and settling its sentient before the script's connect callback runs. The
// userinfo reader serves admission and can also be called alone; it fills the session's net info,
// copies the name to the shared name table and ends by passing the team to the animation record
// and stream sync. This state sits in arrays indexed by client number, so the entry points that
// index them check the number first. The remaining functions are small queries and edits of the
// same records, such as the voice mask.
GameClientAnimInfo g_clientAnimInfo[CLIENT_ANIM_INFO_COUNT];
ClientNameRecord g_clientNames[GAME_CLIENT_COUNT];
bool g_manualNameChange;

namespace {

constexpr int32_t kUserinfoSize = 1024;

bool ValidClient(int32_t n) { return n >= 0 && n < GAME_CLIENT_COUNT; }

// Quotes and semicolons would let the text break out of the commands it is echoed in.
bool IsValidInfo(const char* info) { return !std::strchr(info, '"') && !std::strchr(info, ';'); }

void ReadUserinfo(int32_t n, char* out) {
  SV_GetUserinfo(n, out, kUserinfoSize);
  // Rejected text is replaced as a whole, so later lookups find the name badinfo and none of the
  // client's other keys.
  if (!IsValidInfo(out)) I_CopyTerminated(out, "\\name\\badinfo", kUserinfoSize);
}

// The name as shown: blanks left in front once the colour codes are gone are dropped too, and a
// name with nothing visible becomes the placeholder name.
void CleanName(const char* in, char* out, size_t size) {
  char cleaned[64];
  // The smaller of the two sizes is passed, so the cleaner neither overruns the scratch buffer nor
  // yields more than the caller can take.
  Com_CleanPlayerName(in, cleaned, static_cast<int32_t>(size < sizeof(cleaned) ? size : sizeof(cleaned)));
  const char* start = cleaned;
  while (*start == ' ') ++start;
  I_CopyTerminated(out, *start ? start : "UnnamedPlayer", size);
}

// An unset variable, an empty string and the word none in any letter case all mean that no
// password is asked.
bool PasswordRequired() {
  const char* password = g_password ? g_password->current.string : "";
  return password && *password && strcasecmp(password, "none") != 0;
}

}  // namespace

// Returns one bit per slot. A slot registered in the session gets its same-address members;
// otherwise a running server gives the low 18 bits, and without one only the lobby host's bit is
// set, so host 3 gives 8. A host slot outside 0 to 31 gives 0, which also keeps the shift defined.
uint32_t G_GetClientPartyMask(int32_t clientNum) {
  if (Session_IsSlotRegistered(clientNum)) return Session_GetSameAddressMemberMask(clientNum);
  if (SV_IsRunning()) return 0x3FFFFu;
  int32_t host = Session_GetLobbyHostSlot();
  return host >= 0 && host < 32 ? 1u << host : 0u;
}

// Returns nullptr on admission and an error key when the password is refused. An out-of-range
// number also returns nullptr, with nothing touched.
const char* ClientConnect(int32_t clientNum, uint16_t scriptObject) {
  if (!ValidClient(clientNum)) return nullptr;
  GameClient* client = &g_clients[clientNum];
  gentity* ent = &g_entities[clientNum];
  // The password is asked only when the server admits the slot for the first time; map
  // spawns, restarts and restores bring back a client that was already let in.
  bool firstAdmission = SV_IsFirstAdmission(clientNum);

  std::memset(client, 0, sizeof(*client));
  g_clientNames[clientNum].clientNum = clientNum;
  // The model pointer must outlive the wipe, so it is taken out before the memset and put back
  // after it.
  void* model = g_clientAnimInfo[clientNum].animModel;
  std::memset(&g_clientAnimInfo[clientNum], 0, sizeof(GameClientAnimInfo));
  g_clientAnimInfo[clientNum].animModel = model;
  g_clientAnimInfo[clientNum].entityNumber = clientNum;
  g_clientAnimInfo[clientNum].inUse = 1;
  g_clientAnimInfo[clientNum].flag = 1;

  ClientSession& s = client->session;
  // Set before the userinfo is read, because a client still connecting takes its name and net info
  // directly, even while manual name changes are on.
  s.connectState = CON_CONNECTING;
  s.persObject = scriptObject;
  s.netInfo.team = TEAM_SPECTATOR;
  s.sessionState = SESS_SPECTATOR;
  // Client 0 is a real slot, so the zero left by the memset would name a player; -1 stands for
  // nobody in these fields.
  client->frame.followedClient = -1;
  client->frame.pendingFollowClient = -1;
  s.forceSpectatorClient = -1;
  s.killCamEntity = -1;
  s.killCamEntityLookAt = clientNum;
  s.viewTeam = TEAM_ALLIES;

  G_InitEntityState(ent);
  ent->handlerRow = 0;
  ent->gameClient = client;
  *BG_EntityWord(&ent->entityState, ES_WORD_CLIENT_NUMBER) = clientNum;
  *BG_EntityWord(&ent->entityState, ES_WORD_BODY_KIND) = ES_BODY_KIND_ACTOR;

  s.netInfo.clientIndex = clientNum;
  client->playerState.entityNumber = clientNum;
  PS_SetWord(&client->playerState, PS_BODY_CLONE_SLOT_OFFSET, -1);
  client->playerState.vehicleEnt = NoEntityNumber;
  client->playerState.linkWords[4] = NoEntityNumber;  // no view reference entity
  client->playerState.linkWords[5] = NoEntityNumber;  // no grenade to throw back
  // The session's scale is the lasting one: the end of each frame copies it over the player
  // state's factor.
  s.moveSpeedScale = 1.0f;
  client->playerState.scriptSpeedFactor = 1.0f;
  s.netInfo.partyMask = G_GetClientPartyMask(clientNum);
  s.netInfo.customization = {};

  // Must come before the password test, which reads the local-address flag set here, and after the
  // customisation reset, which would otherwise wipe the chosen head and body.
  G_UserinfoChanged(clientNum);

  if (!s.addressIsLocal && firstAdmission && PasswordRequired()) {
    char userinfo[kUserinfoSize];
    SV_GetUserinfo(clientNum, userinfo, sizeof(userinfo));
    if (std::strcmp(Info_ValueForKey(userinfo, "password"), g_password->current.string) != 0) {
      // A refused client gives its entity back before any sentient is allocated or the connect
      // callback runs.
      G_ReleaseEntity(ent);
      return "GAME_INVALIDPASSWORD";
    }
  }

  if (BG_BotsOrAgentsEnabled()) {
    Sentient* sentient = Sentient_Alloc(1);
    if (!sentient) Com_RaiseError(ERR_DROP, "ClientConnect(): Couldn't allocate sentient\n");
    ent->sentientRec = sentient;
    Com_PrintToChannel(CON_CHANNEL_DONTFILTER, "Sentient %d allocated for player %d\n", Sentient_GetIndex(sentient),
                       clientNum);
    // Attached before the connect callback, so whatever that starts already finds the sentient in
    // place.
    Sentient_Attach(sentient, ent, 0);
  } else {
    ent->sentientRec = nullptr;
  }

  G_RunPlayerConnectCallback(ent);
  G_RebuildClientOrder();
  return nullptr;
}

void G_UserinfoChanged(int32_t clientNum) {
  if (!ValidClient(clientNum)) return;
  GameClient* client = &g_clients[clientNum];
  ClientSession& s = client->session;
  char userinfo[kUserinfoSize];
  ReadUserinfo(clientNum, userinfo);
  s.addressIsLocal = SV_IsClientLocal(clientNum) ? 1 : 0;

  // The name in use stays and only the request is stored; clan data and customisation are left
  // alone too.
  if (s.connectState == CON_CONNECTED && g_manualNameChange) {
    CleanName(Info_ValueForKey(userinfo, "name"), s.requestedName, sizeof(s.requestedName));
  } else {
    ClientNetInfo& ni = s.netInfo;
    CleanName(Info_ValueForKey(userinfo, "name"), ni.name, sizeof(ni.name));
    I_CopyTerminated(s.requestedName, ni.name, sizeof(s.requestedName));
    I_CopyTerminated(ni.clanAbbrev, Info_ValueForKey(userinfo, "clanAbbrev"), sizeof(ni.clanAbbrev));
    ni.leagueSpectator = std::atoi(Info_ValueForKey(userinfo, "mlg_spectator")) == 1 ? 1 : 0;
    I_CopyTerminated(ni.clanTagText, Info_ValueForKey(userinfo, "zc_TagText"), sizeof(ni.clanTagText));
    ni.clanTagUsed = std::atoi(Info_ValueForKey(userinfo, "zc_usingTag"));
    ni.clanLevel = std::atoi(Info_ValueForKey(userinfo, "zc_Level"));
    // The clan id is 64-bit hexadecimal text split into two words: 1A00000002 gives high 0x1A and
    // low 2.
    uint64_t clanId = std::strtoull(Info_ValueForKey(userinfo, "zc_ID"), nullptr, 16);
    ni.clanIdHigh = static_cast<uint32_t>(clanId >> 32);
    ni.clanIdLow = static_cast<uint32_t>(clanId);
    // The modifier arrives as a whole percentage, so 150 becomes 1.5.
    s.clanXpScale = static_cast<float>(std::atoi(Info_ValueForKey(userinfo, "zc_cwXPMod"))) / 100.0f;
    if (Com_GetGameMode() == GAME_MODE_ALIENS && !Dvar_GetBoolByName("sarnith_cac_enabled")) {
      Cust_ApplyPreset(clientNum, &ni.customization);
    } else {
      // Unsigned, so a negative userinfo value clamps to the first package like any other.
      Cust_SetHead(&ni.customization, static_cast<uint32_t>(std::atoi(Info_ValueForKey(userinfo, "ctzHead"))));
      Cust_SetBody(&ni.customization, static_cast<uint32_t>(std::atoi(Info_ValueForKey(userinfo, "ctzBody"))));
    }
  }
  // Copies the full size of the table's field, so the session's name buffer must be at least that
  // large.
  std::memcpy(g_clientNames[clientNum].name, s.netInfo.name, sizeof(g_clientNames[clientNum].name));
  G_UpdateClientTeamInfo(clientNum);
}

void G_UpdateClientTeamInfo(int32_t clientNum) {
  if (!ValidClient(clientNum)) return;
  // The old team is read before it is overwritten, since stream sync is told what the client
  // changed from.
  int32_t previous = g_clientAnimInfo[clientNum].team;
  g_clientAnimInfo[clientNum].team = g_clients[clientNum].session.netInfo.team;
  SV_StreamSync_ClientChangedTeamNum(clientNum, previous);
}

// Being connected is not enough: a spectator's player state is overwritten with a copy of the
// followed player's, and then no longer carries the client's own number.
bool G_IsNormalPlayer(int32_t clientNum) {
  if (!ValidClient(clientNum)) return false;
  const GameClient& c = g_clients[clientNum];
  return c.session.connectState == CON_CONNECTED && c.playerState.entityNumber == clientNum;
}

void G_ReportInvalidWeapon(int32_t clientNum, int32_t weapon) {
  if (ValidClient(clientNum)) G_NotifyWeaponSwitchInvalid(clientNum, static_cast<uint32_t>(weapon));
}

// The voice mask lives in the second of the session's further words; the first is the script's
// session value.
namespace {
uint32_t* VoiceMask(int32_t clientNum) {
  return reinterpret_cast<uint32_t*>(g_clients[clientNum].session.further200 + 4);
}
}  // namespace

void G_AddClientVoiceMask(int32_t clientNum, uint32_t mask) {
  if (ValidClient(clientNum)) *VoiceMask(clientNum) |= mask & 0x3FFFFu;
}
// The mask needs no trimming here, because clearing bits cannot set one above the low 18.
void G_RemoveClientVoiceMask(int32_t clientNum, uint32_t mask) {
  if (ValidClient(clientNum)) *VoiceMask(clientNum) &= ~mask;
}
// Replaces the whole mask, where the two functions above change just the bits they are given;
// 0xFFFFFFFF is stored as 0x3FFFF.
void G_SetClientHearMask(int32_t clientNum, uint32_t mask) {
  if (ValidClient(clientNum)) *VoiceMask(clientNum) = mask & 0x3FFFFu;
}

// Compilation stops if the two types differ in size; the order and types of their fields are not
// checked.
static_assert(sizeof(ClientState) == sizeof(ClientNetInfo));
