#pragma once
// Test support for the navigation tests: a clean entity pool, script strings and scratch area,
// and a scripted stand-in for the world trace.
#include <gtest/gtest.h>

#include <functional>

#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "common/error_trap.h"
#include "core/scratch.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

// Blocks the traces for which the test's predicate returns true; all clear by default.
inline std::function<bool(const float*, const float*, const Bounds*)>& NavTestBlocker() {
  static std::function<bool(const float*, const float*, const Bounds*)> blocker;
  return blocker;
}

inline bool NavTestTrace(const float* start, const float* end, const Bounds* box, int32_t) {
  return NavTestBlocker() ? NavTestBlocker()(start, end, box) : false;
}

class NavFixture : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    ScrStr_InitTable();
    level = {};
    G_ResetEntityPool(0);
    EntHandle_Init();
    NavTestBlocker() = nullptr;
    PathNode_SetTraceFunction(NavTestTrace);
  }
  void TearDown() override {
    PathNode_LevelShutdown();
    PathNode_SetTraceFunction(nullptr);
    NavTestBlocker() = nullptr;
    G_ResetEntityPool(0);
    ScrStr_InitTable();
    ErrorTrapFixture::TearDown();
  }
};
