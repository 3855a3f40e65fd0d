// Spawning by classname, finding entities and testing value kinds, through assembled scripts.
#include <gtest/gtest.h>

#include "game/shared/bg_events.h"
#include "game/world/g_turret.h"
#include "script_probe_fixture.h"

namespace {

// Builtin ids: spawn 99, spawn turret 24, getentbynumber 60, missile owner 430, dropped weapons 2, free turret
// slot 25, scriptable entities 545; isdefined 45, ismissile 46, isstring 47, isarray 194,
// issentient 197.
const char* kScript = R"(
function spawns
  50
  159 64
  159 2
  159 4
  86 1 2 3
  83 "trigger_radius"
  31 99
  36 solid
  159 64
  159 1
  159 0
  86 0 0 0
  83 "trigger_radius"
  31 99
  36 notsolid
  86 5 6 7
  83 "script_origin"
  28 99
  36 plain
  52
function badspawn
  50
  86 0 0 0
  83 "no_such_class"
  28 99
  36 bad
  52
function halfspawn
  50
  159 0
  86 0 0 0
  83 "trigger_radius"
  29 99
  36 half
  52
function badturret
  50
  83 "no_such_turret_mp"
  86 0 0 0
  83 "misc_turret"
  29 24
  36 turret
  52
function keep
  50
  65
  36 ent
  52
function types
  50
  138
  27 45
  36 undefdefined
  159 0
  27 45
  36 intdefined
  54
  27 45
  36 arraydefined
  54
  27 194
  36 arrayisarray
  159 1
  27 194
  36 intisarray
  83 "x"
  27 47
  36 strisstring
  149 "LOC_X"
  27 47
  36 locisstring
  85 ent
  27 45
  36 entdefined
  85 ent
  27 46
  36 entmissile
  85 ent
  27 197
  36 entsentient
  85 ent
  27 47
  36 entisstring
  52
function notype
  50
  26 45
  36 none
  52
function numbers
  50
  159 0
  27 60
  36 zero
  159 1
  27 60
  36 one
  128 -1
  27 60
  36 negative
  63 2048
  27 60
  36 past
  52
function owner
  50
  85 ent
  27 430
  36 owner
  52
function lists
  50
  26 2
  36 dropped
  26 25
  36 turretfree
  26 545
  36 scriptables
  83 "sessionteam"
  83 "axis"
  28 545
  36 clientfield
  52
function badlists
  50
  83 "spawnflags"
  83 "x"
  28 545
  36 intfield
  83 "no_such_field"
  83 "x"
  28 545
  36 nofield
  52
)";

// Scripts leave their entities in level fields; the two helpers turn such a field back into a
// gentity and count live entities to reveal leftovers.
class SpawnLookup : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"spawns", "badspawn", "halfspawn", "badturret", "keep", "types", "notype", "numbers", "owner", "lists", "badlists"};
  }
  // Parses the "entity N" form that Describe writes, whose prefix is 7 characters long. Any other
  // text, such as "undefined", gives nullptr, so callers check before they dereference.
  static gentity* LevelEntity(const char* field) {
    const std::string text = Level(field);
    if (text.rfind("entity ", 0) != 0) return nullptr;
    return &g_entities[std::stoi(text.substr(7))];
  }
  // Walks the whole entity array. Entity 0 is live from the fixture, so tests compare a count
  // before with a count after and do not expect a fixed number.
  static int32_t LiveCount() {
    int32_t n = 0;
    for (const gentity& e : g_entities) n += e.isLive ? 1 : 0;
    return n;
  }
};

// Arguments are pushed last first: 64, 2, 4, origin, classname reads as classname, origin, flags
// 4, radius 2, height 64. The second spawn passes 1 in the place of the radius, and that value
// also makes it not solid.
TEST_F(SpawnLookup, SpawnsByClassnameWithFlagsAndNotSolid) {
  EXPECT_EQ(RunOnLevel("spawns"), 0u);
  gentity* solid = LevelEntity("solid");
  gentity* notSolid = LevelEntity("notsolid");
  gentity* plain = LevelEntity("plain");
  ASSERT_TRUE(solid && notSolid && plain);
  EXPECT_STREQ(ScrStr_ToText(solid->classname), "trigger_radius");
  EXPECT_STREQ(ScrStr_ToText(solid->code_classname), "trigger_radius");
  EXPECT_EQ(solid->spawnflags, 4);
  EXPECT_EQ(solid->world.origin[1], 2.0f);
  EXPECT_NE(solid->world.contents, 0);  // 2 is not the not-solid value
  // A script's radius trigger takes its radius from argument 3 (2) and its height from 4 (64).
  EXPECT_EQ(solid->world.shape, 1);
  EXPECT_FLOAT_EQ(solid->world.box.halfSize[0], 2.0f);
  EXPECT_FLOAT_EQ(solid->world.box.halfSize[1], 2.0f);
  // Height 64 gives a half size of 32 around a midpoint of 32, so the volume runs from 0 to 64
  // above the origin and is not centred on it.
  EXPECT_FLOAT_EQ(solid->world.box.midPoint[2], 32.0f);
  EXPECT_FLOAT_EQ(solid->world.box.halfSize[2], 32.0f);
  EXPECT_EQ(notSolid->world.contents, 0);
  EXPECT_EQ(plain->world.origin[2], 7.0f);
  EXPECT_EQ(plain->spawnflags, 0);
}

TEST_F(SpawnLookup, AnUnknownClassnameLeavesNoEntity) {
  const int32_t before = LiveCount();
  EXPECT_EQ(RunOnLevel("badspawn"), 1u);
  EXPECT_EQ(LiveCount(), before);
  EXPECT_EQ(Level("bad"), "undefined");
}

// The script passes only classname, origin and flags. The classname is known here, so the error
// comes later than in the test above, and the entity must still be given back.
TEST_F(SpawnLookup, ASpawnFunctionsOwnErrorLeavesNoEntity) {
  const int32_t before = LiveCount();
  EXPECT_EQ(RunOnLevel("halfspawn"), 1u);  // a radius trigger needs its radius and height
  EXPECT_EQ(LiveCount(), before);
}

TEST_F(SpawnLookup, ATurretWithAnUnregisteredWeaponIsAScriptErrorAndLeavesNoEntity) {
  G_InitTurretSlots();
  const int32_t before = LiveCount();
  // Repeated so that an entity or turret slot kept by one failed call would show up in the next
  // count or in the slot check at the end.
  for (int32_t call = 0; call < 3; ++call) {
    EXPECT_EQ(RunOnLevel("badturret"), 1u);
    EXPECT_EQ(LiveCount(), before);
  }
  EXPECT_EQ(Level("turret"), "undefined");
  EXPECT_TRUE(G_TurretSlotAvailable());
}

TEST_F(SpawnLookup, ValueKindTests) {
  gentity* ent = G_Spawn();
  // "keep" stores its own entity in the level field "ent", which "types" reads; it must run first.
  ASSERT_EQ(RunOn(G_EntityNumber(ent), "keep"), 0u);
  EXPECT_EQ(RunOnLevel("types"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"undefdefined", "int 0"}, {"intdefined", "int 1"},  {"arraydefined", "int 1"}, {"arrayisarray", "int 1"},
      {"intisarray", "int 0"},   {"strisstring", "int 1"}, {"locisstring", "int 0"},  {"entdefined", "int 1"},
      {"entmissile", "int 0"},   {"entsentient", "int 0"}, {"entisstring", "int 0"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;

  ent->entityState.kind = ET_MISSILE;
  ent->sentientRec = reinterpret_cast<Sentient*>(ent);  // only its presence is read
  EXPECT_EQ(RunOnLevel("types"), 0u);
  EXPECT_EQ(Level("entmissile"), "int 1");
  EXPECT_EQ(Level("entsentient"), "int 1");
  // Cleared before the release, since the pointer leads to the entity itself and not to a real
  // sentient record.
  ent->sentientRec = nullptr;

  // A removed entity is no longer defined; the other tests see it as no entity.
  G_ReleaseEntity(ent);
  EXPECT_EQ(RunOnLevel("types"), 0u);
  EXPECT_EQ(Level("entdefined"), "int 0");
  EXPECT_EQ(Level("entmissile"), "int 0");

  EXPECT_EQ(RunOnLevel("notype"), 1u);  // the tests need their argument
}

// Asks for 0, 1, -1 and 2048. Only entity 0 is live; the other three give undefined without
// raising an error.
TEST_F(SpawnLookup, EntitiesByNumber) {
  EXPECT_EQ(RunOnLevel("numbers"), 0u);
  EXPECT_EQ(Level("zero"), "entity 0");
  EXPECT_EQ(Level("one"), "undefined");  // not live
  EXPECT_EQ(Level("negative"), "undefined");
  EXPECT_EQ(Level("past"), "undefined");
}

TEST_F(SpawnLookup, MissileOwnerOrUndefinedAndOnlyForMissiles) {
  gentity* missile = G_Spawn();
  missile->entityState.kind = ET_MISSILE;
  ASSERT_EQ(RunOn(G_EntityNumber(missile), "keep"), 0u);
  EXPECT_EQ(RunOnLevel("owner"), 0u);
  EXPECT_EQ(Level("owner"), "undefined");
  EntHandle_Set(&missile->ownerHandle, &g_entities[0]);
  EXPECT_EQ(RunOnLevel("owner"), 0u);
  EXPECT_EQ(Level("owner"), "entity 0");
  EntHandle_Set(&missile->ownerHandle, nullptr);
  missile->entityState.kind = ET_GENERAL;
  // The missing owner raised no error in the first run, so this error can only come from the
  // changed kind.
  EXPECT_EQ(RunOnLevel("owner"), 1u);
}

TEST_F(SpawnLookup, DroppedWeaponsTurretSlotsAndScriptableLists) {
  // With every slot taken the builtin answers 0; freeing just slot 5 below is enough to turn the
  // answer to 1.
  for (TurretInfo& t : g_turrets) t.inUse = 1;
  EXPECT_EQ(RunOnLevel("lists"), 0u);
  EXPECT_EQ(Level("dropped"), "array []");  // an empty array, not undefined
  EXPECT_EQ(Level("turretfree"), "int 0");
  EXPECT_EQ(Level("scriptables"), "array []");
  EXPECT_EQ(Level("clientfield"), "undefined");

  gentity* a = G_Spawn();
  gentity* b = G_Spawn();
  // Slot 7 is filled before slot 2, yet the list below starts with the entity of slot 2: the order
  // is that of the slots, not of the assignments.
  EntHandle_Set(&level.levelEntityHandles[7], b);
  EntHandle_Set(&level.levelEntityHandles[2], a);
  g_turrets[5].inUse = 0;
  EXPECT_EQ(RunOnLevel("lists"), 0u);
  EXPECT_EQ(Level("dropped"), "array [entity " + std::to_string(G_EntityNumber(a)) + ", entity " +
                                  std::to_string(G_EntityNumber(b)) + "]");
  EXPECT_EQ(Level("turretfree"), "int 1");
  EXPECT_EQ(Level("scriptables"), "array []");  // live entities bound to no scriptable are left out
  EntHandle_Set(&level.levelEntityHandles[7], nullptr);
  EntHandle_Set(&level.levelEntityHandles[2], nullptr);
  // The fixture does not reset the turret table, so the slots are freed here for later tests.
  for (TurretInfo& t : g_turrets) t.inUse = 0;

  // Both failing calls are in one function, which shows that the first error does not stop the
  // second call.
  EXPECT_EQ(RunOnLevel("badlists"), 2u);  // an integer field; an unknown one
  EXPECT_EQ(Level("intfield"), "undefined");
}

}  // namespace
