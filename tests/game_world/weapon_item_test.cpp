// Weapon items: the dropped-weapon slot choice, random and dropped ammunition, scavenger bag
// visibility; item motion (fall, rest, platforms, walls, the floor drop); pickups by touch and
// by use with the swap.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/dvar.h"
#include "core/threads.h"
#include "core/math.h"
#include "game/shared/bg_perks.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_ammo.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_spawn.h"
#include "game/world/g_spawn_vars.h"
#include "game/world/g_tag_link.h"
#include "game/world/items/g_item_ammo.h"
#include "game/world/items/g_item_motion.h"
#include "game/world/items/g_item_pickup.h"
#include "game/world/items/g_weapon_item.h"
#include "game_shared/weapon_fixture.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "mover_world_fixture.h"

using namespace weapontest;

namespace {

// Weapon items are taken through their whole life: dropped into a limited pool, filled with
// ammunition, moved by G_RunItem, then picked up by touch or by use. The fixtures load small
// weapon definitions, register them and install a source of item values, which is g_values in most
// tests. Tests usually give a client weapons with Hold, create an item with Dropped, overwrite its
// ammunition record and compare the player and the item afterwards. Time matters in many of them,
// because a fresh drop is treated differently, so they advance level.time before running a think
// or dropping again.
WeaponItemValues g_values;
// The weapon and mode are ignored, so every weapon gets the same values, and a test changes them
// for later calls by writing to g_values.
void TestValues(uint32_t, bool, WeaponItemValues* out) { *out = g_values; }
// The values the definitions give, as if every weapon had its world model.
void ShownWeaponValues(uint32_t weapon, bool alt, WeaponItemValues* out) {
  *out = {};
  out->hasWorldModel = true;
  out->replaceable = true;
  // The minimum stays 0 from the reset above, so the drop range runs from 0 to the weapon's own
  // maximum.
  out->dropAmmoMax = BG_GetWeaponMaxAmmo(weapon, alt);
  out->clipPercentMin = out->clipPercentMax = 100;
}

FFWWeaponDescription Counts(const char* name, int32_t clip, int32_t cap, int32_t maxAmmo) {
  FFWWeaponDescription w = Weapon(name);
  // The clip size belongs to the header, while the cap and the maximum belong to the definition.
  FFW_PutI32(&w.header, FFW_WEAPON_CLIP_SIZE, clip);
  FFW_PutI32(&w.def, FFW_WEAPDEF_AMMO_CAP, cap);
  FFW_PutI32(&w.def, FFW_WEAPDEF_MAX_AMMO, maxAmmo);
  FFW_PutU8(&w.def, FFW_WEAPDEF_NO_ATTACHMENTS, 1);
  return w;
}

class WeaponItems : public movertest::MoverWorldOn<WeaponFixture> {
 protected:
  void SetUp() override {
    MoverWorldOn::SetUp();
    G_RegisterDvars();
    // The dvar must exist before it is set, so this follows G_RegisterDvars. A pool of 16 keeps
    // replacement out of the tests that do not lower it.
    SetMaxDropped(16);
    FFWWeaponDescription rifle = Counts("rifle", 30, 210, 120);
    FFWWeaponDescription smg = Counts("smg", 5, 100, 100);
    FFWWeaponDescription single = Counts("single", 1, 10, 10);
    FFWWeaponDescription bag = Counts("bag", 1, 1, 1);
    FFW_PutI32(&bag.def, FFW_WEAPDEF_INVENTORY_TYPE, 5);
    // Two clip-only mines under one shared cap of 2.
    FFWWeaponDescription claymore = Counts("claymore", 3, 3, 3);
    FFW_PutU8(&claymore.def, FFW_WEAPDEF_CLIP_ONLY, 1);
    claymore.sharedAmmoCapName = "mines";
    FFW_PutI32(&claymore.def, FFW_WEAPDEF_SHARED_AMMO_CAP, 2);
    // The copy is made after the cap's name and value are set, so both mines count against the
    // same cap: 2 rounds of one leave room for 0 of the other.
    FFWWeaponDescription c4 = claymore;
    c4.name = "c4";
    // Two snipers drawing on one stock.
    FFWWeaponDescription sniper = Counts("sniper", 5, 30, 20);
    sniper.ammoName = "sniper_ammo";
    FFW_PutU8(&sniper.def, FFW_WEAPDEF_LINKS_AMMO_BY_NAME, 1);
    // Copying keeps the ammunition name and the flag that links by it, so only the weapon's own
    // name differs.
    FFWWeaponDescription sniperB = sniper;
    sniperB.name = "sniper_b";
    Load({rifle, smg, single, bag, claymore, c4, sniper, sniperB});
    // Handles can be taken only after Load, and the tests use these packed values rather than bare
    // registry indices.
    sniper_ = Packed(Register("sniper"));
    sniperB_ = Packed(Register("sniper_b"));
    rifle_ = Packed(Register("rifle"));
    smg_ = Packed(Register("smg"));
    single_ = Packed(Register("single"));
    bag_ = Packed(Register("bag"));
    claymore_ = Packed(Register("claymore"));
    c4_ = Packed(Register("c4"));
    // g_values outlives a test, and several tests change it, so each one starts from the same
    // values again.
    g_values = {true, true, false, false, 0, 0, 100, 100};
    G_SetWeaponItemValuesSource(TestValues);
  }
  void TearDown() override {
    // The source is a global hook; without this reset it would still be TestValues in whatever
    // runs next.
    G_SetWeaponItemValuesSource(nullptr);
    MoverWorldOn::TearDown();
  }
  // As the server sets its own dvars.
  static void SetMaxDropped(int32_t n) {
    ThreadContext* context = Sys_GetThreadContext();
    const uint32_t mask = context->dvarChangeMask;
    // All change bits are opened for this one write and the previous mask is put back, so later
    // dvar writes meet the usual restrictions.
    context->dvarChangeMask = 0xFFFFFFFFu;
    Dvar_SetInt(g_maxDroppedWeapons, n);
    context->dvarChangeMask = mask;
  }
  // A playing client at the point.
  gentity* Playing(int32_t n, const float* at) {
    gentity* p = Player(n, at);
    g_clients[n].session.sessionState = 0;
    return p;
  }
  static void Hold(gentity* p, uint32_t w, int32_t clip, int32_t stock) {
    PlayerState* ps = &p->gameClient->playerState;
    // A failed assertion leaves only Hold, not the calling test, so the ammunition and the current
    // weapon stay unset while the test goes on.
    ASSERT_TRUE(BG_GivePlayerWeapon(ps, w));
    BG_SetClipAmmo(ps, BG_GetWeaponClipIndex(w, false), 0, clip);
    // The stock is written directly, without applying the cap, so a test can start with 300 rounds
    // of a weapon capped at 210.
    BG_SetReserveAmmo(ps, BG_GetWeaponAmmoIndex(w, false), stock);
    // The last weapon given is the current one, which the swap test relies on.
    ps->currentWeapon = w;
  }
  gentity* Dropped(uint32_t w, const float* at, gentity* dropper) {
    gentity* item = G_SpawnDroppedWeapon(w, dropper);
    // The origin is set before linking so that the item is linked at its final place.
    G_SetEntityOrigin(item, at);
    SV_LinkWorldEntity(&item->world);
    return item;
  }
  uint32_t rifle_ = 0, smg_ = 0, single_ = 0, bag_ = 0, claymore_ = 0, c4_ = 0, sniper_ = 0, sniperB_ = 0;
};

TEST_F(WeaponItems, AFullPoolReplacesTheItemFarthestFromThePlayingClients) {
  SetMaxDropped(2);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  gentity* world = &g_entities[WorldEntityNumber];
  const float near[3] = {50.0f, 0.0f, 0.0f}, far[3] = {-500.0f, 0.0f, 0.0f};
  gentity* a = Dropped(rifle_, far, world);
  gentity* b = Dropped(rifle_, near, world);
  // A second passes so that neither item counts as a fresh drop. With the client at the origin, a
  // is 500 units away and b is 50, so a goes and c takes slot 0.
  level.time += 1000;
  Playing(0, origin);
  gentity* c = Dropped(rifle_, near, world);
  EXPECT_FALSE(a->isLive);
  EXPECT_TRUE(b->isLive);
  EXPECT_EQ(EntHandle_Get(&level.levelEntityHandles[0]), c);

  // A drop of the last 50 ms scores 0: the older item goes even when it is nearer.
  level.time += 20;
  gentity* d = Dropped(rifle_, near, world);
  // Here c is 20 ms old, while b is more than a second old, so b goes and d takes its slot 1.
  EXPECT_FALSE(b->isLive);
  EXPECT_TRUE(c->isLive);

  // An item under pickup is spared; when all are spared the slot not holding it is taken.
  c->gameFlags |= GFL_PICKUP_IN_PROGRESS;
  // Now d is spared as well, because its weapon may not be replaced. With c held in slot 0 by the
  // pickup, slot 1 is taken and e lands there.
  g_values.replaceable = false;
  level.time += 1000;
  gentity* e = Dropped(rifle_, near, world);
  EXPECT_TRUE(c->isLive);
  EXPECT_FALSE(d->isLive);
  EXPECT_EQ(EntHandle_Get(&level.levelEntityHandles[1]), e);
}

TEST_F(WeaponItems, WithoutPlayingClientsTheLowestSlotGoes) {
  SetMaxDropped(2);
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* world = &g_entities[WorldEntityNumber];
  gentity* a = Dropped(rifle_, at, world);
  gentity* b = Dropped(rifle_, at, world);
  // Both items are old enough and no client gives a distance to compare, so only the slot order
  // decides and a, in slot 0, goes.
  level.time += 1000;
  Dropped(rifle_, at, world);
  EXPECT_FALSE(a->isLive);
  EXPECT_TRUE(b->isLive);
}

TEST_F(WeaponItems, RandomAmmunition) {
  struct Case {
    const char* name;
    uint32_t* weapon;
    bool dual;
    int32_t min, max, percent;
    int32_t clip, left, stock;
  };
  // Equal bounds make the random draw certain. A total of 12 with half clips of 5 gives a clip of
  // 3, as 2.5 goes up, and a stock of 9. Ten percent of a clip of one still gives 1 round. Between
  // -3 and -1 each draw is negative and ends as nothing.
  const Case cases[] = {
      {"dual, clip 5 at 100% of a total 7", &smg_, true, 7, 7, 100, 5, 2, 0},
      {"single hand", &smg_, false, 7, 7, 100, 5, 0, 2},
      {"half clips", &smg_, false, 12, 12, 50, 3, 0, 9},
      {"clip of one", &single_, false, 4, 4, 10, 1, 0, 3},
      {"nothing below zero", &smg_, false, -3, -1, 100, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_values.dualWieldAllowed = c.dual;
    g_values.dropAmmoMin = c.min;
    g_values.dropAmmoMax = c.max;
    g_values.clipPercentMin = g_values.clipPercentMax = c.percent;
    gentity* item = G_Spawn();
    // The flag is set in each case, so whether a left clip is filled depends on dualWieldAllowed:
    // 7 rounds split into 5 and 2 when it is on, or a clip of 5 and a stock of 2 when it is off.
    item->spawnflags = ITEM_SPAWN_DUAL_WIELD;
    const int32_t total = G_SetItemRandomAmmo(item, *c.weapon);
    const ItemAmmoRecord& r = G_WeaponItem(item)->ammo[0];
    EXPECT_EQ(r.clip, c.clip);
    EXPECT_EQ(r.leftClip, c.left);
    EXPECT_EQ(r.stock, c.stock);
    EXPECT_EQ(total, c.clip + c.left + c.stock);
  }
}

TEST_F(WeaponItems, ADropTakesTheDroppersSpareAmmunitionAndEmptyWeaponsVanish) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(1, at);
  Hold(p, rifle_, 12, 300);  // beyond the cap of 210 the remaining weapons cannot use
  gentity* item = G_DropPlayerWeapon(p, rifle_);
  ASSERT_NE(item, nullptr);
  const ItemAmmoRecord& r = G_WeaponItem(item)->ammo[0];
  EXPECT_EQ(r.clip, 12);
  EXPECT_EQ(r.stock, 300);  // nothing else of its ammunition stays held
  EXPECT_EQ(BG_GetWeaponSlotState(&g_clients[1].playerState, rifle_), nullptr);
  // The item remembers client 1 as its dropper, which is what keeps him from taking it straight
  // back.
  EXPECT_EQ(item->entityState.typeWords[ITEM_CLIENT_WORD], 1);
  EXPECT_EQ(item->handlerRow, ENT_HANDLER_WEAPON_ITEM_TIMED);

  EXPECT_EQ(G_DropPlayerWeapon(p, smg_), nullptr);  // not held
  // A weapon that is not held and one that is empty both return null, so the slot state below is
  // what shows that the empty one was really taken away.
  Hold(p, smg_, 0, 0);
  EXPECT_EQ(G_DropPlayerWeapon(p, smg_), nullptr);  // empty: taken away without an item
  EXPECT_EQ(BG_GetWeaponSlotState(&g_clients[1].playerState, smg_), nullptr);
}

// A dropped item names its weapon in both class names and gives those names back when it goes:
// every drop of a match would otherwise leave the name counted once more.
TEST_F(WeaponItems, AReleasedDroppedItemGivesBackItsClassNames) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* item = Dropped(rifle_, at, Playing(1, at));
  ASSERT_NE(item, nullptr);
  const ScrStringId name = item->classname;
  ASSERT_NE(name, 0u);
  EXPECT_EQ(item->code_classname, name);
  ScrStr_AddRef(name);  // keeps the name alive to count it
  const uint32_t held = ScrStr_GetRefCount(name);
  G_ReleaseEntity(item);
  // Two references go, one for classname and one for code_classname.
  EXPECT_EQ(ScrStr_GetRefCount(name), held - 2);
  // A second drop and release of the same weapon leaves the name counted as before it.
  const uint32_t before = ScrStr_GetRefCount(name);
  gentity* again = Dropped(rifle_, at, &g_entities[1]);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->classname, name);
  G_ReleaseEntity(again);
  EXPECT_EQ(ScrStr_GetRefCount(name), before);
  // This gives back the reference the test took for counting.
  ScrStr_Release(name);
}

// Scripts hear of every weapon a player loses: dropped, vanished empty, or pushed out by the
// shared cap of its kind.
TEST_F(WeaponItems, EveryWeaponTakenAwayIsToldToScripts) {
  Scr_InitSystem();
  Scr_CreateRootObjects();
  ASSERT_TRUE(Scr_IsRunning());
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(3, at);
  PlayerState* ps = &g_clients[3].playerState;
  // A log line starts with the number of the notified entity, here player 3.
  const std::string taken = "3 weapon_taken <other>";
  const auto takenCount = [&] {
    int32_t n = 0;
    // Lines are counted rather than searched for, so telling scripts twice about one loss would
    // fail as well.
    for (const std::string& e : log()) n += e == taken;
    return n;
  };

  Hold(p, rifle_, 12, 30);
  // The log is emptied after Hold, so only what the drop itself reports is counted.
  log().clear();
  ASSERT_NE(G_DropPlayerWeapon(p, rifle_), nullptr);
  EXPECT_EQ(takenCount(), 1) << "dropped with an item";

  Hold(p, smg_, 0, 0);
  log().clear();
  EXPECT_EQ(G_DropPlayerWeapon(p, smg_), nullptr);
  EXPECT_EQ(takenCount(), 1) << "empty: it vanishes";

  // The two mines hold 3 rounds under a shared cap of 2. The 2 rounds of c4 already fill it, so
  // giving the claymore 0 rounds leaves it none and it is taken away.
  Hold(p, c4_, 2, 0);
  Hold(p, claymore_, 1, 0);
  log().clear();
  EXPECT_EQ(G_GivePlayerAmmo(ps, claymore_, false, 0, false), 0);
  ASSERT_EQ(BG_GetWeaponSlotState(ps, claymore_), nullptr);
  EXPECT_EQ(takenCount(), 1) << "the shared cap left it no round";
}

TEST_F(WeaponItems, TheDroppersFirstSecondAndTheScavengerBag) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(2, at);
  Playing(3, at);
  const int32_t perk = BG_PerkIndexForName("specialty_scavenger");
  ASSERT_GE(perk, 0);
  // Perks are bits in 32-bit words: perk 37 would be bit 5 of word 1.
  g_clients[3].playerState.perks[perk >> 5] |= 1u << (perk & 31);
  gentity* bag = G_DropScavengerBag(p, bag_);
  // Bit n of the first word hides the bag from client n. Client 2 lacks the perk and client 3 has
  // it.
  EXPECT_EQ(bag->hiddenFromClients[0] & (1u << 2), 1u << 2);
  EXPECT_EQ(bag->hiddenFromClients[0] & (1u << 3), 0u);
  EXPECT_EQ(bag->entityState.typeWords[ITEM_CLIENT_WORD], 2);
  // The first think frees the dropper's hold and re-checks the bag every 50 ms.
  level.time += 1000;
  // Gaining the perk does not show the bag by itself; the bit is cleared when the think below
  // checks again.
  g_clients[2].playerState.perks[perk >> 5] |= 1u << (perk & 31);
  G_RunEntityThink(bag);
  EXPECT_EQ(bag->entityState.typeWords[ITEM_CLIENT_WORD], ITEM_NO_CLIENT);
  EXPECT_EQ(bag->hiddenFromClients[0] & (1u << 2), 0u);
  EXPECT_EQ(bag->nextThinkTime, level.time + 50);
}

// ---------------------------------------------------------------- motion

TEST_F(WeaponItems, ADroppedItemFallsAndLiesOnItsSide) {
  const float above[3] = {-300.0f, 0.0f, 100.0f};
  gentity* item = Dropped(rifle_, above, &g_entities[WorldEntityNumber]);
  // Marking the item as resting on nothing makes G_RunItem move it.
  item->entityState.typeWords[ITEM_GROUND_WORD] = NoEntityNumber;
  // The limit of 40 frames turns an item that never lands into a failed check instead of an
  // endless loop.
  for (int32_t f = 0; f < 40 && item->entityState.typeWords[ITEM_GROUND_WORD] == NoEntityNumber; ++f) {
    NextFrame();
    G_RunItem(item);
  }
  ASSERT_TRUE(item->isLive);
  EXPECT_EQ(item->entityState.typeWords[ITEM_GROUND_WORD], WorldEntityNumber);
  EXPECT_NEAR(item->world.origin[2], 1.0f, 0.2f);
  // A roll of 90 degrees is what puts the item on its side.
  EXPECT_NEAR(item->world.angles[2], 90.0f, 0.01f);
  // Resting on the world makes no link; the next test shows that a mover does.
  EXPECT_EQ(item->tagLink, nullptr);
  // The resting item keeps resting.
  const float rest = item->world.origin[2];
  NextFrame();
  G_RunItem(item);
  EXPECT_NEAR(item->world.origin[2], rest, 0.01f);
}

TEST_F(WeaponItems, AnItemRestingOnAMoverIsLinkedToIt) {
  const float platform[3] = {-500.0f, 0.0f, 40.0f};
  gentity* m = Mover(1, platform);
  const float above[3] = {-500.0f, 0.0f, 80.0f};
  gentity* item = Dropped(rifle_, above, &g_entities[WorldEntityNumber]);
  item->entityState.typeWords[ITEM_GROUND_WORD] = NoEntityNumber;
  for (int32_t f = 0; f < 40 && !item->tagLink; ++f) {
    NextFrame();
    G_RunItem(item);
  }
  ASSERT_NE(item->tagLink, nullptr);
  EXPECT_EQ(item->tagLink->parent, m);
  // The ground word and the link must name the same mover.
  EXPECT_EQ(item->entityState.typeWords[ITEM_GROUND_WORD], G_EntityNumber(m));
}

TEST_F(WeaponItems, AnItemThrownAtAWallIsLost) {
  // Against the wall's face at x 300 and moving into it: it cannot rest there.
  const float at[3] = {298.95f, 0.0f, 50.0f};
  gentity* item = Dropped(rifle_, at, &g_entities[WorldEntityNumber]);
  Trajectory& t = item->entityState.positionTrajectory;
  t.type = 2;
  t.startTime = level.time;
  Math_Vec3Copy(at, t.base);
  Math_Vec3Set(t.delta, 400.0f, 0.0f, 0.0f);
  NextFrame();
  G_RunItem(item);
  EXPECT_FALSE(item->isLive);
}

TEST_F(WeaponItems, AMapItemInsideTheGroundIsDroppedFromBelowItsOrigin) {
  struct Case {
    float z;
    float landed;
  };
  // Above the floor it lands on it; a start inside the floor traces again from 15 units lower,
  // here still inside the 64-unit floor, so it drops out of its underside.
  for (const Case& c : {Case{200.0f, 1.0f}, Case{-5.0f, -20.0f}}) {
    SCOPED_TRACE(c.z);
    gentity* item = G_Spawn();
    const float at[3] = {-200.0f, 100.0f, c.z};
    G_SetEntityOrigin(item, at);
    G_SpawnWeaponItem(item, rifle_);
    // The think is called directly, so the drop happens at once instead of at its scheduled time.
    G_ItemDropToFloorThink(item);
    EXPECT_EQ(item->handlerRow, ENT_HANDLER_ITEM);
    // The start at -5 is traced again from -20. That is still inside the floor, so the item must
    // end below -20, and only an upper limit is checked.
    if (c.z > 0.0f) EXPECT_NEAR(item->world.origin[2], c.landed, 0.3f);
    else EXPECT_LT(item->world.origin[2], c.landed);
  }
}

// A level block or a script naming "weapon_" and a weapon spawns an item of that weapon; a
// name that is no weapon spawns none.
TEST_F(WeaponItems, AWeaponClassnameFromTheLevelOrAScriptSpawnsItsItem) {
  struct Case {
    const char* classname;
    bool fromLevel;
    uint32_t weapon;  // 0: no item
    int32_t handlerRow;
  } cases[] = {
      {"weapon_rifle", true, rifle_, ENT_HANDLER_WEAPON_ITEM_DROP},
      {"weapon_smg", false, smg_, ENT_HANDLER_ITEM},
      {"weapon_nothing", true, 0, 0},
      {"weapon_nothing", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.classname) + (c.fromLevel ? " from the level" : " from a script"));
    // The new entity is expected in the slot just past the current count, which the check of
    // before + 1 confirms before that slot is read.
    const int32_t before = level.numEntities;
    gentity* item = nullptr;
    if (c.fromLevel) {
      // The block as the entity list's parser leaves it.
      g_spawnVars = {};
      g_spawnVars.valid = 1;
      const std::pair<uint32_t, const char*> pairs[] = {{97, c.classname}, {642, "prize"}, {430, "-200 100 200"}};
      for (const auto& [key, value] : pairs) g_spawnVars.vars[g_spawnVars.count++] = {key, value};
      G_DispatchSpawnBlock();
      g_spawnVars = {};
      ASSERT_EQ(level.numEntities, before + 1);
      item = &g_entities[before];
      EXPECT_STREQ(ScrStr_ToText(item->targetname), "prize");
      EXPECT_EQ(item->world.origin[2], 200.0f);
    } else {
      item = G_Spawn();
      // G_SpawnByClassname works from the entity's classname, so that has to be set first.
      G_SetStringField(&item->classname, c.classname);
      EXPECT_EQ(G_SpawnByClassname(item), c.weapon ? 1 : 0);
    }
    if (!c.weapon) {
      // An unknown name still leaves a live entity, with its target name and origin when it comes
      // from the level. It just never becomes a weapon item.
      EXPECT_FALSE(item->gameFlags & GFL_WEAPON_ITEM);
      EXPECT_EQ(item->code_classname, 0u);
      continue;
    }
    EXPECT_TRUE(item->gameFlags & GFL_WEAPON_ITEM);
    EXPECT_EQ(G_WeaponItem(item)->itemWeapon, c.weapon);
    // From the level the item first waits in the drop handler, while a script's item gets the
    // ordinary item handler immediately.
    EXPECT_EQ(item->handlerRow, c.handlerRow);
    EXPECT_STREQ(ScrStr_ToText(item->code_classname), c.classname);
  }
}

// ---------------------------------------------------------------- pickups

TEST_F(WeaponItems, TouchingAHeldWeaponTakesItsAmmunitionAndFreesIt) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(4, at);
  Hold(p, rifle_, 30, 200);
  gentity* item = Dropped(rifle_, at, &g_entities[WorldEntityNumber]);
  // The record lists stock, clip and left clip in that order. The item offers 50 rounds, but the
  // player's 200 leave room for only 10 under the cap of 210, and the rest goes with the item.
  G_WeaponItem(item)->ammo[0] = {40, 10, 0, rifle_, 0};
  G_ItemTouch(item, p, 1);
  EXPECT_FALSE(item->isLive);
  EXPECT_EQ(BG_GetReserveAmmo(&g_clients[4].playerState, rifle_, false), 210);
  EXPECT_TRUE(Logged(std::to_string(G_EntityNumber(item)) + " trigger <entity> <other>"));
}

// A weapon the player does not hold but whose ammunition his own weapon uses tops that weapon
// up; the item stays with what is left, its clip untouched.
TEST_F(WeaponItems, TouchingAWeaponNotHeldTopsUpTheOneSharingItsAmmunitionAndLeavesTheRest) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(4, at);
  Hold(p, sniper_, 5, 10);
  gentity* item = Dropped(sniperB_, at, &g_entities[WorldEntityNumber]);
  G_WeaponItem(item)->ammo[0] = {25, 5, 0, sniperB_, 0};
  G_ItemTouch(item, p, 1);
  EXPECT_TRUE(item->isLive);
  const int32_t stock = BG_GetReserveAmmo(&g_clients[4].playerState, sniper_, false);
  EXPECT_GT(stock, 10);
  // No round may be lost or made: what the item keeps and what the player now has must still add
  // up to 35, however many were moved.
  EXPECT_EQ(G_WeaponItem(item)->ammo[0].stock + stock, 25 + 10);
  EXPECT_EQ(G_WeaponItem(item)->ammo[0].clip, 5);
}

TEST_F(WeaponItems, TheDropperCannotTakeItBackInItsFirstSecond) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(5, at);
  Hold(p, rifle_, 30, 100);
  Hold(p, smg_, 5, 10);
  gentity* item = G_DropPlayerWeapon(p, smg_);
  ASSERT_NE(item, nullptr);
  // The player gets the weapon again, so a touch would normally take the item's ammunition; only
  // the dropper's first second prevents it.
  Hold(p, smg_, 5, 10);
  G_ItemTouch(item, p, 1);
  EXPECT_TRUE(item->isLive);
  level.time += 1000;
  // After a second this think ends the dropper's hold, and the same touch that failed above now
  // succeeds.
  G_RunEntityThink(item);
  G_ItemTouch(item, p, 1);
  EXPECT_FALSE(item->isLive);
}

TEST_F(WeaponItems, UsingAPrimaryWithTwoHeldSwapsTheCurrentOneIntoItsPlace) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(6, at);
  Hold(p, smg_, 5, 20);
  Hold(p, single_, 1, 3);  // current
  const float there[3] = {-100.0f, 50.0f, 1.0f};
  gentity* item = Dropped(rifle_, there, &g_entities[WorldEntityNumber]);
  // Two bits are set so that the swap can be seen to pass on the 8 while dropping the suspended
  // bit.
  item->spawnflags = ITEM_SPAWN_SUSPENDED | 8;
  item->entityState.typeWords[ITEM_CLIENT_WORD] = ITEM_NO_CLIENT;
  G_WeaponItem(item)->ammo[0] = {60, 30, 0, rifle_, 0};
  log().clear();
  // The pickup needs the item armed for use; AnUnarmedItemIsNotTaken leaves this unset and its
  // item stays.
  item->useState = 1;
  G_PickupWeaponItem(item, p, false);
  const PlayerState& ps = g_clients[6].playerState;
  EXPECT_FALSE(item->isLive);
  EXPECT_NE(BG_GetWeaponSlotState(&ps, rifle_), nullptr);
  EXPECT_EQ(BG_GetWeaponSlotState(&ps, single_), nullptr);
  // The rifle arrives with the item's own counts, a clip of 30 and a stock of 60.
  EXPECT_EQ(BG_GetPlayerClipAmmo(&ps, rifle_, false, 0), 30);
  EXPECT_EQ(BG_GetReserveAmmo(&ps, rifle_, false), 60);
  // The swapped-out weapon lies where the picked one lay, without the suspended bit.
  gentity* swapped = nullptr;
  // The search starts after the slots reserved at the front of the entity array, and the weapon
  // tells the new item from others.
  for (int32_t n = ENTITY_FIRST_GENERAL; n < level.numEntities; ++n)
    if (g_entities[n].isLive && g_entities[n].entityState.kind == ET_ITEM && g_entities[n].entityState.weapon == single_)
      swapped = &g_entities[n];
  ASSERT_NE(swapped, nullptr);
  EXPECT_EQ(swapped->spawnflags, 8);
  EXPECT_NEAR(swapped->world.origin[0], -100.0f, 0.01f);
  EXPECT_NEAR(swapped->world.origin[1], 50.0f, 0.01f);
  EXPECT_TRUE(Logged(std::to_string(G_EntityNumber(item)) + " trigger <entity> <entity>"));
}

// A left clip of -1 (none carried) takes nothing from what a touch gives.
TEST_F(WeaponItems, ALeftClipOfNoneDoesNotLowerTheAmmunitionTaken) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  struct {
    int32_t leftClip;
    int32_t reserve;
  } cases[] = {{-1, 150}, {0, 150}, {4, 154}};
  // Each case uses a new client, so the ammunition taken in one case cannot add to the next.
  int32_t n = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.leftClip);
    gentity* p = Playing(n, at);
    Hold(p, rifle_, 30, 100);
    gentity* item = Dropped(rifle_, at, &g_entities[WorldEntityNumber]);
    // The player's clip is full, so all the rounds go to the reserve: 100 plus 40 and 10 is 150,
    // and a left clip of 4 makes it 154. Adding -1 as a plain number would give 149.
    G_WeaponItem(item)->ammo[0] = {40, 10, c.leftClip, rifle_, 0};
    G_ItemTouch(item, p, 1);
    EXPECT_EQ(BG_GetReserveAmmo(&g_clients[n].playerState, rifle_, false), c.reserve);
    ++n;
  }
}

// A weapon with two underbarrel modes: one with its own ammunition, one on the host's.
class AltModeItems : public movertest::MoverWorldOn<WeaponFixture> {
 protected:
  static FFWAttachmentDescription Underbarrel(const char* name, bool sharesAmmo) {
    FFWAttachmentDescription a = Attachment(name);
    FFW_PutI32(&a.bytes, FFW_ATTACH_WEAPON_CLASS_OVERRIDE, WEAPCLASS_SPREAD);
    // This flag alone separates the two modes and decides whether the alternate record has a stock
    // of its own to go to.
    FFW_PutU8(&a.bytes, FFW_ATTACH_SHARES_AMMO, sharesAmmo);
    return a;
  }
  void SetUp() override {
    MoverWorldOn::SetUp();
    G_RegisterDvars();
    FFWWeaponDescription w = Counts("carbine", 30, 210, 120);
    // Counts forbids attachments, so that is undone here before the underbarrel modes are added.
    FFW_PutU8(&w.def, FFW_WEAPDEF_NO_ATTACHMENTS, 0);
    w.altModes[0] = Underbarrel("own", false);
    w.altModes[1] = Underbarrel("shared", true);
    Load({w});
    // This is the bare registry index; the test packs it with a mode for each case.
    carbine_ = Register("carbine");
    G_SetWeaponItemValuesSource(ShownWeaponValues);
  }
  void TearDown() override {
    G_SetWeaponItemValuesSource(nullptr);
    MoverWorldOn::TearDown();
  }
  int32_t carbine_ = 0;
};

TEST_F(AltModeItems, TheAlternateRecordIsTransferredOnlyToAModeWithItsOwnAmmunition) {
  struct {
    const char* what;
    int32_t altMode;
    bool shares;
  } cases[] = {{"own ammunition", 1, false}, {"the host's ammunition", 2, true}};
  const float at[3] = {0.0f, 0.0f, 0.0f};
  int32_t n = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Mode numbers start at 1, so mode 1 is altModes[0] with its own ammunition and mode 2 is
    // altModes[1] on the host's.
    const uint32_t w = Packed(carbine_, 0, 0, c.altMode);
    ASSERT_TRUE(BG_WeaponHasAltToggle(w));
    ASSERT_EQ(BG_AttachmentSharesAmmo(w), c.shares);
    gentity* p = Player(n, at);
    PlayerState* ps = &p->gameClient->playerState;
    ASSERT_TRUE(BG_GivePlayerWeapon(ps, w));
    // Clip and reserve are emptied first, so the counts checked later come from the item alone.
    BG_SetClipAmmo(ps, BG_GetWeaponClipIndex(w, false), 0, 0);
    BG_SetReserveAmmo(ps, BG_GetWeaponAmmoIndex(w, false), 0);
    gentity* item = G_SpawnDroppedWeapon(w, &g_entities[WorldEntityNumber]);
    ASSERT_NE(item, nullptr);
    G_WeaponItem(item)->ammo[0] = {10, 5, 0, w, 0};
    G_WeaponItem(item)->ammo[1] = {7, 3, 0, w, 0};
    G_TransferItemAmmo(item, p);
    EXPECT_EQ(BG_GetPlayerClipAmmo(ps, w, false, 0), 5);
    // In the shared case this also shows that the alternate record's 7 rounds were not added to
    // the host's stock, which would make 17.
    EXPECT_EQ(BG_GetReserveAmmo(ps, w, false), 10);
    if (!c.shares) {
      EXPECT_EQ(BG_GetReserveAmmo(ps, w, true), 7);
    }
    G_ReleaseEntity(item);
    ++n;
  }
}

TEST_F(WeaponItems, AnUnarmedItemIsNotTaken) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(7, at);
  Hold(p, rifle_, 30, 100);
  gentity* item = Dropped(rifle_, at, &g_entities[WorldEntityNumber]);
  G_WeaponItem(item)->ammo[0] = {40, 10, 0, rifle_, 0};
  // The dropper's hold is cleared, so it cannot be the reason the item stays.
  item->entityState.typeWords[ITEM_CLIENT_WORD] = ITEM_NO_CLIENT;
  G_PickupWeaponItem(item, p, true);
  EXPECT_TRUE(item->isLive);
  // The second half is about the player: one without health takes nothing by touch.
  p->health = 0;
  G_ItemTouch(item, p, 1);
  EXPECT_TRUE(item->isLive);
}

TEST_F(WeaponItems, TheLogNameKeepsToOneFieldOfOneLine) {
  const float at[3] = {0.0f, 0.0f, 0.0f};
  gentity* p = Playing(8, at);
  // The name holds a colour code, a semicolon and a newline, each of which would upset a log line
  // split into fields.
  std::snprintf(g_clients[8].session.netInfo.name, sizeof(g_clients[8].session.netInfo.name), "^1Bad;Name\nX");
  char name[64];
  G_PickupLogName(p, name, sizeof(name));
  const std::string text = name;
  EXPECT_EQ(text.find_first_of(";\n\r^"), std::string::npos) << text;
  // Only the start is compared: the colour code is gone and the semicolon has become a space,
  // while what replaces the newline is left open.
  EXPECT_EQ(text.rfind("Bad Name", 0), 0u) << text;
}

}  // namespace
