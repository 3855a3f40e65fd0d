// Player movement, control and input methods through the interpreter: placing and turning,
// velocity, movement input, permissions and weapon-handling bits, usability for clients and
// agents, buttons and movement state.
#include "player_weapon_fixture.h"

#include <cmath>

#include "game/players/p_player_words.h"
#include "game/shared/movement/bg_mantle.h"
#include "game/shared/weapons/bg_weapon_hands.h"

namespace {

using playermethods::MethodCall;

// Method ids as the calls below use them. Where a name holds a number, it is the hexadecimal bit
// the method sets, clears or asks for.
constexpr uint32_t kSetOrigin = 0x832C, kSetVelocity = 0x82E5, kGetVelocity = 0x832D, kSetAngles = 0x832E,
                   kGetAngles = 0x832F, kViewHeight = 0x82E6, kNormalizedMovement = 0x82E7,
                   kRemovedQuery = 0x8301, kForceMantle = 0x82D3, kCancelMantle = 0x8405, kIsMantling = 0x82D4,
                   kGroundedOrMode = 0x8335, kModeNot2000 = 0x8336, kHasMoveScalar = 0x8418, kAdsFraction = 0x8334,
                   kMoveFlag4000 = 0x83A4, kAllow40000 = 0x82F7, kAllow20000 = 0x82F8, kAllowAds = 0x82F6,
                   kDisablePickup = 0x8310, kEnablePickup = 0x8311, kSetFlag400 = 0x82D6, kClearFlag400 = 0x82D7,
                   kSetFlag1000 = 0x8312, kClearFlag1000 = 0x8313, kSetFlag800 = 0x8314, kClearFlag800 = 0x8315,
                   kSetFlag8000 = 0x82BF, kClearFlag8000 = 0x82C0, kSetFlag10000 = 0x83FF, kClearFlag10000 = 0x8400,
                   kSetLinked = 0x831C, kDisableUse = 0x831D, kEnableUse = 0x831E, kUsePressed = 0x8330,
                   kButton1 = 0x8331, kButton4 = 0x8333, kButton800 = 0x8332, kButton4000 = 0x82E2,
                   kButton8000 = 0x82E3, kButton400 = 0x83AA;

// Argument line for a number, with the shorter instruction below 256: I(100) gives "159 100" and
// I(300) gives "63 300". It is used here for numbers from 0 up; the negative case writes its own
// line.
std::string I(int32_t n) { return n < 256 ? "159 " + std::to_string(n) : "63 " + std::to_string(n); }

// The tests run each call on player 0, whose state Player() gives, or on kAgentEntity, which is
// backed by g_agents[0]. Run returns the number of script errors; Call returns the result as text,
// or "error" when one was raised.
class PlayerMovement : public playermethods::PlayerMethodFixture {
 protected:
  std::vector<MethodCall> Calls() override {
    // Arguments belong to the row, so a method tried with several values has several names. The
    // 0x800 button query, for example, appears without an argument, with 0 and with 1, and only
    // the 1 makes it ask for 0x80000.
    return {
        {"origin", kSetOrigin, {"86 10 20 30"}},
        {"origin_quiet", kSetOrigin, {"86 1 2 3", I(0)}},
        {"velocity_set", kSetVelocity, {"86 5 6 7"}},
        {"velocity", kGetVelocity, {}},
        {"angles_set", kSetAngles, {"86 30 90 0"}},
        {"angles", kGetAngles, {}},
        {"view_height", kViewHeight, {}},
        {"movement", kNormalizedMovement, {}},
        {"removed_query", kRemovedQuery, {}},
        {"force_mantle", kForceMantle, {}},
        {"cancel_mantle", kCancelMantle, {}},
        {"mantling", kIsMantling, {}},
        {"grounded_or_mode", kGroundedOrMode, {}},
        {"mode_not_2000", kModeNot2000, {}},
        {"move_scalar", kHasMoveScalar, {}},
        {"ads_fraction", kAdsFraction, {}},
        {"move_flag_4000", kMoveFlag4000, {}},
        {"allow_40000_off", kAllow40000, {I(0)}},
        {"allow_40000_on", kAllow40000, {I(1)}},
        {"allow_20000_off", kAllow20000, {I(0)}},
        {"allow_ads_off", kAllowAds, {I(0)}},
        {"allow_ads_on", kAllowAds, {I(1)}},
        {"allow_ads_none", kAllowAds, {}},
        {"pickup_off", kDisablePickup, {}},
        {"pickup_on", kEnablePickup, {}},
        {"flag400_0", kSetFlag400, {I(0)}},
        {"flag400_100", kSetFlag400, {I(100)}},
        {"flag400_101", kSetFlag400, {I(101)}},
        {"flag400_negative", kSetFlag400, {"152 1"}},
        {"flag400_clear", kClearFlag400, {}},
        {"flag1000_set", kSetFlag1000, {}},
        {"flag1000_clear", kClearFlag1000, {}},
        {"flag800_set", kSetFlag800, {}},
        {"flag800_clear", kClearFlag800, {}},
        {"flag8000_set", kSetFlag8000, {}},
        {"flag8000_clear", kClearFlag8000, {}},
        {"flag10000_set", kSetFlag10000, {}},
        {"flag10000_clear", kClearFlag10000, {}},
        {"linked_on", kSetLinked, {I(1)}},
        {"linked_off", kSetLinked, {I(0)}},
        {"use_off", kDisableUse, {}},
        {"use_on", kEnableUse, {}},
        {"use_pressed", kUsePressed, {}},
        {"button1", kButton1, {}},
        {"button4", kButton4, {}},
        {"button800", kButton800, {}},
        {"button800_zero", kButton800, {I(0)}},
        {"button80000", kButton800, {I(1)}},
        {"button4000", kButton4000, {}},
        {"button8000", kButton8000, {}},
        {"button400", kButton400, {}},
    };
  }
  // Writes a vector the way results are described, for comparing with Call. %g drops needless
  // zeros, so 5.0f appears as "5"; three such numbers fit well within the buffer.
  static std::string Vec(float x, float y, float z) {
    char text[96];
    std::snprintf(text, sizeof(text), "vector (%g, %g, %g)", static_cast<double>(x), static_cast<double>(y),
                  static_cast<double>(z));
    return text;
  }
};

TEST_F(PlayerMovement, SettingTheOriginRaisesItAndFlipsTheTeleportBitWhenAsked) {
  EXPECT_EQ(Run("origin"), 0u);
  // The height asked for is 30 and the player ends at 31: the method lifts the origin by one unit.
  // The quiet call below does the same, from 3 to 4.
  EXPECT_EQ(Player().position[2], 31.0f);
  // The position is kept twice, in the player state and in the entity, and both must move
  // together.
  EXPECT_EQ(g_entities[0].world.origin[2], 31.0f);
  // The bit is flipped, not set, so that each teleport shows as a change. It starts clear, hence
  // one call turns it on.
  EXPECT_EQ(Player().entityFlags & EF_TELEPORT, EF_TELEPORT);
  // The second argument 0 moves the player without flipping the bit; a second flip would have
  // cleared it.
  EXPECT_EQ(Run("origin_quiet"), 0u);
  EXPECT_EQ(Player().position[0], 1.0f);
  EXPECT_EQ(Player().position[2], 4.0f);
  EXPECT_EQ(Player().entityFlags & EF_TELEPORT, EF_TELEPORT);  // not flipped back
  // Agents are placed the same way.
  EXPECT_EQ(Run("origin", kAgentEntity), 0u);
  EXPECT_EQ(g_agents[0].ps.position[2], 31.0f);
  EXPECT_EQ(g_entities[kAgentEntity].world.origin[1], 20.0f);
  EXPECT_EQ(g_agents[0].ps.entityFlags & EF_TELEPORT, EF_TELEPORT);
  // A plain entity has neither a client nor an agent state to place, and is refused.
  EXPECT_EQ(Call("origin", G_EntityNumber(G_Spawn())), "error");
}

TEST_F(PlayerMovement, VelocityOfTheLivingAnglesAndViewHeight) {
  EXPECT_EQ(Run("velocity_set"), 0u);
  EXPECT_EQ(Call("velocity"), Vec(5, 6, 7));
  // From here the query answers zero because the player is dead. The stored velocity is left
  // alone, as the check on its y value of 6 shows.
  g_entities[0].health = 0;
  EXPECT_EQ(Call("velocity"), Vec(0, 0, 0));
  EXPECT_EQ(Player().velocity[1], 6.0f);
  // Gives the entity a pitch to lose. The call asks for pitch 30 and yaw 90, and the entity ends
  // at pitch 0, neither the old 45 nor the new 30.
  g_entities[0].world.angles[0] = 45.0f;
  EXPECT_EQ(Run("angles_set"), 0u);
  EXPECT_NEAR(Player().viewAngles[1], 90.0f, 0.01f);
  EXPECT_EQ(g_entities[0].world.angles[0], 0.0f);  // unlinked: its pitch levels out
  Player().eyeHeight = 60.0f;
  EXPECT_EQ(Call("view_height"), FloatText(60.0f));
}

TEST_F(PlayerMovement, NormalizedMovementIsTheCommandsStickUnlessInputIsOff) {
  UserCmd& cmd = g_clients[0].session.currentCmd;
  // Full deflection either way: 127 / 127 = 1 and -127 / 127 = -1. The third component stays 0.
  cmd.moveForward = 127;
  cmd.moveRight = -127;
  EXPECT_EQ(Call("movement"), Vec(1, -1, 0));
  // The stick values stay in the command; this button bit alone makes the answer zero.
  cmd.buttonBits = 0x800000;
  EXPECT_EQ(Call("movement"), Vec(0, 0, 0));
  EXPECT_EQ(Call("movement", kAgentEntity), "error");  // clients only
  // This method raises an error even for a player.
  EXPECT_EQ(Call("removed_query"), "error");
}

TEST_F(PlayerMovement, MantleRequestCancelAndState) {
  EXPECT_EQ(Run("force_mantle"), 0u);
  // The request only leaves a mark in the mantle state. The player does not count as mantling
  // until the movement flags say so, which the next check relies on.
  EXPECT_EQ(BG_GetMantleState(&Player())->flags & MANTLE_FLAG_REQUESTED, MANTLE_FLAG_REQUESTED);
  EXPECT_EQ(Call("mantling"), "int 0");
  // Puts the player in a running mantle by hand, since no movement code runs in this test.
  Player().moveFlags |= MOVEF_MANTLE;
  Player().entityFlags |= PS_EFLAG_MANTLING;
  EXPECT_EQ(Call("mantling"), "int 1");
  EXPECT_EQ(Run("cancel_mantle"), 0u);
  EXPECT_EQ(Call("mantling"), "int 0");
  EXPECT_EQ(Player().entityFlags & PS_EFLAG_MANTLING, 0u);
  // Cancelling does more than drop the flags: it also marks the mantle as finished in its own
  // state.
  EXPECT_EQ(BG_GetMantleState(&Player())->flags & MANTLE_FLAG_FINISHED, MANTLE_FLAG_FINISHED);
}

TEST_F(PlayerMovement, MovementStateQueries) {
  struct Case {
    uint32_t entityFlags;
    int32_t ground;
    const char* groundedOrMode;
    const char* modeNot2000;
  } cases[] = {
      {0, 2047, "int 0", "int 0"},
      {0, 0, "int 1", "int 0"},
      {0x800, 2047, "int 1", "int 1"},
      {0x1000, 2047, "int 1", "int 1"},
      {0x2000, 2047, "int 1", "int 0"},
      {0x1800, 2047, "int 1", "int 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entityFlags);
    // Without flags the answer depends on the ground: entity 0 gives 1, while 2047 gives 0. Any of
    // 0x800, 0x1000 and 0x2000 makes the first query true with no ground. The second ignores the
    // ground and is true for 0x800 or 0x1000, but not for 0x2000.
    Player().entityFlags = c.entityFlags;
    Player().groundEntity = c.ground;
    EXPECT_EQ(Call("grounded_or_mode"), c.groundedOrMode);
    EXPECT_EQ(Call("mode_not_2000"), c.modeNot2000);
  }
  EXPECT_EQ(Call("move_scalar"), "int 0");
  // A NaN factor must count as a scalar that is set. Each ordered comparison with NaN is false and
  // only "not equal" is true, so a query rewritten with "greater than" would fail here.
  Player().scriptSpeedFactor = std::nanf("");
  EXPECT_EQ(Call("move_scalar"), "int 1");
  Player().adsFraction = 0.5f;
  EXPECT_EQ(Call("ads_fraction"), FloatText(0.5f));
  Player().moveFlags = 0x4000;
  EXPECT_EQ(Call("move_flag_4000"), "int 1");
}

TEST_F(PlayerMovement, PermissionBitsAndWeaponHandlingBits) {
  struct Case {
    const char* call;
    // A pointer to member lets one loop check bits in two different words of the player state.
    uint32_t PlayerState::*word;
    uint32_t bit;
    bool set;
  } cases[] = {
      {"allow_40000_off", &PlayerState::moveFlags, 0x40000, true},
      {"allow_40000_on", &PlayerState::moveFlags, 0x40000, false},
      {"allow_20000_off", &PlayerState::moveFlags, 0x20000, true},
      {"pickup_off", &PlayerState::weaponModeBits, 0x80, true},
      {"pickup_on", &PlayerState::weaponModeBits, 0x80, false},
      {"flag1000_set", &PlayerState::weaponModeBits, 0x1000, true},
      {"flag1000_clear", &PlayerState::weaponModeBits, 0x1000, false},
      {"flag800_set", &PlayerState::weaponModeBits, 0x800, true},
      {"flag800_clear", &PlayerState::weaponModeBits, 0x800, false},
      {"flag8000_set", &PlayerState::weaponModeBits, 0x8000, true},
      {"flag8000_clear", &PlayerState::weaponModeBits, 0x8000, false},
      {"flag10000_set", &PlayerState::weaponModeBits, 0x10000, true},
      {"flag10000_clear", &PlayerState::weaponModeBits, 0x10000, false},
  };
  // The rows share one player and run in order: each clearing row follows the row that set its
  // bit, so there is something to clear. For the allow and pickup calls a set bit means forbidden,
  // which is why "off" sets it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Run(c.call), 0u);
    EXPECT_EQ((Player().*c.word & c.bit) != 0, c.set);
  }
  // The bits that only clients have are refused for agents.
  EXPECT_EQ(Call("flag1000_set", kAgentEntity), "error");
  // This bit does exist for agents. The method returns nothing, so "undefined" here means success
  // and not a refusal.
  EXPECT_EQ(Call("flag8000_set", kAgentEntity), "undefined");
  EXPECT_EQ(g_agents[0].ps.weaponModeBits & 0x8000u, 0x8000u);
}

TEST_F(PlayerMovement, AdsPermissionResetsTheSights) {
  // Raises the sights first, because taking the permission away must also lower them.
  Player().moveFlags |= MOVEF_SIGHTS;
  // Events are counted from here, as earlier ones may have moved the sequence. Withdrawing the
  // permission must raise exactly one.
  const int32_t sequence = Player().events.sequence;
  EXPECT_EQ(Run("allow_ads_off"), 0u);
  EXPECT_EQ(Player().weaponModeBits & WMB_ADS_DISABLED, WMB_ADS_DISABLED);
  EXPECT_EQ(Player().moveFlags & MOVEF_SIGHTS, 0u);
  EXPECT_EQ(Player().events.sequence, sequence + 1);
  EXPECT_EQ(Run("allow_ads_on"), 0u);
  EXPECT_EQ(Player().weaponModeBits & WMB_ADS_DISABLED, 0u);
  // The argument is required; leaving it out is an error and does not count as 0 or 1.
  EXPECT_EQ(Call("allow_ads_none"), "error");
}

TEST_F(PlayerMovement, KickPercentAcceptsZeroToHundred) {
  struct Case {
    const char* call;
    bool error;
    int32_t value;
  } cases[] = {{"flag400_0", false, 0}, {"flag400_100", false, 100}, {"flag400_101", true, 100},
               {"flag400_negative", true, 100}};
  // Order matters: the second row stores 100, and the two refused rows after it must leave both
  // that value and the bit as they were. Both ends of the range, 0 and 100, are accepted, and 0
  // still switches the bit on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Call(c.call) == "error", c.error);
    EXPECT_EQ(Player().weaponModeBits & WMB_KICK_PERCENT, WMB_KICK_PERCENT);
    EXPECT_EQ(BG_PlayerStateWord(&Player(), PS_KICK_PERCENT_OFFSET), c.value);
  }
  EXPECT_EQ(Run("flag400_clear"), 0u);
  EXPECT_EQ(Player().weaponModeBits & WMB_KICK_PERCENT, 0u);
}

TEST_F(PlayerMovement, LinkAndUseFlagsHaveTheirOwnSenseForAgents) {
  // Error counts are unsigned, so a sum of 0 proves that neither call failed.
  EXPECT_EQ(Run("linked_on") + Run("linked_on", kAgentEntity), 0u);
  // Bit 0x4 has the same sense in both words, unlike the use bit further down.
  EXPECT_EQ(g_clients[0].frame.controlFlags & 0x4u, 0x4u);
  EXPECT_EQ(g_agents[0].controlFlags & 0x4u, 0x4u);
  EXPECT_EQ(Run("linked_off"), 0u);
  EXPECT_EQ(g_clients[0].frame.controlFlags & 0x4u, 0u);
  // One effect for the scripts: a client's bit says "disabled", an agent's "enabled".
  EXPECT_EQ(Run("use_off") + Run("use_off", kAgentEntity), 0u);
  // After the same script call the client's word holds 0x8 and the agent's does not. Code that
  // reads this bit has to know which kind it has, and copying the word from one to the other would
  // turn the meaning round.
  EXPECT_EQ(g_clients[0].frame.controlFlags & 0x8u, 0x8u);
  EXPECT_EQ(g_agents[0].controlFlags & 0x8u, 0u);
  EXPECT_EQ(Run("use_on") + Run("use_on", kAgentEntity), 0u);
  EXPECT_EQ(g_clients[0].frame.controlFlags & 0x8u, 0u);
  EXPECT_EQ(g_agents[0].controlFlags & 0x8u, 0x8u);
}

TEST_F(PlayerMovement, ButtonsOfTheCommandAndOfTheFrame) {
  ClientFrameState& frame = g_clients[0].frame;
  struct Case {
    const char* call;
    uint32_t held, fresh;
    const char* pressed;
  } cases[] = {
      {"use_pressed", 0x8, 0, "int 1"},     {"use_pressed", 0, 0x20, "int 1"},   {"use_pressed", 0x10, 0, "int 0"},
      {"button1", 0x1, 0, "int 1"},         {"button4", 0, 0x4, "int 1"},        {"button800", 0x800, 0, "int 1"},
      {"button800_zero", 0x800, 0, "int 1"}, {"button80000", 0x800, 0, "int 0"}, {"button80000", 0x80000, 0, "int 1"},
      {"button4000", 0x4000, 0, "int 1"},   {"button8000", 0, 0x8000, "int 1"},  {"button400", 0x400, 0, "int 1"},
      {"button400", 0x800, 0, "int 0"},
  };
  // A button counts when its bit is in either the held or the newly pressed word, so a press that
  // is only in the new word is not missed. Use answers to 0x8 as well as 0x20, but not to 0x10.
  for (const Case& c : cases) {
    // Some calls appear in several rows, so the trace adds the bits to tell them apart.
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.held | c.fresh));
    // Both words are written for each row, so nothing is left over from the row before.
    frame.heldButtons = c.held;
    frame.frameNewButtons = c.fresh;
    EXPECT_EQ(Call(c.call), c.pressed);
  }
  // An agent's buttons are its one word; the client-only buttons refuse it.
  g_agents[0].heldButtons = 0x20;
  // Bit 0x20 counts as use for an agent as well. Button 1 is answered with 0 and not refused, so
  // agents do support that query.
  EXPECT_EQ(Call("use_pressed", kAgentEntity), "int 1");
  EXPECT_EQ(Call("button1", kAgentEntity), "int 0");
  EXPECT_EQ(Call("button400", kAgentEntity), "error");
}

}  // namespace
