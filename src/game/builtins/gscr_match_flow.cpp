// Level functions for the values the scripts publish through configstrings, the per-team
// values, name rules and the match flow (ending and restarting through the server's own paths).
#include "game/builtins/gscr_match_flow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/nav/ai_threat.h"
#include "core/strings.h"
#include "core/dvar.h"
#include "core/startup.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "server/sv_client.h"
#include "server/sv_commands.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "ui/playlist_version.h"
#include "ui/ui_match_lists.h"

namespace {

// Lets scripts publish values as formatted configstrings, read and change per-team state in level,
// control how player names change, and restart or end the match. Argument helpers raise the script
// error themselves and report failure, so the functions simply return without changing anything.
// Team names become the indices used for the arrays in level. Restart and match end share
// level.exitState, so once either has been requested, a further request is refused while that
// state is not zero.
constexpr int32_t kCsVector = 2;
constexpr int32_t kCsTimer = 1053;
constexpr int32_t kCsTimerTail = 1054;
constexpr int32_t kCsNamedTimer = 1055;
constexpr int32_t kCsLevelAngle = 1088;
constexpr int32_t kCsTimedTextFirst = 1091;
constexpr int32_t kCsLast = 3434;

// Both bounds are inclusive. The error is already raised when this returns false.
bool ArgCountIn(int32_t min, int32_t max) {
  const int32_t n = Scr_ArgCount();
  if (n >= min && n <= max) return true;
  Scr_RaiseError();
  return false;
}

// Seconds to milliseconds, rounded to the nearest.
int32_t SecondsToMs(float seconds) { return static_cast<int32_t>(std::floor(seconds * 1000.0f + 0.5f)); }

// "allies" 2, "axis" 1 and, where allowed, "none" 0; -1 after a script error.
int32_t ArgTeam(int32_t i, bool allowNone) {
  const char* text = Scr_ArgText(i);
  if (!text) return -1;
  if (std::strcmp(text, "allies") == 0) return TEAM_ALLIES;
  if (std::strcmp(text, "axis") == 0) return TEAM_AXIS;
  // Zero is a valid result and an index into the per-team arrays, so callers must test for a
  // negative value and not for zero.
  if (allowNone && std::strcmp(text, "none") == 0) return 0;
  Scr_RaiseError();
  return -1;
}

void SetTimedTextSlot(int32_t slot) {
  if (!ArgCountIn(1, 2)) return;
  const char* text = Scr_ArgText(0);
  // The duration is optional and defaults to one second. Slot 1 with a text of hello and 2.5
  // seconds sets configstring 1092 to "hello" 2500, quotes included.
  const int32_t ms = Scr_ArgCount() > 1 ? SecondsToMs(Scr_ArgFloat(1)) : 1000;
  SV_SetConfigstring(kCsTimedTextFirst + slot, va("\"%s\" %i", text, ms));
}

int32_t OptionalExitArgument() { return Scr_ArgCount() > 0 ? Scr_ArgInt(0) : 0; }

}  // namespace

void G_ResetMatchState() {
  for (int32_t& score : level.teamScores) score = 0;
  // Both copies of the mode are reset together, as in GScr_SetTeamMode, so that the AI and the
  // game rules agree.
  aiTeamModeFFA = level.freeForAll = 0;
  // Bounded by the level's client limit as well as the array size. Clients in other connection
  // states keep theirs.
  for (int32_t i = 0; i < level.maxClients && i < SV_MAX_CLIENTS; ++i)
    if (g_clients[i].session.connectState == CON_CONNECTED) g_clients[i].session.connectState = 1;
}

// ---------------------------------------------------------------- configstrings

void GScr_SetVectorConfigstring() {
  if (!ArgCountIn(3, 3)) return;
  const float x = Scr_ArgFloat(0), y = Scr_ArgFloat(1), z = Scr_ArgFloat(2);
  // %g keeps six significant digits, so 1234.5678 is published as 1234.57.
  SV_SetConfigstring(kCsVector, va("%g %g %g", x, y, z));
}

void GScr_ClearVectorConfigstring() {
  if (!ArgCountIn(0, 0)) return;
  SV_SetConfigstring(kCsVector, "");
}

// The text is the source here, so the value returned has the rounding of the setter's %g:
// 123.45678 comes back as about 123.457. Text that does not start with a number gives 0.
void GScr_GetLevelAngle() {
  char text[64];
  SV_GetConfigstring(kCsLevelAngle, text, sizeof(text));
  Scr_ReturnFloat(static_cast<float>(std::atof(text)));
}

void GScr_SetLevelAngle() {
  const float degrees = Scr_ArgFloat(0);
  // The configstring holds degrees, while level keeps the cosine and sine of the same angle; the
  // two must change together or they would describe different directions.
  SV_SetConfigstring(kCsLevelAngle, va("%g", degrees));
  const float radians = degrees * 0.017453292f;
  level.northCos = std::cos(radians);
  level.northSin = std::sin(radians);
}

void GScr_SetTimerConfigstring() {
  if (!ArgCountIn(0, 2)) return;
  int32_t ms = 0;
  if (Scr_ArgCount() > 0) {
    const float seconds = Scr_ArgFloat(0);
    // Checked before either configstring is written, so a negative time leaves the current timer
    // as it was.
    if (seconds < 0.0f) return Scr_RaiseError();
    ms = SecondsToMs(seconds);
  }
  if (Scr_ArgCount() > 1 && *Scr_ArgText(1)) return;
  // Without arguments the time is 0. The value is a plain duration: 12.5 seconds gives t\12500.
  SV_SetConfigstring(kCsTimer, va("t\\%i", ms));
  SV_SetConfigstring(kCsTimerTail, "");
}

void GScr_SetNamedTimerConfigstring() {
  if (!ArgCountIn(1, 2)) return;
  const char* text = Scr_ArgText(0);
  if (!*text) return Scr_RaiseError();
  const float seconds = Scr_ArgCount() > 1 ? Scr_ArgFloat(1) : 0.0f;
  if (seconds < 0.0f) return Scr_RaiseError();
  // Here the time is absolute: 5 seconds requested at level time 60000 stores 65000 in the t
  // field. A missing duration stores the current level time.
  SV_SetConfigstring(kCsNamedTimer, va("n\\%s\\t\\%i\\v\\%i\\e\\%i", text, level.time + SecondsToMs(seconds), 1000, 1));
}

void GScr_SetTimedTextSlot1() { SetTimedTextSlot(0); }
void GScr_SetTimedTextSlot2() { SetTimedTextSlot(1); }
void GScr_SetTimedTextSlot3() { SetTimedTextSlot(2); }
void GScr_SetTimedTextSlot4() { SetTimedTextSlot(3); }
void GScr_SetTimedTextSlot5() { SetTimedTextSlot(4); }
void GScr_SetTimedTextSlot6() { SetTimedTextSlot(5); }

void GScr_SetLastConfigstring() {
  const char* text = Scr_ArgText(0);
  // Allowed only while the level is initializing; later calls raise an error and leave the string
  // unchanged.
  if (!level.initializing) return Scr_RaiseError();
  SV_SetConfigstring(kCsLast, text);
}

void GScr_SetMapCenter() {
  if (!ArgCountIn(1, 1)) return;
  float centre[3] = {};
  Scr_ArgVector(0, centre);
  SV_SetWorldCentre(centre);
}

void GScr_SetConfigstringTime() {
  if (!ArgCountIn(1, 1)) return;
  SV_SyncTimeConfigstring(Scr_ArgInt(0));
}

// ---------------------------------------------------------------- teams

void GScr_AddTeamRoundWin() {
  const int32_t team = ArgTeam(0, true);
  if (team < 0) return;
  SV_AddTeamRoundWin(team);
}

void GScr_SetTeamMode() {
  // The names must match exactly. Any other text raises an error and leaves both copies of the
  // mode unchanged.
  const char* text = Scr_ArgText(0);
  // The AI reads its own copy of the mode: every team its enemy in a free-for-all.
  if (std::strcmp(text, "ffa") == 0) aiTeamModeFFA = level.freeForAll = 1;
  else if (std::strcmp(text, "axis_allies") == 0) aiTeamModeFFA = level.freeForAll = 0;
  else Scr_RaiseError();
}

void GScr_GetTeamScore() {
  // Scores are offered for "allies" and "axis" only; "none" is a script error here, though the
  // radar, value and flag functions accept it.
  const int32_t team = ArgTeam(0, false);
  if (team < 0) return;
  Scr_ReturnInt(level.teamScores[team]);
}

void GScr_SetTeamScore() {
  const int32_t team = ArgTeam(0, false);
  if (team < 0) return;
  level.teamScores[team] = Scr_ArgInt(1);
}

void GScr_CountLivingTeamPlayers() {
  const int32_t team = ArgTeam(0, false);
  if (team < 0) return;
  int32_t count = 0;
  for (int32_t i = 0; i < level.maxClients && i < SV_MAX_CLIENTS; ++i) {
    const gentity* ent = &g_entities[i];
    // The slot must be in use and have a client before its team is read, and health must be above
    // zero, so dead players are left out.
    if (ent->isLive && ent->gameClient && ent->gameClient->session.netInfo.team == team && ent->health > 0) ++count;
  }
  Scr_ReturnInt(count);
}

void GScr_SetTeamRadar() {
  const int32_t team = ArgTeam(0, true);
  if (team < 0) return;
  // Any non-zero argument is stored as 1, so the getter returns only 0 or 1 for values set here.
  level.teamHasRadar[team] = Scr_ArgInt(1) != 0 ? 1 : 0;
}

void GScr_GetTeamRadar() {
  const int32_t team = ArgTeam(0, true);
  if (team < 0) return;
  Scr_ReturnInt(level.teamHasRadar[team]);
}

void GScr_SetTeamValue() {
  const int32_t team = ArgTeam(0, true);
  if (team < 0) return;
  const int32_t value = Scr_ArgInt(1);
  // Values from -3 to 3 are accepted, ends included. Anything outside is refused, not clamped, and
  // the old value stays.
  if (value < -3 || value > 3) return Scr_RaiseError();
  level.teamValues[team] = value;
}

void GScr_GetTeamValue() {
  const int32_t team = ArgTeam(0, true);
  if (team < 0) return;
  Scr_ReturnInt(level.teamValues[team]);
}

// The first two return the ends of the range that GScr_SetTeamValue accepts; the third returns a
// value within it.
void GScr_ConstMinusThree() { Scr_ReturnInt(-3); }
void GScr_ConstThree() { Scr_ReturnInt(3); }
void GScr_ConstTwo() { Scr_ReturnInt(2); }

void GScr_SetTeamFlag() {
  // A bad team name has already raised its error inside ArgTeam, so a negative result just skips
  // the write.
  const int32_t team = ArgTeam(0, true);
  if (team >= 0) level.teamFlags[team] = 1;
}

void GScr_ClearTeamFlag() {
  const int32_t team = ArgTeam(0, true);
  if (team >= 0) level.teamFlags[team] = 0;
}

void GScr_GetTeamFlag() {
  const int32_t team = ArgTeam(0, true);
  if (team >= 0) Scr_ReturnInt(level.teamFlags[team]);
}

// ---------------------------------------------------------------- names and clients

void GScr_SetNameChangeMode() {
  const char* text = Scr_ArgText(0);
  if (std::strcmp(text, "auto_change") == 0) g_manualNameChange = false;
  else if (std::strcmp(text, "manual_change") == 0) g_manualNameChange = true;
  else Scr_RaiseError();
}

void GScr_ApplyPendingNames() {
  // Only meaningful in the manual mode chosen through GScr_SetNameChangeMode; in automatic mode
  // the call is an error.
  if (!g_manualNameChange) return Scr_RaiseError();
  for (int32_t i = 0; i < level.maxClients && i < SV_MAX_CLIENTS; ++i) {
    ClientSession& s = g_clients[i].session;
    if (s.connectState != CON_CONNECTED) continue;
    // Unchanged names are skipped, so G_UserinfoChanged is called only for clients whose name is
    // really replaced.
    if (std::strcmp(s.netInfo.name, s.requestedName) == 0) continue;
    I_CopyTerminated(s.netInfo.name, s.requestedName, sizeof(s.netInfo.name));
    G_UserinfoChanged(i);
  }
}

void GScr_GetLevelStartTime() { Scr_ReturnInt(level.startTime); }

void GScr_GetPlaylistVersion() { Scr_ReturnInt(Playlist_GetVersion()); }

void GScr_GetPlaylistIndex() { Scr_ReturnInt(Playlist_IndexFromPlaylistNumber(0, Dvar_GetIntByName("playlist"))); }

void GScr_CountActiveClients() {
  int32_t count = 0;
  // Counts the server's own client slots in the active state, not the game's client sessions used
  // by the loops above.
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state == CS_ACTIVE) ++count;
  Scr_ReturnInt(count);
}

void GScr_IsSquadVsSquadMode() { Scr_ReturnInt(Com_GetGameMode() == GAME_MODE_SQUAD_VS_SQUAD ? 1 : 0); }

// ---------------------------------------------------------------- match flow

void GScr_MapRestart() {
  const int32_t argument = OptionalExitArgument();
  // A second request, or a restart after GScr_EndGame, is refused before anything changes, so the
  // first request and its argument stand.
  if (level.exitState != 0) return Scr_RaiseError();
  level.exitState = 1;
  level.exitArgument = argument;
  // A fast restart keeps the connected clients; it runs at the main thread's next step.
  SV_RequestScriptRestart(1);
}

void GScr_EndGame() {
  const int32_t argument = OptionalExitArgument();
  if (level.exitState != 0) return Scr_RaiseError();
  // A restart stores 1 in this field and a match end stores 3; either value blocks both functions.
  level.exitState = 3;
  level.exitArgument = argument;
  // The server reports the results and the host tells the lobby, as for any other match end.
  SV_RequestMatchEnd();
  // Scores, mode and connection states are reset only after the end has been requested.
  // GScr_MapRestart makes no such call.
  G_ResetMatchState();
}
