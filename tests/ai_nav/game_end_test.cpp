// The navigation's game-end step: the threat-bias groups go, and their names with them.
#include <gtest/gtest.h>

#include "ai/nav/ai_threat.h"
#include "ai_nav/nav_fixture.h"
#include "game/world/g_module_services.h"
#include "script/scr_string.h"

namespace {

// Registers a threat-bias group under an interned name, runs AI_FreePaths and checks that the
// group can no longer be found and its string reference is given back.
class NavGameEnd : public NavFixture {};

TEST_F(NavGameEnd, TheThreatBiasGroupsAndTheHoldOnTheirNamesEndWithTheGame) {
  ThreatBias_Init();
  const ScrStringId name = ScrStr_FromText("allied_snipers", 1);
  // Counted after the test has taken its own reference, so the last check isolates the group's
  // hold.
  const uint32_t before = ScrStr_GetRefCount(name);
  ThreatBias_AddGroup(static_cast<int32_t>(name));
  ASSERT_GE(AI_FindThreatBiasGroup(static_cast<int32_t>(name)), 0);
  EXPECT_EQ(ScrStr_GetRefCount(name), before + 1);
  AI_FreePaths();
  EXPECT_LT(AI_FindThreatBiasGroup(static_cast<int32_t>(name)), 0);
  EXPECT_EQ(ScrStr_GetRefCount(name), before);
}

}  // namespace
