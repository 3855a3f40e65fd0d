// The player animation script parser: every construct of the four files, the animation
// properties written in pass 2, and the error texts with their file and line.
#include <cstring>
#include <string>

#include "anim_script_fixture.h"

namespace {

using namespace animscripttest;

// Feeds short script texts, held in memory, through the animation script parser and checks either
// the data it leaves behind or the exact error text it drops with. A test fills entries of files_,
// runs Parse() for pass 2 or ParsePass1() for the name collection, and compares the returned
// string, which is empty on success. The State() and Events() wrappers put the body at a known
// line, so the expected line numbers can be counted by hand. Tests that loop over cases call
// SetUp() again for each case, because the parser writes into the shared data_ and an earlier case
// would otherwise count against the limits of the next.
class AnimScriptParse : public AnimScriptFixture {};

// Builds the texts that sit on a limit or one past it. The pieces are joined with nothing between
// them, so a piece that has to stand on its own line brings its own newline.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string At(const std::string& message, const std::string& file, int line) {
  return message + ": (mp/playeranim_mp_" + file + ".script" + ", line " + std::to_string(line) + ")";
}

// Each case breaks one construct and expects the full message, position included. Where a limit is
// tested there is often a pair, the largest accepted count next to the first refused one, so that
// moving a limit by one in either direction fails a case.
TEST_F(AnimScriptParse, ErrorsNameTheirFileAndLine) {
  struct Case {
    const char* what;
    // Base name of the one file that gets the text; the other three stay empty, as SetUp() leaves
    // them, and empty files parse without error.
    const char* file;
    std::string text;
    std::string message;  // empty: accepted
    int line;
  };
  const std::string idleItem = "IDLE\n{\ndefault\n{\n";  // commands start on line 8
  // Holds sixteen move types, IDLE to SPRINT, which is exactly what one trigger line and one
  // script accept. The refused cases add MANTLE as the seventeenth, once on the same line and once
  // as a trigger of its own, because the two limits have separate messages.
  const std::string seventeen =
      "IDLE IDLECR IDLEPRONE WALK WALKBK WALKCR WALKCRBK WALKPRONE WALKPRONEBK RUN RUNBK RUNCR RUNCRBK CLIMBUP "
      "CLIMBDOWN SPRINT";
  const Case cases[] = {
      {"a define of a value condition", "defines", "defines\nset WEAPON_POSITION aimed = ADS\n",
       "BG_AnimParseAnimScript: can not make a define of type 'WEAPON_POSITION'", 2},
      {"a define without '='", "defines", "set MOVETYPE stand IDLE\n", "BG_AnimParseAnimScript: expected '=', found 'IDLE'",
       1},
      {"a define with '=' missing at the line end", "defines", "set MOVETYPE stand\nset MOVETYPE a = IDLE\n",
       "BG_AnimParseAnimScript: expected '=', found end of line", 1},
      {"five defines of a type", "defines", Repeat("set MOVETYPE a = IDLE\n", 5), "", 0},
      {"a sixth define of a type", "defines", Repeat("set MOVETYPE a = IDLE\n", 6),
       "BG_AnimParseAnimScript: number of defines of type 'MOVETYPE' exceeds limit of 5", 6},
      {"AND before any name", "states_0", State("IDLE\n{\nMOVETYPE AND IDLE\n{\nboth idle\n}\n}"),
       "BG_ParseConditionBits: unexpected 'AND'", 6},
      {"a comma ends the value list", "states_0", State("IDLE\n{\nMOVETYPE IDLE, WALK\n{\nboth idle\n}\n}"),
       "BG_IndexForString: unknown token 'WALK'", 6},
      {"a line without conditions", "states_0", State("IDLE\n{\n,\n{\nboth idle\n}\n}"),
       "BG_ParseConditions: no conditions found", 6},
      {"a fourth condition", "states_0",
       State("IDLE\n{\nCROUCHING FIRING AKIMBO FEMALE\n{\nboth idle\n}\n}"),
       "BG_ParseConditions: number of conditions exceeds limit of 3", 6},
      {"SKIP in a plain move type", "states_0", State("WALK\n{\ndefault\n{\nskip\n}\n}"),
       "BG_ParseCommands: 'skip' only valid for transition moveTypes", 8},
      {"eleven commands", "states_0", State(idleItem + Repeat("both idle\n", 11) + "}\n}"), "", 0},
      {"a twelfth command", "states_0", State(idleItem + Repeat("both idle\n", 12) + "}\n}"),
       "BG_ParseCommands: exceeded maximum number of animations (11)", 19},
      {"an unknown animation", "states_0", State(idleItem + "both nosuch\n}\n}"),
       "BG_AnimationIndexForString: unknown player animation 'nosuch'", 8},
      {"a command without its animation", "states_0", State(idleItem + "legs\n}\n}"),
       "BG_ParseCommands: expected animation", 8},
      {"an unknown body part", "states_0", State(idleItem + "arms idle\n}\n}"),
       "BG_IndexForString: unknown token 'arms'", 8},
      {"64 items in one script", "states_0", State("IDLE\n{\n" + Repeat("default\n{\nboth idle\n}\n", 64) + "}"), "",
       0},
      {"a 65th item", "states_0", State("IDLE\n{\n" + Repeat("default\n{\nboth idle\n}\n", 65) + "}"),
       "BG_AnimParseAnimScript: exceeded maximum items per script (64)", 262},
      {"16 move types on a trigger line", "states_0",
       State("IDLE\n{\ntransitions\n{\nmovetype " + seventeen + "\n{\nexit\n}\n}\n}"), "", 0},
      {"17 move types on a trigger line", "states_0",
       State("IDLE\n{\ntransitions\n{\nmovetype " + seventeen + " MANTLE\n{\nexit\n}\n}\n}"),
       "BG_ParseTransitionTrigger: exceeded maximum script transitions (16)", 8},
      {"a 17th transition of a script", "states_0",
       State("IDLE\n{\ntransitions\n{\nmovetype " + seventeen + "\n{\nexit\n}\nmovetype MANTLE\n{\nexit\n}\n}\n}"),
       "BG_AnimParseAnimScript: exceeded maximum transitions per script (16)", 12},
      {"ignore after not_strafing", "states_0",
       State("IDLE\n{\ntransitions\n{\nmovetype not_strafing WALK\n{\nignore\n}\n}\n}"),
       "BG_ParseTransition: 'ignore' can only be used with 'movetype' transition triggers", 10},
      {"an unknown trigger", "states_0", State("IDLE\n{\ntransitions\n{\nsometimes\n{\nexit\n}\n}\n}"),
       "BG_ParseTransitionTrigger: unknown transition type 'sometimes'", 8},
      {"an unknown action", "states_0", State("IDLE\n{\ntransitions\n{\nanim_complete\n{\nstay\n}\n}\n}"),
       "BG_ParseTransition: unexpected 'stay'", 10},
      {"a block left open", "states_0", "animations\nstate COMBAT\n{\nIDLE\n{\n",
       "BG_AnimParseAnimScript: unexpected end of file", 6},
      {"a closing bracket at depth 0", "states_0", "animations\n}\n", "BG_AnimParseAnimScript: unexpected '}'", 2},
      {"a section keyword inside a block", "states_0", "animations\nstate COMBAT\n{\nIDLE\n{\nevents\n",
       "BG_AnimParseAnimScript: unexpected 'events'", 6},
      {"a block without its state line", "states_0", "animations\nIDLE\n", "BG_AnimParseAnimScript: expected 'state'", 2},
      {"an unknown state", "states_0", "animations\nstate PEACE\n{\n}\n", "BG_IndexForString: unknown token 'PEACE'",
       2},
      {"a second move type before its bracket", "states_0", State("IDLE\nWALK\n{\n}"),
       "BG_AnimParseAnimScript: unexpected 'WALK'", 5},
      {"an event command of 6503 ms", "events", Events("FIREWEAPON\n{\ndefault\n{\ntorso fire duration 6503\n}\n}"),
       "", 0},
      // The command's options are read across lines, so the check runs at the closing bracket.
      {"an event command of 6504 ms", "events", Events("FIREWEAPON\n{\ndefault\n{\ntorso fire duration 6504\n}\n}"),
       "BG_ParseCommands: transition or event anim 'fire' is longer than limit of 6503 milliseconds", 7},
      {"an event animation of its own 7000 ms", "events", Events("RELOAD\n{\ndefault\n{\ntorso long_event\n}\n}"),
       "BG_ParseCommands: transition or event anim 'long_event' is longer than limit of 6503 milliseconds", 7},
      {"a victim outside the death event", "events",
       Events("RELOAD\n{\ndefault\n{\ntorso reload local_melee_victim victim\n}\n}"),
       "BG_ParseCommands: 'local_melee_victim' can only be used for death animations", 6},
      {"a right-hand knife outside knife melee", "events",
       Events("FIREWEAPON\n{\ndefault\n{\ntorso fire knife_in_right_hand\n}\n}"),
       "BG_ParseCommands: 'knife_in_right_hand' can only be used for knife melee animations", 6},
      {"an event line with something else than sync", "events", Events("JUMP later\n{\n}"),
       "BG_AnimParseAnimScript: expected 'sync'", 2},
      {"turns outside the idle move types", "states_0", State("WALK\n{\ndefault\n{\nlegs walk turns\n{\n}\n}\n}"),
       "BG_ParseIdleTurn: turns only supported for movetypes idle, idlecr, idleprone", 8},
      {"a turn block without turnleft", "states_0",
       State(idleItem + "legs idle turns\n{\nturnright turn_r\n}\n}\n}"), "BG_ParseIdleTurn: expected turnleft", 10},
      {"a turnleft without its animation", "states_0",
       State(idleItem + "legs idle turns\n{\nturnleft\nturnright turn_r\n}\n}\n}"),
       "BG_ParseIdleTurn: expected animation after turnleft", 10},
      {"a sixth twitch", "states_0",
       State(idleItem + "legs idle twitches\n{\ntwitch_a\ntwitch_b\nturn_l\nturn_r\nfire\nreload\n}\n}\n}"),
       "BG_ParseIdleTwitch: number of twitches exceeds limit of 5", 15},
      {"turret animations off the both body part", "states_0", State(idleItem + "legs idle turretanim\n}\n}"),
       "BG_ParseCommands: Turret animations can only be played on the 'both' body part", 8},
      {"idle_transition on a plain animation", "states_0", State(idleItem + "legs idle idle_transition\n}\n}"),
       "BG_ParseCommands: 'idle_transition' can only be used for transition animations", 8},
      {"a speed factor of 0", "states_0", State(idleItem + "legs walk speed_scaled_transition 0\n}\n}"),
       "BG_ParseCommands: 'speed_scaled_transition' speed adjustment is not greater than 0", 8},
      {"a duration that does not fit 16 bits", "states_0", State(idleItem + "legs idle duration 40000\n}\n}"),
       "BG_ParseCommands: duration 40000 of anim 'idle' is outside -32768 to 32767 milliseconds", 8},
      {"a negative duration that does not fit 16 bits", "states_0",
       State(idleItem + "legs idle duration -40000\n}\n}"),
       "BG_ParseCommands: duration -40000 of anim 'idle' is outside -32768 to 32767 milliseconds", 8},
      {"a duration of -50 ms", "events", Events("FIREWEAPON\n{\ndefault\n{\ntorso fire duration -50\n}\n}"), "",
       0},
      {"a value name longer than 63 characters", "states_0",
       State("IDLE\n{\nMOVETYPE " + Repeat("abcdefghij ", 6) + "x\n{\nboth idle\n}\n}"),
       "BG_ParseConditionBits: condition value 'abcdefghij' exceeds limit of 63 characters", 6},
      {"a 36th transition move type", "defines", "transition_movetypes\n" + Repeat("T\n", 36),
       "BG_AnimParseAnimScript: number of transition_movetypes exceeds limit of 35", 37},
      {"an eighth sync group", "defines", "sync_groups\n" + Repeat("g\n", 8),
       "BG_AnimParseAnimScript: number of sync_groups exceeds limit of 7", 9},
      {"a third lean set", "defines", "lean_sets\n" + Repeat("leanset l = idle walk\n", 3),
       "BG_AnimParseAnimScript: number of leansets exceeds limit of 2", 4},
      {"a lean set with one animation", "defines", "lean_sets\nleanset l = idle\nleanset m = idle walk\n",
       "BGParseCommands: expected animation", 2},
      {"an aim set with seven animations", "defines",
       "aim_sets\naimset a = idle idle idle idle idle idle idle\naimset b = idle idle idle idle idle idle idle idle\n",
       "BG_ParseCommands: expected animation", 2},
      {"an aim set with two animations", "defines", "aim_sets\naimset a = idle idle\naimset b = " + Repeat("idle ", 8) + "\n",
       "BGParseCommands: expected animation", 2},
      // The name pool holds 2000 bytes: 34 names of 56 characters leave room for one of 60.
      {"a name that fills the pool to 1999 bytes", "defines",
       "transition_movetypes\n" + Repeat(std::string(56, 't') + "\n", 34) + std::string(60, 'u') + "\n", "", 0},
      {"a name that would fill it to 2000", "defines",
       "transition_movetypes\n" + Repeat(std::string(56, 't') + "\n", 34) + std::string(61, 'u') + "\n",
       "BG_CopyStringIntoBuffer: out of buffer space", 36},
      {"options after a fixed move type", "states_0", State("SLIDE_MOVE choose_once\n{\ndefault\n{\nboth idle\n}\n}"),
       "BG_AnimParseAnimScript: unexpected 'choose_once'", 4},
      {"a define without its condition", "defines", "set\nset MOVETYPE a = IDLE\n",
       "BG_AnimParseAnimScript: expected condition type string", 1},
      {"a define without its name", "defines", "set MOVETYPE\nset MOVETYPE a = IDLE\n",
       "BG_AnimParseAnimScript: expected condition define string", 1},
      {"an aim set without its name", "defines", "aim_sets\naimset\naimset b = " + Repeat("idle ", 8) + "\n",
       "BG_AnimParseAnimScript: expected aim set name string", 2},
      {"a 65th aim set", "defines", "aim_sets\n" + Repeat("aimset a = " + Repeat("idle ", 8) + "\n", 65),
       "BG_AnimParseAnimScript: number of aimsets exceeds limit of 64", 66},
      {"a lean set without its name", "defines", "lean_sets\nleanset\nleanset m = idle walk\n",
       "BG_AnimParseAnimScript: expected lean set name string", 2},
      {"a state line without its state", "states_0", "animations\nstate\n{\n}\n",
       "BG_AnimParseAnimScript: expected state type", 2},
      {"a state without its bracket", "states_0", "animations\nstate COMBAT\nIDLE\n{\n}\n",
       "BG_AnimParseAnimScript: expected '{'", 3},
      {"an unknown transition option", "defines",
       "transition_movetypes\nTRANS_A\nanimations\nstate COMBAT\n{\nTRANS_A fast\n{\n}\n}\n",
       "BG_AnimParseAnimScript: expected 'sync', 'choose_once', 'prone_transition', 'interrupt_torso', or "
       "'no_pitch_aiming'",
       6},
      {"sync without its group", "defines",
       "transition_movetypes\nTRANS_A\nanimations\nstate COMBAT\n{\nTRANS_A sync\n{\n}\n}\n",
       "BG_AnimParseAnimScript: expected sync group", 6},
      {"movetype without move types", "states_0", State("IDLE\n{\ntransitions\n{\nmovetype\n{\nexit\n}\n}\n}"),
       "BG_ParseTransitionTrigger: expected movetype or not_strafing, found end of line", 8},
      {"not_strafing without move types", "states_0",
       State("IDLE\n{\ntransitions\n{\nmovetype not_strafing\n{\nexit\n}\n}\n}"),
       "BG_ParseTransitionTrigger: expected movetype, found end of line", 8},
      {"goto without its move type", "states_0", State("IDLE\n{\ntransitions\n{\nanim_complete\n{\ngoto\n}\n}\n}"),
       "BG_ParseTransition: expected movetype after goto, found end of line", 10},
      {"a trigger line without its bracket", "states_0", State("IDLE\n{\ntransitions\n{\nanim_change\nexit\n}\n}"),
       "BG_AnimParseAnimScript: expected '{'", 9},
      {"duration without its value", "states_0", State(idleItem + "legs idle duration\n}\n}"),
       "BG_ParseCommands: expected duration value", 8},
      {"blendtime without its value", "states_0", State(idleItem + "legs idle blendtime\n}\n}"),
       "BG_ParseCommands: expected blendtime value", 8},
      {"aim without its set", "states_0", State(idleItem + "legs idle aim\n}\n}"),
       "BG_ParseAimSetChoice: expected aim set", 8},
      {"an unknown aim set", "states_0", State(idleItem + "legs idle aim nosuch\n}\n}"),
       "BG_IndexForString: unknown token 'nosuch'", 8},
      {"lean without its set", "states_0", State(idleItem + "legs idle lean\n}\n}"),
       "BG_ParseLeanSetChoice: expected lean set", 8},
      {"turns without a bracket", "states_0", State(idleItem + "legs idle turns\nturnleft turn_l\n}\n}"),
       "BG_ParseCommands: expected {", 9},
      {"a turn block without turnright", "states_0", State(idleItem + "legs idle turns\n{\nturnleft turn_l\n}\n}\n}"),
       "BG_ParseIdleTurn: expected turnright", 11},
      {"a turn block not closed", "states_0",
       State(idleItem + "legs idle turns\n{\nturnleft turn_l\nturnright turn_r\nbackwards\n}\n}\n}"),
       "BG_ParseIdleTurn: expected }", 12},
      {"twitches without a bracket", "states_0", State(idleItem + "legs idle twitches\ntwitch_a\n}\n}"),
       "BG_ParseIdleTwitch: expected {", 9},
      {"twitches outside the idle move types", "states_0",
       State("WALK\n{\ndefault\n{\nlegs walk twitches\n{\n}\n}\n}"),
       "BG_ParseIdleTwitch: twitches only supported for movetypes idle, idlecr, idleprone", 8},
      {"speed scaling a plain animation", "states_0", State(idleItem + "legs walk speed_scaled_transition 2\n}\n}"),
       "BG_ParseCommands: 'speed_scale_transition' can only be used for transition animations", 8},
      {"speed scaling an animation without movement", "defines",
       "transition_movetypes\nTRANS_A\nanimations\nstate COMBAT\n{\nTRANS_A\n{\ndefault\n{\nlegs fire "
       "speed_scaled_transition\n}\n}\n}\n",
       "BG_ParseCommands: 'speed_scaled_transition' animation has no movement", 10},
      {"speed scaling twice", "defines",
       "transition_movetypes\nTRANS_A\nanimations\nstate COMBAT\n{\nTRANS_A\n{\ndefault\n{\nlegs trans "
       "speed_scaled_transition\nlegs trans speed_scaled_transition\n}\n}\n}\n",
       "BG_ParseCommands: 'speed_scaled_transition' set more than once; set only once and it will be used for all "
       "cases",
       11},
      {"a duration on a speed-scaled transition", "defines",
       "transition_movetypes\nTRANS_A\nanimations\nstate COMBAT\n{\nTRANS_A\n{\ndefault\n{\nlegs trans "
       "speed_scaled_transition duration 100\n}\n}\n}\n",
       "BG_ParseCommands: 'duration' cannot be used with 'speed_scaled_transition'", 11},
      {"a looping transition", "defines",
       "transition_movetypes\nTRANS_A\nanimations\nstate COMBAT\n{\nTRANS_A\n{\ndefault\n{\nlegs walk\n}\n}\n}\n",
       "BG_ParseCommands: transitional anim walk should not be set as looping", 11},
      {"a duration in a synced transition", "defines",
       "transition_movetypes\nTRANS_A\nsync_groups\ng\nanimations\nstate COMBAT\n{\nTRANS_A sync g\n{\ndefault\n{\n"
       "legs trans duration 100\n}\n}\n}\n",
       "BG_ParseCommands: 'duration' cannot be used in a synced transition", 13},
      {"a value condition without its value", "states_0", State("IDLE\n{\nSTRAFING\n{\nboth idle\n}\n}"),
       "BG_ParseConditions: expected condition value, found end of line", 6},
      {"a bit-set condition without values", "states_0", State("IDLE\n{\nMOVETYPE\n{\nboth idle\n}\n}"),
       "BG_ParseConditionBits: unexpected end of condition", 6},
      {"names beyond the 2000-byte pool", "defines",
       "transition_movetypes\n" + Repeat(std::string(50, 't') + "\n", 35) + "sync_groups\n" +
           Repeat(std::string(50, 's') + "\n", 5),
       "BG_CopyStringIntoBuffer: out of buffer space", 42},
  };
  // The cases do not depend on one another, and the EXPECT checks let the loop go on after a
  // failure, so one run shows all the cases that differ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // gtest has called SetUp() once before the body; calling it again gives fresh script data and
    // empties the four files. Without it the text of a case on "defines" would still be there when
    // a later case on "states_0" is parsed.
    SetUp();
    // Goes after SetUp(), which would overwrite the entry with an empty text.
    files_[Path(c.file)] = c.text;
    // Run() inside Parse() catches the drop, strips the leading marker byte and resets the error
    // state, so the next case can parse again after a failed one.
    const std::string error = Parse();
    // An accepted case compares with the plain empty string. Going through At() would add a
    // position suffix that success does not have.
    if (c.message.empty()) EXPECT_EQ(error, "");
    else EXPECT_EQ(error, At(c.message, c.file, c.line));
  }
}

// Checks the limit shared by all scripts without touching the limit of 64 items per script. Twenty
// full scripts would give only 1280 items, so 21 move types are needed; at 63 items each they give
// 1323, three more than the pool holds.
TEST_F(AnimScriptParse, TheGlobalItemPoolHolds1320Items) {
  // 21 move types of 63 items each: the 1321st item overflows the pool.
  std::string body;
  // Number of the line the next appended text will land on. It starts at 4 because State() puts
  // three lines in front of the body, and it has to advance by the newlines of every piece added
  // below.
  int32_t line = 4;
  // Runs on across the move types and is not reset for each of them, since the pool is counted
  // over the whole parse.
  int32_t item = 0;
  int32_t failLine = 0;
  for (int32_t mt = 1; mt <= 21; ++mt) {
    // A numbered placeholder stands in for the move type until the real names are put in below.
    // The swap does not change the number of lines, so the count kept here stays right.
    body += "MT" + std::to_string(mt) + "\n{\n";
    line += 2;
    for (int32_t i = 0; i < 63; ++i) {
      // Tested before the item's four lines are added, so line still points at its first one,
      // where the error is expected.
      if (++item == 1321) failLine = line;
      body += "default\n{\nboth idle\n}\n";
      line += 4;
    }
    body += "}\n";
    ++line;
  }
  // Move type names by number.
  const char* const names[] = {"",          "IDLE",        "IDLECR",    "IDLEPRONE",     "WALK",          "WALKBK",
                               "WALKCR",    "WALKCRBK",    "WALKPRONE", "WALKPRONEBK",   "RUN",           "RUNBK",
                               "RUNCR",     "RUNCRBK",     "CLIMBUP",   "CLIMBDOWN",     "SPRINT",        "MANTLE",
                               "IDLELASTSTAND", "CRAWLLASTSTAND", "CRAWLLASTSTANDBK", "SLIDE_MOVE"};
  // The key includes the newline, which keeps "MT1" from matching the start of "MT12". The list
  // index is the move type's number, so entry 0 is an unused blank. No real name contains "MT", so
  // a replaced spot is not found again and the inner search comes to an end.
  for (int32_t mt = 21; mt >= 1; --mt) {
    const std::string key = "MT" + std::to_string(mt) + "\n";
    for (size_t at = body.find(key); at != std::string::npos; at = body.find(key))
      body.replace(at, key.size(), std::string(names[mt]) + "\n");
  }
  files_[Path("states_0")] = State(body);
  // Exact equality also shows that the 1320 items before were accepted, among them the 20 complete
  // scripts: any earlier error would carry a different text or line.
  EXPECT_EQ(Parse(), At("BG_AnimParseAnimScript: exceeded maximum global items (1320)", "states_0", failLine));
}

// A missing file and an empty one are different things. For a path that is not in the map the
// fixture's reader returns null, which drops; the empty texts from SetUp() are accepted. The
// message has no file and line suffix, since no line has been read, and it ends in a newline, so
// At() cannot build it.
TEST_F(AnimScriptParse, AMissingFileIsADropErrorNamingIt) {
  files_.erase(Path("events"));
  EXPECT_EQ(Parse(), "Couldn't load player animation script mp/playeranim_mp_events.script\n");
}

// The replacement is chosen for one file at a time, by adding the map name to the file's own name.
// Parse() passes "mp_test" as the map, so "mp/playeranim_mp_states_0_mp_test.script" is the path
// looked up in place of the plain states_0.
TEST_F(AnimScriptParse, AMapFileReplacesOnlyItsOwnFile) {
  // The three texts use different move types, so the item counts below tell which files were read:
  // IDLE comes from the map's file, WALK from the file it replaces, and RUN from states_1, which
  // has no map file of its own.
  files_["mp/playeranim_mp_states_0_mp_test.script"] = State("IDLE\n{\ndefault\n{\nboth idle\n}\n}");
  files_[Path("states_0")] = State("WALK\n{\ndefault\n{\nboth walk\n}\n}");
  files_[Path("states_1")] = State("RUN\n{\ndefault\n{\nboth run\n}\n}");
  ASSERT_EQ(Parse(), "");
  EXPECT_EQ(Script(ANIM_MT_IDLE).numItems, 1);
  EXPECT_EQ(Script(ANIM_MT_WALK).numItems, 0);
  EXPECT_EQ(Script(ANIM_MT_RUN).numItems, 1);
}

// A value list becomes a 64-bit set in which bit n stands for value n. IDLE is 1 and WALK is 4, so
// "IDLE AND WALK" gives 0x12: AND joins values into the set and does not intersect them. NOT and
// MINUS invert the result, so "NOT IDLE AND WALK" is everything except both.
TEST_F(AnimScriptParse, ValueListsGiveTheirSets) {
  struct Case {
    const char* line;
    // The expected set, where 0 marks the line that must be refused. This is free to use as a mark
    // because even "none" gives a set with a bit in it, bit 0.
    uint64_t set;
  };
  const uint64_t all = ~0ull;
  const Case cases[] = {
      {"MOVETYPE IDLE", 1ull << 1},
      {"MOVETYPE IDLE AND WALK", 1ull << 1 | 1ull << 4},
      {"MOVETYPE MINUS IDLE", all & ~(1ull << 1)},
      {"MOVETYPE NOT IDLE AND WALK", all & ~(1ull << 1) & ~(1ull << 4)},
      {"MOVETYPE all", all},
      {"MOVETYPE none", 1},
      {"MOVETYPE standing", 1ull << 1 | 1ull << 2},
      {"MOVETYPE still", 1ull << 1 | 1ull << 2 | 1ull << 3},
      {"MOVETYPE CRAWLLASTSTAND BK", 0},  // two words form one name
      {"MOVETYPE TRANS_A", 1ull << 22},
      {"WEAPONCLASS PISTOL AND SMG", 1ull << 5 | 1ull << 3},
      {"MANTLE_STATE mantle_64_UP", 1ull << 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SetUp();
    // The second define uses the first as a value, so their order matters: standing is bits 1 and
    // 2, and still adds bit 3. TRANS_A is the first declared transition move type and gets number
    // 22, right after the 21 fixed ones.
    files_[Path("defines")] =
        "defines\nset MOVETYPE standing = IDLE AND IDLECR\nset MOVETYPE still = standing AND IDLEPRONE\n"
        "transition_movetypes\nTRANS_A\n";
    files_[Path("states_0")] = State(std::string("IDLE\n{\n") + c.line + "\n{\nboth idle\n}\n}");
    const std::string error = Parse();
    // CRAWLLASTSTAND alone is a known move type, but words without AND between them are joined
    // before the lookup. The error therefore names both words together.
    if (c.set == 0) {
      EXPECT_EQ(error, At("BG_IndexForString: unknown token 'CRAWLLASTSTAND BK'", "states_0", 6));
      continue;
    }
    ASSERT_EQ(error, "");
    // Has to be an ASSERT, because the next line reads items[0], which is not there to read when
    // the script has no item.
    ASSERT_EQ(Script(ANIM_MT_IDLE).numItems, 1);
    const AnimScriptCondition& cond = Script(ANIM_MT_IDLE).items[0]->conditions[0];
    // value[0] carries values 0 to 31 and value[1] those from 32 up. The cast widens the upper
    // word before the shift; shifting a 32-bit word by 32 would be undefined. The "all" and
    // inverted cases are the ones that need the upper word.
    EXPECT_EQ(static_cast<uint64_t>(cond.value[1]) << 32 | cond.value[0], c.set);
  }
}

// The same word is a valid MOVETYPE value here, so the failure shows that the lookup goes by
// condition type. The define is given without a "defines" line before it, which the first file
// allows.
TEST_F(AnimScriptParse, ADefineBelongsToItsOwnConditionType) {
  files_[Path("defines")] = "set MOVETYPE standing = IDLE\n";
  files_[Path("states_0")] = State("IDLE\n{\nWEAPONCLASS standing\n{\nboth idle\n}\n}");
  EXPECT_EQ(Parse(), At("BG_IndexForString: unknown token 'standing'", "states_0", 6));
}

TEST_F(AnimScriptParse, ConditionLinesHoldUpToThreeConditions) {
  // The comma ends the value list of the first MOVETYPE, and WEAPONCLASS then starts a second
  // condition on the same line. Everything after "default" on the next condition line is dropped,
  // including MOVETYPE WALK.
  files_[Path("states_0")] = State(
      "IDLE\n{\nMOVETYPE IDLE, WEAPONCLASS PISTOL\n{\nboth idle\n}\nSTRAFING LEFT default MOVETYPE WALK\n{\nboth "
      "idle\n}\nCROUCHING\n{\nboth idle\n}\ndefault\n{\nboth idle\n}\n}");
  ASSERT_EQ(Parse(), "");
  const AnimScript& s = Script(ANIM_MT_IDLE);
  // The items keep the order of the file, and the checks below index them by it: two conditions,
  // one, one, none.
  ASSERT_EQ(s.numItems, 4);
  ASSERT_EQ(s.items[0]->numConditions, 2);
  EXPECT_EQ(s.items[0]->conditions[1].index, ANIM_COND_WEAPONCLASS);
  // PISTOL is weapon class 5 and is stored as a bit, 1 << 5 = 32, because WEAPONCLASS takes a set
  // of values.
  EXPECT_EQ(s.items[0]->conditions[1].value[0], 1u << 5);
  ASSERT_EQ(s.items[1]->numConditions, 1);  // "default" ends the line's conditions
  EXPECT_EQ(s.items[1]->conditions[0].index, ANIM_COND_STRAFING);
  // STRAFING takes a single value, so LEFT is stored as the number 1 itself and not as a bit of a
  // set.
  EXPECT_EQ(s.items[1]->conditions[0].value[0], 1u);
  EXPECT_EQ(s.items[2]->conditions[0].value[0], 1u);  // a condition without values carries 1
  EXPECT_EQ(s.items[3]->numConditions, 0);
}

// One parse covers the properties that pass 2 writes into the animation table, so each animation
// is used in a way that brings out its own flags. Several results depend on the order of
// references across files, which means that moving a line between the texts can change the
// expected markers.
TEST_F(AnimScriptParse, CommandsWriteTheirAnimationProperties) {
  // An aim set takes eight animations. These are table entries 1 to 8, which gives crwalk and
  // death a first reference before the commands name them again.
  files_[Path("defines")] = "aim_sets\naimset low = idle walk run crwalk fire reload death victim\n";
  // The options of a command may go on over the following lines: turns and twitches both belong to
  // "both idle", and "blendtime 200" still belongs to "legs run". The command ends where the next
  // body part or the closing bracket begins.
  files_[Path("states_0")] = State(
      "IDLE\n{\ndefault\n{\nboth idle turns\n{\nturnleft turn_l\nturnright turn_r\n}\ntwitches\n{\ntwitch_a\ntwitch_b\n}"
      "\n}\n}\nWALK\n{\nSTRAFING LEFT\n{\nlegs walk aim low\n}\n}\nRUN\n{\ndefault\n{\nlegs run\nblendtime 200\n"
      "torso torso_idle\n}\n}\nSPRINT\n{\ndefault\n{\nlegs crwalk\n}\n}");
  // An aim set read after the commands takes the last reference of its animations.
  files_[Path("events")] = "aim_sets\naimset late = run run run run run run run run\n" + Events(
      "FIREWEAPON\n{\ndefault\n{\ntorso fire\n}\n}\nRELOAD\n{\ndefault\n{\ntorso reload\n}\n}\nDEATH\n{\ndefault\n{\n"
      "both death local_melee_victim victim\n}\n}");
  ASSERT_EQ(Parse(), "");
  EXPECT_TRUE(Anim(kIdle).flags & PANIMFLAG_IDLE);
  EXPECT_EQ(Anim(kIdle).moveTypeMask, 1ull << ANIM_MT_IDLE);
  // Set numbers on an animation start at 1, so number 1 refers to turnSets[0]. The new table
  // entries start zeroed, which leaves 0 for an animation without a set; twitchSet and aimSet are
  // numbered the same way.
  ASSERT_EQ(Anim(kIdle).turnSet, 1);
  EXPECT_EQ(data_->turnSets[0][0], kTurnL);
  EXPECT_EQ(data_->turnSets[0][1], kTurnR);
  EXPECT_TRUE(Anim(kTurnL).flags & PANIMFLAG_TURN);
  ASSERT_EQ(Anim(kIdle).twitchSet, 1);
  EXPECT_EQ(data_->twitchSets[0].count, 2);
  EXPECT_TRUE(Anim(kTwitchB).flags & PANIMFLAG_TWITCH);
  // Comes from the STRAFING LEFT condition on the item, not from the command itself.
  EXPECT_TRUE(Anim(kWalk).flags & PANIMFLAG_STRAFE_LEFT);
  EXPECT_EQ(Anim(kWalk).aimSet, 1);
  EXPECT_EQ(Anim(kRun).blendTime, 200);  // the option on the next line still belongs to the command
  EXPECT_EQ(Anim(kTorsoIdle).moveTypeMask, 0u);  // torso commands leave the mask alone
  // crwalk gets this flag from being used under SPRINT; nothing in the command asks for it.
  EXPECT_TRUE(Anim(kCrWalk).flags & PANIMFLAG_NO_PITCH_AIM);
  EXPECT_TRUE(Anim(kFire).flags & PANIMFLAG_FIRE);
  // The command gives no blendtime, and the table starts at -1, so the 30 is set by the parser for
  // a fire event's animation.
  EXPECT_EQ(Anim(kFire).blendTime, 30);
  // Both fire and reload are torso commands of an event, yet only reload gets the upper action
  // flag. The two checks together hold that difference in place.
  EXPECT_FALSE(Anim(kFire).flags & PANIMFLAG_UPPER_ACTION);
  EXPECT_EQ(Anim(kReload).flags & (PANIMFLAG_RELOAD | PANIMFLAG_UPPER_ACTION), PANIMFLAG_RELOAD | PANIMFLAG_UPPER_ACTION);
  EXPECT_TRUE(Anim(kDeath).flags & PANIMFLAG_DEATH);
  // The victim animation is not a command of its own. It is named by an option of "both death",
  // gets the death flag through it, and is linked by index in meleeVictimAnim.
  EXPECT_TRUE(Anim(kVictim).flags & PANIMFLAG_DEATH);
  EXPECT_EQ(Anim(kDeath).meleeVictimAnim, kVictim);
  // The last reference decides an animation's marker.
  EXPECT_EQ(markers_[kCrWalk], ANIM_BP_LEGS);  // named in the aim set first, then on the legs
  // run ends as unused although a leg command plays it, because the set "late" is read from the
  // events file, after states_0.
  EXPECT_EQ(markers_[kRun], ANIM_BP_UNUSED);   // on the legs first, then in an aim set
  EXPECT_EQ(markers_[kTorsoIdle], ANIM_BP_TORSO);
  EXPECT_EQ(markers_[kIdle], ANIM_BP_BOTH);
  const AnimScript& fire = data_->eventScripts[ANIM_ET_FIREWEAPON];
  ASSERT_EQ(fire.numItems, 1);
  EXPECT_EQ(fire.items[0]->commands[0].bodyPart, ANIM_BP_TORSO);
  // No duration option is given, so the command takes the 500 ms of the animation's table entry.
  EXPECT_EQ(fire.items[0]->commands[0].duration, 500);
  // A separate step that runs on the parsed data: the parse has already flagged reload, and this
  // call turns that into the reloadAnim mark while leaving fire at 0.
  BG_MarkReloadAnims(data_.get());
  EXPECT_EQ(Anim(kReload).reloadAnim, 1);
  EXPECT_EQ(Anim(kFire).reloadAnim, 0);
}

// Follows the two halves of a transition: the triggers on the IDLE script that say where to go,
// and the declared move types that are gone to. The declared ones are numbered from 22 in the
// order of their lines, so TRANS_A is 22 and TRANS_B is 23.
TEST_F(AnimScriptParse, TransitionMoveTypesCarryOptionsAndTransitions) {
  files_[Path("defines")] = "transition_movetypes\nTRANS_A\nTRANS_B\nsync_groups\nsteps\n";
  files_[Path("states_0")] = State(
      "IDLE\n{\ntransitions\n{\nmovetype WALK, RUN\n{\ngoto TRANS_A\n}\nanim_complete\n{\nexit\n}\nmovetype SPRINT\n{\n"
      "ignore\n}\n}\ndefault\n{\nboth idle\n}\n}\nTRANS_A choose_once, interrupt_torso, sync steps\n{\ndefault\n{\n"
      "legs trans\n}\n}\nTRANS_B prone_transition\n{\ndefault\n{\nskip\n}\n}");
  ASSERT_EQ(Parse(), "");
  const AnimScript& idle = Script(ANIM_MT_IDLE);
  // Three trigger blocks give four transitions, because "movetype WALK, RUN" is stored as one
  // entry for each move type with the same target.
  ASSERT_EQ(idle.numTransitions, 4);
  struct Want {
    int32_t trigger, moveType, target;
  };
  // In the target column, goto stores the named move type, exit stores 0, and ignore stores the
  // script's own move type, so SPRINT leads back to IDLE and nothing changes.
  const Want want[] = {{ANIM_TRANS_MOVETYPE, ANIM_MT_WALK, 22},
                       {ANIM_TRANS_MOVETYPE, ANIM_MT_RUN, 22},
                       {ANIM_TRANS_ANIM_COMPLETE, 0, 0},
                       {ANIM_TRANS_MOVETYPE, ANIM_MT_SPRINT, ANIM_MT_IDLE}};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(idle.transitions[i]->trigger, want[i].trigger) << i;
    EXPECT_EQ(idle.transitions[i]->moveType, want[i].moveType) << i;
    EXPECT_EQ(idle.transitions[i]->target, want[i].target) << i;
  }
  // The sync option leaves no flag on the script. It shows up in the syncGroup of the animation
  // played there, numbered from 1, so "steps" is 1.
  EXPECT_EQ(Script(22).flags, ANIMSCRIPT_CHOOSE_ONCE | ANIMSCRIPT_INTERRUPT_TORSO);
  EXPECT_EQ(Script(23).flags, ANIMSCRIPT_PRONE_TRANSITION);
  // "skip" takes no animation and is stored as a body part. It is accepted here because TRANS_B is
  // a transition move type; in WALK the same word is an error.
  EXPECT_EQ(Script(23).items[0]->commands[0].bodyPart, ANIM_BP_SKIP);
  EXPECT_TRUE(Anim(kTrans).flags & PANIMFLAG_TRANSITION);
  EXPECT_EQ(Anim(kTrans).syncGroup, 1);
  EXPECT_EQ(Anim(kTrans).moveSpeed, 0.0f);  // a transition that is not speed-scaled does not move
}

// These conflicts lie in the properties written to an animation, which pass 1 does not check: it
// only gathers names. The same texts therefore pass the first time and fail the second.
TEST_F(AnimScriptParse, ContradictoryUsesFailInPassTwoOnly) {
  struct Case {
    const char* what;
    std::string defines, states, events;
    std::string message;
    const char* file;
    int line;
  };
  const Case cases[] = {
      {"two aim sets", "aim_sets\naimset a = idle idle idle idle idle idle idle idle\naimset b = walk walk walk walk walk walk walk walk\n",
       State("IDLE\n{\ndefault\n{\nlegs run aim a\n}\n}\nWALK\n{\ndefault\n{\nlegs run aim b\n}\n}"), "",
       "BG_ParseAimSetChoice: aim set must be the same for all uses of an animation", "states_0", 15},
      {"two sync groups", "transition_movetypes\nTRANS_A\nsync_groups\ng1\ng2\n",
       State("TRANS_A sync g1\n{\ndefault\n{\nlegs trans\n}\n}"), Events("JUMP sync g2\n{\ndefault\n{\nlegs trans\n}\n}"),
       "BG_ParseCommands: anim has two sync groups", "events", 6},
      {"turns set twice", "",
       State("IDLE\n{\ndefault\n{\nlegs idle turns\n{\nturnleft turn_l\nturnright turn_r\n}\n}\nCROUCHING\n{\nlegs idle "
             "turns\n{\nturnleft turn_l\nturnright turn_r\n}\n}\n}"),
       "",
       "BG_ParseIdleTurn: turns for an anim are being set more than once; set turns only once and those turns will be "
       "used for all cases",
       "states_0", 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    files_[Path("defines")] = c.defines;
    files_[Path("states_0")] = c.states;
    files_[Path("events")] = c.events;
    // Runs first and on the same data_ as the parse below, with no SetUp() between them, so pass 2
    // also has to cope with whatever pass 1 left there.
    EXPECT_EQ(ParsePass1(), "");
    EXPECT_EQ(Parse(), At(c.message, c.file, c.line));
  }
}

// Names are listed in the order of their first use and with the spelling of the script, so WALK
// stays in capitals and the second "both idle" adds nothing.
TEST_F(AnimScriptParse, PassOneCollectsEachNameOnceAndRefusesLongNames) {
  files_[Path("states_0")] = State("IDLE\n{\ndefault\n{\nboth idle\nlegs WALK\nboth idle\n}\n}");
  std::vector<std::string> names;
  ASSERT_EQ(ParsePass1(&names), "");
  EXPECT_EQ(names, (std::vector<std::string>{"idle", "WALK"}));
  // Starts over for the second half. ParsePass1() makes a new name list and sets its count to 0 by
  // itself, but the script data and the files need SetUp().
  SetUp();
  // One character over the limit of 34, so this is the shortest name that is refused.
  const std::string longName(35, 'a');
  files_[Path("states_0")] = State("IDLE\n{\ndefault\n{\nboth " + longName + "\n}\n}");
  EXPECT_EQ(ParsePass1(), At("BG_AnimationIndexForString: length (35) of anim name '" + longName +
                                 "' exceeds limit of 34",
                             "states_0", 8));
}

// The section in force is kept when a file ends and the next one is read, in the order defines,
// states_0, states_1, events. Here the defines file ends inside "events", so JUMP in states_0 is
// read as an event although that file has no section line. This is also why State() and Events()
// open with their own section keyword: without it their text would be read under whatever section
// came before.
TEST_F(AnimScriptParse, ASectionRunsOnIntoTheNextFile) {
  files_[Path("defines")] = "events\n";
  files_[Path("states_0")] = "JUMP\n{\ndefault\n{\nlegs walk\n}\n}\n";
  ASSERT_EQ(Parse(), "");
  EXPECT_EQ(data_->eventScripts[ANIM_ET_JUMP].numItems, 1);
}

}  // namespace
