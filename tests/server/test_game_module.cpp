/*
 * Collects what the server asks of its game module in the single g_testGame object and answers
 * from the values that tests store there. The functions are reached through one export table,
 * kModule, which the server calls after TestGame_Install hands it over. Install resets g_testGame
 * first, so a test has to set up its answers after installing. Removing only takes the table away,
 * so the records can still be read.
 */
#include "test_game_module.h"

#include <cstring>

#include "core/cmd.h"
#include "game/shared/user_cmd.h"
#include "server/sv_game_services.h"

TestGameModule g_testGame;

namespace {

// The start time also goes into lastFrameTime, so a time is on record before the first RunFrame.
void Init(int32_t serverTime, int32_t, int32_t restarting, int32_t a, int32_t restoring) {
  ++g_testGame.inits;
  g_testGame.lastInit[0] = restarting;
  g_testGame.lastInit[1] = a;
  g_testGame.lastInit[2] = restoring;
  g_testGame.lastFrameTime = serverTime;
}
void Shutdown(int32_t freeAll) {
  ++g_testGame.shutdowns;
  g_testGame.lastShutdown = freeAll;
}
void RunFrame(int32_t serverTime) {
  ++g_testGame.frames;
  g_testGame.lastFrameTime = serverTime;
  // Read during the call, so a test can compare the generation the frame ran in with the one Think
  // saw.
  g_testGame.frameSkeletons = SV_SkeletonGeneration();
}
const char* Connect(int32_t clientNum, uint16_t) {
  ++g_testGame.connects;
  // A refusal returns before the slot is touched, though the attempt is already counted in
  // connects.
  if (g_testGame.refusal) return g_testGame.refusal;
  g_testGame.states[clientNum] = PlayerState{};
  g_testGame.states[clientNum].entityNumber = clientNum;
  g_testGame.position[clientNum] = 0;
  return nullptr;
}
void Begin(int32_t) { ++g_testGame.begins; }
void Command(int32_t clientNum) {
  std::string text = std::to_string(clientNum) + ":";
  // Each argument gets a leading space, so client 3 sending "say hi" is recorded as "3: say hi".
  for (int32_t i = 0; i < Cmd_Argc(); ++i) text += std::string(" ") + Cmd_Argv(i);
  g_testGame.commands.push_back(text);
}
void StoreTime(int32_t clientNum, int32_t time) { g_testGame.states[clientNum].lastCommandTime = time; }
void Think(int32_t clientNum, const UserCmd* cmd) {
  ++g_testGame.thinks;
  g_testGame.thinkSkeletons = SV_SkeletonGeneration();
  // The byte is signed, so a backward move lowers the position: 127 followed by -127 ends at 0
  // again.
  int8_t forward = cmd->moveForward;
  int32_t yaw = cmd->aimAngles[1];
  g_testGame.position[clientNum] += forward;
  g_testGame.yaw[clientNum] = yaw;
}
void UserinfoChanged(int32_t) { ++g_testGame.userinfoChanges; }
void Disconnect(int32_t clientNum, const char* reason) {
  g_testGame.disconnects.push_back(std::to_string(clientNum) + ": " + reason);
}
PlayerState* State(int32_t clientNum) { return &g_testGame.states[clientNum]; }
bool Normal(int32_t) { return true; }
bool WeaponOk(int32_t, int32_t) { return true; }
void BadWeapon(int32_t, int32_t) {}
// Client numbers outside 0 to 17 score 0 instead of indexing past the array.
int32_t Score(int32_t clientNum) { return clientNum >= 0 && clientNum < 18 ? g_testGame.scores[clientNum] : 0; }
int32_t Deaths(int32_t clientNum) { return clientNum >= 0 && clientNum < 18 ? g_testGame.deaths[clientNum] : 0; }
uint32_t Checksum() { return 0x1234; }
int32_t EntityCount() { return g_testGame.entityCount; }
// Fails only for numbers outside the table. An entity past entityCount, or one not linked, still
// succeeds, with linked telling the difference. The state is a pointer into g_testGame, so later
// edits show through it.
bool SnapshotEntity(int32_t num, GameSnapshotEntity* out) {
  if (num < 0 || num >= TestGameModule::kEntities) return false;
  out->state = &g_testGame.entities[num];
  out->linked = g_testGame.linked[num];
  out->serverFlags = g_testGame.serverFlags[num];
  out->hiddenClients = g_testGame.hiddenClients[num];
  return true;
}
bool ClientStateOf(int32_t clientNum, ClientState* out) {
  *out = g_testGame.clientStates[clientNum];
  return true;
}
int32_t AgentCount() { return g_testGame.agentCount; }
const AgentState* AgentOf(int32_t slot) {
  if (slot < 0 || slot >= TestGameModule::kAgents || !g_testGame.agentInUse[slot]) return nullptr;
  return &g_testGame.agents[slot];
}
int32_t ArchiveTime(int32_t clientNum) { return g_testGame.archiveTime[clientNum]; }
void SetArchiveTime(int32_t clientNum, int32_t time) { g_testGame.archiveTime[clientNum] = time; }
bool InPlayback(int32_t clientNum) { return g_testGame.playback[clientNum]; }
void* Entity(int32_t clientNum) { return g_testGame.noEntities ? nullptr : &g_testGame.entities[clientNum]; }
void RestoreBegin(int32_t) { ++g_testGame.restoreBegins; }
void HearMask(int32_t clientNum, uint32_t mask) { g_testGame.hearMask[clientNum] = mask; }
uint8_t* ScoreBlock(int32_t clientNum) {
  return g_testGame.noScoreBlock[clientNum] ? nullptr : g_testGame.scoreBlocks[clientNum];
}
int32_t SessionState(int32_t clientNum) { return g_testGame.sessionStates[clientNum]; }

// The entries are matched by position, so their order must follow the members of
// GameModuleExports. Score and Deaths share a signature, so swapping them would still compile.
const GameModuleExports kModule = {Init,  Shutdown, RunFrame, Connect,  Begin,    Command,   StoreTime, Think, UserinfoChanged,
                                   Disconnect, State, Normal, WeaponOk, BadWeapon, Score, Deaths, Checksum,
                                   EntityCount, SnapshotEntity, ClientStateOf, AgentCount, AgentOf,
                                   ArchiveTime, SetArchiveTime, InPlayback, nullptr, nullptr,
                                   Entity, RestoreBegin, HearMask, ScoreBlock, SessionState};

}  // namespace

void TestGame_Install() {
  // Never written to, so it keeps the default values. Being static keeps the 2048 entity states
  // off the stack.
  static TestGameModule fresh;
  g_testGame = fresh;
  SV_SetGameModule(&kModule);
}

void TestGame_Remove() { SV_SetGameModule(nullptr); }
