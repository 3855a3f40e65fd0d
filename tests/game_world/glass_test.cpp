// Glass pieces over a glass map in the database: damage states, crack timers, breaking,
// removal, radius damage, groups and index checks, and the snapshot's glass section read back
// bit by bit as its layout gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/threads.h"
#include "database/assets/world.h"
#include "database/db_fixture.h"
#include "fx/glass_panes.h"
#include "game/world/g_glass.h"
#include "game/world/g_glass_filter.h"
#include "game/world/g_level.h"
#include "game/world/g_random.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "net/msg.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"

namespace {

// Runs the glass code over a glass map that the fixture builds in its own vectors and loads
// through the database. The asset points at those vectors, so a test can read or set a piece's
// damage, timer and impact while the glass functions work on the same memory. Tests move
// level.time by hand, because crack timers, the age of an impact and the snapshot's base time are
// measured against it. Breaking a piece reaches RecordLevelNotify, which notes its index in
// g_destroyed, and Decode turns a written snapshot section back into values to compare.
std::vector<int32_t> g_destroyed;  // the pieces "glass_destroyed" named

// Takes the place of Scr_NotifyLevel through g_glassNotifyLevel. The piece index is the one
// argument, read from the top of the script stack before the notify is passed on.
void RecordLevelNotify(ScrStringId name, int32_t argCount) {
  EXPECT_STREQ(ScrStr_ToText(name), "glass_destroyed");
  EXPECT_EQ(argCount, 1);
  g_destroyed.push_back(g_vm.top->u.intValue);
  Scr_NotifyObject(0, name, argCount);
}

// Reads the bits of a message least significant first, as the section's layout is given.
class BitReader {
 public:
  // The limit is in whole bytes, so the unused bits of the last byte count as readable; Decode
  // checks the exact length itself.
  BitReader(const uint8_t* data, int32_t bytes) : data_(data), bits_(bytes * 8) {}
  // Bit i of the result is the i-th bit read. From a first byte of 0x05, Read(2) gives 1 and the
  // next Read(1) gives 1. Past the end it fails the test and returns the bits gathered so far,
  // without touching memory beyond the data.
  uint32_t Read(int32_t count) {
    uint32_t v = 0;
    for (int32_t i = 0; i < count; ++i) {
      EXPECT_LT(pos_, bits_) << "read past the section";
      if (pos_ >= bits_) return v;
      // The upper part of the position picks the byte and the low three bits pick the bit in it:
      // position 11 is bit 3 of byte 1.
      v |= static_cast<uint32_t>((data_[pos_ >> 3] >> (pos_ & 7)) & 1) << i;
      ++pos_;
    }
    return v;
  }
  int32_t Position() const { return pos_; }

 private:
  const uint8_t* data_;
  int32_t bits_;
  int32_t pos_ = 0;
};

// One piece as the section gives it. The impact coordinates stay 0 when impactDir is -1, so whole
// changes can be compared with ==.
struct Change {
  uint32_t index;
  uint32_t state;
  int32_t impactDir;  // -1 none
  uint32_t impactX, impactY;
  bool operator==(const Change& o) const {
    return index == o.index && state == o.state && impactDir == o.impactDir && impactX == o.impactX &&
           impactY == o.impactY;
  }
};

struct Section {
  bool any = false;
  bool sparse = false;
  std::vector<Change> changes;  // dense: every piece below the count, intact ones too
  int32_t bits = 0;
};

// A piece takes 2 bits of state. State 2, destroyed, adds a flag bit, and a set flag adds 8 + 6 +
// 6 bits of impact, so a piece costs 2, 3 or 23 bits.
Change ReadPiece(BitReader* r, uint32_t index) {
  Change c{index, r->Read(2), -1, 0, 0};
  if (c.state == 2 && r->Read(1)) {
    c.impactDir = static_cast<int32_t>(r->Read(8));
    c.impactX = r->Read(6);
    c.impactY = r->Read(6);
  }
  return c;
}

// Writes the changes since fromTime and reads them back in the same order: a bit for any change, a
// bit for the form, then the pieces.
Section Decode(int32_t fromTime) {
  uint8_t buffer[4096];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  G_WriteGlassSnapshot(&msg, fromTime);
  EXPECT_FALSE(msg.overflowed);
  BitReader r(buffer, msg.curSize);
  Section s;
  s.any = r.Read(1) != 0;
  if (s.any) {
    s.sparse = r.Read(1) != 0;
    if (s.sparse) {
      // The sparse form names each piece with 11 bits and ends at the index 1536, which therefore
      // cannot stand for a piece here.
      for (uint32_t index = r.Read(11); index != 1536; index = r.Read(11)) s.changes.push_back(ReadPiece(&r, index));
    } else {
      // The dense form sends a count in place of indices: 900 means that pieces 0 to 899 follow in
      // order.
      const uint32_t last = r.Read(11);
      for (uint32_t i = 0; i < last; ++i) s.changes.push_back(ReadPiece(&r, i));
    }
  }
  s.bits = r.Position();
  // The message length is in whole bytes, so the bits read are rounded up: 60 bits must fill
  // exactly 8 bytes.
  EXPECT_EQ((s.bits + 7) / 8, msg.curSize) << "the section holds nothing more";
  return s;
}

constexpr const char* kGlassMapName = "maps/mp/mp_glass.d3dbsp";

class Glass : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // The script strings and constants have to be in place before a map is loaded, since loading
    // gives its groups script string names, and before a piece breaks and notifies the level.
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    G_RegisterGlassDvars();
    AddZone(1, "mp_glass", DB_ZONE_MAP);
    level = {};
    level.time = 1000;
    // A fixed seed makes the crack timers the same on each run.
    G_SeedRandom(7);
    g_destroyed.clear();
    g_glassNotifyLevel = RecordLevelNotify;
  }
  void TearDown() override {
    // The glass goes first, while the script strings that name its groups still exist. The pane
    // world is cleared next because it points into this fixture.
    G_FreeGlass();
    Glass_SetWorldForTest(nullptr);
    g_glassNotifyLevel = Scr_NotifyLevel;
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    QzTest_FreshScriptStrings();
    DbFixture::TearDown();
  }
  // A glass map of count pieces with the given groups, loaded for "mp_glass"; pane i lies at
  // x = 100 i, facing along x, when panes are given.
  void MakeMap(uint32_t count, bool panes = true) {
    states_.assign(count, GlassPieceState{});
    for (GlassPieceState& s : states_) std::memset(&s, 0x5A, sizeof(s));  // cleared by the load
    groupPieces_ = {1, 3};
    groups_.assign(1, GlassGroup{});
    groups_[0].name = "north_windows";
    groups_[0].pieceCount = 2;
    groups_[0].pieces = groupPieces_.data();
    data_ = GlassData{};
    data_.pieceStates = states_.data();
    data_.pieceCount = count;
    data_.groupCount = 1;
    data_.groups = groups_.data();
    XAssetEntry* entry = Load(1, ASSET_TYPE_GLASS_MAP, kGlassMapName, 0);
    // The asset now refers to the fixture's memory rather than to zone memory.
    entry->header.glassWorld->data = &data_;
    if (panes) {
      paneRecords_.assign(count, GlassPane{});
      for (uint32_t i = 0; i < count; ++i) {
        paneRecords_[i].quat[3] = 1.0f;  // identity: axes x, y, z
        paneRecords_[i].origin[0] = 100.0f * static_cast<float>(i);
      }
      fx_ = FxWorld{};
      fx_.glassSys.paneCount = count;
      fx_.glassSys.panes = paneRecords_.data();
      Glass_SetWorldForTest(&fx_);
    }
    // This comes last because it works on the asset and the panes set up above, and it clears the
    // piece states.
    G_LoadGlassForMap("mp_glass");
  }

  // As the server sets its own settings, whatever their flags.
  static void SetDestroyLevel(int32_t value) {
    ThreadContext* context = Sys_GetThreadContext();
    const uint32_t mask = context->dvarChangeMask;
    // With all bits set, the change is allowed whatever the setting's flags. The old mask is put
    // back so that later changes on this thread are judged as before.
    context->dvarChangeMask = 0xFFFFFFFFu;
    Dvar_SetInt(glass_damageToDestroy, value);
    context->dvarChangeMask = mask;
  }

  // The asset and the pane world hold raw pointers into these vectors, so they may be resized only
  // before the map is loaded, as MakeMap does.
  std::vector<GlassPieceState> states_;
  std::vector<uint16_t> groupPieces_;
  std::vector<GlassGroup> groups_;
  std::vector<GlassPane> paneRecords_;
  GlassData data_{};
  FxWorld fx_{};
};

TEST_F(Glass, LoadingClearsTheStatesAndNamesTheGroups) {
  MakeMap(4);
  EXPECT_EQ(G_GlassPieceCount(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(states_[i].damage, 0);
    EXPECT_EQ(G_GlassPieceState(i), GLASS_INTACT);
    EXPECT_TRUE(G_GlassPieceIsSolid(static_cast<int32_t>(i)));
  }
  int32_t count = 0;
  const uint16_t* pieces = G_GlassFindGroup(ScrStr_FindText("north_windows"), &count);
  ASSERT_NE(pieces, nullptr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(pieces[1], 3);
  // A failed lookup returns null and also writes the count, which still held 2 from the lookup
  // before.
  EXPECT_EQ(G_GlassFindGroup(ScrStr_FromText("no_such_group", 0), &count), nullptr);
  EXPECT_EQ(count, 0);
  G_FreeGlass();
  EXPECT_EQ(G_GlassPieceCount(), 0u);
  EXPECT_EQ(groups_[0].nameString, 0u);
}

TEST_F(Glass, AMapWithoutGlassOrWithAPathForANameHasNoPieces) {
  G_LoadGlassForMap("mp_nothing");
  EXPECT_EQ(G_GlassPieceCount(), 0u);
  MakeMap(2);
  // The two pieces loaded just before must be dropped, not kept, when the name is refused.
  G_LoadGlassForMap("../mp_glass");
  EXPECT_EQ(G_GlassPieceCount(), 0u);
}

TEST_F(Glass, AMapOfMorePiecesThanAnIndexNamesIsRefused) {
  // The dense form sends its piece count in 11 bits, which reach 2047, so 2048 is the first count
  // that does not fit. The map is set up by hand because MakeMap would load it outside the
  // recovery call below.
  states_.assign(2048, GlassPieceState{});
  data_ = GlassData{};
  data_.pieceStates = states_.data();
  data_.pieceCount = 2048;
  Load(1, ASSET_TYPE_GLASS_MAP, kGlassMapName, 0)->header.glassWorld->data = &data_;
  const bool ok = Com_RunWithRecovery([] { G_LoadGlassForMap("mp_glass"); });
  EXPECT_FALSE(ok);
  EXPECT_NE(std::string(Com_GetErrorMessage()).find("2048 pieces"), std::string::npos) << Com_GetErrorMessage();
  Com_ResetErrorStateForTest();
  EXPECT_EQ(G_GlassPieceCount(), 0u);
}

TEST_F(Glass, DamageWeakensThenDestroysAndTellsTheLevelOnce) {
  MakeMap(3);
  const float point[3] = {0.0f, 8.0f, -16.0f};
  const float dir[3] = {0.0f, 0.0f, 1.0f};
  // With the default levels of 25 and 100, 30 weakens the piece. The later 70 brings the sum to
  // exactly 100, which is enough to destroy it.
  G_GlassDamagePiece(0, 30, point, dir);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_WEAKENED);
  EXPECT_TRUE(G_GlassPieceIsSolid(0));
  EXPECT_TRUE(g_destroyed.empty());
  level.time = 1500;
  G_GlassDamagePiece(0, 70, point, dir);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_DESTROYED);
  EXPECT_FALSE(G_GlassPieceIsSolid(0));
  EXPECT_EQ(states_[0].lastChange, 1500);
  EXPECT_EQ(states_[0].impactDir, 5);  // straight up
  EXPECT_EQ(states_[0].impactX, 32);   // on the origin along the first axis
  EXPECT_EQ(states_[0].impactY, 32 + 0);
  EXPECT_EQ(g_destroyed, std::vector<int32_t>{0});
  // The piece is already destroyed, so neither further damage nor a direct break may notify the
  // level again.
  G_GlassDamagePiece(0, 500, point, dir);
  G_GlassDestroyPiece(0, point, dir);
  EXPECT_EQ(g_destroyed.size(), 1u);
  // A script removing the shattered pane makes it gone without telling the level again.
  G_GlassRemovePiece(0);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_GONE);
  EXPECT_EQ(g_destroyed.size(), 1u);
}

TEST_F(Glass, TheImpactIsQuantisedInThePiecesPlane) {
  struct Case {
    float x;
    uint8_t q;
  };
  // The values fit 63 steps over the range -256 to 256, rounded to the nearest. 8.2 gives 264.2 *
  // 63 / 512 = 32.51 and so 33, while the 8.0 of the damage test gives 32.48 and so 32. Values
  // outside the range are clamped, and NaN gives 0.
  for (const Case c : {Case{0.0f, 32}, Case{8.2f, 33}, Case{-260.1f, 0}, Case{-8.2f, 30}, Case{252.0f, 63},
                       Case{1e9f, 63}, Case{NAN, 0}})
    EXPECT_EQ(G_GlassQuantize(c.x), c.q) << c.x;
  MakeMap(2);
  // The point is taken relative to the pane's origin, so x becomes 0. Only the first two axes
  // count: 16.5 gives impactY, and -24.5 is not used.
  const float point[3] = {100.0f + 0.0f, 16.5f, -24.5f};  // piece 1 is at x = 100
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  G_GlassDestroyPiece(1, point, dir);
  EXPECT_EQ(states_[1].impactX, G_GlassQuantize(0.0f));
  EXPECT_EQ(states_[1].impactY, G_GlassQuantize(16.5f));
}

TEST_F(Glass, DamageNeverWrapsAndARemovedPieceStaysGone) {
  MakeMap(2);
  // Damage is held in 16 bits and stops at 0xFFFE, so neither a huge amount nor a further 60000
  // can wrap it back to a small value. Without a point and direction no impact is recorded.
  G_GlassDamagePiece(0, 0xFFFFFFFFu, nullptr, nullptr);
  EXPECT_EQ(states_[0].damage, 0xFFFE);
  G_GlassDamagePiece(0, 60000, nullptr, nullptr);
  EXPECT_EQ(states_[0].damage, 0xFFFE);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_DESTROYED);
  EXPECT_EQ(states_[0].impactDir, GLASS_NO_IMPACT);
  // Removing a piece that was still intact does tell the level, unlike removing one that had
  // already shattered.
  G_GlassRemovePiece(1);
  EXPECT_EQ(G_GlassPieceState(1), GLASS_GONE);
  EXPECT_EQ(g_destroyed, (std::vector<int32_t>{0, 1}));
  G_GlassDamagePiece(1, 10, nullptr, nullptr);
  G_GlassDestroyPiece(1, nullptr, nullptr);
  EXPECT_EQ(G_GlassPieceState(1), GLASS_GONE);
  EXPECT_FALSE(G_GlassPieceIsSolid(1));
  EXPECT_EQ(g_destroyed.size(), 2u);
}

TEST_F(Glass, AtTheTopDestroyLevelBreakingStillOpensThePane) {
  // Damage stops at 65534, one short of this level, so adding damage alone could not open a pane.
  // Breaking, a timer running out and the missile path test must each do it by other means.
  SetDestroyLevel(65535);
  ASSERT_EQ(glass_damageToDestroy->current.integer, 65535);
  MakeMap(3);
  const float point[3] = {0.0f, 0.0f, 0.0f};
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  G_GlassDestroyPiece(0, point, dir);
  EXPECT_FALSE(G_GlassPieceIsSolid(0));
  G_GlassDamagePiece(1, 30, nullptr, nullptr);  // cracked, and its timer runs out
  states_[1].crackTimer = 10;
  level.time = 3000;
  G_UpdateGlass();
  EXPECT_FALSE(G_GlassPieceIsSolid(1));
  // The missile path test sees the pane open and puts it back.
  EXPECT_EQ(G_GlassForceDestroyed(2), 0);
  EXPECT_FALSE(G_GlassPieceIsSolid(2));
  // Forcing the pane open and restoring it does not notify the level, so piece 2 is absent from
  // the list below.
  G_GlassSetDamage(2, 0);
  EXPECT_TRUE(G_GlassPieceIsSolid(2));
  EXPECT_EQ(g_destroyed, (std::vector<int32_t>{0, 1}));
  // TearDown does not restore the setting, so the test does.
  SetDestroyLevel(100);
}

TEST_F(Glass, EveryEntryPointIgnoresAnIndexOutsideTheMap) {
  MakeMap(2);
  const float p[3] = {0, 0, 0};
  // With two pieces, index 2 is the first one outside. Calls that change a piece do nothing there,
  // while queries answer intact and solid; -1 also counts as solid.
  G_GlassDamagePiece(2, 500, p, p);
  G_GlassDestroyPiece(99, p, p);
  G_GlassRemovePiece(0xFFFFFFFFu);
  G_GlassSetDamage(2, 100);
  EXPECT_EQ(G_GlassForceDestroyed(2), 0);
  EXPECT_EQ(G_GlassPieceState(2), GLASS_INTACT);
  EXPECT_FALSE(G_GlassIsValidPiece(2));
  EXPECT_TRUE(G_GlassIsValidPiece(1));
  float origin[3];
  EXPECT_FALSE(G_GlassPieceOrigin(5, origin));
  EXPECT_TRUE(G_GlassPieceIsSolid(-1));
  EXPECT_TRUE(G_GlassPieceIsSolid(2));
  EXPECT_TRUE(g_destroyed.empty());
  EXPECT_EQ(states_[0].damage, 0);
  EXPECT_EQ(states_[1].damage, 0);
}

TEST_F(Glass, TheMissilePathTestBreaksAPieceAndPutsItBack) {
  MakeMap(1);
  G_GlassDamagePiece(0, 40, nullptr, nullptr);
  // The call returns the damage from before, and the caller must hand it back to G_GlassSetDamage.
  // Here 40 returns, which is at least 25, so the piece is weakened again.
  const uint16_t old = G_GlassForceDestroyed(0);
  EXPECT_EQ(old, 40);
  EXPECT_FALSE(G_GlassPieceIsSolid(0));
  G_GlassSetDamage(0, old);
  EXPECT_EQ(G_GlassPieceState(0), GLASS_WEAKENED);
  EXPECT_TRUE(g_destroyed.empty());
}

TEST_F(Glass, CrackedGlassShattersWhenItsTimerRunsOutButATimerOfZeroNeverDoes) {
  MakeMap(2);
  G_GlassDamagePiece(0, 30, nullptr, nullptr);
  G_GlassDamagePiece(1, 30, nullptr, nullptr);
  // The timer counts tenths of a second: 50 * 100 ms added to 1000 gives 6000, and the piece
  // shatters only once the time is past that.
  states_[0].crackTimer = 50;  // 5 s after the change at 1000
  states_[1].crackTimer = 0;
  level.time = 6000;
  G_UpdateGlass();
  EXPECT_EQ(G_GlassPieceState(0), GLASS_WEAKENED);  // not yet before 6000
  level.time = 6001;
  G_UpdateGlass();
  EXPECT_EQ(G_GlassPieceState(0), GLASS_DESTROYED);
  EXPECT_EQ(states_[0].impactDir, GLASS_NO_IMPACT);
  level.time = 10000000;
  G_UpdateGlass();
  EXPECT_EQ(G_GlassPieceState(1), GLASS_WEAKENED);
  EXPECT_EQ(g_destroyed, std::vector<int32_t>{0});
}

TEST_F(Glass, CrackTimersLieInTheirRanges) {
  MakeMap(300);
  // In tenths of a second, the short timers run from 3 s to under a minute and the long ones from
  // one to ten minutes. 0 means that the piece never shatters by itself, and 300 pieces give each
  // kind a chance to turn up.
  int32_t none = 0, shortOnes = 0, longOnes = 0;
  for (uint32_t i = 0; i < 300; ++i) {
    G_GlassDamagePiece(i, 30, nullptr, nullptr);
    const int32_t t = states_[i].crackTimer;
    if (t == 0) ++none;
    else if (t >= 30 && t < 600) ++shortOnes;
    else if (t >= 600 && t <= 6000) ++longOnes;
    else ADD_FAILURE() << "timer " << t;
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(shortOnes, 0);
  EXPECT_GT(longOnes, 0);
}

TEST_F(Glass, RadiusDamageReachesPiecesWithinTheCappedRadiusAndTheCone) {
  MakeMap(4);  // at x = 0, 100, 200, 300
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // Full strength at the centre, falling to 0 at the edge; times 4.
  G_GlassRadiusDamage(origin, 1000.0f, 0.0f, nullptr, 20.0f, 0.0f);
  EXPECT_EQ(states_[0].damage, 80);
  EXPECT_EQ(states_[1].damage, static_cast<uint16_t>(((0.0f - 20.0f) * 100.0f / 256.0f + 20.0f) * 4.0f));
  EXPECT_GT(states_[2].damage, 0);
  EXPECT_EQ(states_[3].damage, 0);  // 300 away: past the 256 cap
  const float back[3] = {-1.0f, 0.0f, 0.0f};
  // Piece 1 lies along +x and the cone looks along -x, so it keeps its 48 although it is within
  // 250 units.
  G_GlassRadiusDamage(origin, 250.0f, 0.5f, back, 1.0f, 1.0f);
  EXPECT_EQ(states_[1].damage, static_cast<uint16_t>(((0.0f - 20.0f) * 100.0f / 256.0f + 20.0f) * 4.0f));
  // A negative amount hurts nothing.
  G_GlassRadiusDamage(origin, 250.0f, 0.0f, nullptr, -50.0f, -50.0f);
  EXPECT_EQ(states_[2].damage, static_cast<uint16_t>(((0.0f - 20.0f) * 200.0f / 256.0f + 20.0f) * 4.0f));
}

TEST_F(Glass, NoPiecesOrNoChangesWriteOneZeroBit) {
  // No map has been loaded yet, so this covers the case without pieces; the map of ten intact
  // pieces below must give the same single bit.
  Section s = Decode(0);
  EXPECT_FALSE(s.any);
  EXPECT_EQ(s.bits, 1);
  MakeMap(10);
  s = Decode(0);
  EXPECT_FALSE(s.any);
  EXPECT_EQ(s.bits, 1);
}

TEST_F(Glass, FewChangesGoSparseWithTheirImpactForOneSecond) {
  MakeMap(1000);
  const float dir[3] = {0.0f, 0.0f, 1.0f};
  // Pane 500 lies at x = 50000, so the hit is at 0 along its first axis and 8.2 along its second,
  // which quantise to 32 and 33.
  const float point[3] = {500.0f * 100.0f, 8.2f, 0.0f};
  G_GlassDamagePiece(7, 30, nullptr, nullptr);
  G_GlassDestroyPiece(500, point, dir);
  Section s = Decode(0);
  ASSERT_TRUE(s.any);
  EXPECT_TRUE(s.sparse);
  const std::vector<Change> expected = {{7, 1, -1, 0, 0}, {500, 2, 5, 32, 33}};
  EXPECT_EQ(s.changes, expected);
  // Two leading bits, 13 for the weakened piece, 34 for the destroyed one with its impact and 11
  // for the end marker make 60.
  EXPECT_EQ(s.bits, 2 + (11 + 2) + (11 + 2 + 1 + 8 + 6 + 6) + 11);
  // Only what changed since the base is sent.
  level.time = 1800;
  G_GlassRemovePiece(9);
  // Pieces 7 and 500 changed at 1000, before the base of 1500, so only the removal at 1800 is
  // sent.
  s = Decode(1500);
  EXPECT_EQ(s.changes, (std::vector<Change>{{9, 3, -1, 0, 0}}));
  // Past a second the impact is no longer sent.
  level.time = 2001;
  // The break is now 1001 ms old. Changes come in index order 7, 9, 500, so the destroyed piece is
  // the third.
  s = Decode(0);
  EXPECT_EQ(s.changes[2], (Change{500, 2, -1, 0, 0}));
}

TEST_F(Glass, ManyChangesGoDense) {
  MakeMap(1000);
  for (uint32_t i = 0; i < 900; ++i) G_GlassDamagePiece(i, 30, nullptr, nullptr);
  Section s = Decode(0);
  ASSERT_TRUE(s.any);
  EXPECT_FALSE(s.sparse);
  ASSERT_EQ(s.changes.size(), 900u);
  for (const Change& c : s.changes) EXPECT_EQ(c.state, 1u);
  // The dense form stops after the last changed piece, so the 100 intact pieces above it cost
  // nothing.
  EXPECT_EQ(s.bits, 2 + 11 + 900 * 2);
}

TEST_F(Glass, TheFormIsChosenByItsSizeAndAChangePastTheEndMarkerGoesDense) {
  struct Case {
    std::vector<uint32_t> changed;
    bool sparse;
  };
  // The sizes compared are 13 * (changes + 1) for sparse and 11 + 2 * (last index + 1) for dense,
  // and sparse needs to be strictly smaller. For piece 10 that is 26 against 33. From index 1536
  // on, dense is taken even where sparse would be smaller.
  const Case cases[] = {
      {{0}, false},             // 26 < 13 is false: dense
      {{10}, true},             // 26 < 33
      {{3, 4, 5}, false},       // 52 < 23 is false
      {{1535}, true},           // the last index the marker leaves free
      {{1536}, false},          // would read as the end marker
      {{2000}, false},
      {{100, 2046}, false},
  };
  MakeMap(2047);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.changed.back());
    // The cases share one loaded map, so the changes of the case before are wiped by hand.
    std::memset(states_.data(), 0, states_.size() * sizeof(GlassPieceState));
    for (uint32_t i : c.changed) G_GlassDamagePiece(i, 30, nullptr, nullptr);
    Section s = Decode(0);
    ASSERT_TRUE(s.any);
    EXPECT_EQ(s.sparse, c.sparse);
    std::vector<uint32_t> seen;
    // The dense form also lists intact pieces below the last change. Leaving them out lets both
    // forms be compared with the same list.
    for (const Change& ch : s.changes)
      if (ch.state != 0) seen.push_back(ch.index);
    EXPECT_EQ(seen, c.changed);
  }
}

}  // namespace

namespace {

TEST(GlassSettings, TheFourSettingsHaveTheirTypeDefaultRangeAndFlags) {
  G_RegisterGlassDvars();
  struct Case {
    const char* name;
    DvarType type;
    // A double holds both the integer limits and the float ones; the checks below cast it to the
    // setting's own type. The float minimum is the smallest positive normal value, so the
    // multiplier cannot be set to 0 or below.
    double value, min, max;
  };
  const Case cases[] = {
      {"glass_damageToWeaken", DVAR_TYPE_INT, 25, 1, 65535},
      {"glass_damageToDestroy", DVAR_TYPE_INT, 100, 1, 65535},
      {"glass_meleeDamage", DVAR_TYPE_INT, 1000, 1, 65535},
      {"glass_radiusDamageMultiplier", DVAR_TYPE_FLOAT, 4, 1.1754944e-38, 3.4028235e38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Dvar* dvar = Dvar_Find(c.name);
    ASSERT_NE(dvar, nullptr);
    EXPECT_EQ(dvar->type, c.type);
    EXPECT_EQ(dvar->flags, 0x44u);
    if (c.type == DVAR_TYPE_INT) {
      // The reset value is compared, not the current one, so a value set by another test does not
      // matter.
      EXPECT_EQ(dvar->reset.integer, static_cast<int32_t>(c.value));
      EXPECT_EQ(dvar->domain.integer.min, static_cast<int32_t>(c.min));
      EXPECT_EQ(dvar->domain.integer.max, static_cast<int32_t>(c.max));
    } else {
      EXPECT_FLOAT_EQ(dvar->reset.value, static_cast<float>(c.value));
      EXPECT_EQ(dvar->domain.value.min, static_cast<float>(c.min));
      EXPECT_EQ(dvar->domain.value.max, static_cast<float>(c.max));
    }
  }
}

}  // namespace
