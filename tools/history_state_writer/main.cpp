// Writes seed archives for the migration-archive fuzzer with the server's own writer: a small
// level (named entities with a handle between them, a HUD element, an objective, a turret, a
// sentient, a connected client with its userinfo, a bot client and two agents with their AI
// states, bad places of every kind and two sight lines) as a whole archive body for the
// server's and the game start's readers, and as a memory file of its game block alone.
//   qz_history_state_writer <directory>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "core/error.h"
#include "core/memfile.h"
#include "core/threads.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_history_state.h"
#include "game/world/g_save.h"
#include "game/world/g_turret.h"
#include "game/world/items/g_hudelem.h"
#include "script/scr_memory_tree.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_history_block.h"
#include "server/sv_local.h"
#include "ui/match_rules.h"

namespace {

std::vector<uint8_t> s_buffer(8u << 20);

gentity* Actor(int32_t number, int32_t sentient, int32_t team) {
  gentity* ent = &g_entities[number];
  G_InitEntityState(ent);
  ent->isLive = 1;
  Sentient* s = &g_sentients[sentient];
  s->inUse = 1;
  s->ent = ent;
  s->eTeam = team;
  ent->sentientRec = s;
  return ent;
}

// A bot client, an agent under the agent AI and one under the bot brain, each bound to its
// sentient; an arc, a volume and a global bad place; two sight lines.
void BuildAIs(gentity* crate) {
  if (MatchRulesData* rules = MatchRules_GetCurrent()) rules->botsFlag = 1;
  const BadPlaceArc arc = {{10.0f, 20.0f, 30.0f}, 256.0f, 64.0f, 0.0f, 90.0f};
  BadPlace_AddArc(ScrStr_FromText("seed_arc", 0), 5000, 2, 0, &arc);
  BadPlace_AddVolume(ScrStr_FromText("seed_volume", 0), 0, 4, 0, crate);
  BadPlace_AddGlobal(0, 3000, 6, 1);
  const int32_t lines[2] = {120, 121};
  AISightLines_Restore(2, lines, 0x1);
  for (int32_t a : {0, 1}) {
    gentity* ent = Actor(ENTITY_FIRST_AGENT + a, 10 + a, 1 + a);
    ent->agentRec = &g_agents[a];
    g_agents[a].state.entityNumber = ENTITY_FIRST_AGENT + a;
    g_agentSlots[a].entityNumber = ENTITY_FIRST_AGENT + a;
    g_agentSlots[a].entity = ent;
    AIState* ai = Agent_GetAIStateBySlot(a);
    ai->head.entity = ent;
    ai->head.sentient = ent->sentientRec;
    ent->sentientRec->ai = ai;
    EntHandle_Set(&ai->head.watches[0].ent, crate);
    if (a == 0) {
      ai->agentAIMark = 1;
      ai->agentAI.aiState = AGENT_AI_MOVE;
      ai->agentAI.goalNode = -1;
      EntHandle_Set(&ai->agentAI.goalEntity, crate);
    } else {
      ai->brain.ps = &g_agents[a].ps;
      ai->brain.cmd = &g_agents[a].cmd;
      ai->brain.goal.position[0] = 512.0f;
      ai->brain.goal.priority = 3;
    }
  }
  gentity* bot = Actor(2, 2, 2);
  bot->gameClient = &g_clients[2];
  g_clients[2].session.connectState = 2;
  svs.clients[2].state = CS_ACTIVE;
  svs.clients[2].botKind = CLIENT_BOT;
  AIState* ai = &g_botClientAI[2];
  ai->head.entity = bot;
  ai->head.sentient = bot->sentientRec;
  bot->sentientRec->ai = ai;
  ai->brain.ps = &g_clients[2].playerState;
  ai->brain.cmd = &svs.clients[2].lastCmd;
  ai->brain.goal.priority = 5;
}

void BuildLevel() {
  for (Agent& agent : g_agents) agent.state.entityNumber = NoEntityNumber;
  for (AgentSlot& slot : g_agentSlots) slot = {NoEntityNumber, nullptr, {}};
  level.maxAgents = AGENT_COUNT;
  level.numEntities = 130;
  level.frameNum = 40;
  level.clientOrderCount = 1;
  level.clientOrder[0] = 1;
  gentity* crate = &g_entities[120];
  G_InitEntityState(crate);
  crate->isLive = 1;
  crate->classname = ScrStr_FromText("script_model", 0);
  gentity* door = &g_entities[121];
  G_InitEntityState(door);
  door->isLive = 1;
  EntHandle_Set(&door->ownerHandle, crate);
  g_hudelems[3].elem.type = 1;
  level.objectives[2].state = 1;
  g_turrets[0].inUse = 1;
  EntHandle_Set(&g_turrets[0].currentTarget, door);
  g_sentients[5].inUse = 1;
  g_sentients[5].ent = crate;
  ThreatBias_Init();
  GameClient* c = &g_clients[1];
  c->session.connectState = 2;
  ServerClient* slot = &svs.clients[1];
  slot->state = CS_ACTIVE;
  std::snprintf(slot->guid, sizeof(slot->guid), "%s", "00112233445566778");
  SV_SetUserinfo(1, "\\name\\Seed\\qport\\9");
  BuildAIs(crate);
}

std::vector<uint8_t> Coded(void (*write)(MemFile*)) {
  MemFile file;
  MemFile_InitForWriting(&file, s_buffer.size(), s_buffer.data(), true, false);
  write(&file);
  MemFile_StartSegment(&file, -1);
  if (file.error) return {};
  return std::vector<uint8_t>(s_buffer.begin(), s_buffer.begin() + static_cast<std::ptrdiff_t>(file.size));
}

bool Save(const std::string& path, uint8_t mode, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(&mode, 1, 1, f) == 1 && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  Sys_InitMainThread();
  // No zones with recipes are loaded: the match rules are those of an all-zero recipe.
  MatchRules_UseEmptyRecipesForTest(true);
  MT_Init();
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  SV_InitConfigstrings();
  EntHandle_Init();
  G_ResetEntityPool(0);
  level = {};
  svs.clientCount = 4;
  BuildLevel();
  const std::vector<uint8_t> archive = Coded(SV_WriteHistoryState);
  const std::vector<uint8_t> block = Coded(G_WriteHistoryState);
  if (archive.empty() || block.empty()) {
    std::fprintf(stderr, "history state writer: the archive did not fit\n");
    return 1;
  }
  const std::string dir = argv[1];
  if (!Save(dir + "/history_server.bin", 0, archive) || !Save(dir + "/history_game_start.bin", 1, archive) ||
      !Save(dir + "/history_game_block.bin", 2, block)) {
    std::fprintf(stderr, "history state writer: cannot write into %s\n", dir.c_str());
    return 1;
  }
  std::printf("history seeds: archive %zu bytes, game block %zu bytes\n", archive.size(), block.size());
  return 0;
}
