/*
 * Gives each test the same starting world and ways to add to it. SetUp clears the shared globals,
 * builds the database with one zone and links three string tables into it; a test then calls
 * Client to fill a slot, and Link for further tables. The global state belongs to the process, not
 * the fixture, so SetUp rebuilds it for each test and TearDown takes it down again, with the base
 * class first in and last out. TextTable owns the text that a linked table points to, so it must
 * outlive every lookup in that table.
 */
#pragma once
// Test support for the bot brain: a fresh dvar registry, asset database, entity pool,
// sentients and server slots, with string tables built from text and client entities set up
// by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "../core/dvar_test_fixture.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_clients.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/ai_events.h"
#include "ai/nav/ai_perception.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "common/fixture_resets.h"
#include "core/scratch.h"
#include "core/string_table.h"
#include "core/threads.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/db_state.h"
#include "database/transient_entries.h"
#include "database/zone_table.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "net/net_address.h"
#include "script/scr_string.h"
#include "server/sv_client.h"
#include "server/sv_local.h"

// A string table made from comma-separated lines.
struct TextTable {
  // A deque keeps its strings in place as it grows; in a vector, growth would move short strings
  // and leave the cells with dangling pointers.
  std::deque<std::string> texts;
  std::vector<StringTableCell> cells;
  StringTable table{};
  std::string name;
  TextTable(const char* tableName, const std::string& csv) : name(tableName) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(csv);
    std::string line;
    size_t columns = 0;
    while (std::getline(in, line)) {
      std::vector<std::string> row;
      std::string cell;
      std::istringstream cs(line);
      while (std::getline(cs, cell, ',')) row.push_back(cell);
      // getline yields no cell after a trailing comma: "a,b," gives two cells, and this adds the
      // empty third.
      if (!line.empty() && line.back() == ',') row.push_back("");
      columns = std::max(columns, row.size());
      rows.push_back(row);
    }
    // Rows shorter than the widest are padded with empty, correctly hashed cells, so no cell has a
    // null text.
    cells.assign(rows.size() * columns, StringTableCell{"", StringTable_HashText(""), 0});
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t c = 0; c < rows[r].size(); ++c) {
        texts.push_back(rows[r][c]);
        // Cells lie row by row: in a table two columns wide, row 1, column 1 is cell 1 * 2 + 1 =
        // 3.
        cells[r * columns + c] = {texts.back().c_str(), StringTable_HashText(texts.back().c_str()), 0};
      }
    table = {name.c_str(), static_cast<int32_t>(columns), static_cast<int32_t>(rows.size()), cells.data()};
  }
};

class BotFixture : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    // The static initializer runs once per process, however many tests use the fixture.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    Sys_CreateDatabaseEvents();
    Sys_SetDatabaseIdle(false);
    DB_InitPools();
    DB_InitEntryPool();
    std::memset(g_zones, 0, sizeof(g_zones));
    g_zoneCount = 0;
    g_loadingZoneIndex = 0;
    DB_ClearTransientEntryTable();
    std::strncpy(g_zones[1].name, "common_mp", sizeof(g_zones[1].name) - 1);
    g_zoneLoadOrder[g_zoneCount++] = 1;
    QzTest_FreshScriptStrings();
    level = {};
    level.numEntities = 64;
    // Both clocks start well above zero, so a stamp such as level.time - 5000 stays positive and
    // differs from 0.
    level.time = 10000;
    G_ResetEntityPool(0);
    EntHandle_Init();
    Sentient_InitAll();
    AIEvent_ClearListeners();
    aiTeamModeFFA = 0;
    std::memset(&svs, 0, sizeof(svs));
    std::memset(&sv, 0, sizeof(sv));
    std::memset(g_clients, 0, sizeof(g_clients));
    std::memset(static_cast<void*>(g_botClientAI), 0, sizeof(g_botClientAI));
    std::memset(static_cast<void*>(g_agentAI), 0, sizeof(g_agentAI));
    svs.clientCount = 18;
    svs.time = 10000;
    sv.runState = SS_GAME;
    expensiveAICursor = 0;
    fullPathSearchDone = false;
    Dvar_DefineInt("sv_paused", 0, 0, 2, 0, "");
    Bot_ResetNameTable();
    // Linking comes last because it needs the pools and zone 1 from above.
    for (TextTable* t : {&gameTypes_, &patches_, &backgrounds_}) Link(t);
  }
  void TearDown() override {
    AI_SetSightTrace(nullptr);
    // Brains are cleared while their entities and sentients still exist; the resets follow.
    for (int32_t i = 0; i < 18; ++i) Bot_ClearClientAIArea(i);
    Sentient_InitAll();
    G_ResetEntityPool(0);
    std::memset(&svs, 0, sizeof(svs));
    std::memset(g_clients, 0, sizeof(g_clients));
    Sys_SetDatabaseIdle(false);
    ScrStr_ReleaseUser(4);
    QzTest_FreshScriptStrings();
    DvarFixture::TearDown();
  }

  TextTable gameTypes_{"mp/gameTypesTable.csv", "war,MPUI_WAR,MPUI_WAR_DESC,,1\n"};
  TextTable patches_{"mp/cac/patches.csv", "0,a,,,,,,,,,\n1,b,,,,,,,,,\n2,c,,,,,,,,,locked\n"};
  TextTable backgrounds_{"mp/cac/backgrounds.csv", "0,a,,,,,,,,\n1,b,,,,,,,,locked\n"};

  void Link(TextTable* t) {
    XAssetHeader loaded{&t->table};
    g_loadingZoneIndex = 1;
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_STRINGTABLE, &loaded);
    DB_UnlockWrite();
  }

  // An active, playing client in slot n with a sentient of the team; kind 2 is a bot.
  gentity* Client(int32_t n, int32_t team, int32_t kind, const float* origin = nullptr) {
    // The same n indexes the entity, game client, server slot and brain. Each call allocates
    // another sentient, so tests that reuse a slot free or reset the old one first.
    gentity* ent = &g_entities[n];
    ent->isLive = 1;
    ent->entityState.entityNum = n;
    ent->entityState.kind = ET_PLAYER;
    ent->gameClient = &g_clients[n];
    ent->health = 100;
    ent->maxHealth = 100;
    g_clients[n].session.connectState = CON_CONNECTED;
    g_clients[n].session.sessionState = SESS_PLAYING;
    g_clients[n].playerState.entityNumber = n;
    g_clients[n].playerState.scriptSpeedFactor = 1.0f;  // as the connect sets it
    if (origin)
      for (int32_t i = 0; i < 3; ++i) ent->world.origin[i] = g_clients[n].playerState.position[i] = origin[i];
    Sentient* s = Sentient_Alloc(SENTIENT_CLIENT_LIKE);
    Sentient_Attach(s, ent, team);
    ent->sentientRec = s;
    ServerClient& c = svs.clients[n];
    c.state = CS_ACTIVE;
    c.botKind = kind;
    c.entity = ent;
    if (kind == CLIENT_HUMAN) c.channel.remoteAddress.kind = NA_IP;
    std::snprintf(c.name, sizeof(c.name), "player%d", n);
    // The brain is set up last, once the entity, its sentient and the server slot are filled in; a
    // human's slot gets none.
    if (kind == CLIENT_BOT) Bot_InitBrain(&g_botClientAI[n], ent);
    return ent;
  }
};
