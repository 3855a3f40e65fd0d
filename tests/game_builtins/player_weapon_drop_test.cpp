// Putting a held weapon in hand at once, and dropping weapons and scavenger bags, through the
// interpreter on a client, an agent and a plain entity.
#include "player_weapon_fixture.h"

#include <fstream>
#include <iterator>

#include "anim/bone_mask.h"
#include "anim/dobj.h"
#include "core/math.h"
#include "common/error_trap.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_bullet.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_settings.h"
#include "game/world/items/g_item_motion.h"
#include "game/world/items/g_weapon_item.h"

namespace {

using playermethods::CamoLists;
using playermethods::MethodCall;
using playermethods::Weapon;

constexpr uint32_t kGive = 0x8302, kImmediate = 0x8245, kDrop = 0x8246, kDropScavenger = 0x8247,
                   kFinishDamage = 0x8260, kCloneBody = 0x8267;

std::string S(const char* text) { return std::string("83 \"") + text + "\""; }
std::string I(int32_t n) { return "159 " + std::to_string(n); }

void EveryWeaponHasAWorldModel(uint32_t, bool, WeaponItemValues* out) {
  *out = {};
  out->hasWorldModel = true;
  out->dropAmmoMin = out->dropAmmoMax = 10;
  out->clipPercentMin = out->clipPercentMax = 100;
}

class PlayerWeaponDrop : public playermethods::PlayerMethodFixture {
 protected:
  void SetUp() override {
    G_SetWeaponItemValuesSource(EveryWeaponHasAWorldModel);
    PlayerMethodFixture::SetUp();
    G_RegisterDvars();  // the drop speeds
  }
  void TearDown() override {
    G_FreeHitLocationTable();
    PlayerMethodFixture::TearDown();
    G_SetWeaponItemValuesSource(nullptr);
  }

  std::vector<std::pair<FFWWeaponDescription, CamoLists>> Weapons() override {
    FFWWeaponDescription rifle = Weapon("rifle_mp", 0);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_WEAPON_TYPE, 1);  // bullets
    FFW_PutI32(&rifle.header, FFW_WEAPON_CLIP_SIZE, 30);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_MAX_AMMO, 120);
    FFWWeaponDescription pistol = Weapon("pistol_mp", 0);
    FFW_PutI32(&pistol.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
    FFW_PutI32(&pistol.header, FFW_WEAPON_CLIP_SIZE, 12);
    FFW_PutI32(&pistol.def, FFW_WEAPDEF_MAX_AMMO, 48);
    FFWWeaponDescription shown = Weapon("shown_mp", 0);
    FFW_PutI32(&shown.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
    FFW_PutI32(&shown.header, FFW_WEAPON_CLIP_SIZE, 30);
    FFW_PutI32(&shown.def, FFW_WEAPDEF_MAX_AMMO, 120);
    FFWWeaponDescription railed = rifle;
    railed.name = "railed_mp";
    return {
        {rifle, {{0}}},
        {pistol, {{0}}},
        {Weapon("altonly_mp", 3), {{0}}},
        {Weapon("bag_mp", 5), {{0}}},
        // World models for variants 0 and 3; variant 5 has none of its own.
        {shown, {{0, 3, 5}, {0, 3}}},
        {railed, {{0}, {0}, {}, false, {"tag_rail", "tag_sight_on", "tag_sight_off"}}},
    };
  }

  void AddZoneContent(FFWZone* zone) override {
    std::ifstream file(std::string(QZ_SOURCE_DIR) + "/content/raw/mp_lochit_dmgtable.txt");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error;
    ASSERT_TRUE(FFW_AddRawFile(zone, HIT_LOCATION_TABLE_FILE, text.data(), text.size(), &error)) << error;
  }

  // FinishDamage on self by self with the weapon, means of death and location.
  static MethodCall Hit(const char* name, const char* weapon, const char* mod, const char* location) {
    return {name,
            kFinishDamage,
            {"65", "65", "159 10", "159 0", S(mod), S(weapon), "86 1 2 3", "86 0 0 1", S(location), "159 0",
             "159 0"}};
  }

  std::vector<MethodCall> Calls() override {
    return {
        {"give_rifle", kGive, {S("rifle_mp")}},
        {"give_pistol", kGive, {S("pistol_mp")}},
        {"give_altonly", kGive, {S("altonly_mp")}},
        {"now_rifle", kImmediate, {S("rifle_mp")}},
        {"now_pistol", kImmediate, {S("pistol_mp")}},
        {"now_unknown", kImmediate, {S("nosuch_mp")}},
        {"drop_rifle", kDrop, {S("rifle_mp")}},
        {"give_shown", kGive, {S("shown_mp")}},
        {"drop_shown", kDrop, {S("shown_mp")}},
        {"give_shown3", kGive, {S("shown_mp"), I(3)}},
        {"drop_shown3", kDrop, {S("shown_mp+camo03")}},
        {"give_shown5", kGive, {S("shown_mp"), I(5)}},
        {"drop_shown5", kDrop, {S("shown_mp+camo05")}},
        {"drop_pistol", kDrop, {S("pistol_mp")}},
        {"give_railed", kGive, {S("railed_mp")}},
        {"drop_railed", kDrop, {S("railed_mp")}},
        {"drop_unknown", kDrop, {S("nosuch_mp")}},
        {"drop_altonly", kDrop, {S("altonly_mp")}},
        {"bag", kDropScavenger, {S("bag_mp")}},
        {"bag_of_rifle", kDropScavenger, {S("rifle_mp")}},
        {"bag_unknown", kDropScavenger, {S("nosuch_mp")}},
        {"clone", kCloneBody, {"159 200"}},
        Hit("hit_rifle", "rifle_mp", "MOD_RIFLE_BULLET", "torso_upper"),
        Hit("hit_head", "pistol_mp", "MOD_HEAD_SHOT", "head"),
        Hit("hit_pistol", "pistol_mp", "MOD_PISTOL_BULLET", "torso_upper"),
        Hit("hit_armor", "rifle_mp", "MOD_RIFLE_BULLET", "armor"),
        Hit("hit_explosive", "rifle_mp", "MOD_EXPLOSIVE", "torso_upper"),
        Hit("hit_unarmed", "none", "MOD_RIFLE_BULLET", "torso_upper"),
    };
  }

  // The entity number a call returned, -1 for anything else.
  static int32_t EntityResult(const std::string& name) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(name.c_str()));
    int32_t n = -1;
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY)
      n = static_cast<int32_t>(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    Scr_Release(v);
    return n;
  }
};

TEST_F(PlayerWeaponDrop, ImmediateSwitchNeedsAHeldWeaponAndReadiesItAtOnce) {
  ASSERT_EQ(Run("give_rifle"), 0u);
  ASSERT_EQ(Run("give_pistol"), 0u);
  Player().currentWeapon = Packed("rifle_mp");
  Player().weaponHands[0].state = WS_LOWER;
  Player().weaponHands[0].stateTimer = 900;
  Player().weaponSlots[1].dualWield = 1;
  Player().weaponSlots[1].raisedBefore = 1;
  const size_t before = Commands().size();
  EXPECT_EQ(Run("now_pistol"), 0u);
  EXPECT_EQ(Player().currentWeapon, Packed("pistol_mp"));  // not waiting for the client
  EXPECT_EQ(Player().weaponHands[0].state, WS_IDLE);
  EXPECT_EQ(Player().weaponHands[0].stateTimer, 0);
  EXPECT_EQ(Player().dualWieldActive, 1);
  EXPECT_EQ(Player().weaponSlots[1].raisedBefore, 0);
  EXPECT_EQ(Player().weaponSlots[1].altMode, 0);
  ASSERT_EQ(Commands().size(), before + 1);
  EXPECT_EQ(Commands().back(), "a " + std::to_string(Packed("pistol_mp")));

  // Weapons not held and unknown names are refused and change nothing.
  g_clients[0].playerState.heldWeapons[0] = 0;
  EXPECT_EQ(Run("now_rifle"), 1u);
  EXPECT_EQ(Run("now_unknown"), 1u);
  EXPECT_EQ(Player().currentWeapon, Packed("pistol_mp"));

  // An agent switches without a command; a plain entity is refused.
  g_agents[0].ps.heldWeapons[0] = Packed("rifle_mp");
  EXPECT_EQ(Run("now_rifle", kAgentEntity), 0u);
  EXPECT_EQ(g_agents[0].ps.currentWeapon, Packed("rifle_mp"));
  EXPECT_EQ(Commands().size(), before + 1);
  EXPECT_EQ(Run("now_rifle", G_EntityNumber(G_Spawn())), 1u);
}

TEST_F(PlayerWeaponDrop, DroppingTakesTheWeaponIntoAnItemWithItsAmmo) {
  ASSERT_EQ(Run("give_rifle"), 0u);
  EXPECT_EQ(Run("drop_rifle"), 0u);
  const int32_t item = EntityResult("drop_rifle");
  ASSERT_GT(item, kAgentEntity);
  EXPECT_FALSE(GScr_PlayerHoldsWeapon(&Player(), Packed("rifle_mp")));
  gentity& e = g_entities[item];
  EXPECT_TRUE(e.gameFlags & GFL_WEAPON_ITEM);
  EXPECT_EQ(G_WeaponItem(&e)->itemWeapon, Packed("rifle_mp"));
  EXPECT_EQ(G_WeaponItem(&e)->ammo[0].weapon, Packed("rifle_mp"));

  EXPECT_EQ(EntHandle_Get(&e.carrierEntity), nullptr);
}

// Dropped by a player standing on a moving platform, the weapon rides it while it falls: its
// first frame carries it the platform's ten units along.
TEST_F(PlayerWeaponDrop, AWeaponDroppedOnAMovingPlatformRidesItWhileItFalls) {
  ASSERT_EQ(Run("give_rifle"), 0u);
  gentity* platform = G_Spawn();
  ASSERT_GE(G_EntityNumber(platform), ENTITY_FIRST_GENERAL);
  platform->entityState.kind = ET_SCRIPTMOVER;
  platform->entityState.positionTrajectory.type = TRAJ_LINEAR;
  platform->entityState.positionTrajectory.delta[0] = 200.0f;  // ten units a frame
  Player().groundEntity = G_EntityNumber(platform);
  EXPECT_EQ(Run("drop_rifle"), 0u);
  const int32_t n = EntityResult("drop_rifle");
  ASSERT_GT(n, kAgentEntity);
  gentity& item = g_entities[n];
  EXPECT_EQ(EntHandle_Get(&item.carrierEntity), platform);
  const Trajectory& t = item.entityState.positionTrajectory;
  ASSERT_EQ(t.type, TRAJ_GRAVITY);  // falling, not a physics object
  float base[3];
  Math_Vec3Copy(t.base, base);
  G_RunItem(&item);
  ASSERT_TRUE(item.isLive);
  EXPECT_FLOAT_EQ(t.base[0], base[0] + 10.0f);
  EXPECT_FLOAT_EQ(t.base[1], base[1]);
  EXPECT_FLOAT_EQ(t.base[2], base[2]);
}

// With the world models the definitions hold: a dropped weapon lies there as its world model,
// and a weapon without one stops the level.
TEST_F(PlayerWeaponDrop, ADroppedWeaponShowsItsWorldModelAndOneWithoutStopsTheLevel) {
  G_SetWeaponItemValuesSource(nullptr);
  struct Case {
    const char *give, *drop, *model;
  } cases[] = {
      {"give_shown", "drop_shown", "shown_mp_s0"},
      {"give_shown3", "drop_shown3", "shown_mp_s3"},  // its variant's own model
      {"give_shown5", "drop_shown5", "shown_mp_s0"},  // none of its own: variant 0's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    ASSERT_EQ(Run(c.give), 0u);
    EXPECT_EQ(Run(c.drop), 0u);
    const int32_t item = EntityResult(c.drop);
    ASSERT_GT(item, kAgentEntity);
    const DObj* obj = DObj_GetForEntity(&g_entities[item]);
    ASSERT_NE(obj, nullptr);
    EXPECT_STREQ(DObj_GetRootModelName(obj), c.model);
  }

  ASSERT_EQ(Run("give_rifle"), 0u);
  EXPECT_TRUE(QzTest_Unwound([&] { Run("drop_rifle"); }));
  const std::string message = Com_GetErrorMessage();
  EXPECT_NE(message.find("No world model loaded for entity"), std::string::npos) << message;
  EXPECT_NE(message.find("with model rifle_mp"), std::string::npos) << message;
  Com_ResetErrorStateForTest();
}

// A dropped weapon's model shows the parts its attachments show: without a scope or an
// alternate mode, the iron sight stands up and the rail and folded sight are hidden.
TEST_F(PlayerWeaponDrop, ADroppedWeaponsModelShowsThePartsOfItsAttachments) {
  ASSERT_EQ(Run("give_railed"), 0u);
  EXPECT_EQ(Run("drop_railed"), 0u);
  const int32_t item = EntityResult("drop_railed");
  ASSERT_GT(item, kAgentEntity);
  const DObj* obj = DObj_GetForEntity(&g_entities[item]);
  ASSERT_NE(obj, nullptr);
  uint32_t hidden[8];
  DObj_GetHiddenParts(obj, hidden);
  struct Case {
    const char* tag;
    bool hidden;
  };
  for (const Case& c : {Case{"tag_rail", true}, Case{"tag_sight_off", true}, Case{"tag_sight_on", false}}) {
    SCOPED_TRACE(c.tag);
    uint8_t bone = BONE_INDEX_UNSET;
    ASSERT_TRUE(DObj_FindBoneByName(obj, ScrStr_FindLowercase(c.tag), &bone));
    EXPECT_EQ(BoneMask_Test(hidden, bone), c.hidden);
  }
}

TEST_F(PlayerWeaponDrop, DropRefusalsAndNothingToDrop) {
  struct Case {
    const char* call;
    uint32_t errors;
  };
  // A name that is no weapon and a weapon not held drop nothing; an alternate-mode weapon is
  // refused.
  for (const Case& c : {Case{"drop_unknown", 0}, Case{"drop_pistol", 0}, Case{"drop_altonly", 1}}) {
    EXPECT_EQ(Run(c.call), c.errors) << c.call;
    EXPECT_EQ(EntityResult(c.call), -1) << c.call;
  }
  EXPECT_EQ(Run("drop_rifle", G_EntityNumber(G_Spawn())), 1u);
}

TEST_F(PlayerWeaponDrop, ScavengerBagsOnlyForScavengerWeapons) {
  EXPECT_EQ(Run("bag"), 0u);
  const int32_t bag = EntityResult("bag");
  ASSERT_GT(bag, kAgentEntity);
  EXPECT_EQ(G_WeaponItem(&g_entities[bag])->itemWeapon, Packed("bag_mp"));
  // Client 0 has no scavenger perk, so the bag is hidden from it.
  EXPECT_TRUE(g_entities[bag].hiddenFromClients[0] & 1u);
  EXPECT_EQ(Run("bag_of_rifle"), 1u);
  EXPECT_EQ(Run("bag_unknown"), 1u);
  EXPECT_EQ(Run("bag", kAgentEntity), 0u);
}

TEST_F(PlayerWeaponDrop, ABodyCloneTakesThePlayersPlaceAndMotionUntilItsLifeRunsOut) {
  gentity& self = g_entities[0];
  const float at[3] = {10.0f, 20.0f, 30.0f};
  G_SetEntityOrigin(&self, at);
  self.world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
  self.entityState.stateFlags = 0x10000002u | 0x8u;
  Player().velocity[0] = 300.0f;
  Player().velocity[1] = -300.0f;
  Player().velocity[2] = 50.0f;
  level.time = 2000;
  EXPECT_EQ(Run("clone"), 0u);
  const int32_t n = EntityResult("clone");
  ASSERT_GE(n, ENTITY_FIRST_CLONE);
  ASSERT_LT(n, ENTITY_FIRST_CLONE + CORPSE_SLOT_COUNT);
  gentity& clone = g_entities[n];
  EXPECT_EQ(clone.entityState.kind, ET_PLAYER_CORPSE);
  EXPECT_EQ(clone.entityState.stateFlags & ~2u, 0x140008u);  // the group mark and toggle are not copied
  EXPECT_EQ(clone.world.origin[2], 30.0f);
  const Trajectory& t = clone.entityState.positionTrajectory;
  EXPECT_EQ(t.type, TRAJ_GRAVITY);
  EXPECT_EQ(t.startTime, 2000);
  EXPECT_EQ(t.delta[0], 80.0f);  // capped by the clone velocity setting
  EXPECT_EQ(t.delta[1], -80.0f);
  EXPECT_EQ(t.delta[2], 50.0f);  // not capped
  EXPECT_EQ(clone.world.contents, 0x4008000);
  EXPECT_EQ(clone.handlerRow, ENT_HANDLER_BODY_CLONE);
  EXPECT_EQ(clone.nextThinkTime, 2200);
  const int32_t slot = g_clients[0].frame.corpseIndex;  // the player's latest clone
  ASSERT_GE(slot, 0);
  ASSERT_LT(slot, CORPSE_SLOT_COUNT);
  EXPECT_EQ(g_playerCorpseSlots[slot].entityNumber, n);

  // Its think: no longer blocking.
  g_entityHandlers[ENT_HANDLER_BODY_CLONE].onThink(&clone);
  EXPECT_EQ(clone.world.contents, 0x4000000);
  EXPECT_EQ(clone.entityState.stateFlags & 0x100000u, 0u);
  EXPECT_EQ(clone.world.serverFlags, 0);

  // Only clients leave clones.
  EXPECT_EQ(Run("clone", kAgentEntity), 1u);
  for (PlayerCorpseSlot& s : g_playerCorpseSlots) s.entityNumber = -1;
  level.time = 0;
}

// The bullet-hit event entities spawned since the given entity number: event, flags word and
// the two hidden-client words.
struct HitEvent {
  int32_t event, flags;
  uint32_t hidden0;
};
std::vector<HitEvent> HitEventsFrom(int32_t first) {
  std::vector<HitEvent> out;
  for (int32_t n = first; n < ENTITY_COUNT; ++n) {
    const gentity& e = g_entities[n];
    if (!e.isLive || e.entityState.kind < ET_EVENTS) continue;
    out.push_back({e.entityState.kind - ET_EVENTS, e.entityState.typeWords[BULLET_EVENT_WORD_FLAGS],
                   e.hiddenFromClients[0]});
  }
  return out;
}

TEST_F(PlayerWeaponDrop, ScriptedBulletDamageShowsTheHitToOthersAndToTheVictim) {
  G_LoadHitLocationTable();
  struct Case {
    const char* call;
    std::vector<int32_t> events;  // for the others, then for the victim alone
    int32_t flags;
  };
  const Case cases[] = {
      {"hit_rifle", {EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_LARGE}, 0},
      {"hit_head", {EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_SMALL}, 1},
      {"hit_pistol", {EV_BULLET_HIT, EV_BULLET_HIT_CLIENT_SMALL}, 0},
      {"hit_armor", {}, 0},      // armour and soft hits show their own impacts
      {"hit_explosive", {}, 0},  // not a bullet's means of death
      {"hit_unarmed", {}, 0},    // no weapon
  };
  for (const Case& c : cases) {
    g_entities[0].health = 1000;
    const int32_t first = G_EntityNumber(G_Spawn());
    EXPECT_EQ(Run(c.call), 0u) << c.call;
    const std::vector<HitEvent> events = HitEventsFrom(first);
    ASSERT_EQ(events.size(), c.events.size()) << c.call;
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].event, c.events[i]) << c.call;
      EXPECT_EQ(events[i].flags, c.flags) << c.call;
      // The first is hidden from the victim (client 0) only, the second shown to it only.
      EXPECT_EQ(events[i].hidden0, i == 0 ? 1u : ~1u) << c.call;
    }
    for (int32_t n = first; n < ENTITY_COUNT; ++n) g_entities[n].isLive = 0;
  }
}

}  // namespace

namespace {

TEST_F(PlayerWeaponDrop, ScriptedDamageFlinchesThePlayerAndALethalHitIsMarkedKilling) {
  G_LoadHitLocationTable();
  struct Case {
    int32_t health;
    int32_t othersFlags;  // of the event the others see; the victim's own stays unmarked
  };
  const Case cases[] = {{1000, 0}, {5, 0x2}};
  for (const Case& c : cases) {
    g_entities[0].health = c.health;
    g_clients[0].playerState.hitSlowTimer = 0;
    g_clients[0].playerState.flinchRequest = 0;
    const int32_t first = G_EntityNumber(G_Spawn());
    EXPECT_EQ(Run("hit_rifle"), 0u) << c.health;
    // Ten points of damage, a hundred each, held to the cap.
    EXPECT_EQ(g_clients[0].playerState.hitSlowTimer, 750) << c.health;
    EXPECT_EQ(g_clients[0].playerState.flinchRequest, 1) << c.health;
    const std::vector<HitEvent> events = HitEventsFrom(first);
    ASSERT_EQ(events.size(), 2u) << c.health;
    EXPECT_EQ(events[0].flags, c.othersFlags) << c.health;
    EXPECT_EQ(events[1].flags, 0) << c.health;
    for (int32_t n = first; n < ENTITY_COUNT; ++n) g_entities[n].isLive = 0;
  }
}

}  // namespace
