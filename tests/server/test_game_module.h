#pragma once
// A game module for the server's tests: it spawns a world, accepts or refuses connects,
// gives each client a player state that its user commands move, and counts what the
// server asked of it.
#include <cstdint>
#include <string>
#include <vector>

#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "server/agent_state.h"
#include "server/client_state.h"
#include "server/sv_game.h"

struct TestGameModule {
  int32_t inits = 0;
  int32_t lastInit[3] = {};  // restarting, a, restoring
  int32_t lastShutdown = -1;
  int32_t shutdowns = 0;
  int32_t frames = 0;
  int32_t lastFrameTime = 0;
  int32_t connects = 0;
  int32_t begins = 0;
  int32_t restoreBegins = 0;  // restored clients re-entered
  int32_t thinks = 0;
  int32_t userinfoChanges = 0;
  // The skeleton generation the last frame and the last think ran in.
  int32_t frameSkeletons = 0;
  int32_t thinkSkeletons = 0;
  std::vector<std::string> commands;     // "client: text" of the game's client commands
  std::vector<std::string> disconnects;  // "client: reason"
  const char* refusal = nullptr;         // ClientConnect's answer
  bool noEntities = false;               // the game has no entity for any client
  PlayerState states[18] = {};
  float position[18] = {};  // moved by each command's forward value
  int32_t yaw[18] = {};
  // The world the snapshots carry: entity states by number with their snapshot flags.
  static constexpr int32_t kEntities = 2048;
  int32_t entityCount = 0;
  EntityState entities[kEntities] = {};
  bool linked[kEntities] = {};
  int32_t serverFlags[kEntities] = {};
  uint32_t hiddenClients[kEntities] = {};
  // What other clients see of each client (its first word is set to the number).
  ClientState clientStates[18] = {};
  // Agent slots: in use and their states.
  static constexpr int32_t kAgents = 24;
  int32_t agentCount = 0;
  bool agentInUse[kAgents] = {};
  AgentState agents[kAgents] = {};
  // The hear mask word of each client's session record.
  uint32_t hearMask[18] = {};
  // Each client's session score block (18 bytes); a client with noScoreBlock set has none.
  uint8_t scoreBlocks[18][18] = {};
  // Each client's score and deaths as the game reports them.
  int32_t scores[18] = {};
  int32_t deaths[18] = {};
  bool noScoreBlock[18] = {};
  // Each client's session state (0 playing, 1 dead, 2 spectator, 3 intermission).
  int32_t sessionStates[18] = {};
  // Archive playback per client.
  int32_t archiveTime[18] = {};
  bool playback[18] = {};
};

extern TestGameModule g_testGame;
// Installs the module (fresh counts) behind the server's game seam.
void TestGame_Install();
void TestGame_Remove();
