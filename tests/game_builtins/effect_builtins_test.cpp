// Effect, exploder, earthquake, rumble and physics-impulse event entities, and the world
// settings published as configstrings, called from an assembled script.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/dvar.h"
#include "core/slow_motion.h"
#include "game/builtins/gscr_effects.h"
#include "game/shared/bg_events.h"
#include "game/world/g_match_data_services.h"
#include "game/world/g_settings.h"
#include "game_builtins/script_call_fixture.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"

// Generates small script functions that each make one builtin call, runs them, and inspects what
// the call left behind: an event entity, a configstring or a pending slow motion. Calls writes the
// function bodies, the fixture joins them into one script, and the tests pick a function by name.
// Event entities stay in the world until released, so a test must release one before it looks for
// the next of the same kind or expects none. The dvar pointer declared here is the one the
// earthquake switch is checked through.
extern const Dvar* g_earthquakeEnable;

namespace {

// Writes a function body from argument lists given in script order. Arguments are pushed last
// first, up to five use the call opcode 26 + n, and more use opcode 32 with an explicit count. For
// playfx it pushes the forward, the origin and the id 5, then emits "29 324", as 0x144 is 324 and
// there are three arguments. The result goes to level field r, which a later call would overwrite.
std::string Calls(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    const size_t n = args.size();
    text += n <= 5 ? "  " + std::to_string(26 + n) + " " + std::to_string(id) + "\n"
                   : "  32 " + std::to_string(n) + " " + std::to_string(id) + "\n";
    text += "  36 r\n";
  }
  return text + "  52\n";
}

// Event parameters are kept in integer words, and some of them hold the bits of a float. The bytes
// are copied, since converting the integer would give a different number.
float FloatWord(const gentity* ev, int32_t word) {
  float f;
  std::memcpy(&f, &ev->entityState.typeWords[word], sizeof(f));
  return f;
}

// Starts every test with empty configstrings, the world centre at the origin and no slow motion
// pending, so exact strings and entities can be compared.
class EffectBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    s << "function effectid\n" << Calls({{{"83 \"boom\""}, 0x143}});
    s << "function effectidvfx\n" << Calls({{{"83 \"vfx/glow\""}, 0x143}});
    s << "function effectidunknown\n" << Calls({{{"83 \"nothing\""}, 0x143}});
    s << "function playfx\n" << Calls({{{"159 5", "86 1 2 3", "86 0 1 0"}, 0x144}});
    s << "function playfxzero\n" << Calls({{{"159 5", "86 1 2 3", "86 0 0 0"}, 0x144}});
    s << "function playfxtilted\n" << Calls({{{"159 5", "86 1 2 3", "86 0 1 0", "86 0 1 1"}, 0x144}});
    s << "function playfxframe\n" << Calls({{{"159 5", "86 1 2 3", "86 1 0 0", "86 0 0 5"}, 0x144}});
    s << "function playfxclimb\n" << Calls({{{"159 5", "86 1 2 3", "86 1 0 1", "86 0 0 1"}, 0x144}});
    s << "function playfxupalong\n" << Calls({{{"159 5", "86 1 2 3", "86 2 0 0", "86 3 0 0"}, 0x144}});
    s << "function playfxnoforward\n" << Calls({{{"159 5", "86 1 2 3", "86 0 0 0", "86 0 0 1"}, 0x144}});
    s << "function playfxbadid\n" << Calls({{{"63 256", "86 1 2 3"}, 0x144}});
    s << "function exploder\n" << Calls({{{"159 7", "138", "43 2"}, 0x212}});
    s << "function exploderplayer\n" << Calls({{{"159 8", "65"}, 0x212}});
    s << "function quake\n" << Calls({{{"43 0.5", "43 1.25", "86 10 0 0", "43 300"}, 0x179}});
    // Differs from quake only in its second argument, the duration, so the refusal can come from
    // nothing else.
    s << "function quakebad\n" << Calls({{{"43 0.5", "120", "86 10 0 0", "43 300"}, 0x179}});
    s << "function sphere\n" << Calls({{{"86 0 0 0", "43 200", "43 100", "43 3"}, 0x170}});
    s << "function spherebad\n" << Calls({{{"86 0 0 0", "43 100", "43 200", "43 3"}, 0x170}});
    s << "function jolt\n" << Calls({{{"86 0 0 0", "43 99.6", "43 10.2", "86 0 0 0"}, 0x172}});
    s << "function jitterbad\n" << Calls({{{"86 0 0 0", "43 100", "43 10", "43 5", "43 4"}, 0x173}});
    s << "function slowmo\n" << Calls({{{"43 0.5"}, 0xA5}});
    s << "function minimap\n" << Calls({{{"83 \"map_mini\"", "43 -100", "43 200", "43 300", "43 -50"}, 0x1BE}});
    // The same corners with the two x values exchanged, so the width would be negative.
    s << "function minimapflipped\n" << Calls({{{"83 \"map_mini\"", "43 300", "43 200", "43 -100", "43 -50"}, 0x1BE}});
    s << "function fogtime\n" << Calls({{{"43 1.5"}, 0x222}});
    s << "function visual\n" << Calls({{{"83 \"warm\""}, 0x1BF}});
    return s.str();
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    // Cleared first, so that the configstrings are set up on an empty server state.
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    float a, b;
    int32_t c;
    // A slow motion set by an earlier test stays pending until it is taken, so it is taken and
    // dropped here.
    Com_TakeSlowMotion(&a, &b, &c);
  }
  void TearDown() override {
    SV_ClearConfigstrings();
    ScriptCallFixture::TearDown();
  }
  static std::string Configstring(int32_t index) {
    char text[1100];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
  // Finds an event by its entity kind, which is ET_EVENTS plus the event number. It returns the
  // live one with the lowest entity number, or null if there is none, and the tests use that null
  // as proof that nothing was sent.
  static gentity* EventEntity(int32_t event) {
    for (int32_t n = 58; n < ENTITY_COUNT; ++n)
      if (g_entities[n].isLive && g_entities[n].entityState.kind == ET_EVENTS + event) return &g_entities[n];
    return nullptr;
  }
};

TEST_F(EffectBuiltins, EffectIdsTakeTheEffectsPrefix) {
  // Ids count from the configstring after 2412, so 2413 is effect 1 and 2414 is effect 2. The
  // script asks for "boom" and finds "fx/boom", while "vfx/glow" is looked up as written.
  SV_SetConfigstring(2413, "fx/boom");
  SV_SetConfigstring(2414, "vfx/glow");
  ASSERT_EQ(RunOnLevel("effectid"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  ASSERT_EQ(RunOnLevel("effectidvfx"), 0u);
  EXPECT_EQ(Level("r"), "int 2");
  // Unknown names give 0 while the level starts and are refused afterwards.
  level.initializing = 1;
  ASSERT_EQ(RunOnLevel("effectidunknown"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  level.initializing = 0;
  EXPECT_EQ(RunOnLevel("effectidunknown"), 1u);
}

TEST_F(EffectBuiltins, PlayedEffectsAndExploders) {
  ASSERT_EQ(RunOnLevel("playfx"), 0u);
  gentity* fx = EventEntity(EV_PLAY_FX);
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(Level("r"), "entity " + std::to_string(G_EntityNumber(fx)));
  EXPECT_EQ(fx->entityState.typeWords[EVENT_WORD_PARAMETER], 5);
  // The forward (0, 1, 0) points along y, which is a yaw of 90 degrees.
  EXPECT_NEAR(fx->entityState.angleTrajectory.base[1], 90.0f, 1e-3);
  EXPECT_EQ(fx->hiddenFromClients[0], 0u);
  // Released so that the null expected after the two refused calls means that neither of them left
  // an entity.
  G_ReleaseEntity(fx);
  EXPECT_EQ(RunOnLevel("playfxzero"), 1u);
  EXPECT_EQ(RunOnLevel("playfxbadid"), 1u);
  EXPECT_EQ(EventEntity(EV_PLAY_FX), nullptr);

  // For everyone at a given start; for one player from now.
  level.time = 4000;
  ASSERT_EQ(RunOnLevel("exploder"), 0u);
  gentity* ex = EventEntity(EV_EXPLODER);
  ASSERT_NE(ex, nullptr);
  EXPECT_EQ(ex->hiddenFromClients[0], 0u);
  EXPECT_EQ(ex->entityState.typeWords[EVENT_WORD_PARAMETER], 7);
  // The script gives the start as 2 seconds and it is sent as 2000 milliseconds, independent of
  // the level time of 4000.
  EXPECT_EQ(ex->entityState.typeWords[EVENT_WORD_START_TIME], 2000);
  G_ReleaseEntity(ex);
  g_entities[0].isLive = 1;
  ASSERT_EQ(RunOnEntity(0, "exploderplayer"), 0u);
  ex = EventEntity(EV_EXPLODER);
  ASSERT_NE(ex, nullptr);
  // Each set bit hides the event from one client. All bits but bit 0 are set, so only client 0, on
  // which the function ran, gets it. With no start given, the current level time is used.
  EXPECT_EQ(ex->hiddenFromClients[0], ~1u);
  EXPECT_EQ(ex->entityState.typeWords[EVENT_WORD_START_TIME], 4000);
}

// Given a forward and an up, the effect points along the forward and its up is stood on it: an
// up leaning along the forward tilts nothing.
TEST_F(EffectBuiltins, AnEffectGivenForwardAndUpKeepsItsForward) {
  // A refused row expects one script error and no entity; its angles are not looked at. The angles
  // are pitch, yaw and roll.
  struct Row {
    const char* function;
    bool refused;
    float angles[3];
  };
  // In the first row the up (0, 1, 1) loses its part along the forward (0, 1, 0) and becomes (0,
  // 0, 1), so there is no roll. In playfxupalong the up lies entirely along the forward and
  // nothing is left to stand on it, so the call is refused.
  const Row rows[] = {
      {"playfxtilted", false, {0.0f, 90.0f, 0.0f}},
      {"playfxframe", false, {0.0f, 0.0f, 0.0f}},
      {"playfxclimb", false, {-45.0f, 0.0f, 0.0f}},  // forward 45 degrees up
      {"playfxupalong", true, {}},
      {"playfxnoforward", true, {}},
  };
  // Compares angles modulo a full turn, so 315 and -45 count as equal.
  auto sameAngle = [](float a, float b) { return std::fabs(std::remainder(a - b, 360.0f)) < 1e-3f; };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.function);
    ASSERT_EQ(RunOnLevel(row.function), row.refused ? 1u : 0u);
    gentity* fx = EventEntity(EV_PLAY_FX);
    if (row.refused) {
      EXPECT_EQ(fx, nullptr);
      continue;
    }
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->entityState.typeWords[EVENT_WORD_PARAMETER], 5);
    for (int32_t k = 0; k < 3; ++k)
      EXPECT_TRUE(sameAngle(fx->entityState.angleTrajectory.base[k], row.angles[k]))
          << k << ": " << fx->entityState.angleTrajectory.base[k];
    G_ReleaseEntity(fx);
  }
}

TEST_F(EffectBuiltins, EarthquakesAndPhysicsImpulses) {
  ASSERT_EQ(RunOnLevel("quake"), 0u);
  gentity* q = EventEntity(EV_EARTHQUAKE);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(FloatWord(q, EVENT_WORD_SCALE), 0.5f);
  EXPECT_EQ(FloatWord(q, EVENT_WORD_RADIUS), 300.0f);
  // The script gives 1.25 seconds, and the event carries milliseconds.
  EXPECT_EQ(q->entityState.typeWords[EVENT_WORD_DURATION], 1250);
  G_ReleaseEntity(q);
  EXPECT_EQ(RunOnLevel("quakebad"), 1u);
  EXPECT_EQ(EventEntity(EV_EARTHQUAKE), nullptr);
  // Switched off, a good earthquake is checked and sends nothing; a bad one is still refused.
  if (!g_earthquakeEnable || g_earthquakeEnable != Dvar_FindByName("g_earthquakeEnable")) G_RegisterDvars();
  // The switch below is thrown by name, so it reaches the game only if this pointer is the very
  // dvar that the name finds.
  ASSERT_EQ(g_earthquakeEnable, Dvar_FindByName("g_earthquakeEnable"));
  Dvar_SetBoolByName("g_earthquakeEnable", false);
  EXPECT_EQ(RunOnLevel("quake"), 0u);
  EXPECT_EQ(EventEntity(EV_EARTHQUAKE), nullptr);
  EXPECT_EQ(RunOnLevel("quakebad"), 1u);
  // The dvar is global, so it is switched back on for later tests.
  Dvar_SetBoolByName("g_earthquakeEnable", true);

  ASSERT_EQ(RunOnLevel("sphere"), 0u);
  gentity* sphere = EventEntity(EV_PHYS_EXPLOSION_SPHERE);
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(FloatWord(sphere, EVENT_WORD_OUTER_RADIUS), 200.0f);
  EXPECT_EQ(FloatWord(sphere, EVENT_WORD_MAGNITUDE), 3.0f);
  G_ReleaseEntity(sphere);
  EXPECT_EQ(RunOnLevel("spherebad"), 1u);  // inner above outer, after the entity was made

  ASSERT_EQ(RunOnLevel("jolt"), 0u);
  gentity* jolt = EventEntity(EV_PHYS_EXPLOSION_JOLT);
  ASSERT_NE(jolt, nullptr);
  // The script passed 99.6 and 10.2, which arrive as 100 and 10.
  EXPECT_EQ(FloatWord(jolt, EVENT_WORD_OUTER_RADIUS), 100.0f);  // rounded
  EXPECT_EQ(FloatWord(jolt, EVENT_WORD_INNER_RADIUS), 10.0f);
  EXPECT_EQ(FloatWord(jolt, EVENT_WORD_JOLT), 1.1754944e-38f);  // a zero jolt still reads as one
  // The radii 100 and 10 are in the right order, so it is the last pair, 5 followed by 4, that is
  // refused.
  EXPECT_EQ(RunOnLevel("jitterbad"), 1u);
}

TEST_F(EffectBuiltins, WorldSettingsAsConfigstrings) {
  level.time = 7000;
  ASSERT_EQ(RunOnLevel("slowmo"), 0u);
  // The string holds the level time, the duration in milliseconds and the start and end scale. The
  // script passed only 0.5, so 1000 and 1 are the defaults.
  EXPECT_EQ(Configstring(10), "7000 1000 0.5 1");
  float start, end;
  int32_t ms;
  ASSERT_TRUE(Com_TakeSlowMotion(&start, &end, &ms));
  EXPECT_EQ(start, 0.5f);
  EXPECT_EQ(end, 1.0f);
  EXPECT_EQ(ms, 1000);
  EXPECT_FALSE(Com_TakeSlowMotion(&start, &end, &ms));  // taken once

  // North at 90 degrees: the width runs along x, the height along -y.
  SV_SetConfigstring(1088, "90");
  level.northCos = 0.0f;
  level.northSin = 1.0f;
  ASSERT_EQ(RunOnLevel("minimap"), 0u);
  EXPECT_EQ(Configstring(1089), "\"map_mini\" -100.000000 200.000000 300.000000 -50.000000");
  float corner[2], extents[2], c, s;
  G_GetMinimap(corner, extents, &c, &s);
  EXPECT_EQ(corner[0], -100.0f);
  EXPECT_EQ(corner[1], 200.0f);
  // The corners run from x -100 to 300 and from y 200 down to -50, which gives a width of 400 and
  // a height of 250.
  EXPECT_NEAR(extents[0], 400.0f, 1e-3);
  EXPECT_NEAR(extents[1], 250.0f, 1e-3);
  EXPECT_EQ(s, 1.0f);
  EXPECT_EQ(RunOnLevel("minimapflipped"), 1u);
  // The refused call left the earlier minimap in place, so the corners are checked before anything
  // is published.
  EXPECT_EQ(Configstring(1089), "\"map_mini\" -100.000000 200.000000 300.000000 -50.000000");

  ASSERT_EQ(RunOnLevel("fogtime"), 0u);
  // Given in seconds and published in whole milliseconds: 1.5 becomes 1500.
  EXPECT_EQ(Configstring(6), "1500");
  ASSERT_EQ(RunOnLevel("visual"), 0u);
  EXPECT_EQ(Configstring(1090), "warm");
}

}  // namespace
