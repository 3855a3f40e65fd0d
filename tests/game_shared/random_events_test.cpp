// The seeded generator's values, the event rings and the type and event names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/shared/bg_events.h"
#include "game/shared/bg_random.h"
#include "game/shared/player_state.h"

namespace {

// The generator keeps its whole state in a seed owned by the caller, so these tests can replay a
// draw by setting or copying that seed. The ring test queues events into a zeroed player state and
// checks which slots survive once the sequence wraps. The name test covers the text for entity
// types and for events, including the types that stand for an event.
TEST(SeededRandom, ValuesFromSeedZero) {
  uint32_t seed = 0;
  // The seed advances first and the result is its top 15 bits: 2531011 >> 17 = 19.
  EXPECT_EQ(BG_RandomRaw(&seed), 19);
  EXPECT_EQ(seed, 2531011u);
  seed = 0;
  BG_RandomStep(&seed);
  EXPECT_EQ(seed, 159719620u);
}

// BG_RandomStep must leave the seed where four raw draws would. The large starting values make the
// 32-bit arithmetic wrap.
TEST(SeededRandom, StepEqualsFourRawDraws) {
  for (uint32_t start : {0u, 1u, 12345u, 0x89ABCDEFu, 0xFFFFFFFFu}) {
    uint32_t a = start, b = start;
    for (int i = 0; i < 4; ++i) BG_RandomRaw(&a);
    BG_RandomStep(&b);
    EXPECT_EQ(a, b) << start;
  }
}

// A draw is min + ((max - min) * raw >> 15) with raw from 0 to 32767, so max is excluded when the
// range runs upwards.
TEST(SeededRandom, IntAndFloatRanges) {
  uint32_t seed = 7;
  uint32_t before = seed;
  EXPECT_EQ(BG_RandomInt(5, 5, &seed), 5);
  EXPECT_NE(seed, before) << "an empty range still advances the seed";
  bool sawNine = false;
  float largest = 0.0f;
  seed = 1;
  for (int i = 0; i < 200000; ++i) {
    // Copied before the integer draw so that the float draw starts from the same seed.
    uint32_t copy = seed;
    int32_t v = BG_RandomInt(0, 10, &seed);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 10);
    sawNine |= v == 9;
    float f = BG_RandomFloat(&copy);
    ASSERT_LT(f, 1.0f);
    if (f > largest) largest = f;
  }
  EXPECT_TRUE(sawNine);
  EXPECT_LE(largest, 32767.0f / 32768.0f);
  // This seed's next value has all top 15 bits set: the largest draw.
  seed = 0xE7BDC4ECu;
  EXPECT_EQ(BG_RandomFloat(&seed), 32767.0f / 32768.0f);
  seed = 0xE7BDC4ECu;
  // 10 * 32767 >> 15 is 9, since 327670 / 32768 is just under 10.
  EXPECT_EQ(BG_RandomInt(0, 10, &seed), 9);
  // A reversed range shifts a negative product arithmetically (rounding down): the largest
  // draw reaches max itself.
  seed = 0xE7BDC4ECu;
  // -327670 >> 15 rounds down to -10, and 10 - 10 = 0.
  EXPECT_EQ(BG_RandomInt(10, 0, &seed), 0);
  seed = 0;
  // The first draw from seed 0 is 19, so the shift takes -190 to -1 and the result is 9.
  EXPECT_EQ(BG_RandomInt(10, 0, &seed), 10 + ((-10 * 19) >> 15));
}

TEST(EventRing, FiveEventsKeepTheLastFour) {
  auto ps = std::make_unique<PlayerState>();
  std::memset(ps.get(), 0, sizeof(PlayerState));
  // Starting at 254 takes the 8-bit sequence through its wrap within five events. Event 5 is
  // queued at sequence 2 and overwrites event 1 in slot 2.
  ps->events.sequence = 254;
  for (int32_t e = 1; e <= 5; ++e) BG_QueuePlayerEvent(e, 100 + e, ps.get());
  EXPECT_EQ(ps->events.sequence, (254 + 5) & 0xff);
  // Slots are sequence & 3: events 1..5 went to slots 2, 3, 0, 1, 2.
  const int32_t expected[4][2] = {{3, 103}, {4, 104}, {5, 105}, {2, 102}};
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(ps->events.events[s].event, expected[s][0]) << s;
    EXPECT_EQ(ps->events.events[s].parameter, expected[s][1]) << s;
  }
  BG_QueuePlayerEvent(EV_NONE, 9, ps.get());
  EXPECT_EQ(ps->events.sequence, 3) << "EV_NONE never advances the ring";
  // The external ring and the entity ring are separate.
  BG_QueuePlayerExternalEvent(EV_OBITUARY, 1, ps.get());
  EXPECT_EQ(ps->externalEvents.sequence, 1);
  EXPECT_EQ(ps->externalEvents.events[0].event, EV_OBITUARY);
  EXPECT_EQ(ps->events.sequence, 3);
  EntityState es{};
  BG_QueueEntityEvent(EV_MANTLE, 4, &es);
  EXPECT_EQ(es.eventSequence, 1);
  EXPECT_EQ(es.events[0].event, EV_MANTLE);
  EXPECT_EQ(es.events[0].parameter, 4);
}

TEST(EntityNames, TypesAndEvents) {
  struct Case {
    int32_t type;
    const char* name;
  } cases[] = {
      {ET_GENERAL, "General"},  {ET_PLAYER_CORPSE, "Corpse"}, {ET_MISSILE, "Missle"},
      {ET_INVISIBLE, "Invisible entity"}, {ET_AGENT_CORPSE, "Agent Corpse"},
      {210, "Event EV_MANTLE (190)"}, {20, "Event EV_NONE (0)"}, {20 + 195, "Event EV_PORTABLE_RADAR_PING (195)"},
  };
  // Types from 20 upwards are events offset by 20: 210 - 20 = 190, which is EV_MANTLE.
  for (const Case& c : cases) EXPECT_STREQ(BG_GetEntityTypeName(c.type), c.name) << c.type;
  struct EventCase {
    int32_t event;
    const char* name;
  } events[] = {
      {EV_STANCE_FORCE_STAND, "EV_STANCE_FORCE_STAND"}, {104, "EV_NIGHTVISION_WEAR"}, {127, "EV_JUMP"},
      {128, "EV_LANDING_FIRST0"}, {158, "EV_LANDING_FIRST30"}, {159, "EV_LANDING_PAIN_FIRST0"},
      {189, "EV_LANDING_PAIN_FIRST30"}, {190, "EV_MANTLE"}, {195, "EV_PORTABLE_RADAR_PING"},
  };
  // The landing names are numbered runs of 31: 128 to 158 carry suffixes 0 to 30, and 159 to 189
  // do the same for the pain names.
  for (const EventCase& c : events) EXPECT_STREQ(BG_GetEntityEventName(c.event), c.name) << c.event;
  // 195 is the last named event; numbers on either side of the range give null rather than a
  // placeholder text.
  EXPECT_EQ(BG_GetEntityEventName(196), nullptr);
  EXPECT_EQ(BG_GetEntityEventName(-1), nullptr);
}

}  // namespace
