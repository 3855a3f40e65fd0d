#pragma once
// A fresh entity pool around each test: script strings, the level record and the pool reset,
// the world centred on the origin, and the server's view of the game arrays dropped after.
#include "common/error_trap.h"
#include "common/fixture_resets.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"

class EntityPoolFixture : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    QzTest_FreshScriptStrings();
    level = {};
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
  }
  void TearDown() override {
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    QzTest_FreshScriptStrings();
    ErrorTrapFixture::TearDown();
  }
};
