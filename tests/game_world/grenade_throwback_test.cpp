// Throwing a live grenade back: who may pick up whose grenade, the offer of a grenade nearby,
// the pickup itself with the fuse that is left and the credit to the first thrower, and the
// grenades that cannot be taken.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_player_queries.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_slots.h"

#include "core/dvar.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_entity.h"
#include "game/world/g_run_services.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game/world/g_settings.h"
#include "game/world/g_use.h"
#include "game/world/items/g_item_pickup.h"
#include "game/world/missiles/g_missile_spawn.h"
#include "game_shared/weapon_fixture.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

using weapontest::Packed;

// The pickup tests pass this event number to G_ClientEvent with the grenade's weapon as its
// parameter. That call turns an offer already in the player state into a pickup.
constexpr int32_t kSwitchOffhandEvent = 52;

// Sets up a bare level with three weapons and helpers for the three stages of a throwback: Player
// makes a live client, Grenade puts a missile on the ground, and Offer writes the player state
// fields that the pickup event relies on. Tests call them in that order, because the offer's fuse
// is worked out from the grenade's think time and the clock at that moment.
class GrenadeThrowback : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    // A clock well above zero keeps real think times apart from the zero that one test uses for a
    // grenade without a fuse.
    level.time = 10000;
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    FFWWeaponDescription frag = weapontest::Weapon("frag_mp");
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
    FFW_PutI32(&frag.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    FFWWeaponDescription smoke = weapontest::Weapon("smoke_mp");
    FFW_PutI32(&smoke.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_GRENADE);
    FFW_PutI32(&smoke.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_GRENADE);
    // Smoke has the same weapon type and class as the frag. Of these three fields only the offhand
    // class differs, 2 against 1, and the test of refused grenades relies on that.
    FFW_PutI32(&smoke.def, FFW_WEAPDEF_OFFHAND_CLASS, 2);
    FFWWeaponDescription knife = weapontest::Weapon("knife_mp");
    // The knife shares offhand class 1 with the frag, so the weapon class is what marks it as
    // something to pick up and not to throw back.
    FFW_PutI32(&knife.def, FFW_WEAPDEF_WEAPON_CLASS, WEAPCLASS_THROWINGKNIFE);
    FFW_PutI32(&knife.def, FFW_WEAPDEF_OFFHAND_CLASS, 1);
    // A clip of 3 gives the knife tests both outcomes: a clip holding 1 has room, and one holding
    // 3 is full.
    FFW_PutI32(&knife.header, FFW_WEAPON_CLIP_SIZE, 3);
    // Room for more of each, so that a pickup has something to give.
    for (FFWWeaponDescription* w : {&frag, &knife}) {
      FFW_PutI32(&w->def, FFW_WEAPDEF_MAX_AMMO, 4);
      FFW_PutI32(&w->def, FFW_WEAPDEF_AMMO_CAP, 4);
    }
    Load({frag, smoke, knife});
    // Weapons can be registered by name only once Load has put their descriptions in place. The
    // tests then use the packed handles.
    frag_ = Packed(Register("frag_mp"));
    smoke_ = Packed(Register("smoke_mp"));
    knife_ = Packed(Register("knife_mp"));
  }
  void TearDown() override {
    // The entities are released while the script runtime and the weapons still exist. The server's
    // view of the game arrays is dropped next, and the script system after that.
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    WeaponFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  // Makes entity and client slot n a connected, living player of the given team. It resets only
  // the fields set here, so tests that call it in a loop must clear held weapons, the remaining
  // fuse or the use target themselves.
  static gentity* Player(int32_t n, int32_t team) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->health = 100;
    e->entityState.entityNum = n;
    e->gameClient = &g_clients[n];
    GameClient& c = g_clients[n];
    c.session.connectState = CON_CONNECTED;
    c.session.netInfo.team = team;
    c.playerState.entityNumber = n;
    // Cleared client memory would read as entity 0, which is a valid number, so each entity
    // reference set here must say "none" explicitly.
    c.playerState.returnGrenadeOwner = NoEntityNumber;
    c.playerState.moverEnt = NoEntityNumber;
    BG_SetReturnGrenadeEnt(&c.playerState, NoEntityNumber);
    return e;
  }
  // Spawns a motionless grenade just above the origin; a null thrower makes it ownerless. The fuse
  // is in milliseconds and is stored as an absolute think time: at time 10000 a fuse of 2500 gives
  // 12500.
  gentity* Grenade(gentity* thrower, uint32_t weapon, int32_t fuse) {
    const float start[3] = {0, 0, 8};
    const float velocity[3] = {0, 0, 0};
    gentity* g = G_SpawnGrenade(thrower, start, velocity, weapon, false, fuse);
    g->nextThinkTime = level.time + fuse;  // as a cooked throw leaves it
    return g;
  }
  // The offer the per-frame use search makes for the grenade.
  static void Offer(gentity* player, gentity* grenade) {
    PlayerState& ps = player->gameClient->playerState;
    // The time left is counted from now, so a test that advances the clock must do so before
    // making the offer. A grenade due at 12500 and offered at 10700 has 1800 left.
    ps.returnGrenadeFuse = grenade->nextThinkTime - level.time;
    ps.returnGrenadeWeapon = grenade->entityState.weapon;
    ps.offhandWeapon = grenade->entityState.weapon;
    BG_SetReturnGrenadeEnt(&ps, G_EntityNumber(grenade));
  }
  uint32_t frag_ = 0, smoke_ = 0, knife_ = 0;
};

TEST_F(GrenadeThrowback, WhoseGrenadesMayBeThrownBack) {
  QzTest_FreshSettings();
  scr_team_fftype = Dvar_DefineInt("scr_team_fftype", 0, 0, 2, 0, "");
  // The two teams matter only together with the flags: ownGrenade makes the player the thrower as
  // well, and ownerless passes no thrower at all, so ownerTeam has no effect in either row.
  struct Case {
    const char* what;
    int32_t playerTeam, ownerTeam;
    bool ownGrenade, ownerless, friendlyFire, knife;
    bool allowed;
  } cases[] = {
      {"an enemy's", 1, 2, false, false, false, false, true},
      {"a teammate's", 1, 1, false, false, false, false, false},
      {"a teammate's with friendly fire", 1, 1, false, false, true, false, true},
      {"without teams", 0, 0, false, false, false, false, true},
      {"one's own", 1, 1, true, false, false, false, true},
      {"nobody's", 1, 1, false, true, false, false, true},
      {"a knife", 1, 2, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* player = Player(1, c.playerTeam);
    // For one's own grenade, player and owner must be the same entity. A second player on the same
    // team would test the teammate rule instead.
    gentity* owner = c.ownGrenade ? player : Player(2, c.ownerTeam);
    Dvar_SetInt(scr_team_fftype, c.friendlyFire ? 1 : 0);
    gentity* g = Grenade(c.ownerless ? nullptr : owner, c.knife ? knife_ : frag_, 2000);
    EXPECT_EQ(G_CanThrowBackGrenade(player, g), c.allowed);
    // Released in each round so that the next case starts without this grenade in the pool.
    G_ReleaseEntity(g);
  }
  QzTest_FreshSettings();
}

TEST_F(GrenadeThrowback, PickingUpKeepsTheFuseLeftAndCreditsTheFirstThrower) {
  gentity* thrower = Player(2, 2);
  gentity* player = Player(1, 1);
  PlayerState& ps = player->gameClient->playerState;
  // With a scale of 1 the fuse passes through unchanged: 2500 at the throw, less the 700 that went
  // by, leaves 1800.
  ps.fuseTimeScale = 1.0f;
  gentity* g = Grenade(thrower, frag_, 2500);
  level.time += 700;
  Offer(player, g);
  G_ClientEvent(player, &ps, kSwitchOffhandEvent, static_cast<int32_t>(frag_), level.time);
  EXPECT_EQ(g->isLive, 0);  // taken off the ground
  // The number of the entity that threw first, not of the player who now holds the grenade.
  EXPECT_EQ(ps.returnGrenadeOwner, 2);
  EXPECT_EQ(ps.offhandWeapon, frag_);
  EXPECT_EQ(ps.fuseTimeLeft, 1800);
  // Taking the grenade uses up the offer. From here the owner field, no longer "none", shows that
  // one is in hand.
  EXPECT_EQ(BG_ReturnGrenadeEnt(&ps), NoEntityNumber);
  // A faster throw rate shortens the count.
  gentity* again = Grenade(thrower, frag_, 2000);
  // The first pickup left 2 here, which would mean a grenade is still in hand, so it is cleared
  // before the second one.
  ps.returnGrenadeOwner = NoEntityNumber;
  ps.fuseTimeScale = 2.0f;
  Offer(player, again);
  G_ClientEvent(player, &ps, kSwitchOffhandEvent, static_cast<int32_t>(frag_), level.time);
  // The time left is divided by the scale: 2000 / 2 = 1000.
  EXPECT_EQ(ps.fuseTimeLeft, 1000);
}

TEST_F(GrenadeThrowback, OwnerlessGrenadesCountForTheWorld) {
  gentity* player = Player(1, 1);
  PlayerState& ps = player->gameClient->playerState;
  gentity* g = Grenade(nullptr, frag_, 2000);
  Offer(player, g);
  G_ClientEvent(player, &ps, kSwitchOffhandEvent, static_cast<int32_t>(frag_), level.time);
  EXPECT_EQ(g->isLive, 0);
  // The world's number stands in for the missing thrower. "None" would not do, since it means that
  // no returned grenade is in hand.
  EXPECT_EQ(ps.returnGrenadeOwner, WorldEntityNumber);
}

TEST_F(GrenadeThrowback, GrenadesThatCannotBeTakenStayWhereTheyAre) {
  // Each flag spoils one condition of an offer that would otherwise be accepted, so each row tests
  // a single reason for refusal.
  struct Case {
    const char* what;
    bool smoke, noOffer, dead, fuseless;
  } cases[] = {
      {"not a frag", true, false, false, false},
      {"nothing offered", false, true, false, false},
      {"the picker is dead", false, false, true, false},
      {"no fuse", false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* player = Player(1, 1);
    PlayerState& ps = player->gameClient->playerState;
    // Player does not reset this field, and the check after the event needs a known starting
    // value.
    ps.fuseTimeLeft = 0;
    gentity* g = Grenade(Player(2, 2), c.smoke ? smoke_ : frag_, 2000);
    Offer(player, g);
    if (c.noOffer) BG_SetReturnGrenadeEnt(&ps, NoEntityNumber);
    if (c.dead) player->health = 0;
    // The offer made above still states a fuse of 2000. Only the grenade's own think time is
    // cleared, so the refusal has to come from the grenade and not from the offer.
    if (c.fuseless) g->nextThinkTime = 0;
    G_ClientEvent(player, &ps, kSwitchOffhandEvent, static_cast<int32_t>(g->entityState.weapon), level.time);
    EXPECT_EQ(g->isLive, 1);
    EXPECT_EQ(ps.returnGrenadeOwner, NoEntityNumber);
    EXPECT_EQ(ps.fuseTimeLeft, 0);
    G_ReleaseEntity(g);
  }
}

// A single concrete slab whose top face is at height 0, so the grenades placed at height 8 lie
// just above the floor with nothing between them and the player.
constexpr const char* kFloorMap = R"(
name maps/mp/throwback.d3dbsp
world -1024 -1024 -128 1024 1024 512
material concrete 0x200000 1
box -1024 -1024 -128 1024 1024 0 mat concrete
entity classname worldspawn
)";

// The per-frame use search on a floor: a live grenade nearby is offered for pickup.
class GrenadeOffer : public GrenadeThrowback {
 protected:
  void SetUp() override {
    // The hunk lasts from test to test, so it is set up only if nothing has done so yet.
    if (!g_hunk.base) Hunk_Init();
    GrenadeThrowback::SetUp();
    CmsMap map;
    std::string error;
    // If the map fails to build, this ends SetUp and the test body is skipped, but TearDown still
    // runs; image_ is then empty and resetting it does no harm.
    ASSERT_TRUE(CMS_BuildFromText(kFloorMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    G_InstallEntitySideCallbacks();
  }
  void TearDown() override {
    // The entities are cleared by the base class first, while the map they were linked into is
    // still installed.
    GrenadeThrowback::TearDown();
    image_.reset();
  }
  CmsImageHandle image_;
};

TEST_F(GrenadeOffer, ALiveGrenadeAtTheFeetIsOfferedForThisFrame) {
  gentity* player = Player(1, 1);
  PlayerState& ps = player->gameClient->playerState;
  gentity* g = Grenade(Player(2, 2), frag_, 2000);
  const float at[3] = {40, 0, 8};
  G_SetEntityOrigin(g, at);
  // Linking comes after the move, so that the world files the grenade under its new position,
  // where the search looks for it.
  SV_LinkWorldEntity(&g->world);
  level.time += 300;
  G_PlayerUpdateUseTarget(player);
  EXPECT_EQ(ps.useEnt, G_EntityNumber(g));
  EXPECT_EQ(PS_Word(&ps, PS_HINT_TYPE_OFFSET), 5);
  EXPECT_EQ(BG_ReturnGrenadeEnt(&ps), G_EntityNumber(g));
  // The grenade was due at 12000 and the clock now reads 10300, which leaves 1700.
  EXPECT_EQ(ps.returnGrenadeFuse, 1700);
  EXPECT_EQ(ps.returnGrenadeWeapon, frag_);
  EXPECT_TRUE(BG_PlayerHasWeaponSlot(&ps, frag_));  // given so that it can be thrown
  // Gone the next frame: the offer ends with it.
  G_ReleaseEntity(g);
  G_PlayerUpdateUseTarget(player);
  EXPECT_EQ(BG_ReturnGrenadeEnt(&ps), NoEntityNumber);
  EXPECT_EQ(ps.returnGrenadeFuse, 0);
  EXPECT_EQ(ps.returnGrenadeWeapon, 0u);
}

// An owner other than "none" means that a picked-up grenade is in hand. The search finds nothing
// on the ground here, yet it must not clear the fuse and weapon as it does when a mere offer ends.
TEST_F(GrenadeOffer, AGrenadeInHandKeepsItsFuseAndWeapon) {
  gentity* player = Player(1, 1);
  PlayerState& ps = player->gameClient->playerState;
  ps.returnGrenadeOwner = 2;
  ps.returnGrenadeFuse = 900;
  ps.returnGrenadeWeapon = frag_;
  G_PlayerUpdateUseTarget(player);
  EXPECT_EQ(ps.returnGrenadeFuse, 900);
  EXPECT_EQ(ps.returnGrenadeWeapon, frag_);
}

TEST_F(GrenadeOffer, AGrenadeOutOfTheInnerRadiusIsNotOffered) {
  gentity* player = Player(1, 1);
  PlayerState& ps = player->gameClient->playerState;
  gentity* g = Grenade(Player(2, 2), frag_, 2000);
  // The distance is 100 units, against the 40 at which the same grenade is offered.
  const float at[3] = {100, 0, 8};
  G_SetEntityOrigin(g, at);
  SV_LinkWorldEntity(&g->world);
  // The cleared state holds 0 here, which is an entity number, so the field is set to "none"
  // before the search.
  ps.useEnt = NoEntityNumber;
  G_PlayerUpdateUseTarget(player);
  EXPECT_EQ(ps.useEnt, NoEntityNumber);
  EXPECT_EQ(BG_ReturnGrenadeEnt(&ps), NoEntityNumber);
}

TEST_F(GrenadeOffer, AKnifeOnTheGroundIsOfferedWhileThereIsRoomForIt) {
  struct Case {
    const char* what;
    bool held;
    int32_t clip;
    bool offered;
  } cases[] = {{"room for one more", true, 1, true}, {"a full clip", true, 3, false}, {"not held", false, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* player = Player(1, 1);
    PlayerState& ps = player->gameClient->playerState;
    // The same client slot serves all rows. Without this the knife given in the first two would
    // still be held in the "not held" row.
    std::memset(ps.heldWeapons, 0, sizeof(ps.heldWeapons));
    if (c.held) {
      ASSERT_TRUE(BG_GivePlayerWeapon(&ps, knife_));
      BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(knife_, false), 0, c.clip);
    }
    gentity* k = Grenade(Player(2, 2), knife_, 2000);
    const float at[3] = {40, 0, 8};
    G_SetEntityOrigin(k, at);
    SV_LinkWorldEntity(&k->world);
    ps.useEnt = NoEntityNumber;
    G_PlayerUpdateUseTarget(player);
    EXPECT_EQ(ps.useEnt == G_EntityNumber(k), c.offered);
    // A knife shows the same hint type, 5, as a live grenade; with nothing offered the word is 0.
    EXPECT_EQ(PS_Word(&ps, PS_HINT_TYPE_OFFSET), c.offered ? 5 : 0);
    EXPECT_EQ(BG_ReturnGrenadeEnt(&ps), NoEntityNumber);  // a knife is picked up, not thrown back
    G_ReleaseEntity(k);
  }
}

}  // namespace

namespace {

// Walking over a live grenade or a thrown knife: the touch sees a missile, whose per-kind
// fields are its flight state and not an item's ammunition, so nothing is taken from it and
// its flight is left as it was. Only the use (the throw back, the knife pickup) takes it.
TEST_F(GrenadeThrowback, WalkingOverAMissileTakesNothingAndLeavesItFlying) {
  struct Case {
    const char* what;
    bool knife;
  } cases[] = {{"a live frag grenade", false}, {"a thrown knife", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gentity* player = Player(1, 1);
    PlayerState& ps = player->gameClient->playerState;
    std::memset(ps.heldWeapons, 0, sizeof(ps.heldWeapons));
    const uint32_t weapon = c.knife ? knife_ : frag_;
    ASSERT_TRUE(BG_GivePlayerWeapon(&ps, weapon));
    // One round in the clip and none in reserve leaves the knife room for more, so an unchanged
    // count cannot be put down to a full clip.
    BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(weapon, false), 0, 1);
    BG_SetReserveAmmo(&ps, BG_GetWeaponAmmoIndex(weapon, false), 0);
    gentity* g = Grenade(Player(2, 2), weapon, 2000);
    // Flight state whose words all happen to read as the weapon the player holds: read as
    // ammunition records, they would be a stock of that weapon to take.
    uint8_t flight[sizeof(g->kindData.words)];
    // The real flight words are kept aside and put back before the release, so that the entity is
    // freed with its own state and not with the weapon numbers written below.
    std::memcpy(flight, g->kindData.words, sizeof(flight));
    for (int32_t& w : g->kindData.words) w = static_cast<int32_t>(weapon);
    uint8_t before[sizeof(g->kindData)];
    std::memcpy(before, &g->kindData, sizeof(before));
    // A copy of the whole player state, compared byte for byte after the touch, also catches
    // changes to fields that the other checks do not name.
    const PlayerState was = ps;
    // The last argument tells the two ways in apart: 1 is a touch, and the knife test below passes
    // 0 for a use.
    G_ItemTouch(g, player, 1);
    EXPECT_EQ(g->isLive, 1);
    EXPECT_EQ(std::memcmp(before, &g->kindData, sizeof(before)), 0);
    EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, weapon, false, 0), 1);
    EXPECT_EQ(std::memcmp(&was, &ps, sizeof(ps)), 0) << "no ammunition and no pickup event";
    std::memcpy(g->kindData.words, flight, sizeof(flight));
    G_ReleaseEntity(g);
  }
}

// The use on a thrown knife still takes it, with one round.
TEST_F(GrenadeThrowback, UsingAThrownKnifeTakesItWithOneRound) {
  gentity* player = Player(1, 1);
  PlayerState& ps = player->gameClient->playerState;
  std::memset(ps.heldWeapons, 0, sizeof(ps.heldWeapons));
  ASSERT_TRUE(BG_GivePlayerWeapon(&ps, knife_));
  // One round held out of a clip of 3 leaves room, so taking the knife must bring the count to 1 +
  // 1 = 2.
  BG_SetClipAmmo(&ps, BG_GetWeaponClipIndex(knife_, false), 0, 1);
  gentity* k = Grenade(Player(2, 2), knife_, 2000);
  G_ItemTouch(k, player, 0);
  EXPECT_EQ(k->isLive, 0);
  EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, knife_, false, 0), 2);
}

}  // namespace
