// The game's client commands (the words the server leaves to the game), chat, and the
// spectator follow machinery the think and end of frame use.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/cmd.h"
#include "core/cmd_notify.h"
#include "core/dvar.h"
#include "core/math.h"
#include "core/strings.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_trace.h"
#include "net/net_const_strings.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

namespace {

// Carries out the command words a client sends: chat, menu responses, UI notifies and the
// spectator's choice of view. G_ClientCommand compares the first word and calls a handler, which
// reads its arguments from the current command. Chat text is cleaned and cut first, then G_SayTo
// decides for one listener at a time whether the line is heard and how it is framed. Choosing a
// player to follow only records a pending client, and while one is pending the other spectator
// commands do nothing. Leaving a followed player or picking a camera moves the view at once
// through G_SpectatorPlaceView.
constexpr int32_t kChatTextLimit = 149;
// Menu names fill 43 configstrings from here, 2684 to 2726.
constexpr int32_t kMenuNameConfigstrings = 2684;
constexpr int32_t kMenuNameCount = 43;
constexpr int32_t kLuiCategory = 21;
constexpr uint32_t kSpectateNoFreeFlight = 16;

int32_t ClientCount() {
  // A maxClients that is zero, negative or above the array size falls back to the whole array, so
  // loops over this count stay inside it.
  return level.maxClients > 0 && level.maxClients <= GAME_CLIENT_COUNT ? level.maxClients : GAME_CLIENT_COUNT;
}

// The speaker's name as chat shows it: no colour codes and nothing that is not printable.
void SpeakerName(const GameClient* client, char* out, size_t size) {
  // The copy stops at 64 bytes or the buffer size, whichever is smaller, and the colour codes are
  // then removed in place.
  I_CopyTerminated(out, client->session.netInfo.name, size < 64 ? size : 64);
  I_StripColorCodes(out);
}

// Chat lines mark localisation keys with 0x1E/0x1F and the whole line is quoted, so a speaker
// may not bring those bytes or a double quote of their own.
void ScrubChat(char* text) {
  // Bytes are swapped one for one, so the text keeps its length and can be cleaned where it lies.
  for (char* c = text; *c; ++c) {
    if (*c == 0x16 || *c == 0x1E || *c == 0x1F) *c = '.';
    else if (*c == '"') *c = '\'';
  }
}

// A script's chat carries those marks on purpose; only a quote would end the line early.
void ScrubQuotes(char* text) {
  for (char* c = text; *c; ++c)
    if (*c == '"') *c = '\'';
}

void CutChat(char* text) {
  // Keeps the first 149 bytes: a line of 200 loses its last 51. The caller's buffer must hold at
  // least 150.
  if (std::strlen(text) > static_cast<size_t>(kChatTextLimit)) text[kChatTextLimit] = 0;
}

bool SpectatorCanChooseView(const GameClient* client) {
  // A forced client of zero or more means the choice has been made for this spectator; a negative
  // value leaves it open.
  return client->session.sessionState == SESS_SPECTATOR && client->session.forceSpectatorClient < 0;
}

// Text that is not a number reads as 0, so it matches only when the id byte is 0 as well.
bool ServerIdMatches(const char* text) { return std::atoi(text) == static_cast<int32_t>(SV_GetServerIdByte()); }

void MenuResponse(gentity* ent) {
  const char* menu = "";
  const char* response = "bad";
  char menuText[1024];
  // The full form is the word, the server id, the menu and the response. Another word count still
  // notifies the script, with an empty menu and "bad", while a wrong id drops the command without
  // a notify.
  if (Cmd_Argc() == 4) {
    if (!ServerIdMatches(Cmd_Argv(1))) return;
    I_CopyTerminated(menuText, Cmd_Argv(2), sizeof(menuText));
    char* end = nullptr;
    long m = std::strtol(menuText, &end, 10);
    // Only a text that is wholly a number from 0 to 42 is looked up: "12" reads configstring 2696,
    // while "12a" or "50" is passed on as the menu name itself.
    if (end != menuText && *end == 0 && m >= 0 && m < kMenuNameCount) {
      SV_GetConfigstring(kMenuNameConfigstrings + static_cast<int32_t>(m), menuText, sizeof(menuText));
    }
    menu = menuText;
    response = Cmd_Argv(3);
  }
  if (!Scr_IsRunning()) return;
  Scr_ReturnText(response);
  Scr_ReturnText(menu);
  G_EntityNotify(ent, G_ScrConstString("menuresponse"), 2);
}

void LuiNotify(gentity* ent) {
  const char* name = "bad";
  int32_t value = -1;
  // Here the id is the last word, after the string index and the value. An index that finds no
  // string still notifies, with "bad" and -1.
  if (Cmd_Argc() == 4) {
    if (!ServerIdMatches(Cmd_Argv(3))) return;
    int32_t index = std::atoi(Cmd_Argv(1));
    const char* text = nullptr;
    if (index >= 0 && NCS_GetStringByIndex(kLuiCategory, index, &text) && text) {
      name = text;
      value = std::atoi(Cmd_Argv(2));
    }
  }
  if (!Scr_IsRunning()) return;
  Scr_ReturnInt(value);
  Scr_ReturnText(name);
  G_EntityNotify(ent, G_ScrConstString("luinotifyserver"), 2);
}

void FollowClientNum(gentity* ent) {
  GameClient* client = ent->gameClient;
  if (!SpectatorCanChooseView(client) || client->frame.pendingFollowClient >= 0) return;
  int32_t n = std::atoi(G_CmdArgText(1));
  int32_t count = ClientCount();
  // A number outside the range is pulled to the nearest slot, not refused: 99 with 18 clients
  // means 17.
  if (n < 0) n = 0;
  if (n > count - 1) n = count - 1;
  // Scratch space for the fetch; only its success and the team it reports are used here.
  static PlayerState state;
  int32_t team = 0;
  // The request is recorded only if the client's state can be fetched at this spectator's archive
  // time and the team is open to them.
  if (G_FetchFollowedState(n, client->session.archiveTime, &state, &team) && G_SpectateTeamAllowed(client, team))
    client->frame.pendingFollowClient = n;
}

void SetLeagueCamera(gentity* ent) {
  GameClient* client = ent->gameClient;
  if (!SpectatorCanChooseView(client) || client->frame.pendingFollowClient >= 0) return;
  int32_t index = std::atoi(G_CmdArgText(1));
  // There are four cameras, so the index is held to 0 through 3.
  if (index < 0) index = 0;
  if (index > 3) index = 3;
  client->frame.pendingFollowClient = -1;
  G_SpectatorPlaceView(ent, client->session.leagueCameraOrigins[index], client->session.leagueCameraAngles[index]);
}

void StopFollowCommand(gentity* ent) {
  GameClient* client = ent->gameClient;
  if (!SpectatorCanChooseView(client) || client->frame.pendingFollowClient >= 0) return;
  client->frame.pendingFollowClient = -1;
  G_StopFollowing(ent, true);
}

}  // namespace

void G_ClientCommand(int32_t clientNum) {
  if (clientNum < 0 || clientNum >= GAME_CLIENT_COUNT) return;
  gentity* ent = &g_entities[clientNum];
  if (!ent->gameClient) return;
  const char* word = Cmd_Argv(0);
  if (!strcasecmp(word, "n")) {
    Cmd_NotifyClientCommandIndex(clientNum, std::atoi(Cmd_Argv(1)));
    return;
  }
  if (!strcasecmp(word, "say")) {
    if (Cmd_Argc() < 2) return;
    char text[1024];
    I_CopyTerminated(text, G_ConcatArgs(1), sizeof(text));
    ScrubChat(text);
    CutChat(text);
    char name[64];
    SpeakerName(ent->gameClient, name, sizeof(name));
    // This path sends to each listener itself, as mode 0 with no team name, so the text must
    // already be scrubbed and cut.
    for (int32_t i = 0; i < ClientCount(); ++i) G_SayTo(ent, &g_entities[i], 0, '7', "", name, text);
    return;
  }
  if (!strcasecmp(word, "say_team")) {
    if (Cmd_Argc() < 2) return;
    char text[1024];
    I_CopyTerminated(text, G_ConcatArgs(1), sizeof(text));
    ScrubChat(text);
    // G_Say does the cutting for this path, and turns the message into ordinary chat if the
    // speaker is on neither side.
    G_Say(ent, nullptr, 1, text);
    return;
  }
  // The words above work for a frozen player too; the menu, UI and spectator words below do not.
  if (ent->gameClient->playerState.moveType == MOVE_FROZEN) return;
  if (!strcasecmp(word, "mr")) MenuResponse(ent);
  else if (!std::strcmp(word, "lui")) LuiNotify(ent);
  else if (!strcasecmp(word, "follownext")) G_FollowCycle(ent, 1);
  else if (!strcasecmp(word, "followprev")) G_FollowCycle(ent, -1);
  else if (!strcasecmp(word, "followclientnum")) FollowClientNum(ent);
  else if (!strcasecmp(word, "setmlgcamera")) SetLeagueCamera(ent);
  else if (!strcasecmp(word, "stopfollow")) StopFollowCommand(ent);
}

// Mode 1 is team chat, mode 2 puts the name in square brackets and other modes speak to everyone.
// A null target sends to all client slots, and a speaker without a client says nothing.
void G_Say(gentity* speaker, gentity* target, int32_t mode, const char* input) {
  GameClient* client = speaker ? speaker->gameClient : nullptr;
  if (!client) return;
  int32_t team = client->session.netInfo.team;
  // Must come before the colour and team name are chosen, as both depend on the final mode.
  if (mode == 1 && team != TEAM_AXIS && team != TEAM_ALLIES) mode = 0;
  char name[64];
  SpeakerName(client, name, sizeof(name));
  char colour = '7';
  const char* teamName = "";
  if (mode == 1) {
    colour = '5';
    teamName = Dvar_GetStringByName(team == TEAM_AXIS ? "g_TeamName_Axis" : "g_TeamName_Allies");
    if (!teamName) teamName = "";
  } else if (mode == 2) {
    colour = '3';
  }
  char text[1024];
  I_CopyTerminated(text, input ? input : "", sizeof(text));
  // A player's text was scrubbed where it came in; the scripts' messages keep their key marks.
  ScrubQuotes(text);
  CutChat(text);
  if (target) {
    G_SayTo(speaker, target, mode, colour, teamName, name, text);
    return;
  }
  for (int32_t i = 0; i < ClientCount(); ++i) G_SayTo(speaker, &g_entities[i], mode, colour, teamName, name, text);
}

void G_SayTo(gentity* speaker, gentity* listener, int32_t mode, char colour, const char* teamName, const char* name,
             const char* text) {
  if (!listener || !listener->isLive || !listener->gameClient) return;
  const GameClient* to = listener->gameClient;
  const GameClient* from = speaker->gameClient;
  if (to->session.connectState != CON_CONNECTED) return;
  int32_t team = from->session.netInfo.team;
  // Team 0 is no team: two players without one do not share team chat.
  bool sameTeam = team != 0 && team == to->session.netInfo.team;
  if (mode == 1 && !sameTeam) return;
  bool speakerPlaying = from->session.sessionState == SESS_PLAYING;
  // While dead chat is off, a speaker who is not playing is heard only by listeners who are not
  // playing either. A missing setting counts as off.
  if (!(g_deadChat && g_deadChat->current.enabled) && !speakerPlaying &&
      to->session.sessionState == SESS_PLAYING)
    return;
  const char* prefixColour = "";
  // The colour depends on the listener, which is why the line is built afresh for each one.
  if (team == TEAM_AXIS || team == TEAM_ALLIES) prefixColour = sameTeam ? "^8" : "^9";
  char prefix[64];
  if (team == TEAM_SPECTATOR) Com_FormatInto(prefix, sizeof(prefix), "\x1f(\x1eGAME_SPECTATOR\x1f)");
  else if (!speakerPlaying) Com_FormatInto(prefix, sizeof(prefix), "\x1f%s(\x1eGAME_DEAD\x1f)", prefixColour);
  else Com_FormatInto(prefix, sizeof(prefix), "\x1f%s", prefixColour);
  char header[128];
  if (mode == 1) Com_FormatInto(header, sizeof(header), "%s(\x1e%s\x1f)%s^7: ", prefix, teamName, name);
  else if (mode == 2) Com_FormatInto(header, sizeof(header), "%s[%s]%s: ", prefix, name, "^7");
  else Com_FormatInto(header, sizeof(header), "%s%s%s: ", prefix, name, "^7");
  char command[1024];
  // Leaving out the 0x1F marks, a playing teammate called Rook who says "hi" in ordinary chat
  // gives T "^8Rook^7: ^7hi". Team chat starts with U instead.
  Com_FormatInto(command, sizeof(command), "%c \"\x1f%s%c%c%s\"", mode == 1 ? 'U' : 'T', header, '^', colour, text);
  SV_SendGameServerCommand(G_EntityNumber(listener), false, command);
}

void G_FollowCycle(gentity* ent, int32_t dir) {
  GameClient* client = ent ? ent->gameClient : nullptr;
  if (!client || !SpectatorCanChooseView(client) || client->frame.pendingFollowClient >= 0) return;
  int32_t count = ClientCount();
  // With nobody followed the walk starts at slot 0 but tries the neighbour first, so going forward
  // slot 1 is the first candidate and slot 0 the last.
  int32_t start = client->frame.followedClient > 0 ? client->frame.followedClient : 0;
  int32_t i = start;
  static PlayerState state;
  do {
    // The direction has to be 1 or -1: the loop ends when it lands on the start again, and a wider
    // step could pass over it. With 18 clients, 17 steps forward to 0 and 0 steps back to 17.
    i += dir;
    if (i >= count) i = 0;
    if (i < 0) i = count - 1;
    int32_t team = 0;
    if (G_FetchFollowedState(i, client->session.archiveTime, &state, &team) && G_SpectateTeamAllowed(client, team)) {
      client->frame.pendingFollowClient = i;
      client->frame.followRequestTime = level.time;
      return;
    }
  } while (i != start);
}

void G_StopFollowing(gentity* ent, bool clearPending) {
  GameClient* client = ent ? ent->gameClient : nullptr;
  if (!client) return;
  // The pending request is cancelled even for a client who is not following anyone; everything
  // after the next test applies to followers only.
  if (clearPending) client->frame.pendingFollowClient = -1;
  PlayerState* ps = &client->playerState;
  if (!(ps->statusFlags & PSF_FOLLOWING)) return;
  // Turret, mover and vehicle are cleared first, because the eye position below is worked out from
  // this same player state.
  ps->entityFlags &= ~PS_EFLAG_TURRET_MODES;
  ps->moverEnt = NoEntityNumber;
  ps->vehicleEnt = NoEntityNumber;
  float start[3], forward[3], right[3], up[3];
  // Without leave to fly freely the view starts from the fixed spectator spot, not from the eye of
  // the player being watched.
  if (!(client->session.spectateRestrictions & kSpectateNoFreeFlight)) {
    BG_GetPlayerEyePosition(ps, start, level.time);
    BG_GetPlayerViewVectors(ps, forward, right, up);
  } else {
    std::memcpy(start, client->session.fixedSpectatorOrigin, sizeof(start));
    Math_AnglesToVectors(client->session.fixedSpectatorAngles, forward, right, up);
  }
  float angles[3] = {ps->viewAngles[0] + 15.0f, ps->viewAngles[1], ps->viewAngles[2]};
  float target[3];
  // Aims for a point 40 units behind the start and 10 to its right.
  for (int32_t i = 0; i < 3; ++i) target[i] = start[i] - forward[i] * 40.0f + right[i] * 10.0f;
  Bounds box{{0.0f, 0.0f, 0.0f}, {8.0f, 8.0f, 8.0f}};
  TraceResult tr{};
  G_TraceWorld(&tr, start, target, &box, NoEntityNumber, PLAYER_DEAD_MASK);
  float view[3];
  // Stops where the trace was blocked, so the view does not end up inside a wall: a fraction of
  // 0.5 gives 20 units back and 5 to the right.
  for (int32_t i = 0; i < 3; ++i) view[i] = start[i] + (target[i] - start[i]) * tr.fraction;
  G_SpectatorPlaceView(ent, view, angles);
}

// The entity must have a client, as no test is made here. This also ends a forced view, a kill
// camera and a pending follow request, so callers need not reset them.
void G_SpectatorPlaceView(gentity* ent, const float* origin, const float* angles) {
  GameClient* client = ent->gameClient;
  PlayerState* ps = &client->playerState;
  int32_t n = G_EntityNumber(ent);
  ps->moveFlags &= ~0x88010u;
  ps->weaponModeBits &= ~WMB_NIGHT_VISION;
  ps->statusFlags &= ~0x30203Eu;
  client->session.forceSpectatorClient = -1;
  client->session.killCamEntity = -1;
  client->frame.followedClient = -1;
  client->frame.pendingFollowClient = -1;
  ps->turretEnt = NoEntityNumber;
  ps->vehicleEnt = NoEntityNumber;
  PS_SetWord(ps, PS_VIEW_LINK_ENTITY_OFFSET, NoEntityNumber);
  ps->controlFlags = 0;  // the link flags
  ps->adsFraction = 0.0f;
  client->session.killCamEntityLookAt = n;
  ps->entityNumber = n;
  // The teleport bit is flipped, not set, so two placements in a row each change its value.
  ps->entityFlags = (ps->entityFlags & ~PS_EFLAG_TURRET_MODES) ^ EF_TELEPORT;
  G_SetEntityOrigin(ent, origin);
  std::memcpy(ps->position, origin, sizeof(ps->position));
  G_SetPlayerViewAngles(ent, angles);
  // Only the world entity is levelled; the player state keeps the pitch that was asked for.
  if (!ent->tagLink) ent->world.angles[0] = 0.0f;
  PS_SetFloat(ps, PS_DAMAGE_KICK_SCALE_OFFSET, 1.0f);
  // Both event rings start over, with the time the sights were last fully up between them.
  std::memset(&ps->events, 0, sizeof(ps->events));
  ps->adsFullTime = 0;
  std::memset(&ps->externalEvents, 0, sizeof(ps->externalEvents));
}

int32_t G_SpectateTeamAllowed(const GameClient* client, int32_t team) {
  // Each of teams 0 to 3 has its own restriction bit, so a value of 4 closes team 2 alone. Other
  // team numbers are open to every spectator.
  if (team < 0 || team > 3) return 1;
  return (client->session.spectateRestrictions & (1u << team)) ? 0 : 1;
}

const char* G_ConcatArgs(int32_t first) {
  // The result lives in one static buffer that the next call overwrites, so callers copy it before
  // doing anything else.
  static char line[1024];
  size_t length = 0;
  line[0] = 0;
  int32_t count = Cmd_Argc();
  for (int32_t i = first; i < count; ++i) {
    const char* arg = Cmd_Argv(i);
    size_t need = std::strlen(arg) + (i > first ? 1 : 0);
    // Joining stops at the first word that does not fit, so no word is cut in half and there is
    // room left for the terminator.
    if (length + need >= sizeof(line) - 1) break;
    if (i > first) line[length++] = ' ';
    std::memcpy(line + length, arg, std::strlen(arg));
    length += std::strlen(arg);
    line[length] = 0;
  }
  return line;
}

// A missing argument reads as empty text, which the number commands then turn into 0.
const char* G_CmdArgText(int32_t index) { return index < Cmd_Argc() ? Cmd_Argv(index) : ""; }

void G_SetFogConfigString(const char* text) {
  SV_SetConfigstring(6, text);
  // Both stored fog values go to the largest float, whatever the new text says.
  level.fogValues[0] = 3.4028235e38f;
  level.fogValues[1] = 3.4028235e38f;
}
