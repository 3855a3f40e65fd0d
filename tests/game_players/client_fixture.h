#pragma once
// A game with 18 client slots on a quiet server: the settings, the entity pool, the script
// strings and the server's slots (userinfo, address, last command, queued server commands),
// so the client life cycle runs as the server drives it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/dvar_test_fixture.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_dvars.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

class ClientFixture : public DvarFixture {
 protected:
  void SetUp() override {
    // Dvar texts live among the script strings: the table comes first.
    QzTest_FreshScriptStrings();
    QzTest_RestartGameRandom();
    DvarFixture::SetUp();
    G_RegisterServerDvars();
    G_RegisterDvars();
    BG_RegisterDvars();
    BG_RegisterTeamDvars();
    G_InitScriptConstants();
    // The player animation data, empty: entity states pack no animations.
    animData_ = std::make_unique<AnimScriptData>();
    std::memset(static_cast<void*>(animData_.get()), 0, sizeof(AnimScriptData));
    context_ = std::make_unique<BgContext>();
    std::memset(static_cast<void*>(context_.get()), 0, sizeof(BgContext));
    context_->animScriptData = animData_.get();
    context_->serverThread = true;
    BG_SetContext(context_.get());
    std::memset(&svs, 0, sizeof(svs));
    svs.clientCount = SV_MAX_CLIENTS;
    level = {};
    level.maxClients = GAME_CLIENT_COUNT;
    level.clients = g_clients;  // as the game start points it
    level.time = 10000;
    G_ResetEntityPool(0);
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
  }
  void TearDown() override {
    for (int32_t i = 0; i < GAME_CLIENT_COUNT; ++i) g_entities[i].gameClient = nullptr;
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    std::memset(&svs, 0, sizeof(svs));
    g_manualNameChange = false;
    BG_SetContext(nullptr);
    DvarFixture::TearDown();
    QzTest_ForgetGameSettings();  // they named the registry just reset
    QzTest_FreshScriptStrings();
    QzTest_RestartGameRandom();
  }

  // A remote client in slot n with the userinfo; a bot address when bot is set.
  static void SetSlot(int32_t n, const char* userinfo, bool bot = false) {
    ServerClient& c = svs.clients[n];
    c.state = CS_CONNECTED;
    std::strncpy(c.userinfo, userinfo, sizeof(c.userinfo) - 1);
    c.channel.remoteAddress.kind = bot ? NA_BOT : NA_IP;
  }
  static void Admit(int32_t n, const char* userinfo, bool bot = false) {
    SetSlot(n, userinfo, bot);
    SV_SetFirstAdmission(n);
    ASSERT_EQ(ClientConnect(n, 0), nullptr);
    SV_SetFirstAdmission(-1);
  }
  static void Begin(int32_t n) {
    G_ClientBegin(n);
    svs.clients[n].state = CS_ACTIVE;
  }
  // The server commands queued for client n, oldest first.
  static std::vector<std::string> Commands(int32_t n) {
    std::vector<std::string> out;
    const ServerClient& c = svs.clients[n];
    for (int32_t s = c.serverCmdAcked + 1; s <= c.serverCmdSeq; ++s)
      out.emplace_back(c.serverCmds[s % SV_RELIABLE_COMMANDS].text);
    return out;
  }
  static GameClient& Client(int32_t n) { return g_clients[n]; }

  std::unique_ptr<AnimScriptData> animData_;
  std::unique_ptr<BgContext> context_;
};
