// The think sequence of the bot brain, the player-command notifies and the player card.
#include "ai/bots/bot_think.h"

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/nav/sentient.h"
#include "core/cmd_notify.h"
#include "core/string_table.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_random.h"
#include "server/sv_local.h"

// Runs the bot's think steps in a fixed order over one shared AIState and UserCmd, with two entry
// points that add different tails to the same fourteen-step core. Each step works on what the
// earlier ones left in that state and command, so the order is part of the behaviour. Command
// notifies compare a new command with the one the brain still points to, so they must run before
// that one is replaced. The player card code keeps its table scan in file-level state that all
// bots share.
void Bot_KeepCurrentWeapon(UserCmd* cmd, const PlayerState* ps) {
  if (ps) cmd->selectedWeapon = ps->currentWeapon;
  cmd->selectedOffhand = 0;
}

namespace {
void RunStepsToScriptButtons(AIState* ai, UserCmd* cmd) {
  Bot_ThinkSense(ai);
  Bot_ThinkSeeSentients(ai);
  Bot_ThinkAimError(ai, cmd);
  Bot_ThinkEnemy(ai);
  Bot_ThinkAim(ai);
  Bot_ThinkEnemyDistance(ai);
  Bot_ThinkShieldNeed(ai);
  Bot_ThinkWeaponSwitch(ai, cmd);
  Bot_ThinkMovement(ai, cmd);
  Bot_ThinkWeaponRange(ai, cmd);
  Bot_ThinkFire(ai, cmd);
  Bot_ThinkReload(ai, cmd);
  Bot_ThinkAdsButton(ai, cmd);
  Bot_ThinkScriptButtons(ai, cmd);
}
}  // namespace

void Bot_RunThinkSteps(AIState* ai, UserCmd* cmd, bool client) {
  RunStepsToScriptButtons(ai, cmd);
  Bot_ThinkVisibleEnemyList(ai);
  Bot_ThinkMeleeTarget(ai, cmd);
  if (client) Bot_ThinkSightToggle(ai, cmd);
}

void Bot_RunAgentThinkSteps(AIState* ai, UserCmd* cmd, bool useEnabled) {
  RunStepsToScriptButtons(ai, cmd);
  if (useEnabled && ai->head.entity) G_PlayerUseThink(ai->head.entity);
  Bot_ThinkVisibleEnemyList(ai);
  Bot_ThinkMeleeTarget(ai, cmd);
}

// Attack notifies fire on a change of bit 0: 0 then 1 sends "+attack", while 1 then 1 sends
// nothing.
void Bot_NotifyCommandChanges(AIState* ai, const UserCmd* cmd) {
  const UserCmd* prev = ai->brain.cmd;
  const PlayerState* ps = ai->brain.ps;
  if (!prev || !ps || !ai->head.entity) return;
  const int32_t n = AI_EntityNumber(ai);
  const uint32_t was = prev->buttonBits, now = cmd->buttonBits;
  const bool prone = ps->moveFlags & MOVEF_PRONE, crouched = ps->moveFlags & MOVEF_CROUCH;
  if (!(was & 1u) && (now & 1u)) Cmd_NotifyBotCommand(n, "+attack");
  if ((was & 1u) && !(now & 1u)) Cmd_NotifyBotCommand(n, "-attack");
  // The stance notifies test the player state's current stance, not the previous command, so they
  // repeat on each call until the move flags catch up with the buttons.
  if ((prone || crouched) && !(now & 0x300u)) Cmd_NotifyBotCommand(n, "+goStand");
  if (!prone && !crouched && (now & 0x400u)) Cmd_NotifyBotCommand(n, "+goStand");
  if ((!prone && (now & 0x100u)) || (!crouched && (now & 0x200u))) Cmd_NotifyBotCommand(n, "+stance");
}

void Bot_UpdatePerception(gentity* ent, bool full) {
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  AIState* ai = Bot_GetAIState(ent);
  if (ent->sentientRec) {
    Bot_TrackSentientMove(ent->sentientRec);
    Sentient_InvalidateNearestNode(ent->sentientRec);
  }
  bool botDriven = false;
  // An agent counts as bot driven when its agentAIMark is 0. For the rest, the clientCount test
  // keeps entity numbers beyond the client slots from indexing svs.clients.
  if (ent->agentRec) botDriven = ai && ai->agentAIMark == 0;
  else botDriven = n < svs.clientCount && svs.clients[n].botKind == CLIENT_BOT;
  if (botDriven && full && ai) Bot_PeriodicUpdate(ai);
}

namespace {
struct CardTable {
  const char* file;
  int32_t column;
  bool found;
  int32_t upper;
};
CardTable s_cardTables[2] = {{"mp/cac/patches.csv", 10, false, 0}, {"mp/cac/backgrounds.csv", 9, false, 0}};

// Rows whose cell in the table's column is empty are free to draw, up to the first row
// that names something there.
void FindFreeRange(CardTable* t) {
  // Set before the lookup, so a table that fails to load is not looked up again and leaves row 0
  // as the one choice.
  t->found = true;
  t->upper = 0;
  const StringTable* table = nullptr;
  StringTable_Lookup(t->file, &table);
  if (!table) return;
  // An empty first cell ends the scan. With rows 0 to 4 free and row 5 named, upper ends as 4.
  for (int32_t row = 0; *StringTable_GetCell(table, row, 0); ++row) {
    if (*StringTable_GetCell(table, row, t->column)) break;
    t->upper = row;
  }
}
}  // namespace

void Bot_PickPlayerCard(AIState* ai, bool reroll) {
  for (int32_t t = 0; t < 2; ++t) {
    if (reroll) {
      if (!s_cardTables[t].found) FindFreeRange(&s_cardTables[t]);
      ai->profile.playerCard[t] = G_RandomIntRange(0, s_cardTables[t].upper + 1);
    }
    GameClient* g = ai->head.entity ? ai->head.entity->gameClient : nullptr;
    // Without a game client the draw stays in the profile, and a later call without reroll
    // publishes it.
    if (!g) continue;
    if (t == 0) g->session.netInfo.playerCardPatch = ai->profile.playerCard[0];
    else g->session.netInfo.playerCardBackground = ai->profile.playerCard[1];
  }
}
