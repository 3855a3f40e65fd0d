#pragma once
// Test support for the bots' map data: a built graph with the bots' node data set up as a map
// load does, freed again after each test.
#include <memory>
#include <string>

#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_path_data.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "ai_nav/path_data_builder.h"

namespace bot_map_fixture {

inline bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

class BotMapData : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
  }
  void TearDown() override {
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    Bot_FreePathData();
    graph_.reset();
    BotFixture::TearDown();
  }
  // Links the data, starts the level and sets up the bots' node data, as a map load does.
  void Map(const std::string& text) {
    Bot_AllocPathData();
    graph_ = std::make_unique<PathDataBuilder>(text);
    graph_->StartLevel();
    Bot_InitMapNodeData();
  }
  AIState* Bot(const float* at, int32_t team = 1, int32_t slot = 1) {
    Client(slot, team, CLIENT_BOT, at);
    return &g_botClientAI[slot];
  }

  std::unique_ptr<PathDataBuilder> graph_;
};

// Every node open to all sides on layer 1, so none counts as enclosed.
inline std::string Open(int32_t node) { return "expo " + std::to_string(node) + " 0 9 9 9 9 9 9 9 9\n"; }

}  // namespace bot_map_fixture
