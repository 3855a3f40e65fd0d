// The server binds client slot n to the game entity numbered n.
#include <gtest/gtest.h>

#include "game/players/p_client.h"
#include "game/world/g_entity.h"

namespace {

TEST(ClientEntity, EachSlotIsTheEntityOfItsNumber) {
  struct Case {
    int32_t clientNum;
    gentity* entity;
  };
  const Case cases[] = {{0, &g_entities[0]}, {17, &g_entities[17]}, {18, nullptr}, {-1, nullptr}, {2046, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clientNum);
    EXPECT_EQ(G_GetClientEntity(c.clientNum), c.entity);
  }
}

}  // namespace
