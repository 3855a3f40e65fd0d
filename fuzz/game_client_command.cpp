// The game's client commands (say, say_team, mr, lui, follow and the league camera, n) with
// arbitrary arguments, from one of four clients of a game (two teams, a spectator), as the
// server hands a command no row of its own table takes to the game. Nothing may crash; the
// chat the others are sent stays within the reliable-command ring.
//
// Input: byte 0 the sender (mod 4); the rest is the command line (a zero byte ends it).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game_fuzz_setup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    GameFuzz::Setup();
    ready = true;
  }
  if (size < 1 || size > 2000) return 0;
  GameFuzz::ResetGame();
  std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
  line.resize(std::strlen(line.c_str()));
  Cmd_TokenizeString(line.c_str());
  G_ClientCommand(data[0] % GameFuzz::kClients);
  Cmd_EndTokenizedString();
  for (int32_t n = 0; n < GameFuzz::kClients; ++n) {
    const ServerClient& c = svs.clients[n];
    if (c.state < CS_FREE || c.state > CS_ACTIVE) abort();
    if (c.serverCmdSeq - c.serverCmdAcked > SV_RELIABLE_COMMANDS + 1 || c.serverCmdSeq < c.serverCmdAcked) abort();
    for (const ServerReliableCommand& r : c.serverCmds)
      if (!std::memchr(r.text, 0, sizeof(r.text))) abort();
  }
  return 0;
}
