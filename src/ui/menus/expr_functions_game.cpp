// Expression functions over the client game, the HUD, the menus and items, game types, maps
// and playlists, bots and the online services, and the fixed answers kept for menu files.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "core/threads.h"
#include "game/shared/bg_perks.h"
#include "game/shared/bg_rules.h"
#include "core/patch_fetch.h"
#include "anim/shared_services.h"
#include "collision/cm_trace.h"
#include "live/live.h"
#include "live/live_content_storage.h"
#include "live/live_disconnect.h"
#include "live/live_storage.h"
#include "ui/cg_dvars.h"
#include "ui/client/cg_client_state.h"
#include "ui/client/cl_state.h"
#include "ui/client/con_channels.h"
#include "ui/menus/menus.h"
#include "ui/playlists/arenas.h"
#include "ui/playlists/playlist.h"
#include "ui/ui.h"
#include "ui/ui_localization.h"
#include "ui/ui_menus.h"

namespace {

using Stack = ExprOperandStack;

// Returns the popped operand by value, so a handler can still use it after pushing its result.
// Handlers with one argument pop it before any early return, which keeps the argument from being
// left under the result.
ExprOperand PopOne(Stack* stack) {
  ExprOperand operand;
  Expr_PopOperand(stack, &operand);
  return operand;
}

// The list form of PopOne, for functions called with several arguments. Handlers must test
// list.count before indexing operands, because the caller of the expression decides how many
// arguments arrive.
ExprOperandList PopList(Stack* stack) {
  ExprOperandList list;
  Expr_PopOperandList(stack, &list);
  return list;
}

// This gate asks whether the client game is active, while InGame below asks how far the connection
// has come. The two are separate tests, and handlers pick one or the other, so swapping them
// changes when a value first appears on screen.
bool GameRunning() { return CG_IsGameActive() != 0; }
// State 8 is the first that counts: 7 gives false, 8 and everything above give true. GametypeName
// deliberately compares with > 8 instead and so starts one state later.
bool InGame() { return CL_GetConnectionState() >= 8; }

void FixedZero(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, 0); }
void FixedOne(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, 1); }
void FixedEmpty(int32_t lc, ExprStatement*, Stack* s) { Expr_PushString(lc, s, ""); }
// Takes one argument and ignores it. A function that is called with an argument needs this form
// and not FixedZero, which would push its 0 on top of the argument without removing it.
void PopOneZero(int32_t lc, ExprStatement*, Stack* s) {
  PopOne(s);
  Expr_PushInt(lc, s, 0);
}
// Same fixed 0 for functions called with an argument list; the whole list is removed whatever its
// length.
void PopListZero(int32_t lc, ExprStatement*, Stack* s) {
  PopList(s);
  Expr_PushInt(lc, s, 0);
}
// The fixed answer has to keep its type: this one pushes text, so a menu that prints the result
// shows nothing, where PopOneZero would make it show a 0.
void PopOneEmpty(int32_t lc, ExprStatement*, Stack* s) {
  PopOne(s);
  Expr_PushString(lc, s, "");
}
void PopListEmpty(int32_t lc, ExprStatement*, Stack* s) {
  PopList(s);
  Expr_PushString(lc, s, "");
}
// Leaves the operand stack exactly as it was: no argument is popped and no result is pushed. Every
// other handler in the table pushes exactly one result on each path.
void Nothing(int32_t, ExprStatement*, Stack*) {}

void Flashbanged(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_GetRemainingCountdown()); }
void UsingVehicle(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsUsingVehicle()); }
void MissileCam(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsMissileCamActive()); }
void Scoped(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsScoped(lc)); }
void ScopedThermal(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsScopedThermal(lc)); }

void InKillcam(int32_t lc, ExprStatement*, Stack* s) {
  // GameRunning comes first so that the client game is read only while a game is active; outside a
  // game the answer is 0. The conditional covers the whole && expression, since ?: binds more
  // loosely.
  Expr_PushInt(lc, s, GameRunning() && CG_GetClientGame(0)->killcam ? 1 : 0);
}
void InKillcamNpc(int32_t lc, ExprStatement*, Stack* s) {
  // Adds one condition to InKillcam: the predicted state must also name a killcam entity. With
  // ENTITYNUM_NONE there, inkillcam can be 1 while inkillcamnpc is 0.
  Expr_PushInt(lc, s,
               GameRunning() && CG_GetClientGame(0)->killcam && CG_GetPredictedState(0)->killcamEntity != ENTITYNUM_NONE
                   ? 1
                   : 0);
}
void SelectingDirection(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_GetStateFlag7() ? 1 : 0); }
// Following another player is the status bit that also makes the entity a player.
void SpectatingClient(int32_t lc, ExprStatement*, Stack* s) {
  // Tests the single bit 0x2000 and reduces it to 1 or 0; without the conditional the menu would
  // see 8192 and a comparison with 1 would fail.
  Expr_PushInt(lc, s, (CG_GetPredictedState(0)->ps.statusFlags & 0x2000u) ? 1 : 0);
}
void SpectatingFree(int32_t lc, ExprStatement*, Stack* s) {
  Expr_PushInt(lc, s, CG_GetPredictedState(0)->ps.moveType == MOVE_SPECTATE ? 1 : 0);
}

void GetPerk(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  // PERK_SLOT_COUNT, one past the last valid slot, stands for no slot. An operand that is not text
  // gets it here, and the range test on the next line then turns it into perk 0 without touching
  // the perks array.
  const int32_t slot = a.type == EXPR_VAL_STRING ? BG_PerkSlotIndexForName(a.value.stringVal) : PERK_SLOT_COUNT;
  const int32_t perk = GameRunning() && slot < PERK_SLOT_COUNT ? CG_GetClientGame(0)->perks[slot] : 0;
  // Perk 0 gathers several cases: no running game, an argument that is not text, a slot at or past
  // the count, and a slot holding 0. All of them give the name specialty_null, while a nonzero
  // perk the table cannot name gives empty text.
  if (perk == 0) return Expr_PushString(lc, s, "specialty_null");
  const char* name = nullptr;
  Expr_PushString(lc, s, BG_GetPerkNameFromTable(perk, &name) ? name : "");
}

// The local player's team from its client-info record; 0 while that record is not valid.
int32_t LocalTeam() {
  const CgClientGame* game = CG_GetClientGame(0);
  const int32_t n = game->clientNum;
  // The index is checked against both ends before the valid flag is read, since clientNum indexes
  // the fixed clientInfo array. The 0 returned here is also what OtherTeam gives for an unknown
  // team, so both team fields treat it alike.
  if (n < 0 || n >= CG_MAX_CLIENT_INFOS || !game->clientInfo[n].valid) return 0;
  return game->clientInfo[n].team;
}

// Teams 1 and 2 are each other's opponents. Team 3 maps to itself and everything else to 0, so
// otherteam on team 3 reads the same score and name as team does.
int32_t OtherTeam(int32_t team) {
  switch (team) {
    case 1:
      return 2;
    case 2:
      return 1;
    case 3:
      return 3;
    default:
      return 0;
  }
}

// Shared by the four team functions, which differ only in the team number they pass. The result
// type depends on the field: score is an integer, name is text, an unknown field is the integer 0,
// and no game or a field that is not text gives empty text. Field names match without regard to
// case.
void TeamFieldOf(int32_t lc, Stack* s, const ExprOperand& field, int32_t team) {
  if (!GameRunning() || field.type != EXPR_VAL_STRING) return Expr_PushString(lc, s, "");
  if (I_CompareNoCase(field.value.stringVal, "score") == 0) {
    // teamScores is read only for teams 0 to 3. Any other number scores 0 instead of reading
    // outside that range.
    return Expr_PushInt(lc, s, team >= 0 && team < 4 ? CG_GetClientGame(0)->teamScores[team] : 0);
  }
  if (I_CompareNoCase(field.value.stringVal, "name") == 0) return Expr_PushString(lc, s, CG_GetTeamName(team));
  Expr_PushInt(lc, s, 0);
}

void TeamField(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand field = PopOne(s);
  TeamFieldOf(lc, s, field, LocalTeam());
}
void OtherTeamField(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand field = PopOne(s);
  // TeamFieldOf makes the same test, but its team argument is worked out before the call.
  // Returning here means LocalTeam is not consulted when no game is running.
  if (!GameRunning()) return Expr_PushString(lc, s, "");
  TeamFieldOf(lc, s, field, OtherTeam(LocalTeam()));
}
void MarinesField(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand field = PopOne(s);
  // Always team 2, whichever side the local player is on; OpforField passes 1 in the same way.
  // Only team and otherteam follow the local player.
  TeamFieldOf(lc, s, field, 2);
}
void OpforField(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand field = PopOne(s);
  TeamFieldOf(lc, s, field, 1);
}

// Pushes 1 only when the connection has reached the game and the value holds. The value is an
// argument, so the caller's weapon query has already run by then: this masks the result outside a
// game but does not prevent the query.
void InGameInt(int32_t lc, Stack* s, bool value) { Expr_PushInt(lc, s, InGame() && value ? 1 : 0); }
void AdsJavelin(int32_t lc, ExprStatement*, Stack* s) { InGameInt(lc, s, CG_IsAdsJavelin()); }
void LockBlink(int32_t lc, ExprStatement*, Stack* s) {
  // The blink rate is popped into a local because the conversion needs the operand's address. It
  // happens outside a game too, so the argument never stays on the stack.
  ExprOperand rate = PopOne(s);
  InGameInt(lc, s, CG_WeaponLockBlink(Expr_OperandToFloat(&rate)));
}
void AttackTop(int32_t lc, ExprStatement*, Stack* s) { InGameInt(lc, s, CG_IsWeaponAttackTop() != 0); }
void AttackDirect(int32_t lc, ExprStatement*, Stack* s) { InGameInt(lc, s, CG_IsWeaponAttackDirect() != 0); }
void Locking(int32_t lc, ExprStatement*, Stack* s) { InGameInt(lc, s, CG_IsWeaponLocking()); }
void Locked(int32_t lc, ExprStatement*, Stack* s) { InGameInt(lc, s, CG_IsWeaponLocked() != 0); }
void TooClose(int32_t lc, ExprStatement*, Stack* s) { InGameInt(lc, s, CG_IsWeaponLockTooClose() != 0); }
void LockX(int32_t lc, ExprStatement*, Stack* s) { Expr_PushFloat(lc, s, CG_GetWeaponLockScreenPosX(lc)); }
void LockY(int32_t lc, ExprStatement*, Stack* s) { Expr_PushFloat(lc, s, CG_GetWeaponLockScreenPosY(lc)); }
void WeaponName(int32_t lc, ExprStatement*, Stack* s) {
  // Static storage keeps the pushed text valid after the handler returns. There is one buffer for
  // all local clients, so a later call overwrites the earlier name.
  static char buffer[1024];
  // Cleared on each call; otherwise the last weapon's name would still show after leaving the
  // game, when the query below is skipped.
  buffer[0] = 0;
  if (InGame()) CG_GetCurrentWeaponName(buffer, sizeof(buffer));
  Expr_PushString(lc, s, buffer);
}
void Reloading(int32_t lc, ExprStatement*, Stack* s) { InGameInt(lc, s, CG_IsReloading()); }
void RadarJammed(int32_t lc, ExprStatement*, Stack* s) {
  // Immunity hides the jam: a jammed radar with immunity reports 0. The intensity function below
  // does not take immunity into account here and passes its value on unchanged.
  Expr_PushInt(lc, s, CG_IsRadarJammed() && !CG_IsRadarJamImmune());
}
void RadarIntensity(int32_t lc, ExprStatement*, Stack* s) { Expr_PushFloat(lc, s, CG_GetRadarJamIntensity()); }
void RadarEnabled(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsRadarEnabled()); }
void EmpJammed(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsEmpJammed()); }
void PlayerAds(int32_t lc, ExprStatement*, Stack* s) { Expr_PushFloat(lc, s, CG_GetAdsFraction()); }
void HeatActive(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsWeaponHeatActive(lc) != 0); }
void HeatValue(int32_t lc, ExprStatement*, Stack* s) { Expr_PushFloat(lc, s, CG_GetWeaponHeat()); }
void Overheated(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_IsWeaponOverheated() != 0); }
void FloatZero(int32_t lc, ExprStatement*, Stack* s) { Expr_PushFloat(lc, s, 0.0f); }
void FloatOne(int32_t lc, ExprStatement*, Stack* s) { Expr_PushFloat(lc, s, 1.0f); }

void ActionSlotUsable(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  int32_t slot = Expr_OperandToInt(&a);
  // Menus count action slots from 1, the client game from 0: menu slot 4 asks for slot 3, while 0
  // and 5 fail the range test and give 0 without a query.
  Expr_PushInt(lc, s, slot >= 1 && slot <= 4 && CG_IsActionSlotUsable(lc, slot - 1));
}

// Answers with a float on every path, 0 when there is no game or the name is unknown. Only
// weaponName and compass can give values between 0 and 1 taken from the client game; dpad,
// stuckwarning and scoreboard are either fully on or off.
void HudFade(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  if (!GameRunning() || a.type != EXPR_VAL_STRING) return Expr_PushFloat(lc, s, 0.0f);
  const char* name = a.value.stringVal;
  float value = 0.0f;
  if (I_CompareNoCase(name, "dpad") == 0) {
    // One usable slot out of the four is enough to show the whole dpad, so the value is never
    // lowered again once set.
    for (int32_t slot = 0; slot < 4; ++slot) {
      if (CG_IsActionSlotUsable(lc, slot)) value = 1.0f;
    }
  } else if (I_CompareNoCase(name, "weaponName") == 0) {
    value = CG_GetClientGame(0)->weaponNameFade;
  } else if (I_CompareNoCase(name, "compass") == 0) {
    value = CG_GetClientGame(0)->compassFade;
  } else if (I_CompareNoCase(name, "stuckwarning") == 0) {
    // Compares for equality, so the warning is shown only while the client clock still equals the
    // stored time. As soon as the clock moves on without a new stamp, the value falls back to 0.
    value = CG_GetClientGameTime(lc) == CG_GetClientGame(0)->stuckWarningTime ? 1.0f : 0.0f;
  } else if (I_CompareNoCase(name, "scoreboard") == 0) {
    value = 1.0f;
  }
  Expr_PushFloat(lc, s, value);
}

// The splash of the slot argument; null without a running game or for a slot outside 0..6.
const CgSplashSlot* SplashOf(Stack* s) {
  ExprOperand a = PopOne(s);
  const int32_t slot = Expr_OperandToInt(&a);
  if (!GameRunning() || slot < 0 || slot > 6) return nullptr;
  return &CG_GetClientGame(0)->splashes[slot];
}

// Looks the table up on each call and yields empty text when it is not available, so callers may
// read the first character without a null test. Columns in use are 1 for the text, 2 for the
// description and 3 for the material.
const char* SplashCell(int32_t row, int32_t column) {
  const StringTable* table = nullptr;
  StringTable_Lookup("mp/splashTable.csv", &table);
  return table ? StringTable_GetCell(table, row, column) : "";
}

void SplashLocalized(int32_t lc, Stack* s, int32_t column) {
  const CgSplashSlot* splash = SplashOf(s);
  const char* text = nullptr;
  if (splash) {
    // Translation takes two steps: the cell is resolved to its localized text, or kept raw, and
    // that text is then localized again with the splash's number as its argument. The order
    // matters because the number belongs in the resolved text, not in the key.
    const char* key = UI_GetLocalizedOrRawText(SplashCell(splash->row, column));
    text = UI_LocalizeWithIntArg(key, splash->parameter);
  }
  Expr_PushString(lc, s, text ? text : "");
}
void SplashText(int32_t lc, ExprStatement*, Stack* s) { SplashLocalized(lc, s, 1); }
void SplashDescription(int32_t lc, ExprStatement*, Stack* s) { SplashLocalized(lc, s, 2); }
void SplashMaterial(int32_t lc, ExprStatement*, Stack* s) {
  const CgSplashSlot* splash = SplashOf(s);
  Expr_PushString(lc, s, splash ? SplashCell(splash->row, 3) : "");
}
void SplashHasIcon(int32_t lc, ExprStatement*, Stack* s) {
  const CgSplashSlot* splash = SplashOf(s);
  // Tests the first character of the material cell. An empty cell starts with 0 and gives 0, a
  // name starting with 'c' (99) gives 1. The signed cast makes bytes from 128 up count as
  // negative, hence no icon, on platforms with signed and unsigned char alike.
  Expr_PushInt(lc, s, splash && static_cast<signed char>(SplashCell(splash->row, 3)[0]) > 0 ? 1 : 0);
}
void SplashRowNum(int32_t lc, ExprStatement*, Stack* s) {
  const CgSplashSlot* splash = SplashOf(s);
  // Without a splash the answer is 0, which a menu cannot tell apart from a splash that really
  // uses row 0.
  Expr_PushInt(lc, s, splash ? splash->row : 0);
}

void SpectatingThird(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, CG_GetClientGame(0)->spectatingThird); }
void CrosshairTraceMeters(int32_t lc, ExprStatement*, Stack* s) {
  const float distance = CG_GetClientGame(0)->crosshairTraceDistance;
  // Converts inches to metres, so a stored distance of 1000 gives 25.4.
  Expr_PushFloat(lc, s, distance != 0.0f ? distance * 0.0254f : 0.0f);
}

void GameMsgWindowActive(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  int32_t window = Expr_OperandToInt(&a);
  // The window number comes straight from a menu expression, so it is validated first; the &&
  // keeps an invalid number from reaching the activity query.
  Expr_PushInt(lc, s, Con_IsValidMessageWindow(window) && Con_IsMessageWindowActive(lc, window));
}

// Whole seconds, rounded towards zero and not clamped. With an end of 90000 and a clock of 30500
// the result is 59; during the last 999 milliseconds it is already 0; at 91500 it is -1. Without a
// running game both values are 0, and so is the result.
void TimeLeft(int32_t lc, ExprStatement*, Stack* s) {
  const int32_t end = GameRunning() ? CG_GetClientGame(0)->gameEndTime : 0;
  const int32_t now = GameRunning() ? CG_GetClientGameTime(lc) : 0;
  // Widened: a clock far past the end must not overflow the difference.
  Expr_PushInt(lc, s, static_cast<int32_t>((static_cast<int64_t>(end) - now) / 1000));
}
void GameEndTime(int32_t lc, ExprStatement*, Stack* s) {
  Expr_PushInt(lc, s, GameRunning() ? CG_GetClientGame(0)->gameEndTime : 0);
}
void GetTime(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, GameRunning() ? CG_GetClientGameTime(lc) : 0); }

// Turns a null result into empty text, so callers can pass the name on without testing it.
const char* DvarText(const char* name) {
  const char* text = Dvar_GetStringByName(name);
  return text ? text : "";
}

// The running game's type once connected far enough, else the one the menus chose.
const char* ShownGametype(bool connected) {
  const CgClientGame* game = CG_GetClientGame(0);
  // Both conditions are needed: until the client game marks its gametype as valid, the menu's
  // choice in ui_gametype is shown even when connected.
  return connected && game->gametypeValid ? game->gametype : DvarText("ui_gametype");
}

void Gametype(int32_t lc, ExprStatement*, Stack* s) {
  Expr_PushString(lc, s, InGame() ? CG_GetClientGame(0)->gametype : DvarText("ui_gametype"));
}
void GametypeName(int32_t lc, ExprStatement*, Stack* s) {
  // A squad match passes on an empty type rather than naming the mode. Otherwise the running
  // game's type is used from state 9 on, whereas the abbreviated form switches at state 8, so in
  // state 8 the two can name different gametypes.
  const char* type = Dvar_GetBoolByName("squad_match") ? "" : ShownGametype(CL_GetConnectionState() > 8);
  const char* name = UI_GetGametypeDisplayName(type);
  Expr_PushString(lc, s, name ? name : "");
}
void GametypeNameAbbreviated(int32_t lc, ExprStatement*, Stack* s) {
  const char* name = UI_GetGametypeDisplayName(ShownGametype(InGame()));
  Expr_PushString(lc, s, name ? name : "");
}
// Serves both map vote names. The argument is popped and ignored, and the answer is the current
// gametype's name, so every vote entry shows the same text.
void MapVoteGametypeName(int32_t lc, ExprStatement* st, Stack* s) {
  PopOne(s);
  GametypeNameAbbreviated(lc, st, s);
}
void MapName(int32_t lc, ExprStatement*, Stack* s) {
  const char* name = UI_GetCurrentMapLongName();
  Expr_PushString(lc, s, name ? name : "");
}
void MapImage(int32_t lc, ExprStatement*, Stack* s) {
  const char* name = UI_GetCurrentMapImage();
  Expr_PushString(lc, s, name ? name : "");
}
void MapCustom(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  // The argument is the name of an arena value. It is checked for type before use, because
  // value.stringVal only has meaning for a text operand; a number gives empty text.
  const char* value = a.type == EXPR_VAL_STRING ? UI_GetCurrentMapArenaValue(a.value.stringVal) : nullptr;
  Expr_PushString(lc, s, value ? value : "");
}
void PreviewMapCustom(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  const char* value = a.type == EXPR_VAL_STRING ? UI_GetSelectedMapArenaValue(a.value.stringVal) : nullptr;
  Expr_PushString(lc, s, value ? value : "");
}

void PlaylistField(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  if (a.type != EXPR_VAL_STRING) return Expr_PushString(lc, s, "");
  int32_t controller = CL_GetActiveController();
  // The dvar holds a playlist number, while the playlist queries take an index, so the number is
  // converted for the active controller first. Passing the number directly would address a
  // different entry.
  int32_t slot = Playlist_IndexFromPlaylistNumber(controller, Dvar_GetIntByName("playlist"));
  const char* field = a.value.stringVal;
  if (I_CompareNoCase(field, "rounds") == 0) return Expr_PushInt(lc, s, Playlist_GetNumRounds(controller, slot));
  if (I_CompareNoCase(field, "partyteams") == 0) return Expr_PushInt(lc, s, Playlist_UsesPartyTeams(controller, slot));
  if (I_CompareNoCase(field, "nojip") == 0) return Expr_PushInt(lc, s, Playlist_IsNoJip(controller, slot));
  // An unknown field gives the integer 0, like the fields that exist; only an argument that is not
  // text gives empty text.
  Expr_PushInt(lc, s, 0);
}

void MenuIsOpen(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  Expr_PushInt(lc, s, a.type == EXPR_VAL_STRING && UI_IsMenuOpenByName(lc, a.value.stringVal));
}

void FocusedItemName(int32_t lc, ExprStatement*, Stack* s) {
  itemDef* item = UI_GetFocusedItem();
  // The word none means no item has focus. A focused item without a name gives empty text instead,
  // so menus can tell the two apart.
  if (!item) return Expr_PushString(lc, s, "none");
  Expr_PushString(lc, s, item->window.name ? item->window.name : "");
}

// Sends the float through an operand so that item coordinates become integers by the same
// conversion the expression code applies to its own floats, and cannot drift from it.
int32_t Truncated(float value) {
  ExprOperand f;
  Expr_SetFloatOperand(&f, value);
  return Expr_OperandToInt(&f);
}

// The part selects from the window rectangle: 0 is x, 1 is y, 2 is the width, 3 is the height.
// Without a focused item the result is 0, the same as for an item placed at 0.
void FocusedRect(int32_t lc, Stack* s, int32_t part) {
  itemDef* item = UI_GetFocusedItem();
  Expr_PushInt(lc, s, item ? Truncated(item->window.rect[part]) : 0);
}
void FocusedX(int32_t lc, ExprStatement*, Stack* s) { FocusedRect(lc, s, 0); }
void FocusedY(int32_t lc, ExprStatement*, Stack* s) { FocusedRect(lc, s, 1); }
void FocusedW(int32_t lc, ExprStatement*, Stack* s) { FocusedRect(lc, s, 2); }
void FocusedH(int32_t lc, ExprStatement*, Stack* s) { FocusedRect(lc, s, 3); }

// Like FocusedRect, but the item is found by the popped name. The argument is converted to text
// rather than rejected, so a number also works as a name.
void ItemRect(int32_t lc, Stack* s, int32_t part) {
  ExprOperand a = PopOne(s);
  itemDef* item = UI_FindItemInMenus(Expr_OperandToString(&a));
  Expr_PushInt(lc, s, item ? Truncated(item->window.rect[part]) : 0);
}
void ItemX(int32_t lc, ExprStatement*, Stack* s) { ItemRect(lc, s, 0); }
void ItemY(int32_t lc, ExprStatement*, Stack* s) { ItemRect(lc, s, 1); }
void ItemW(int32_t lc, ExprStatement*, Stack* s) { ItemRect(lc, s, 2); }
void ItemH(int32_t lc, ExprStatement*, Stack* s) { ItemRect(lc, s, 3); }

// Compares against the full mask because both bits are required; testing the masked flags for
// nonzero would accept an item that is visible but not focused.
bool VisibleAndFocused(uint32_t flags) { return (flags & (WINDOW_VISIBLE | WINDOW_HAS_FOCUS)) == (WINDOW_VISIBLE | WINDOW_HAS_FOCUS); }

void HasFocus(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  itemDef* item = UI_FindItemInMenus(Expr_OperandToString(&a));
  // Window flags are kept per local client, so focus is reported for client lc only, which must be
  // a valid index into dynamicFlags. An item that is not found gives 0.
  Expr_PushInt(lc, s, item && VisibleAndFocused(item->window.dynamicFlags[lc]));
}

void MenuHasFocus(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  menuDef* menu = Menus_FindByName(UI_GetContext(), Expr_OperandToString(&a));
  Expr_PushInt(lc, s, menu && VisibleAndFocused(Menu_Window(menu)->dynamicFlags[lc]));
}

void MenuIsTopmost(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  menuDef* top = Menus_GetOpenMenu(UI_GetContext(), 0);
  const char* name = top ? Menu_Name(top) : nullptr;
  // Depth 0 is the menu treated as topmost. The name test comes before the comparison, so no open
  // menu, or one without a name, gives 0.
  Expr_PushInt(lc, s, name && I_CompareNoCase(name, Expr_OperandToString(&a)) == 0);
}

void ItemCanTakeFocus(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperandList list = PopList(s);
  // Needs exactly two text arguments, the menu and then the item. The count is tested first, so
  // neither operand is read when it was not supplied.
  if (list.count != 2 || list.operands[0].type != EXPR_VAL_STRING || list.operands[1].type != EXPR_VAL_STRING) {
    return Expr_PushInt(lc, s, 0);
  }
  menuDef* menu = Menus_FindByName(UI_GetContext(), list.operands[0].value.stringVal);
  itemDef* item = menu ? Menu_FindItemByName(menu, list.operands[1].value.stringVal) : nullptr;
  Expr_PushInt(lc, s, item && Item_CanFocus(lc, item));
}

// Accepts two forms: item and field, or menu, item and field. The result is the integer 0 unless
// the query succeeds, then text if the feeder supplied any and otherwise a float, so its type
// depends on the field asked for.
void FeederData(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperandList list = PopList(s);
  ExprOperand result;
  Expr_SetIntOperand(&result, 0);
  itemDef* item = nullptr;
  const char* word = "";
  UiContext* ctx = UI_GetContext();
  if (list.count == 2 && list.operands[1].type == EXPR_VAL_STRING) {
    const char* name = Expr_OperandToString(&list.operands[0]);
    // The two-argument form names no menu, so it walks the open menus from depth 0 up. The first
    // menu holding such an item wins, and the loop ends there or at the first depth with no menu.
    for (int32_t depth = 0; !item; ++depth) {
      menuDef* menu = Menus_GetOpenMenu(ctx, depth);
      if (!menu) break;
      item = Menu_FindItemByName(menu, name);
    }
    word = list.operands[1].value.stringVal;
  } else if (list.count >= 3) {
    menuDef* menu = Menus_FindByName(ctx, Expr_OperandToString(&list.operands[0]));
    item = menu ? Menu_FindItemByName(menu, Expr_OperandToString(&list.operands[1])) : nullptr;
    // Arguments past the third are ignored. A field that is not text becomes an empty word, and
    // the query is still made with it if the item exists.
    word = list.operands[2].type == EXPR_VAL_STRING ? list.operands[2].value.stringVal : "";
  }
  float number = 0.0f;
  const char* text = nullptr;
  if (item && UI_FeederQuery(lc, item, word, &number, &text)) {
    // Text takes priority over the number, so a null text pointer is what marks a numeric answer.
    // It starts as null and number as 0, which defines the result even if the query sets only one
    // of them.
    if (text) {
      Expr_SetStringOperand(&result, text);
    } else {
      Expr_SetFloatOperand(&result, number);
    }
  }
  Expr_PushOperand(lc, s, &result);
}

void ConnectionInfo(int32_t lc, ExprStatement*, Stack* s) {
  const char* text = UI_GetConnectionStatusText();
  Expr_PushString(lc, s, text ? text : "");
}
void UiStarted(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, UI_IsStarted()); }

void BotsConnectType(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, BG_GetBotsConnectType()); }
void BotsDifficulty(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, BG_GetBotsDifficulty(0)); }
void BotsAllowed(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, BG_IsPrivateMatch()); }

void NatType(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, Live_GetNATType()); }
void LocalizedNatType(int32_t lc, ExprStatement*, Stack* s) {
  int32_t type = Live_GetNATType();
  static const char* const kKeys[] = {"NETWORK_OPEN", "NETWORK_MODERATE", "NETWORK_STRICT"};
  if (type == 0) return Expr_PushString(lc, s, "...");
  // Types 1 to 3 map to keys 0 to 2, so type 2 gives NETWORK_MODERATE. Type 0 shows dots and
  // anything outside 0 to 3 the fixed text below; neither of those is localized.
  if (type >= 1 && type <= 3) {
    const char* text = Loc_LocalizeMessage(kKeys[type - 1], "ui string", 0);
    return Expr_PushString(lc, s, text ? text : "");
  }
  Expr_PushString(lc, s, "Unknown NAT");
}

// Builds a popup line from a localized title and a status: moving dots while the popup's work is
// pending, or the localized completion text. Kinds 0 to 3 test their own conditions; kinds 4 and 6
// count as waiting on every call.
void WaitPopupStatus(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  int32_t kind = Expr_OperandToInt(&a);
  struct Row {
    const char* title;
    int32_t phase;
  };
  static const Row kRows[7] = {{"MENU_POPUP_PLAYLISTS", 333}, {"MENU_POPUP_STATS", 555}, {"MENU_POPUP_CHALLENGES", 333},
                               {"XBOXLIVE_POPUP_CONNECTION", 777}, {"MENU_POPUP_ACCEPTINVITE", 999}, {"", 0},
                               // Bit 0x4 lies in the blocking mask 0xdb7c: the rule always names the online data.
                               {"MENU_POPUP_ONLINEDATA", 0}};
  // Results rotate through four static buffers, so the texts of four successive calls can be in
  // use at once. The fifth call overwrites the first; a single buffer would let two popups on one
  // menu show the same line.
  static char ring[4][64];
  static int32_t index;
  // Kind 5 and kinds outside the table name no popup: the empty text.
  if (kind < 0 || kind > 6 || kind == 5) return Expr_PushString(lc, s, "");
  int32_t controller = CL_GetActiveController();
  bool waiting;
  switch (kind) {
    case 0:
      waiting = LiveStorage_IsPlaylistFetchPending() || !Com_IsFFotDResolved();
      break;
    case 1:
      waiting = LiveStorage_IsPlayerDataPending(controller);
      break;
    case 2:
      waiting = !LiveStorage_HasServerTime() || LiveStorage_IsPlayerDataPending(controller);
      break;
    case 3:
      waiting = !Live_IsLoginComplete() || !Com_IsFFotDResolved();
      break;
    default:
      waiting = true;
      break;
  }
  const char* status;
  if (waiting) {
    static const char* const kDots[4] = {"   ", ".  ", ".. ", "..."};
    // The dots advance every 500 milliseconds and repeat every 2 seconds. At 1000 ms phase 333
    // gives 1333 / 500 = 2, two dots, and phase 777 gives 1777 / 500 = 3, three dots. The phase
    // keeps popups from ticking together. Unsigned arithmetic keeps the index within 0 to 3 even
    // if the clock turns negative.
    uint32_t step = (static_cast<uint32_t>(kRows[kind].phase) + static_cast<uint32_t>(Sys_Milliseconds())) / 500u % 4u;
    status = kDots[step];
  } else {
    status = UI_GetLocalizedOrRawText("MENU_POPUP_COMPLETE");
  }
  char statusText[64];
  // Saved in a local copy before the title is looked up by the same localization function, so the
  // status holds even if that second lookup reuses its text storage.
  I_CopyTerminated(statusText, status, sizeof(statusText));
  index = (index + 1) % 4;
  char full[1200];
  snprintf(full, sizeof(full), "%s %s", UI_GetLocalizedOrRawText(kRows[kind].title), statusText);
  // The line is built at full length and then cut to the 64 bytes of a ring entry. The status
  // stands last, so a very long title pushes it out first.
  I_CopyTerminated(ring[index], full, sizeof(ring[index]));
  Expr_PushString(lc, s, ring[index]);
}

void SignedIntoLive(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, Live_IsOnline()); }
void CanPlayOnline(int32_t lc, ExprStatement*, Stack* s) {
  // The check wants somewhere to store a reason code; it is dropped here because the menu asks
  // only yes or no.
  int32_t code = 0;
  Expr_PushInt(lc, s, Live_CheckOnlinePlayAllowed(&code) ? 1 : 0);
}
// The files a co-op game needs: the patch data, the server time and the social configuration.
void HasRequiredOnlineFiles(int32_t lc, ExprStatement*, Stack* s) {
  const uint32_t missing = LIVE_DATA_PATCH | LIVE_DATA_SERVER_TIME | LIVE_DATA_SOCIAL_CONFIG;
  // One raised flag among the three is enough for 0. Error flags outside the mask do not count, so
  // other online data may have failed while this still gives 1.
  Expr_PushInt(lc, s, (Live_GetOnlineDataErrorFlags(CL_GetActiveController()) & missing) ? 0 : 1);
}
// Only the active controller's own local client waits.
void WaitingForOnlineServices(int32_t lc, ExprStatement*, Stack* s) {
  int32_t local = -1;
  // local is compared only after the lookup has succeeded. On a failed lookup own is false, and
  // every local client gets 0.
  const bool own = CL_ControllerToLocalClient(CL_GetActiveController(), &local) && local == lc;
  Expr_PushInt(lc, s, own && Live_IsOnlineUnavailable() ? 1 : 0);
}
void ContentTaskInProgress(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperand a = PopOne(s);
  Expr_PushInt(lc, s, LiveStorage_IsContentOperationActive(CL_GetActiveController(), Expr_OperandToString(&a)) ? 1 : 0);
}
void OnlineAndNetwork(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, Live_IsOnlineAndNetworkStarted()); }
void PlayerName(int32_t lc, ExprStatement*, Stack* s) {
  const char* name = Live_GetLocalPlayerName();
  Expr_PushString(lc, s, name ? name : "");
}
void MaxRecommendedPlayers(int32_t lc, ExprStatement*, Stack* s) { Expr_PushInt(lc, s, Com_GetMaxPlayersForCpuSpeed()); }
void TaskProgress(int32_t lc, ExprStatement*, Stack* s) {
  PopOne(s);
  // No content transfer runs: total and done are 0.
  Expr_PushInt(lc, s, 0);
}

// Removes the argument list whatever its length and gives 0. Three rows of the table share it.
void FriendCardOne(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperandList list = PopList(s);
  (void)list;
  Expr_PushInt(lc, s, 0);
}
void FriendPresence(int32_t lc, ExprStatement*, Stack* s) {
  PopList(s);
  Expr_PushString(lc, s, "");
}
void CoopPlayer(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperandList list = PopList(s);
  if (list.count == 2) {
    const char* field = Expr_OperandToString(&list.operands[1]);
    // These two fields hold text, so their fixed answer is empty text; every other field, and any
    // call without exactly two arguments, gives the integer 0. The field is the second argument,
    // and the first is not used.
    if (I_CompareNoCase(field, "missionsohighestdifficulty") == 0 || I_CompareNoCase(field, "name") == 0) {
      return Expr_PushString(lc, s, "");
    }
  }
  Expr_PushInt(lc, s, 0);
}
void ProfileDataSplit(int32_t lc, ExprStatement*, Stack* s) {
  ExprOperandList list = PopList(s);
  // A call without arguments gives the integer 0, any other call empty text.
  if (list.count < 1) return Expr_PushInt(lc, s, 0);
  Expr_PushString(lc, s, "");
}
void Deprecated(int32_t lc, ExprStatement*, Stack* s) { Expr_PushString(lc, s, "DEPRECATED"); }

}  // namespace

// Each row ties a function number and name to its handler. Rows are not in numeric order (93
// follows 220), so a row's position says nothing about its number. The row with null name and
// handler marks the end, and new rows go before it. A fixed handler must match how the function is
// called, with no argument, one or a list, and the result type menus expect. Some names share a
// handler: isUsingBots and botsConnectType both give the connect type.
const ExprFunctionRow g_exprGameFunctions[] = {
    {41, "flashbanged", Flashbanged},
    {42, "usingvehicle", UsingVehicle},
    {43, "missilecam", MissileCam},
    {44, "scoped", Scoped},
    {45, "scopedthermal", ScopedThermal},
    {47, "inkillcam", InKillcam},
    {48, "inkillcamnpc", InKillcamNpc},
    {50, "getperk", GetPerk},
    {51, "selecting_location", FixedZero},
    {52, "selecting_direction", SelectingDirection},
    {53, "team", TeamField},
    {54, "otherteam", OtherTeamField},
    {55, "marinesfield", MarinesField},
    {56, "opforfield", OpforField},
    {65, "adsjavelin", AdsJavelin},
    {66, "weaplockblink", LockBlink},
    {67, "weapattacktop", AttackTop},
    {68, "weapattackdirect", AttackDirect},
    {69, "weaplocking", Locking},
    {70, "weaplocked", Locked},
    {71, "weaplocktooclose", TooClose},
    {72, "weaplockscreenposx", LockX},
    {73, "weaplockscreenposy", LockY},
    {131, "weaponname", WeaponName},
    {132, "isreloading", Reloading},
    {138, "radarisjammed", RadarJammed},
    {139, "radarjamintensity", RadarIntensity},
    {140, "radarisenabled", RadarEnabled},
    {141, "isempjammed", EmpJammed},
    {142, "playerads", PlayerAds},
    {143, "weaponheatactive", HeatActive},
    {144, "weaponheatvalue", HeatValue},
    {145, "weaponheatoverheated", Overheated},
    {218, "isusingairburst", FixedZero},
    {219, "getairburstmeters", FloatZero},
    {220, "getcrosshairtracemeters", CrosshairTraceMeters},
    {93, "actionslotusable", ActionSlotUsable},
    {94, "hudfade", HudFade},
    {351, "spectatingthird", SpectatingThird},
    {90, "spectatingclient", SpectatingClient},
    {91, "spectatingfree", SpectatingFree},
    {146, "getsplashtext", SplashText},
    {147, "getsplashdescription", SplashDescription},
    {148, "getsplashmaterial", SplashMaterial},
    {149, "splashhasicon", SplashHasIcon},
    {150, "splashrownum", SplashRowNum},
    {85, "gamemsgwndactive", GameMsgWindowActive},
    {83, "timeleft", TimeLeft},
    {237, "gettime", GetTime},
    {238, "gameendtime", GameEndTime},
    {87, "gametype", Gametype},
    {86, "gametypename", GametypeName},
    {259, "gametypenameAbbreviated", GametypeNameAbbreviated},
    {199, "mapvotegametypename", MapVoteGametypeName},
    {260, "mapvotegametypenameAbbreviated", MapVoteGametypeName},
    {164, "getmapname", MapName},
    {165, "getmapimage", MapImage},
    {166, "getmapcustom", MapCustom},
    {268, "getpreviewmapcustom", PreviewMapCustom},
    {160, "playlist", PlaylistField},
    {95, "maxrecommendedplayers", MaxRecommendedPlayers},
    {57, "menuisopen", MenuIsOpen},
    {151, "getfocuseditemname", FocusedItemName},
    {152, "getfocuseditemx", FocusedX},
    {153, "getfocuseditemy", FocusedY},
    {154, "getfocuseditemwidth", FocusedW},
    {155, "getfocuseditemheight", FocusedH},
    {156, "getitemx", ItemX},
    {157, "getitemy", ItemY},
    {158, "getitemwidth", ItemW},
    {159, "getitemheight", ItemH},
    {239, "hasfocus", HasFocus},
    {240, "menuhasfocus", MenuHasFocus},
    {273, "menuistopmost", MenuIsTopmost},
    {332, "ItemCanTakeFocus", ItemCanTakeFocus},
    {263, "getFeederData", FeederData},
    {185, "connectioninfo", ConnectionInfo},
    {266, "uistarted", UiStarted},
    {161, "scoreboardexternalmutenotice", FloatZero},
    {183, "getadjustedsafeareahorizontal", FloatOne},
    {184, "getadjustedsafeareavertical", FloatOne},
    {346, "isUsingBots", BotsConnectType},
    {349, "botsConnectType", BotsConnectType},
    {350, "botsDifficulty", BotsDifficulty},
    {347, "isBotsAllowed", BotsAllowed},
    {181, "getnattype", NatType},
    {182, "getlocalizednattype", LocalizedNatType},
    {180, "getwaitpopupstatus", WaitPopupStatus},
    {214, "coophasrequiredonlinefiles", HasRequiredOnlineFiles},
    {250, "iswaitingforonlineservices", WaitingForOnlineServices},
    {256, "isContentServerTaskInProgress", ContentTaskInProgress},
    {257, "getContentServerTaskProgress", TaskProgress},
    {261, "isusersignedintolive", SignedIntoLive},
    {262, "usercanplayonline", CanPlayOnline},
    {270, "isusersignedin", FixedOne},
    {302, "isusersignedintovelmora", OnlineAndNetwork},
    {352, "getplayername", PlayerName},
    {310, "showFriendPlayercard", FriendCardOne},
    {311, "getFriendPlayercardPresence", FriendPresence},
    {312, "showRecentPlayerGroupIcon", FriendCardOne},
    {317, "so_coopShowCommonGroupIcon", FriendCardOne},
    {170, "coopplayer", CoopPlayer},
    {294, "ostrelclan_getmotd", Deprecated},
    {178, "getprofiledatasplitscreen", ProfileDataSplit},
    {40, "ui_active", FixedZero},
    {46, "scoreboard_visible", FixedZero},
    {58, "writingdata", FixedZero},
    {59, "inlobby", FixedZero},
    {60, "ingamelobby", FixedZero},
    {61, "inprivateparty", FixedZero},
    {62, "privatepartyhost", FixedZero},
    {63, "privatepartyhostinlobby", FixedZero},
    {64, "aloneinparty", FixedZero},
    {96, "acceptinginvite", FixedZero},
    {97, "isintermission", FixedZero},
    {98, "gamehost", FixedZero},
    {104, "attachedcontrollercount", FixedZero},
    {105, "issplitscreenonlinepossible", FixedZero},
    {133, "savegameavailable", FixedZero},
    {171, "iscoop", FixedZero},
    {191, "mayinviteplayertoparty", FixedZero},
    {195, "votecast", FixedZero},
    {196, "votepassed", FixedZero},
    {200, "isfriendinvitable", FixedZero},
    {201, "isfriendjoinable", FixedZero},
    {212, "coopshowpublictype", FixedZero},
    {213, "coopdisplayablegroupnum", FixedZero},
    {217, "isdeveloper", FixedZero},
    {222, "isfacebookloggedin", FixedZero},
    {223, "isfacebookchecking", FixedZero},
    {228, "isdemoplaying", FixedZero},
    {231, "isdemofollowcamera", FixedZero},
    {232, "isdemofreecamera", FixedZero},
    {233, "isdemocapturingscreenshot", FixedZero},
    {234, "ispartyhostwaitingonmembers", FixedZero},
    {235, "ispopuppartymemberaway", FixedZero},
    {236, "isselectedpartymemberaway", FixedZero},
    {241, "getdemosegmentcount", FixedZero},
    {243, "isclipmodified", FixedZero},
    {247, "isostrelclanallowed", FixedZero},
    {249, "isusergroupsallowed", FixedZero},
    {264, "partyclientsuptodate", FixedZero},
    {267, "canRenderClip", FixedZero},
    {274, "facebook_isplatfromfriend", FixedZero},
    {275, "ostrelclan_isplatfromfriend", FixedZero},
    {276, "ostrelclan_isme", FixedZero},
    {277, "ostrelclan_isleader", FixedZero},
    {286, "liveparty_isme", FixedZero},
    {287, "liveparty_islocal", FixedZero},
    {288, "doubleclickwasrightclick", FixedZero},
    {289, "isdemocliprecording", FixedZero},
    {295, "ostrelclan_ismember", FixedZero},
    {296, "ostrelclan_isemblem_ok", FixedZero},
    {297, "facebook_friends_show_next", FixedZero},
    {298, "facebook_friends_show_prev", FixedZero},
    {301, "isClientDemoEnabled", FixedZero},
    {315, "getgameinvitescount", FixedZero},
    {323, "ostrelclan_selectedisme", FixedZero},
    {327, "getfacebookisposting", FixedZero},
    {328, "meetplayer_isplatformfriend", FixedZero},
    {333, "getTimeSinceLastDoubleClick", FixedZero},
    {334, "isServerListRefreshing", FixedZero},
    {339, "", FixedZero},
    {353, "squad_showreport", FixedZero},
    {194, "coopready", FixedZero},
    {102, "amiselected", FixedZero},
    {175, "isselectedplayerfriend", FixedZero},
    {245, "isguest", FixedZero},
    {329, "isselectedplayerguest", FixedZero},
    {322, "isostrelapppresent", FixedZero},
    {230, "getusergroupcommoninteresttotal", FixedZero},
    {278, "isusersignedinforvault", FixedZero},
    {89, "scoreatrank", PopOneZero},
    {224, "isfacebookallowed", PopOneZero},
    {306, "isguestsplitscreen", PopOneZero},
    {316, "issplitscreengamerliveenabled", PopOneZero},
    {324, "enoughStorageSpaceForClientDemo", PopOneZero},
    {330, "getsplitscreencontrollerclientnum", PopOneZero},
    {331, "isClientDemoEnabledSplitScreen", PopOneZero},
    {300, "getObjectiveListHeight", PopListZero},
    {103, "partystatusstring", FixedEmpty},
    {167, "getmigrationstatus", FixedEmpty},
    {172, "getpartystatus", FixedEmpty},
    {173, "getsearchparams", FixedEmpty},
    {221, "getfacebookstatustext", FixedEmpty},
    {229, "getusergrouptext", FixedEmpty},
    {246, "getfacebookhelptext", FixedEmpty},
    {281, "friend_getgamertag", FixedEmpty},
    {282, "recentplayer_getgamertag", FixedEmpty},
    {283, "liveparty_getgamertag", FixedEmpty},
    {284, "facebook_getgamertag", FixedEmpty},
    {285, "ostrelclan_getgamertag", FixedEmpty},
    {292, "ostrelclan_getname", FixedEmpty},
    {293, "ostrelclan_gethelp", FixedEmpty},
    {326, "getfacebookmenutext", FixedEmpty},
    {337, "getfacebookoptionshelptext", FixedEmpty},
    {187, "userwithoutofflineprofilewarning", FixedEmpty},
    {88, "gametypedescription", FixedEmpty},
    {252, "getSaveScreenTitle", PopOneEmpty},
    {253, "getSaveScreenDescription", PopOneEmpty},
    {197, "getmapvotemapimage", PopOneEmpty},
    {198, "getmapvotemapname", PopOneEmpty},
    {242, "getdemosegmentinformation", PopListEmpty},
    {177, "getprofiledata", PopListEmpty},
    {258, "getRecentGamesSelectedItemData", PopListEmpty},
    {192, "getpatchnotes", Nothing},
    {193, "getgameinfos", Nothing},
    {225, "getprivatepartystatus", Nothing},
    {226, "includedinmaprotation", Nothing},
    {254, "getOnlineVaultSelectedItemData", Nothing},
    {255, "isOnlineVaultRestricted", Nothing},
    {271, "isUsingIntermissionTimer", Nothing},
    {272, "isUsingCustomMapRotation", Nothing},
    {280, "canuseraccessonlinevault", Nothing},
    {299, "getOnlineVaultFriendGamerTag", Nothing},
    {314, "canClientSave", Nothing},
    {211, "iscoopsearching", Nothing},
    {49, "player", Nothing},
    {106, "splitscreenplayercount", FixedOne},
    {309, "splitscreenactivegamepadcount", FixedOne},
    {179, "isprofilesignedin", FixedOne},
    {169, "isofflineprofileselected", FixedOne},
    {186, "offlineprofilecansave", FixedOne},
    {188, "allsplitscreenprofilescansave", FixedOne},
    {189, "allsplitscreenprofilesaresignedin", FixedOne},
    {305, "anysplitscreenprofilesaresignedin", FixedOne},
    {308, "isanyusersignedintolive", FixedOne},
    {348, "isColorBlind", FixedOne},    {0, nullptr, nullptr},
};
