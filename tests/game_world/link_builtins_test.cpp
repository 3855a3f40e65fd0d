// Link builtins on a small world: entities linked keeping their placement or at offsets, the
// link permission, riders listed depth first, player links with their view arcs and timed
// blends, the vehicle seat and the ground mover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtin_call.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_tag_link.h"
#include "mover_world_fixture.h"
#include "vehicles/veh_instance.h"

namespace {

using builtintest::Ent;
using builtintest::Method;
using movertest::MoverWorld;

// The builtins are called through Method, which gives back the number of script errors, the
// returned value as text and any entities in it. The tests then compare that with the entity and
// client fields the call should have changed or left alone.
class LinkBuiltins : public MoverWorld {
 protected:
  void TearDown() override {
    // The links tie entities of this world together, so they go before the world does.
    G_ClearTagLinks();
    MoverWorld::TearDown();
  }
  // A plain entity at the point that may be linked.
  static gentity* Linkable(float x, float y, float z) {
    gentity* e = G_Spawn();
    const float origin[3] = {x, y, z}, angles[3] = {0.0f, 0.0f, 0.0f};
    G_SetEntityOrigin(e, origin);
    G_SetEntityAngles(e, angles);
    // This is the bit that GScr_EntityEnableLinkTo sets. Writing it directly keeps the link tests
    // independent of that builtin.
    e->gameFlags |= 0x20;
    SV_LinkWorldEntity(&e->world);
    return e;
  }
};

TEST_F(LinkBuiltins, AnEntityKeepsItsPlacementOrTakesTheOffsets) {
  gentity* parent = Linkable(100, 0, 0);
  gentity* kept = Linkable(130, 20, 5);
  gentity* placed = Linkable(0, 0, 0);
  // Without offsets the link keeps the present distance: from (100, 0, 0) to (130, 20, 5) is (30,
  // 20, 5). The second entity is given its offset, 40 up with a yaw of 90, and where it stood
  // before does not count.
  EXPECT_EQ(Method(GScr_EntityLinkTo, kept, {Ent(parent), SvString("")}).errors, 0u);
  EXPECT_EQ(Method(GScr_EntityLinkTo, placed, {Ent(parent), SvString(""), SvVector(0, 0, 40), SvVector(0, 90, 0)}).errors,
            0u);
  const float moved[3] = {200.0f, 0.0f, 0.0f};
  G_SetEntityOrigin(parent, moved);
  // Moving the parent alone does not move its riders; each one is placed by its own update. With
  // the parent at x 200 the first comes to 230 and the second stays right above it.
  G_UpdateTagLinkedEntity(kept);
  G_UpdateTagLinkedEntity(placed);
  EXPECT_NEAR(kept->world.origin[0], 230.0f, 1e-3f);
  EXPECT_NEAR(kept->world.origin[1], 20.0f, 1e-3f);
  EXPECT_NEAR(placed->world.origin[0], 200.0f, 1e-3f);
  EXPECT_NEAR(placed->world.origin[2], 40.0f, 1e-3f);
  EXPECT_NEAR(placed->world.angles[1], 90.0f, 1e-3f);

  EXPECT_EQ(Method(GScr_EntityIsLinked, kept, {}).value, "int 1");
  EXPECT_EQ(Method(GScr_EntityGetLinkParent, kept, {}).value, "entity " + std::to_string(G_EntityNumber(parent)));
  EXPECT_EQ(Method(GScr_EntityUnlink, kept, {}).errors, 0u);
  EXPECT_EQ(Method(GScr_EntityIsLinked, kept, {}).value, "int 0");
  // Asking for the parent of an unlinked entity gives undefined and is not an error.
  EXPECT_EQ(Method(GScr_EntityGetLinkParent, kept, {}).value, "undefined");
}

TEST_F(LinkBuiltins, OnlyEntitiesAllowedToLinkAreLinked) {
  gentity* parent = Linkable(0, 0, 0);
  gentity* stranger = G_Spawn();
  // G_Spawn does not give the link bit, so the call must fail and leave no link behind.
  EXPECT_EQ(Method(GScr_EntityLinkTo, stranger, {Ent(parent)}).errors, 1u);
  EXPECT_EQ(stranger->tagLink, nullptr);
  // The permission is given once, and only to plain entities and corpses.
  EXPECT_EQ(Method(GScr_EntityEnableLinkTo, stranger, {}).errors, 0u);
  EXPECT_EQ(Method(GScr_EntityEnableLinkTo, stranger, {}).errors, 1u);
  EXPECT_EQ(Method(GScr_EntityLinkTo, stranger, {Ent(parent)}).errors, 0u);
  gentity* mover = G_Spawn();
  mover->entityState.kind = ET_SCRIPTMOVER;
  EXPECT_EQ(Method(GScr_EntityEnableLinkTo, mover, {}).errors, 1u);
  // Players link through the player methods.
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  // The player gets the permission bit, so the refusal can only come from its being a player.
  player->gameFlags |= 0x20;
  EXPECT_EQ(Method(GScr_EntityLinkTo, player, {Ent(parent)}).errors, 1u);
  EXPECT_EQ(Method(GScr_EntityLinkTo, parent, {SvInt(3)}).errors, 1u);
}

// Linking is allowed to corpses and to plain entities that do not animate; impacts stick to a
// mover or vehicle only while its impact attach is on.
TEST_F(LinkBuiltins, LinkPermissionByKindAndImpactAttach) {
  struct Row {
    int32_t kind;
    uint8_t animates;
    uint32_t errors;
  };
  const Row rows[] = {{ET_GENERAL, 0, 0}, {ET_GENERAL, 1, 1}, {ET_PLAYER_CORPSE, 1, 0}, {ET_SCRIPTMOVER, 0, 1}};
  for (const Row& r : rows) {
    // The flag is 0 or 1, so kind times ten plus the flag gives each row its own number in a
    // failure message.
    SCOPED_TRACE(r.kind * 10 + r.animates);
    gentity* e = G_Spawn();
    e->entityState.kind = r.kind;
    e->animates = r.animates;
    EXPECT_EQ(Method(GScr_EntityEnableLinkTo, e, {}).errors, r.errors);
    // A refused call must not leave the permission bit behind.
    EXPECT_EQ((e->gameFlags & 0x20) != 0, r.errors == 0);
  }
  gentity* mover = G_Spawn();
  mover->entityState.kind = ET_SCRIPTMOVER;
  EXPECT_EQ(Method(GScr_EntitySetImpactAttach, mover, {SvInt(0)}).errors, 0u);
  // The bit has the opposite sense to the argument: turning the attachment off sets it, and
  // turning it on clears it.
  EXPECT_EQ(mover->gameFlags & 0x80000, 0x80000u);  // impacts stay in the world
  EXPECT_EQ(Method(GScr_EntitySetImpactAttach, mover, {SvInt(1)}).errors, 0u);
  EXPECT_EQ(mover->gameFlags & 0x80000, 0u);
  gentity* plain = G_Spawn();
  EXPECT_EQ(Method(GScr_EntitySetImpactAttach, plain, {SvInt(1)}).errors, 1u);
}

// Linked keeping the view: the eye goes on the tag, link angles follow it, the whole view turns.
TEST_F(LinkBuiltins, APlayerLinkedKeepingItsViewPutsTheEyeOnTheTag) {
  gentity* parent = Linkable(0, 0, 100);
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  GameClient& c = g_clients[1];
  // Set beforehand so that the 0 expected below shows the link resetting it.
  c.frame.linkOptions[3] = 1;
  EXPECT_EQ(Method(GScr_PlayerLinkToKeepView, player, {Ent(parent)}).errors, 0u);
  EXPECT_EQ(player->tagLink ? player->tagLink->parent : nullptr, parent);
  EXPECT_EQ(c.frame.linkOptions[0], 1);
  EXPECT_EQ(c.frame.linkOptions[2], 1);
  EXPECT_EQ(c.frame.linkOptions[3], 0);
  EXPECT_EQ(c.frame.linkViewFraction, 1.0f);
  // The mask looks at bits 1 and 4 together: the first must be set and the second clear.
  EXPECT_EQ(c.playerState.controlFlags & 0x5, 0x1u);
}

TEST_F(LinkBuiltins, RidersAreListedWithTheirOwnRidersFirst) {
  gentity* a = Linkable(0, 0, 0);
  gentity* b = Linkable(10, 0, 0);
  gentity* c = Linkable(20, 0, 0);
  gentity* d = Linkable(30, 0, 0);
  // The links form a chain, c on b and b on a, while d carries nothing.
  ASSERT_EQ(Method(GScr_EntityLinkTo, b, {Ent(a)}).errors, 0u);
  ASSERT_EQ(Method(GScr_EntityLinkTo, c, {Ent(b)}).errors, 0u);

  // With the argument set the whole chain is listed, and a rider's own riders come before it, so c
  // stands ahead of b. Without it only the direct rider b is given.
  EXPECT_EQ(Method(GScr_EntityGetLinkedChildren, a, {SvInt(1)}).entities,
            (std::vector<int32_t>{G_EntityNumber(c), G_EntityNumber(b)}));
  EXPECT_EQ(Method(GScr_EntityGetLinkedChildren, a, {}).entities, (std::vector<int32_t>{G_EntityNumber(b)}));
  // An entity without riders still returns an array object, an empty one, so a script can loop
  // over the result without testing for undefined.
  EXPECT_EQ(Method(GScr_EntityGetLinkedChildren, d, {}).value, "object kind 22");
  EXPECT_TRUE(Method(GScr_EntityGetLinkedChildren, d, {}).entities.empty());
}

TEST_F(LinkBuiltins, APlayerLinkStoresItsArcsAndOptions) {
  gentity* parent = Linkable(0, 0, 100);
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  GameClient& c = g_clients[1];
  // After the parent and the tag come the view fraction, the right, left, top and bottom arcs, and
  // the extra flag.
  EXPECT_EQ(Method(GScr_PlayerLinkTo, player, {Ent(parent), SvString(""), SvFloat(0.5f), SvFloat(30), SvFloat(200),
                                               SvFloat(-5), SvFloat(45), SvInt(1)})
                .errors,
            0u);
  EXPECT_EQ(player->tagLink ? player->tagLink->parent : nullptr, parent);
  EXPECT_EQ(c.frame.linkViewFraction, 0.5f);
  // Right and top are stored negated, left and bottom as given. An arc is first held between 0 and
  // 180, so 200 on the left becomes 180 and -5 at the top becomes 0. Negative zero compares equal
  // to zero, so its sign is not tested.
  EXPECT_EQ(c.frame.viewClamp.currentRight, -30.0f);
  EXPECT_EQ(c.frame.viewClamp.currentLeft, 180.0f);  // clamped
  EXPECT_EQ(c.frame.viewClamp.currentTop, -0.0f);
  EXPECT_EQ(c.frame.viewClamp.currentBottom, 45.0f);
  EXPECT_EQ(c.frame.linkOptions[0], 0);
  EXPECT_EQ(c.frame.linkOptions[1], 1);  // the extra flag: collision moves to the tag
  EXPECT_EQ(c.frame.linkOptions[2], 1);

  // Linking to another's view takes its player tag.
  gentity* other = Linkable(50, 0, 0);
  // The target here is a plain entity, which has no view to link to.
  EXPECT_EQ(Method(GScr_PlayerLinkToPlayerView, player, {Ent(other), SvString("tag_origin")}).errors, 1u);
  // Only players take player links.
  EXPECT_EQ(Method(GScr_PlayerLinkTo, other, {Ent(parent)}).errors, 1u);

  // The same unlink builtin serves players and plain entities, but for a player it must also put
  // the view fraction back to 0.
  EXPECT_EQ(Method(GScr_EntityUnlink, player, {}).errors, 0u);
  EXPECT_EQ(player->tagLink ? player->tagLink->parent : nullptr, nullptr);
  EXPECT_EQ(c.frame.linkViewFraction, 0.0f);
}

TEST_F(LinkBuiltins, BlendTimesMayBeOverrunByASecondWhichTheTimeGrowsBy) {
  gentity* parent = Linkable(0, 0, 100);
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  struct Case {
    const char* name;
    float total, accel, decel;
    uint32_t errors;
  };
  const Case cases[] = {
      {"phases more than a second longer than the time", 1.0f, 1.5f, 1.0f, 1},
      {"negative time", -1.0f, 0.0f, 0.0f, 1},
      {"negative acceleration", 1.0f, -0.5f, 0.0f, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Method(GScr_PlayerLinkToBlend, player, {Ent(parent), SvString(""), SvFloat(k.total), SvFloat(k.accel),
                                                      SvFloat(k.decel)})
                  .errors,
              k.errors);
    // The times are checked before anything is linked, so a refused call leaves the player free.
    EXPECT_EQ(player->tagLink ? player->tagLink->parent : nullptr, nullptr);
  }
  level.time = 6000;
  g_clients[1].frame.linkTagQuatValid = 1;  // left by an earlier link
  EXPECT_EQ(Method(GScr_PlayerLinkToBlend, player, {Ent(parent), SvString(""), SvFloat(1.0f), SvFloat(0.8f),
                                                    SvFloat(0.8f)})
                .errors,
            0u);
  ASSERT_NE(player->tagLink, nullptr);
  EXPECT_EQ(player->tagLink->blend, 1);
  const PlayerLinkBlend* b = G_PlayerLinkBlend(player);
  // The total grows by the whole allowance, not by the 0.6 of the actual overrun. The comparison
  // is exact, so the sum has to be made in the same precision.
  EXPECT_EQ(b->totalTime, 1.0f + 1.0000005f);
  // level.time counts milliseconds, while the blend keeps its start in seconds.
  EXPECT_FLOAT_EQ(b->startTime, 6.0f);
  EXPECT_EQ(g_clients[1].frame.linkTagQuatValid, 0);  // the new link starts from its own tag
}

TEST_F(LinkBuiltins, LinkViewOptionsNeedALinkAndAViewOnTheTag) {
  gentity* parent = Linkable(0, 0, 100);
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  PlayerState& ps = g_clients[1].playerState;
  // Not linked: every option is refused and changes nothing.
  ps.controlFlags = 0x4;
  // Bit 4 is already set here, so these calls fail for want of a link and not for want of the bit.
  EXPECT_EQ(Method(GScr_PlayerSetLinkFlag2, player, {}).errors, 1u);
  EXPECT_EQ(Method(GScr_PlayerSetLinkFlag8, player, {SvInt(1)}).errors, 1u);
  EXPECT_EQ(Method(GScr_PlayerSetLinkOption3, player, {SvInt(1)}).errors, 1u);
  EXPECT_EQ(ps.controlFlags, 0x4u);
  EXPECT_EQ(g_clients[1].frame.linkOptions[3], 0);

  ASSERT_EQ(Method(GScr_PlayerLinkTo, player, {Ent(parent)}).errors, 0u);
  // With the link made and bit 4 taken away, flag 2 must still work, while flag 8 and option 3
  // must be refused for the bit alone.
  ps.controlFlags &= ~0x4u;
  EXPECT_EQ(Method(GScr_PlayerSetLinkFlag2, player, {}).errors, 0u);
  EXPECT_TRUE(ps.controlFlags & 0x2);
  EXPECT_EQ(Method(GScr_PlayerClearLinkFlag2, player, {}).errors, 0u);
  EXPECT_FALSE(ps.controlFlags & 0x2);
  // Flag 8 and option 3 need the view on the tag (bit 4).
  EXPECT_EQ(Method(GScr_PlayerSetLinkFlag8, player, {SvInt(1)}).errors, 1u);
  EXPECT_EQ(Method(GScr_PlayerSetLinkOption3, player, {SvInt(1)}).errors, 1u);
  ps.controlFlags |= 0x4;
  // Any value other than 0 counts as on: 5 sets the single bit here, and 7 is stored as 1 in the
  // option below.
  EXPECT_EQ(Method(GScr_PlayerSetLinkFlag8, player, {SvInt(5)}).errors, 0u);
  EXPECT_TRUE(ps.controlFlags & 0x8);
  EXPECT_EQ(Method(GScr_PlayerSetLinkFlag8, player, {SvInt(0)}).errors, 0u);
  EXPECT_FALSE(ps.controlFlags & 0x8);
  EXPECT_EQ(Method(GScr_PlayerSetLinkOption3, player, {SvInt(7)}).errors, 0u);
  EXPECT_EQ(g_clients[1].frame.linkOptions[3], 1);
  EXPECT_EQ(Method(GScr_PlayerSetLinkOption3, player, {SvInt(0)}).errors, 0u);
  EXPECT_EQ(g_clients[1].frame.linkOptions[3], 0);
  // A plain entity has no link bits.
  gentity* thing = Linkable(10, 0, 0);
  EXPECT_EQ(Method(GScr_PlayerSetLinkFlag2, thing, {}).errors, 1u);
}

TEST_F(LinkBuiltins, TheViewClampBlendsFromWhereItIsToTheNewArcs) {
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  GameClient& c = g_clients[1];
  PlayerState& ps = c.playerState;
  // The arcs are the same in each full call, right 30, left 200, top -5 and bottom 45, so only the
  // times decide between refusal and success.
  const auto args = [](float total, float accel, float decel) {
    return std::vector<ScrValue>{SvFloat(total), SvFloat(accel), SvFloat(decel), SvFloat(30),
                                 SvFloat(200),   SvFloat(-5),    SvFloat(45)};
  };
  // The view must be linked (movement type 1 or link bit 4) and not locked (bit 1).
  ps.moveType = 0;
  ps.controlFlags = 0;
  EXPECT_EQ(Method(GScr_PlayerBlendLinkViewClamp, player, args(1, 0, 0)).errors, 1u);
  // The view is linked but also locked, and the lock wins.
  ps.controlFlags = 0x4 | 0x1;
  EXPECT_EQ(Method(GScr_PlayerBlendLinkViewClamp, player, args(1, 0, 0)).errors, 1u);
  ps.controlFlags = 0x4;
  EXPECT_EQ(Method(GScr_PlayerBlendLinkViewClamp, player, {SvFloat(1)}).errors, 1u);
  EXPECT_EQ(Method(GScr_PlayerBlendLinkViewClamp, player, args(-1, 0, 0)).errors, 1u);
  // The phases come to 2.5 against a total of 1, which is beyond the one-second allowance.
  EXPECT_EQ(Method(GScr_PlayerBlendLinkViewClamp, player, args(1, 1.5f, 1.0f)).errors, 1u);
  // None of the refused calls may have started a blend.
  EXPECT_EQ(c.frame.viewClamp.totalTime, 0.0f);

  // Four different values, so that two sides mixed up in the copy to the starting arcs would show.
  c.frame.viewClamp.currentTop = -10.0f;
  c.frame.viewClamp.currentRight = -20.0f;
  c.frame.viewClamp.currentBottom = 15.0f;
  c.frame.viewClamp.currentLeft = 25.0f;
  // This takes the other way to count as linked, movement type 1 with no link bit set.
  ps.controlFlags = 0;
  ps.moveType = 1;
  level.time = 4000;
  ASSERT_EQ(Method(GScr_PlayerBlendLinkViewClamp, player, args(2.0f, 1.0f, 1.5f)).errors, 0u);
  const PlayerViewClamp& v = c.frame.viewClamp;
  EXPECT_EQ(v.fromTop, -10.0f);
  EXPECT_EQ(v.fromRight, -20.0f);
  EXPECT_EQ(v.fromBottom, 15.0f);
  EXPECT_EQ(v.fromLeft, 25.0f);
  EXPECT_EQ(v.targetRight, -30.0f);
  EXPECT_EQ(v.targetLeft, 180.0f);  // clamped
  EXPECT_EQ(v.targetTop, -0.0f);     // clamped from -5
  EXPECT_EQ(v.targetBottom, 45.0f);
  // The phases make 2.5 against 2.0, an overrun within the allowance, so the total becomes about 3
  // seconds. The acceleration time stays as it was passed.
  EXPECT_EQ(v.totalTime, 2.0f + 1.0000005f);  // the overrun grows the time by the allowance
  EXPECT_EQ(v.accelTime, 1.0f);
  EXPECT_FLOAT_EQ(v.startTime, 4.0f);
}

TEST_F(LinkBuiltins, VehicleSeatsAndGroundMovers) {
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  PlayerState& ps = g_clients[1].playerState;
  ps.vehicleEnt = NoEntityNumber;
  // Leaving a vehicle without riding one is an error, and so is taking a seat on an entity that is
  // no vehicle; the second must not touch vehicleEnt.
  EXPECT_EQ(Method(GScr_PlayerUnlinkFromVehicle, player, {}).errors, 1u);
  gentity* notAVehicle = Linkable(0, 0, 0);
  EXPECT_EQ(Method(GScr_PlayerLinkToVehicleRider, player, {Ent(notAVehicle)}).errors, 1u);
  EXPECT_EQ(ps.vehicleEnt, NoEntityNumber);

  ps.moverEnt = 40;  // an agent's number, no mover
  EXPECT_EQ(Method(GScr_PlayerGetGroundMover, player, {}).value, "undefined");
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* platform = Mover(1, origin);
  ps.moverEnt = G_EntityNumber(platform);
  EXPECT_EQ(Method(GScr_PlayerGetGroundMover, player, {}).value, "entity " + std::to_string(G_EntityNumber(platform)));
  // The builtin belongs to players, so calling it on the mover itself is an error.
  EXPECT_EQ(Method(GScr_PlayerGetGroundMover, platform, {}).errors, 1u);
}

// A player unlinked above a mover, from a plain link or off a vehicle, stands on it from then
// on: the platform search reaches the mover 40 units below its feet, and a push it was carried
// by is over.
TEST_F(LinkBuiltins, UnlinkingAPlayerRecordsTheMoverBelowIt) {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* platform = Mover(1, origin);
  gentity* parent = Linkable(0, 0, 300);
  VehicleInstance& record = g_vehicleInstances[0];
  // The vehicle records are global and shared with other tests, so the one borrowed here is kept
  // aside and put back at the end.
  const VehicleInstance saved = record;
  // The feet are at 56.125, which is 40 above the height of 16.125 and so still within reach of
  // the search.
  const float feet[3] = {0.0f, 0.0f, 16.125f + 40.0f};
  gentity* player = Player(1, feet);
  PlayerState& ps = g_clients[1].playerState;
  for (const bool offVehicle : {false, true}) {
    SCOPED_TRACE(offVehicle ? "off a vehicle" : "plain unlink");
    // Having a vehicle record is what makes the parent count as a vehicle, so one entity serves
    // both rounds.
    parent->vehicleInstance = offVehicle ? &record : nullptr;
    ASSERT_EQ(Method(GScr_PlayerLinkTo, player, {Ent(parent)}).errors, 0u);
    ps.vehicleEnt = offVehicle ? G_EntityNumber(parent) : NoEntityNumber;
    // No mover and a set push bit are written anew each round, so both the mover found and the
    // cleared bit must come from that round's unlink.
    ps.moverEnt = NoEntityNumber;
    ps.statusFlags |= PS_STATUS_MOVER_PUSHED;
    EXPECT_EQ(Method(offVehicle ? GScr_PlayerUnlinkFromVehicle : GScr_EntityUnlink, player, {}).errors, 0u);
    EXPECT_EQ(player->tagLink, nullptr);
    EXPECT_EQ(ps.moverEnt, G_EntityNumber(platform));
    EXPECT_EQ(ps.statusFlags & PS_STATUS_MOVER_PUSHED, 0u);
    EXPECT_EQ(ps.vehicleEnt, NoEntityNumber);
    if (!offVehicle) {
      EXPECT_EQ(Method(GScr_PlayerGetGroundMover, player, {}).value,
                "entity " + std::to_string(G_EntityNumber(platform)));
    }
  }
  parent->vehicleInstance = nullptr;
  record = saved;
}

// Seating a player on a vehicle's rider tag writes its link state first: a vehicle without the
// tag refuses the link and the state stays, the earlier link's tag orientation forgotten.
TEST_F(LinkBuiltins, AVehicleRiderLinkWritesItsStateBeforeTheLink) {
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  GameClient& c = g_clients[1];
  gentity* vehicle = Linkable(0, 0, 0);
  VehicleInstance& record = g_vehicleInstances[0];
  const VehicleInstance saved = record;
  vehicle->vehicleInstance = &record;
  // Both fields get values an earlier link could have left, so the zeros below show that they were
  // reset.
  c.frame.linkTagQuatValid = 1;
  c.frame.linkViewFraction = 0.5f;
  // The call reports an error and yet its effects stay: the vehicle number, the options and the
  // arcs are written before the tag is looked for. A caller can't take an error here to mean that
  // nothing changed.
  EXPECT_EQ(Method(GScr_PlayerLinkToVehicleRider, player, {Ent(vehicle), SvFloat(30), SvFloat(200), SvFloat(10),
                                                           SvFloat(20), SvInt(1)})
                .errors,
            1u);  // no rider tag on this vehicle
  EXPECT_EQ(c.playerState.vehicleEnt, G_EntityNumber(vehicle));
  EXPECT_EQ(c.frame.linkTagQuatValid, 0);
  EXPECT_EQ(c.frame.linkViewFraction, 0.0f);
  EXPECT_EQ(c.frame.linkOptions[0], 1);
  EXPECT_EQ(c.frame.linkOptions[2], 1);
  // The arcs follow the same rule as in a plain player link: right is negated, and 200 on the left
  // is held to 180.
  EXPECT_EQ(c.frame.viewClamp.currentRight, -30.0f);
  EXPECT_EQ(c.frame.viewClamp.currentLeft, 180.0f);
  vehicle->vehicleInstance = nullptr;
  record = saved;
}

TEST_F(LinkBuiltins, TheRiddenVehicleIsTheOneWhoseRecordIsStillItsOwn) {
  const float feet[3] = {0.0f, 0.0f, 0.0f};
  gentity* player = Player(1, feet);
  PlayerState& ps = g_clients[1].playerState;
  gentity* vehicle = Linkable(0, 0, 0);
  gentity* other = Linkable(50, 0, 0);
  VehicleInstance& record = g_vehicleInstances[0];
  const VehicleInstance saved = record;
  // This is only half of the tie. The record names its entity in turn, and each case sets that
  // side itself.
  vehicle->vehicleInstance = &record;
  struct Case {
    const char* name;
    int32_t vehicleEnt;
    gentity* owner;
    std::string value;
  } cases[] = {
      {"rides nothing", NoEntityNumber, vehicle, "undefined"},
      {"rides the vehicle", G_EntityNumber(vehicle), vehicle, "entity " + std::to_string(G_EntityNumber(vehicle))},
      {"the record went to another entity", G_EntityNumber(vehicle), other, "undefined"},
      {"rides something that is no vehicle", G_EntityNumber(other), vehicle, "undefined"},
  };
  for (const Case& c : cases) {
    ps.vehicleEnt = c.vehicleEnt;
    record.entity = c.owner;
    const auto r = Method(GScr_PlayerGetRiddenVehicle, player, {});
    EXPECT_EQ(r.errors, 0u) << c.name;
    EXPECT_EQ(r.value, c.value) << c.name;
  }
  // Riding nothing gives undefined, but asking an entity that is no player is an error.
  EXPECT_EQ(Method(GScr_PlayerGetRiddenVehicle, other, {}).errors, 1u);
  vehicle->vehicleInstance = nullptr;
  record = saved;
}

}  // namespace
