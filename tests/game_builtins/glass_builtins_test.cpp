// Glass builtins on a small glass map: a named pair of panes, one lone pane, and the states
// the scripts read and set.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/math.h"
#include "database/assets/world.h"
#include "fx/glass_panes.h"
#include "game/world/g_glass.h"
#include "game_builtins/script_call_fixture.h"
#include "script/scr_variable.h"

namespace {

// Writes one function body. Arguments are listed in call order but pushed last to first, the call
// line is 26 plus the argument count followed by the id in decimal, and the result goes to
// level.r. For example {"159 1", "86 0 0 1"} with 0x1C6 becomes "86 0 0 1", "159 1", "28 454", "36
// r". Each further call overwrites level.r.
std::string Calls(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    text += "  " + std::to_string(26 + args.size()) + " " + std::to_string(id) + "\n  36 r\n";
  }
  return text + "  52\n";
}

// Builds the glass by hand instead of loading a map: four pieces, two named groups and four panes,
// all owned by the fixture's vectors. The scripts then act on the pieces by number, and the tests
// look at both level.r and the piece states.
class GlassBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    s << "function pair\n" << Calls({{{"83 \"north_windows\""}, 0x1C2}});
    s << "function lone\n" << Calls({{{"83 \"door_pane\""}, 0x1C2}});
    s << "function none\n" << Calls({{{"83 \"no_glass\""}, 0x1C2}});
    s << "function pairarray\n" << Calls({{{"83 \"north_windows\""}, 0x1C3}});
    s << "function nonearray\n" << Calls({{{"83 \"no_glass\""}, 0x1C3}});
    s << "function origin\n" << Calls({{{"159 2"}, 0x1C4}});
    // The pieces are 0 to 3, so 4 is the first number out of range.
    s << "function badorigin\n" << Calls({{{"159 4"}, 0x1C4}});
    s << "function destroyed\n" << Calls({{{"159 1"}, 0x1C5}});
    s << "function destroy\n" << Calls({{{"159 1", "86 0 0 1"}, 0x1C6}});
    // Aimed at piece 0, which no other function in this script destroys, so the test can tell that
    // the refused call left it alone.
    s << "function destroythree\n" << Calls({{{"159 0", "86 0 0 1", "159 1"}, 0x1C6}});
    s << "function remove\n" << Calls({{{"159 3"}, 0x1C7}});
    s << "function removeddestroyed\n" << Calls({{{"159 3"}, 0x1C5}});
    // Blasts at the first pane (origin, range, centre damage, edge damage).
    s << "function blast\n" << Calls({{{"86 0 0 0", "43 250", "43 10", "43 0"}, 0x178}});
    s << "function blastnorange\n" << Calls({{{"86 0 0 0", "43 0", "43 10", "43 0"}, 0x178}});
    s << "function blastbadrange\n" << Calls({{{"86 0 0 0", "43 -1", "43 10", "43 0"}, 0x178}});
    s << "function blastbadcentre\n" << Calls({{{"86 0 0 0", "43 250", "43 -1", "43 0"}, 0x178}});
    // 2147483648 is one more than a signed 32-bit integer can hold.
    s << "function blasthugeedge\n" << Calls({{{"86 0 0 0", "43 250", "43 10", "43 2147483648"}, 0x178}});
    return s.str();
  }
  void SetUp() override {
    ScriptCallFixture::SetUp();
    // The blast test counts on the default damage multiplier, which exists once the dvars are
    // registered.
    G_RegisterGlassDvars();
    states_.assign(4, GlassPieceState{});
    // Both groups share this array: "north_windows" takes the first two entries, pieces 1 and 3,
    // and "door_pane" starts at the third, piece 2.
    groupPieces_ = {1, 3, 2};
    groups_.assign(2, GlassGroup{});
    groups_[0].name = "north_windows";
    groups_[0].pieceCount = 2;
    groups_[0].pieces = groupPieces_.data();
    groups_[1].name = "door_pane";
    groups_[1].pieceCount = 1;
    groups_[1].pieces = groupPieces_.data() + 2;
    data_ = GlassData{};
    data_.pieceStates = states_.data();
    data_.pieceCount = 4;
    data_.groupCount = 2;
    data_.groups = groups_.data();
    panes_.assign(4, GlassPane{});
    for (uint32_t i = 0; i < 4; ++i) {
      // A w of 1 with the rest zero is the identity rotation, so the panes are not turned.
      panes_[i].quat[3] = 1.0f;
      // Pane i stands at x = 100 * i. That gives piece 2 its origin of 200 and sets the distances
      // for the blasts at the world's origin.
      panes_[i].origin[0] = 100.0f * static_cast<float>(i);
    }
    fx_ = FxWorld{};
    fx_.glassSys.paneCount = 4;
    fx_.glassSys.panes = panes_.data();
    Glass_SetWorldForTest(&fx_);
    G_LoadGlassData("probe_glass", &data_);
  }
  void TearDown() override {
    // The glass code is made to let go of data_ and fx_ while these members still exist.
    G_FreeGlass();
    Glass_SetWorldForTest(nullptr);
    ScriptCallFixture::TearDown();
  }
  // Describes the elements of level.r in index order. A value that is no object gives the same
  // empty list as an empty array, so a caller expecting an empty array must check the type too.
  // The value is released only after its elements have been read.
  static std::vector<std::string> ArrayOfR() {
    ScrValue r = LevelValue("r");
    std::vector<std::string> out;
    if (r.type == SCR_OBJECT) {
      const ScrVariableId a = r.u.objectValue;
      for (uint32_t i = 0; i < Scr_GetArraySize(a); ++i)
        out.push_back(SvDescribe(Scr_GetChildScrValue(Scr_PoolOf(a), Scr_FindArrayIndex(a, static_cast<int32_t>(i)))));
    }
    Scr_Release(r);
    return out;
  }
  // The glass structures hold raw pointers into these vectors, so the vectors must not grow or be
  // reassigned once SetUp has wired them.
  std::vector<GlassPieceState> states_;
  std::vector<uint16_t> groupPieces_;
  std::vector<GlassGroup> groups_;
  std::vector<GlassPane> panes_;
  GlassData data_{};
  FxWorld fx_{};
};

TEST_F(GlassBuiltins, PiecesFoundByName) {
  EXPECT_EQ(RunOnLevel("pair"), 1u);  // a name of two pieces names no single one
  ASSERT_EQ(RunOnLevel("lone"), 0u);
  EXPECT_EQ(Level("r"), "int 2");
  ASSERT_EQ(RunOnLevel("none"), 0u);
  EXPECT_EQ(Level("r"), "undefined");
  ASSERT_EQ(RunOnLevel("pairarray"), 0u);
  EXPECT_EQ(ArrayOfR(), (std::vector<std::string>{"int 1", "int 3"}));
  ASSERT_EQ(RunOnLevel("nonearray"), 0u);
  EXPECT_TRUE(ArrayOfR().empty());
  EXPECT_EQ(Level("r"), "object kind 22");
}

TEST_F(GlassBuiltins, OriginsStatesBreakingAndRemoving) {
  ASSERT_EQ(RunOnLevel("origin"), 0u);
  EXPECT_EQ(Level("r"), "vector (200, 0, 0)");
  EXPECT_EQ(RunOnLevel("badorigin"), 1u);

  // The same function runs again after the break, so the answer changes from 0 to 1 through the
  // piece's state alone.
  ASSERT_EQ(RunOnLevel("destroyed"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  ASSERT_EQ(RunOnLevel("destroy"), 0u);
  EXPECT_EQ(G_GlassPieceState(1), GLASS_DESTROYED);
  // The shards fly along the direction given (straight up), which the clients are sent.
  const float up[3] = {0, 0, 1};
  EXPECT_EQ(states_[1].impactDir, Math_DirToNormalIndex(up));
  ASSERT_EQ(RunOnLevel("destroyed"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  // Breaking a broken piece changes nothing; three arguments are refused.
  const GlassPieceState before = states_[1];
  ASSERT_EQ(RunOnLevel("destroy"), 0u);
  EXPECT_EQ(std::memcmp(&before, &states_[1], sizeof(before)), 0);
  EXPECT_EQ(RunOnLevel("destroythree"), 1u);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_INTACT);

  ASSERT_EQ(RunOnLevel("remove"), 0u);
  EXPECT_EQ(G_GlassPieceState(3), GLASS_GONE);
  // A removed piece also answers as destroyed, though its state is GLASS_GONE and not
  // GLASS_DESTROYED.
  ASSERT_EQ(RunOnLevel("removeddestroyed"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
}

// Panes 0, 100, 200 and 300 units from the blast, range 250, centre 10, edge 0, scaled by the
// default multiplier 4: 40, 24, 8 and nothing; the pane at the centre cracks.
TEST_F(GlassBuiltins, ScriptedGlassBlastsFadeFromTheCentreToTheEdge) {
  // The damage falls in a straight line, 10 * 4 * (1 - distance / 250): at 100 units 40 * 0.6 =
  // 24, at 200 units 40 * 0.2 = 8. The pane at 300 is out of range.
  ASSERT_EQ(RunOnLevel("blast"), 0u);
  EXPECT_EQ(states_[0].damage, 40);
  EXPECT_EQ(states_[1].damage, 24);
  EXPECT_EQ(states_[2].damage, 8);
  EXPECT_EQ(states_[3].damage, 0);
  // Damage adds up in the piece state, and 40 is enough to weaken a pane while 24 is not.
  EXPECT_EQ(G_GlassPieceState(0), GLASS_WEAKENED);
  EXPECT_EQ(G_GlassPieceState(1), GLASS_INTACT);
  ASSERT_EQ(RunOnLevel("blastnorange"), 0u);  // a range of 0 is allowed and reaches nothing
  // Pane 0 stands exactly at the blast's origin, and even it takes nothing more.
  EXPECT_EQ(states_[0].damage, 40);
  // The totals left by the first blast serve as the baseline: a refused call must leave them as
  // they are.
  for (const char* refused : {"blastbadrange", "blastbadcentre", "blasthugeedge"}) {
    EXPECT_EQ(RunOnLevel(refused), 1u) << refused;
    EXPECT_EQ(states_[0].damage, 40) << refused;
    EXPECT_EQ(states_[3].damage, 0) << refused;
  }
}

}  // namespace
