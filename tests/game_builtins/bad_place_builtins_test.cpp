// Bad-place builtins over a two-node path graph: shapes, teams and the only-sky option, the
// permanence and name rules, deletion by name.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai_nav/nav_fixture.h"
#include "ai_nav/path_data_builder.h"
#include "game_builtins/script_call_fixture.h"

namespace {

// Writes the body of a script function that makes one builtin call. Arguments go out last first.
// Up to five use a call code that contains the count, 26 + n, while more use code 32 followed by
// the count. With id 0x20, five arguments give "31 32" and six give "32 6 32", as ids are written
// in decimal.
std::string Call(const std::vector<std::string>& args, uint32_t id) {
  std::string text = "  50\n";
  for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
  const size_t n = args.size();
  text += n <= 5 ? "  " + std::to_string(26 + n) + " " + std::to_string(id) + "\n"
                 : "  32 " + std::to_string(n) + " " + std::to_string(id) + "\n";
  return text + "  105\n  52\n";
}

// Fixture whose script holds one small function for each call under test. A test runs them by name
// on the level and then reads the bad places directly.
class BadPlaceBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    s << "function cylinder\n"
      << Call({"83 \"fire\"", "43 2.0001", "86 0 0 0", "43 100", "43 80", "83 \"axis\""}, 0x20);
    s << "function unnamedpermanent\n" << Call({"83 \"\"", "120", "86 0 0 0", "43 100", "43 80"}, 0x20);
    s << "function namedpermanent\n" << Call({"83 \"wall\"", "120", "86 0 0 0", "43 100", "43 80"}, 0x20);
    s << "function unnamedtimed\n" << Call({"83 \"\"", "159 1", "86 0 0 0", "43 100", "43 80"}, 0x20);
    s << "function fourargs\n" << Call({"83 \"x\"", "159 1", "86 0 0 0", "43 100"}, 0x20);
    // The last two numbers are the angles to either side of the direction vector, the first taken
    // off its yaw and the second added to it. A team name may follow them.
    s << "function widearc\n"
      << Call({"83 \"cone\"", "159 1", "86 0 0 0", "43 100", "43 80", "86 1 0 0", "43 200", "43 200"}, 0x21);
    s << "function narrowarc\n"
      << Call({"83 \"cone\"", "159 1", "86 0 0 0", "43 100", "43 80", "86 0 1 0", "43 30", "43 10", "83 \"allies\""},
              0x21);
    s << "function backarc\n"
      << Call({"83 \"cone\"", "159 1", "86 0 0 0", "43 100", "43 80", "86 1 0 0", "43 -5", "43 10"}, 0x21);
    s << "function wraparc\n"
      << Call({"83 \"cone\"", "159 1", "86 0 0 0", "43 100", "43 80", "86 1 0 0", "43 30", "43 10"}, 0x21);
    s << "function sevenargs\n"
      << Call({"83 \"cone\"", "159 1", "86 0 0 0", "43 100", "43 80", "86 1 0 0", "43 30"}, 0x21);
    s << "function skyonly\n" << Call({"83 \"sky\"", "159 1", "83 \"free\"", "83 \"only_sky\""}, 0x1FD);
    s << "function skywithteam\n" << Call({"83 \"sky\"", "159 1", "83 \"axis\"", "83 \"only_sky\""}, 0x1FD);
    s << "function globalbadteam\n" << Call({"83 \"g\"", "159 1", "83 \"martians\""}, 0x1FD);
    s << "function remove\n" << Call({"83 \"fire\""}, 0x1F);
    s << "function removeempty\n" << Call({"83 \"\""}, 0x1F);
    return s.str();
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    EntHandle_Init();
    NavTestBlocker() = nullptr;
    // The trace function and the cleared blocker must be in place before the graph starts its
    // level.
    PathNode_SetTraceFunction(NavTestTrace);
    graph_ = std::make_unique<PathDataBuilder>("node 1 200 50 0\nnode 1 50 50 0\nlink2 0 1\n");
    graph_->StartLevel();
    // A fixed time other than 0, so that an expiry time can be told from a plain duration.
    level.time = 1000;
  }
  // Bad places are cleared while the path graph is still there; then the level's path data is shut
  // down, and only then is the graph's memory released.
  void TearDown() override {
    BadPlace_ClearAll();
    PathNode_LevelShutdown();
    graph_.reset();
    ScriptCallFixture::TearDown();
  }
  // The live bad places, by name text ("" for none).
  static std::vector<const BadPlace*> Places() {
    // Entries are listed by index, not by age. The pointers lead to the live table, so a later
    // call can change what they show.
    std::vector<const BadPlace*> out;
    for (int32_t i = 0; i < BAD_PLACE_COUNT; ++i)
      if (const BadPlace* b = BadPlace_Get(i); b && b->kind != BAD_PLACE_FREE) out.push_back(b);
    return out;
  }
  std::unique_ptr<PathDataBuilder> graph_;
};

TEST_F(BadPlaceBuiltins, CylindersAndTheirNameAndDurationRules) {
  ASSERT_EQ(RunOnLevel("cylinder"), 0u);
  ASSERT_EQ(Places().size(), 1u);
  const BadPlace* b = Places()[0];
  EXPECT_EQ(b->kind, BAD_PLACE_ARC);
  // 2.0001 seconds are 2000.1 ms, which rounds up to 2001, added to the level time of 1000.
  EXPECT_EQ(b->expireTime, 1000 + 2001);  // seconds rounded up to whole milliseconds
  EXPECT_EQ(b->teams, 1 << 1);
  // The script gives the full height of 80 and the place stores half of it.
  EXPECT_EQ(b->arc.halfHeight, 40.0f);
  EXPECT_EQ(b->arc.yawEnd, 360.0f);

  // A permanent place needs a name, since deletion goes by name and an empty one is refused there
  // too.
  EXPECT_EQ(RunOnLevel("unnamedpermanent"), 1u);
  ASSERT_EQ(RunOnLevel("namedpermanent"), 0u);
  EXPECT_EQ(Places().back()->expireTime, BAD_PLACE_PERMANENT);
  EXPECT_EQ(Places().back()->teams, 6);  // no team named: axis and allies
  EXPECT_EQ(RunOnLevel("fourargs"), 1u);
  // Still the cylinder and the wall alone: neither refused call has left an entry behind.
  EXPECT_EQ(Places().size(), 2u);

  // The 33rd place at once finds no free entry.
  for (int32_t i = 2; i < BAD_PLACE_COUNT; ++i) ASSERT_EQ(RunOnLevel("unnamedtimed"), 0u) << i;
  EXPECT_EQ(RunOnLevel("unnamedtimed"), 1u);
}

TEST_F(BadPlaceBuiltins, ArcsSpanTheirAnglesAroundTheDirection) {
  ASSERT_EQ(RunOnLevel("widearc"), 0u);
  // 200 degrees to either side make 400, more than a circle, so the arc is stored as the full
  // range from 0 to 360.
  EXPECT_EQ(Places()[0]->arc.yawStart, 0.0f);
  EXPECT_EQ(Places()[0]->arc.yawEnd, 360.0f);
  ASSERT_EQ(RunOnLevel("narrowarc"), 0u);  // replaces the wide one of the same name
  ASSERT_EQ(Places().size(), 1u);
  // The direction +y is yaw 90, so the arc runs from 90 - 30 = 60 to 90 + 10 = 100.
  EXPECT_NEAR(Places()[0]->arc.yawStart, 60.0f, 1e-3);
  EXPECT_NEAR(Places()[0]->arc.yawEnd, 100.0f, 1e-3);
  EXPECT_EQ(Places()[0]->teams, 1 << 2);
  // An angle of -5 is refused with a script error.
  EXPECT_EQ(RunOnLevel("backarc"), 1u);
  // Around yaw 0 the start falls below 0 and is wrapped: 330 to 10.
  ASSERT_EQ(RunOnLevel("wraparc"), 0u);
  ASSERT_EQ(Places().size(), 1u);
  // 0 - 30 wraps to 330 while the end stays at 10. A start greater than the end is therefore valid
  // and means that the arc passes through 0.
  EXPECT_NEAR(Places()[0]->arc.yawStart, 330.0f, 1e-3);
  EXPECT_NEAR(Places()[0]->arc.yawEnd, 10.0f, 1e-3);
  // Without the right angle the arc is refused and the old one stays.
  EXPECT_EQ(RunOnLevel("sevenargs"), 1u);
  ASSERT_EQ(Places().size(), 1u);
  EXPECT_NEAR(Places()[0]->arc.yawStart, 330.0f, 1e-3);
}

TEST_F(BadPlaceBuiltins, OnlySkyTeamsAndDeletion) {
  ASSERT_EQ(RunOnLevel("skyonly"), 0u);
  ASSERT_EQ(Places().size(), 1u);
  EXPECT_EQ(Places()[0]->teams, 0);
  EXPECT_EQ(Places()[0]->filter, BAD_PLACE_FILTER_SKY);
  // Beside a team the word still counts as team 0 first, so the option holds for that team.
  ASSERT_EQ(RunOnLevel("skywithteam"), 0u);
  // The second call has the same name, so it replaced the first place and entry 0 now shows the
  // new team.
  EXPECT_EQ(Places()[0]->teams, 1 << 1);
  EXPECT_EQ(Places()[0]->filter, BAD_PLACE_FILTER_SKY);
  EXPECT_EQ(RunOnLevel("globalbadteam"), 1u);

  ASSERT_EQ(RunOnLevel("cylinder"), 0u);
  // The cylinder is named "fire" and stands beside "sky". The deletion below must take only the
  // one named.
  EXPECT_EQ(Places().size(), 2u);
  ASSERT_EQ(RunOnLevel("remove"), 0u);
  EXPECT_EQ(Places().size(), 1u);
  ASSERT_EQ(RunOnLevel("remove"), 0u);  // a name without a place does nothing
  // Unlike an unknown name, which is quietly ignored, an empty name is a script error.
  EXPECT_EQ(RunOnLevel("removeempty"), 1u);
}

}  // namespace
