// A player's animation record following its state: the view the body aims with (its own, a
// linked view's parent, unchanged while riding) and the mantle values while mantling.
#include <cstring>

#include "client_fixture.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/anim/bg_anim_script.h"

namespace {

class ClientAnim : public ClientFixture {};

TEST_F(ClientAnim, TheRecordAimsWhereThePlayerLooks) {
  gentity* parent = G_Spawn();
  const float parentAngles[3] = {5.0f, 250.0f, 0.0f};
  G_SetEntityAngles(parent, parentAngles);
  struct Case {
    const char* what;
    bool viewLinked, riding;
    float yaw;
  } cases[] = {
      {"its own view", false, false, 30.0f},
      {"a linked view", true, false, 250.0f},
      {"riding: left to the vehicle", false, true, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerState ps{};
    ps.viewAngles[1] = 30.0f;
    ps.vehicleEnt = c.riding ? G_EntityNumber(parent) : NoEntityNumber;
    if (c.viewLinked) {
      ps.statusFlags |= PSF_VIEW_LINKED;
      PS_SetWord(&ps, PS_VIEW_LINK_ENTITY_OFFSET, G_EntityNumber(parent));
    }
    ClientAnimInfo ci{};
    ci.viewAngles[1] = -1.0f;
    G_UpdateClientAnimInfo(&ps, &ci);
    EXPECT_FLOAT_EQ(ci.viewAngles[1], c.yaw);
  }
}

// The animation record holds the mantle in units a client plays it by: the scale of its speed
// step and the quantised distances, not the raw words of the player state's mantle block.
TEST_F(ClientAnim, MantleValuesAreTakenOnlyWhileMantling) {
  PlayerState ps{};
  ps.vehicleEnt = NoEntityNumber;
  MantleState* ms = BG_GetMantleState(&ps);
  ms->yaw = 90.0f;
  ms->netFlags = 0x1;
  ms->speedStep = 15;
  ms->ledgeDistXY = 10;
  ms->overDistZ = 3;
  ms->endKind = 2;
  ClientAnimInfo ci{};
  G_UpdateClientAnimInfo(&ps, &ci);
  EXPECT_EQ(ci.mantle.netFlags, 0);
  ps.moveFlags |= MOVEF_MANTLE;
  G_UpdateClientAnimInfo(&ps, &ci);
  EXPECT_EQ(ci.mantle.netFlags, 0x1);
  EXPECT_FLOAT_EQ(ci.mantle.speedScale, 1.5f);
  EXPECT_FLOAT_EQ(ci.mantle.distances[0], 10.0f * MANTLE_QUANTUM);
  EXPECT_FLOAT_EQ(ci.mantle.distances[3], 3.0f * MANTLE_QUANTUM);
  EXPECT_EQ(ci.mantle.endKind, 2);
}

}  // namespace
