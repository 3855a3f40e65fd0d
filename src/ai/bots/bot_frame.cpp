// The AI frame driver: perception of every AI, then one think per bot client whose commands
// run through the client slots like received ones.
#include <cstdlib>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_think.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "core/print.h"
#include "core/string_table.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_main.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

// Drives the AI through two passes that both stop when the server is dead or the level has no
// entities. The perception pass updates the active combatants, then tells observers about
// opponents revealed to them. The client pass has each bot write its command into a local array
// and delivers the commands after the last bot has thought, so no bot's move changes the world
// another is still reading. A think starts from the last command in the brain, and the command's
// time decides whether a playing bot's command is delivered.
int32_t aiGameTypeIndex = -1;

namespace {

constexpr int32_t kFullUpdatePeriod = 14;

bool ClientPlayingOwnView(int32_t n, const GameClient* g) {
  return g && g->session.connectState == CON_CONNECTED && g->session.sessionState == SESS_PLAYING &&
         g->playerState.entityNumber == n;
}

bool FrameCanRun() { return sv.runState != SS_DEAD && level.numEntities > 0; }

}  // namespace

bool Bot_IsActiveCombatant(const gentity* ent) {
  if (!ent || !ent->isLive || !ent->sentientRec) return false;
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  // Slots below 18 belong to clients and need an active server client showing its own view; higher
  // slots pass this test unless they hold an agent whose entity is not of the agent kind.
  if (n < 18) {
    if (n >= svs.clientCount || svs.clients[n].state < CS_ACTIVE) return false;
    if (!ClientPlayingOwnView(n, ent->gameClient)) return false;
  } else if (ent->agentRec && ent->entityState.kind != ET_AGENT) {
    return false;
  }
  if (ent->entityState.kind == ET_INVISIBLE) return false;
  const int32_t team = ent->sentientRec->eTeam;
  return team == 1 || team == 2;
}

void AI_RunPerceptionFrame() {
  if (!FrameCanRun()) return;
  // The table is read while the index is still -1, so a later change of g_gametype has no effect
  // here until the index is set back.
  if (aiGameTypeIndex == -1) {
    const StringTable* table = nullptr;
    StringTable_Lookup("mp/gameTypesTable.csv", &table);
    const char* cell = table ? StringTable_LookupCell(table, 0, Dvar_GetStringByName("g_gametype"), 4) : "";
    aiGameTypeIndex = static_cast<int32_t>(std::strtol(cell, nullptr, 10));
  }
  fullPathSearchDone = false;
  SV_ResetSkeletonCache();
  if (!Bot_EnclosedNodeBitsBuilt()) Bot_BuildEnclosedNodeBits();
  int32_t withAI = 0;
  for (int32_t n = 0; n < AI_SLOT_COUNT; ++n) {
    gentity* ent = &g_entities[n];
    if (!Bot_IsActiveCombatant(ent)) continue;
    // Full updates are spread over 14 frames by slot: slot 3 gets one on frames 3, 17 and 31,
    // together with slot 17.
    Bot_UpdatePerception(ent, level.frameNum % kFullUpdatePeriod == n % kFullUpdatePeriod);
    if (ent->sentientRec->ai) ++withAI;
  }
  for (Sentient& s : g_sentients) {
    if (!s.inUse) continue;
    if (!s.ent) {
      Com_PrintToChannel(0x800F, "*** Sentient found without an entity ***\n");
      Bot_DumpSentient(&s);
      // The broken invariant may end the process soon: the report must be on disk by then.
      Com_FlushConsoleLog();
      continue;
    }
    if (!s.ai && s.ent->entityState.kind != ET_PLAYER && Sentient_NearestNodeRecheckDue(&s, true))
      Sentient_InvalidateNearestNode(&s);
    // Mask 6 is bits 1 and 2, the same two teams that Bot_IsActiveCombatant accepts.
    for (Sentient* o = Sentient_FirstInTeamMask(6); o; o = Sentient_NextInTeamMask(o, 6)) {
      if (!o->ai || !Bot_IsActiveCombatant(o->ent)) continue;
      if (!Sentient_IsFriendlyTo(o, &s) && Bot_IsTargetRevealed(o->ai, s.ent)) AI_NoticeSentient(o->ai, &s, 25);
    }
  }
  if (withAI > 0) {
    Bot_UpdateZoneStats();
    Bot_NextExpensiveAI(-1);
  }
}

void Bot_ClientThink(ServerClient* client, UserCmd* cmd) {
  // The time stays 0 until the last line, so after an early return Bot_SubmitClientCmds finds
  // nothing newer than the client's last command.
  cmd->time = 0;
  AIState* ai = Bot_GetClientAIState(client);
  if (!ai || !ai->head.entity) return;
  gentity* ent = ai->head.entity;
  const UserCmd* prev = ai->brain.cmd;
  if (prev) *cmd = *prev;
  cmd->time = 0;
  // The other fields carry over from the last command, but buttons start afresh, so a step must
  // press again in each think to hold one down.
  cmd->buttonBits = Bot_IsOnZoomTurret(ai) ? 0x100000u : 0u;
  Sentient* s = ai->head.sentient;
  const GameClient* g = ent->gameClient;
  const int32_t n = static_cast<int32_t>(ent - g_entities);
  // A missing sentient makes the bot idle, which is what lets the branches below use s unchecked.
  bool idle = !s || s->eTeam == 0 || s->eTeam == 3 || Dvar_GetIntByName("sv_paused") != 0;
  if (!idle && g && (g->frame.controlFlags & 0x10u)) {
    if (prev) cmd->buttonBits |= prev->buttonBits & 0x308u;
    idle = true;
  }
  if (idle) {
    // Bot_ThinkSightToggle waits 500 ms after this stamp before it touches the sight.
    ai->brain.brainIdleTime = level.time;
  } else if (ent->health <= 0 || G_GetClientArchiveTime(n) != 0 ||
             (ai->brain.ps && (ai->brain.ps->moveFlags & MOVEF_SPAWN_HOLD))) {
    Sentient_InvalidateNearestNode(s);
    Bot_KeepCurrentWeapon(cmd, ai->brain.ps);
  } else if (!Sentient_GetNearestNode(s)) {
    // Without a nearest node the think steps are skipped and strafing alone moves the bot.
    Bot_UpdateStrafe(ai);
    Bot_ApplyStrafeMove(ai, cmd);
    Bot_KeepCurrentWeapon(cmd, ai->brain.ps);
  } else {
    G_PointThreadAtLevel();
    Bot_RunThinkSteps(ai, cmd, true);
    G_ClearThreadSlot();
    // Any step may change the buttons, so firing is judged after the last of them.
    if (Bot_IsFiring(ai, cmd)) ai->brain.attackIntentTime = level.time;
    // A new weapon has its own fire cone: it is rolled again.
    if (prev && prev->selectedWeapon != cmd->selectedWeapon) ai->brain.fireConeCos = 0.0f;
    ai->brain.brainFlags &= ~0x60u;
    if (ai->brain.brainFlags & 0x8u) Bot_StopPath(ai);
    Bot_NotifyCommandChanges(ai, cmd);
  }
  cmd->time = svs.time;
}

void Bot_SpectatorUsercmd(ServerClient* client, const UserCmd* cmd) {
  client->lastCmd.buttonBits = cmd->buttonBits;
  if (client->state != CS_ACTIVE || !client->entity) return;
  GameClient* g = static_cast<gentity*>(client->entity)->gameClient;
  if (!g) return;
  // Buttons only: the spectating bot's command runs no movement.
  g->session.previousCmd = g->session.currentCmd;
  g->session.currentCmd = client->lastCmd;
  g->frame.previousButtons = g->frame.heldButtons;
  g->frame.heldButtons = cmd->buttonBits;
  // New presses add up until other code clears them: with 0x1 held before and 0x5 now, 0x4 is
  // added.
  g->frame.newButtons |= g->frame.heldButtons & ~g->frame.previousButtons;
}

void Bot_SubmitClientCmds(UserCmd* cmds) {
  for (int32_t i = 0; i < svs.clientCount && i < 18; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state != CS_ACTIVE || c->botKind != CLIENT_BOT || !c->entity) continue;
    const GameClient* g = static_cast<gentity*>(c->entity)->gameClient;
    if (ClientPlayingOwnView(i, g)) {
      // A command is delivered only with a later server time than the last one.
      if (c->lastCmd.time < cmds[i].time) {
        // The last message sent is taken as the delta base, since a bot has no remote end to
        // acknowledge one.
        c->deltaBaseMessage = c->channel.outgoingSequence - 1;
        SV_ExecuteUserCmd(c, &cmds[i]);
      }
    } else if (g && g->session.connectState == CON_CONNECTED && g->session.sessionState == SESS_SPECTATOR) {
      Bot_SpectatorUsercmd(c, &cmds[i]);
    }
  }
}

void Bot_RunClientsFrame() {
  if (!FrameCanRun()) return;
  UserCmd cmds[18];
  std::memset(cmds, 0, sizeof(cmds));
  for (int32_t i = 0; i < svs.clientCount && i < 18; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state != CS_ACTIVE || !c->entity) continue;
    const GameClient* g = static_cast<gentity*>(c->entity)->gameClient;
    if (ClientPlayingOwnView(i, g)) {
      if (c->botKind == CLIENT_BOT) {
        Bot_ClientThink(c, &cmds[i]);
        Bot_NextExpensiveAI(i);
      }
    } else if (g && g->session.connectState == CON_CONNECTED && g->session.sessionState == SESS_SPECTATOR &&
               c->botKind == CLIENT_BOT) {
      // A spectating bot keeps its last command's other fields and presses just what scripts ask
      // for.
      cmds[i] = c->lastCmd;
      cmds[i].buttonBits = 0;
      Bot_ThinkScriptButtons(&g_botClientAI[i], &cmds[i]);
    }
  }
  // The slots' player thinks run the shared movement rules, which read the level's context.
  G_PointThreadAtLevel();
  Bot_SubmitClientCmds(cmds);
  G_ClearThreadSlot();
}
