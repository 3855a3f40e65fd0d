// Builtins reached through assembled scripts and the real interpreter, after the game's own
// registration: the argument decoders, the player methods without other subsystems, and the
// script errors that leave state as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "ai/nav/sentient.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "core/threads.h"
#include "database/fastfile_test_builder.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_stream_writer.h"
#include "game/players/g_string_table.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_field_setters.h"
#include "game/builtins/gscr_fog.h"
#include "game/builtins/gscr_objectives.h"
#include "game/builtins/gscr_tables.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_script_messages.h"
#include "game/world/g_effect_builtins.h"
#include "game/world/g_hit_locations.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/world/g_services.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_vm.h"
#include "server/sv_local.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"
#include "script_asm/script_zone.h"

namespace {

// Free ids of the function space, used by the test's own probes of the decoders.
constexpr uint32_t kTeamMaskProbe = 0x4;
// The assembled script writes this same number in its call lines, as in "27 5", so a changed id
// here must be changed in kScript too.
constexpr uint32_t kIdentifierProbe = 0x5;
constexpr uint32_t kFogProbe = 0x6;
constexpr uint32_t kMessageProbe = 0x7;

// Decoding starts at argument 0, the value the script pushed last. The mask goes back as an
// integer that the script stores in a level field for the test to read.
void TeamMaskProbe() { Scr_ReturnInt(GScr_ArgTeamMask(0)); }
// The return of 1 is not guarded, yet a refused text leaves the script's result undefined, so a 1
// in the level field means the check raised no error.
void IdentifierProbe() {
  const char* text = Scr_ArgText(0);
  GScr_CheckIdentifierText(text, static_cast<int32_t>(std::strlen(text)));
  Scr_ReturnInt(1);
}

// When the decoder refuses the arguments, nothing is returned and the script's field stays
// undefined. Otherwise the settings come back as configstring text, so one string comparison
// covers all the decoded values and their order.
void FogProbe() {
  ExpFogSettings fog;
  if (!GScr_ReadFogArgs(&fog)) return;
  char text[1024];
  G_FormatExpFog(fog, text, sizeof(text));
  Scr_ReturnText(text);
}

// The second argument is the index of the last part, hence the minus one. The 64-byte buffer is
// part of the test: "long" has parts of 61 and 2 letters plus a mark before each, 65 bytes in all,
// so the builder must refuse it.
void MessageProbe() {
  char text[64];
  G_BuildMessageFromScriptArgs(0, Scr_ArgCount() - 1, text, sizeof(text));
  Scr_ReturnText(text);
}

// Values are pushed last argument first, so the pushes before a call read in reverse: the final
// push is argument 0. The name after 36 is the level field that Level() reads back. In
// badobjectives the raw literal is closed right after "icon" and reopened, because a raw string
// does not process escapes and the icon name needs a real 0x7F byte.
const char* kScript = R"(
function teams
  50
  83 "allies"
  83 "all"
  83 "axis"
  29 4
  36 all
  83 "axis"
  83 "bad_guys"
  28 4
  36 badguys
  83 "allies"
  83 "free"
  28 4
  36 pair
  26 4
  36 none
  83 "all"
  83 "free"
  28 4
  36 freeall
  83 "martians"
  83 "all"
  28 4
  36 allfirst
  52
function badteam
  50
  83 "martians"
  27 4
  36 bad
  52
function identifiers
  50
  83 "ok_name2"
  27 5
  36 good
  83 "!"
  27 5
  36 single
  83 "x!"
  27 5
  36 bad
  52
function found
  50
  83 "targetname"
  83 "found"
  28 392
  36 one
  52
function zero
  50
  65
  168 33346
  36 zero
  65
  168 33440
  36 array
  52
function spectate
  50
  159 0
  83 "axis"
  65
  170 33385
  105
  159 0
  83 "freelook"
  65
  170 33385
  105
  52
function badspectate
  50
  159 0
  83 "moon"
  65
  170 33385
  105
  52
function league
  50
  159 1
  65
  169 33826
  105
  65
  168 33790
  36 league
  65
  168 33827
  36 team
  52
function leaguewithargs
  50
  159 1
  65
  169 33827
  36 team
  52
function objectives
  50
  86 10.7 -3.9 0.5
  83 "active"
  159 3
  29 458
  105
  65
  159 3
  28 379
  105
  159 5
  159 3
  28 388
  105
  159 1
  159 1
  28 463
  105
  159 5
  159 3
  28 463
  105
  83 "hud_icon"
  159 3
  28 461
  105
  52
function invisible
  50
  83 "invisible"
  159 3
  28 460
  105
  159 18
  159 3
  28 382
  105
  52
function badobjectives
  50
  159 19
  159 3
  28 382
  105
  128 -1
  159 3
  28 382
  105
  83 "active"
  159 32
  28 458
  105
  159 3
  27 458
  105
  83 "gone"
  159 3
  28 460
  105
  159 1
  159 4
  28 386
  105
  83 "icon)" "\x7F" R"("
  159 3
  28 461
  105
  83 "mmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmmm"
  159 3
  28 461
  105
  52
function audiences
  50
  159 0
  159 1
  28 383
  105
  159 0
  159 2
  28 384
  105
  159 1
  159 3
  28 384
  105
  83 "axis"
  159 4
  28 381
  105
  159 5
  27 387
  105
  159 4
  159 5
  28 386
  105
  159 6
  27 385
  105
  52
function badaudience
  50
  159 1
  159 4
  28 386
  105
  52
function fog
  50
  43 2
  43 0.5
  43 0.3
  43 0.2
  43 0.1
  43 1000
  43 100
  32 7 6
  36 plain
  43 90
  43 -10
  43 0.25
  43 2
  43 40
  43 20
  86 1 0 0
  43 1
  43 1
  43 0.9
  43 0.8
  43 0.7
  43 0.5
  43 1.5
  43 0.3
  43 0.2
  43 0.1
  43 1000
  43 100
  32 19 6
  36 full
  43 0.5
  43 0.3
  43 0.2
  43 0.1
  43 1000
  43 100
  43 1
  43 1
  43 1
  32 9 6
  36 nine
  43 2
  43 0.5
  43 0.3
  43 0.2
  43 0.1
  43 0
  43 100
  32 7 6
  36 nohalfway
  43 3
  43 40
  43 20
  86 0 1 0
  43 0.9
  43 0.8
  43 0.7
  43 2
  43 0.5
  43 0.3
  43 0.2
  43 0.1
  43 1000
  43 100
  32 14 6
  36 sun
  43 90
  43 -10
  43 0.25
  43 3
  43 40
  43 20
  86 0 1 0
  43 0.9
  43 0.8
  43 0.7
  43 2
  43 0.5
  43 0.3
  43 0.2
  43 0.1
  43 1000
  43 100
  32 17 6
  36 suntransition
  43 90
  43 -100
  43 0.5
  43 2
  43 0.5
  43 0.3
  43 0.2
  43 0.1
  43 1000
  43 100
  32 10 6
  36 lowangle
  52
function messages
  50
  149 "LOC_B"
  83 "plain"
  149 "LOC_A"
  29 7
  36 message
  83 "abc"
  65
  28 7
  36 named
  83 ""
  83 "1:"
  28 7
  36 dotted
  52
function badmessages
  50
  149 "bad-key"
  27 7
  36 bad
  83 "ab"
  83 "cdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk"
  28 7
  36 long
  52
function session
  50
  159 77
  65
  169 33382
  105
  159 9
  159 200
  65
  170 33430
  105
  65
  168 33423
  36 high
  65
  168 33424
  36 low
  65
  168 33384
  36 talking
  159 1
  65
  169 33501
  105
  65
  168 33752
  36 bodyname
  65
  168 33753
  36 headname
  65
  168 33798
  36 categoryone
  65
  168 33345
  105
  65
  168 33426
  36 followed
  65
  168 33420
  36 xuid
  65
  168 33386
  36 servername
  86 4 5 6
  86 1 2 3
  159 2
  65
  171 33789
  105
  86 9 9 9
  86 9 9 9
  159 7
  65
  171 33789
  105
  52
function badsession
  50
  63 256
  65
  169 33430
  105
  159 42
  159 0
  65
  170 33466
  105
  159 1
  65
  169 33426
  105
  83 "no_such_gun"
  65
  169 33467
  105
  52
function effects
  50
  86 0 0 1
  86 1 0 0
  86 10 20 30
  159 5
  30 329
  36 framed
  86 0 1 0
  86 1 2 3
  159 7
  29 329
  36 aimed
  86 1 2 3
  159 7
  28 329
  36 plain
  86 5 5 5
  43 0.0005
  159 9
  29 328
  36 looped
  43 120
  86 5 5 5
  43 2
  159 9
  30 328
  36 culled
  65
  86 4 4 4
  159 3
  29 587
  36 forclient
  43 2.5
  86 1 2 3
  159 8
  28 329
  28 330
  105
  86 4 5 6
  159 6
  28 329
  27 330
  105
  52
function badeffects
  50
  86 0 0 0
  86 1 2 3
  159 7
  29 329
  36 zeroforward
  86 0 0 0
  43 0.0004
  159 9
  29 328
  36 tooshort
  86 1 2 3
  120
  28 329
  36 noid
  86 0 0 0
  43 0.5
  159 9
  29 328
  27 330
  105
  159 20
  86 4 4 4
  159 3
  29 587
  36 notclient
  52
function damage
  50
  43 0.5
  120
  83 "torso_upper"
  138
  138
  83 "none"
  83 "MOD_RIFLE_BULLET"
  120
  159 30
  138
  138
  65
  174 11 33376
  105
  52
function nodamage
  50
  43 0.5
  120
  83 "torso_upper"
  138
  138
  83 "none"
  83 "MOD_RIFLE_BULLET"
  120
  159 0
  138
  138
  65
  174 11 33376
  105
  43 1.5
  120
  83 "torso_upper"
  138
  138
  83 "none"
  83 "MOD_RIFLE_BULLET"
  120
  159 5
  138
  138
  65
  174 11 33376
  105
  52
function baddamage
  50
  43 0
  120
  83 "torso_upper"
  138
  138
  83 "no_such_gun"
  83 "MOD_RIFLE_BULLET"
  120
  159 5
  138
  138
  65
  174 11 33376
  105
  52
)";

// Packs the script above, a small string table and the hit-location table into a zone in memory,
// reads that zone through the fastfile reader and links the script against the game's builtins
// plus the four probes. A test then starts one script function, on the level or on player 0, and
// checks the number of script errors, the level fields the script wrote and the game state it
// changed.
class BuiltinCalls : public fftest::FastFileFixture {
 protected:
  void SetUp() override {
    // The hunk is not released in TearDown, so it is set up by whichever test comes first in the
    // process and reused by the others.
    if (!g_hunk.base) Hunk_Init();
    Hunk_ScratchInit();  // a fresh scratch area whatever earlier tests left
    FastFileFixture::SetUp();
    // The zone carries a raw file and a string table whose contents the tests use, so these two
    // asset types get their saved readers back after the base set-up.
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];
    DB_XAssetStreamReaders[ASSET_TYPE_STRINGTABLE] = savedReaders_[ASSET_TYPE_STRINGTABLE];
    Sys_SetDatabaseIdle(true);
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    MT_ResetHints();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    // The level, the entity pool and client 0 are globals that earlier tests may have changed, so
    // they are reset here.
    level = {};
    G_ResetEntityPool(0);
    std::memset(&g_clients[0], 0, sizeof(GameClient));
    // Methods run on entity 0, and those that need a client refuse an entity without one, so the
    // player tests depend on this link.
    g_entities[0].gameClient = &g_clients[0];

    // The order is fixed: assets are added to the zone, the zone is laid out as a stream, and the
    // stream is stored and read back. An asset added after FFW_LayOutZone would not be in the
    // stream.
    FFWZone zone;
    FFW_InitZone(&zone);
    std::string error;
    ASSERT_TRUE(Scr_AddAssembledScripts(&zone, {{"probe", std::string("keytype targetname string\n") + kScript}}, &error))
        << error;
    // Three rows of a key and a value. The lookup test finds "b" through "B" and expects the "2"
    // beside it.
    FFWStringTable table;
    ASSERT_TRUE(FFW_ParseCsv("a,1\nb,2\nc,3\n", "mp/probe.csv", &table, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(&zone, table, &error)) << error;
    std::ifstream hitTable(std::string(QZ_SOURCE_DIR) + "/content/raw/mp_lochit_dmgtable.txt");
    // The extra parentheses around the first iterator matter: without them the line would declare
    // a function instead of building a string.
    const std::string hitText((std::istreambuf_iterator<char>(hitTable)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(FFW_AddRawFile(&zone, HIT_LOCATION_TABLE_FILE, hitText.data(), hitText.size(), &error)) << error;
    FFWLayout layout;
    ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;
    stream_ = fftest::PlainStored(layout.stream);
    // The read is expected to end without a fatal error. An empty text from Fatal means it did,
    // and any other text shows up in the failure message.
    ASSERT_EQ(Fatal([&] { ReadFromMemory(stream_); }), "");

    // The game's functions, its methods and the probes are all registered before the script is
    // loaded, so the numeric ids in its calls have handlers by the time a function runs.
    Scr_BeginLoadScripts();
    GScr_RegisterAllFunctions(nullptr, nullptr);
    GScr_RegisterAllMethods(nullptr, nullptr);
    Scr_RegisterBuiltin(TeamMaskProbe, 0, kTeamMaskProbe);
    Scr_RegisterBuiltin(IdentifierProbe, 0, kIdentifierProbe);
    Scr_RegisterBuiltin(FogProbe, 0, kFogProbe);
    Scr_RegisterBuiltin(MessageProbe, 0, kMessageProbe);
    G_CreateScriptClassMaps();
    Scr_LoadScript("probe");
    // This list must keep the order of the Function enum, because RunOnLevel and RunOnPlayer index
    // offsets_ with the enum value. It is not the order of the functions in kScript: the audience
    // functions come last here.
    for (const char* name : {"teams", "badteam", "identifiers", "found", "zero", "spectate", "badspectate", "league",
                             "leaguewithargs", "objectives", "invisible", "badobjectives", "fog", "messages", "badmessages",
                             "session", "badsession", "effects", "badeffects", "damage", "nodamage", "baddamage",
                             "audiences", "badaudience"})
      offsets_.push_back(Scr_GetFunctionOffset("probe", ScrStr_Canonical(name)));
    Scr_EndLoadScripts();
    // An offset of 0 means the name was not found. Stopping here turns a misspelt or missing
    // function into a set-up failure instead of a thread started at a wrong place.
    for (uint32_t offset : offsets_) ASSERT_NE(offset, 0u);
  }
  // Takes down what SetUp built: first the entity's link to its client, then the class maps, the
  // running state and the scripts. Clearing the builtins also drops the probes, and fresh script
  // strings leave nothing behind for the next test.
  void TearDown() override {
    g_entities[0].gameClient = nullptr;
    G_ResetEntityPool(0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();
    Scr_FreeScripts();
    Scr_ShutdownSystem();
    Scr_InitVariables();
    Scr_ClearBuiltins();
    FastFileFixture::TearDown();
    QzTest_FreshScriptStrings();
  }
  // The values are indices into offsets_, so a new function needs its enum entry and its name in
  // SetUp's list at the same position.
  enum Function { kTeams, kBadTeam, kIdentifiers, kFound, kZero, kSpectate, kBadSpectate, kLeague, kLeagueWithArgs, kObjectives, kInvisible, kBadObjectives, kFog, kMessages, kBadMessages, kSession, kBadSession, kEffects, kBadEffects, kDamage, kNoDamage, kBadDamage, kAudiences, kBadAudience };
  // Script errors the call raised.
  uint32_t RunOnLevel(Function f) {
    // The error counter runs on from test to test, so the difference is what counts. An error ends
    // the builtin that raised it but not the script function, which is why one run can raise
    // several: badobjectives gives 8.
    const uint32_t before = Scr_GetScriptErrorCount();
    // The script functions have no waits, so they are finished when the start call returns, and
    // the level fields can be read straight after.
    Scr_ReleaseThread(Scr_StartLevelThread(offsets_[f], 0));
    return Scr_GetScriptErrorCount() - before;
  }
  uint32_t RunOnPlayer(Function f) {
    const uint32_t before = Scr_GetScriptErrorCount();
    // The first argument is the entity number, here player 0. A test that needs another entity as
    // self starts its thread by hand.
    Scr_ReleaseThread(Scr_StartEntityThread(0, 0, offsets_[f], 0));
    return Scr_GetScriptErrorCount() - before;
  }
  // Turns a level field into text such as "int 6" or "undefined", so a single comparison checks
  // both type and value. An entity becomes "entity N", because a plain object description would
  // not say which entity it is.
  static std::string Level(const char* field) {
    ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical(field));
    std::string text = SvDescribe(v);
    // The kind is tested before the conversion because other objects, an array for one, have no
    // entity number. The low 16 bits of the reference hold the number and the bits above them its
    // class.
    if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ENTITY)
      text = "entity " + std::to_string(Scr_ObjectToEntityRef(v.u.objectValue) & 0xFFFF);
    // The field read hands over a reference that has to be given back, and the text is complete by
    // then.
    Scr_Release(v);
    return text;
  }
  std::vector<uint32_t> offsets_;
  fftest::Bytes stream_;
};

// Scripts name a node's fields: the game's class set-up registers them on the path-node class.
TEST_F(BuiltinCalls, TheClassSetUpRegistersEveryPathNodeFieldByName) {
  // Looking up a row's own name must lead back to that same row. This catches a name that was not
  // registered, and also two rows sharing a name, since one of them would then find the other's
  // number.
  for (int32_t row = 0; row < PathNode_FieldCount(); ++row)
    EXPECT_EQ(Scr_FindClassField(SCR_CLASS_PATHNODE, PathNode_FieldName(row)), row) << PathNode_FieldName(row);
  EXPECT_EQ(Scr_FindClassField(SCR_CLASS_PATHNODE, "health"), -1);  // an entity's field, not a node's
}

// The bits are 1 for free, 2 for axis and 4 for allies, so "all" is 2 + 4 = 6. "pair" passes free
// and allies, 1 + 4 = 5. "freeall" passes free and then all, 1 + 6 = 7. A call without arguments
// gives 0.
TEST_F(BuiltinCalls, TeamMasksFromNames) {
  EXPECT_EQ(RunOnLevel(kTeams), 0u);
  EXPECT_EQ(Level("all"), "int 6");  // "all" ends the scan before "allies"
  EXPECT_EQ(Level("badguys"), "int 2");  // the axis bit either way
  EXPECT_EQ(Level("pair"), "int 5");
  EXPECT_EQ(Level("none"), "int 0");
  EXPECT_EQ(Level("freeall"), "int 7");  // what came before "all" stays
  EXPECT_EQ(Level("allfirst"), "int 6");  // nothing after "all" is read, not even a bad name
  // With no "all" before it, the unknown name is reached and refused, and the call yields no
  // value.
  EXPECT_EQ(RunOnLevel(kBadTeam), 1u);
  EXPECT_EQ(Level("bad"), "undefined");
}

TEST_F(BuiltinCalls, IdentifierTextsAllowOnlyWordCharacters) {
  // One error from three calls: "x!" is refused, while the shorter "!" passes.
  EXPECT_EQ(RunOnLevel(kIdentifiers), 1u);
  EXPECT_EQ(Level("good"), "int 1");
  EXPECT_EQ(Level("single"), "int 1");  // a text shorter than two characters is not checked
  EXPECT_EQ(Level("bad"), "undefined");
}

TEST_F(BuiltinCalls, ARegisteredFunctionIdReachesItsHandler) {
  // The entity is given its targetname before the script searches for it, and comparing its number
  // proves that the search returned this very entity.
  gentity* ent = G_Spawn();
  G_SetStringField(&ent->targetname, "found");
  EXPECT_EQ(RunOnLevel(kFound), 0u);
  EXPECT_EQ(Level("one"), "entity " + std::to_string(G_EntityNumber(ent)));
}

TEST_F(BuiltinCalls, RegisteredMethodIdsReachTheirHandlers) {
  EXPECT_EQ(RunOnPlayer(kZero), 0u);
  // One method returns a plain number and the other a new array, so both kinds of return value are
  // seen to reach the script.
  EXPECT_EQ(Level("zero"), "int 0");
  EXPECT_EQ(Level("array"), "object kind 22");
}

TEST_F(BuiltinCalls, SpectatePermissionsSetAndRefused) {
  // Bit 4 is set beforehand to show that the method changes nothing but the bit it was asked for.
  // Passing 0 denies a permission, which sets its restriction bit: 2 for "axis" and 16 for
  // "freelook".
  g_clients[0].session.spectateRestrictions = 4;
  EXPECT_EQ(RunOnPlayer(kSpectate), 0u);
  EXPECT_EQ(g_clients[0].session.spectateRestrictions, 4u | 2u | 16u);
  // The unknown name "moon" raises the error before the mask is touched.
  EXPECT_EQ(RunOnPlayer(kBadSpectate), 1u);
  EXPECT_EQ(g_clients[0].session.spectateRestrictions, 4u | 2u | 16u);
}

TEST_F(BuiltinCalls, LeagueSpectatorAndItsViewTeam) {
  // The view team is stored as a number and returned to the script as a name, so 2 must come back
  // as "allies".
  g_clients[0].session.viewTeam = 2;
  EXPECT_EQ(RunOnPlayer(kLeague), 0u);
  EXPECT_EQ(g_clients[0].session.netInfo.leagueSpectator, 1);
  EXPECT_EQ(Level("league"), "int 1");
  EXPECT_EQ(Level("team"), "string 'allies'");
  // No arguments allowed; and only a league spectator has a view team.
  EXPECT_EQ(RunOnPlayer(kLeagueWithArgs), 1u);
  g_clients[0].session.netInfo.leagueSpectator = 0;
  EXPECT_EQ(RunOnPlayer(kLeague), 0u);  // sets it again first
  g_clients[0].session.netInfo.leagueSpectator = 0;
}

TEST_F(BuiltinCalls, MethodsNeedingAClientRefuseOtherEntities) {
  gentity* other = G_Spawn();
  const uint32_t before = Scr_GetScriptErrorCount();
  // The thread is started by hand because RunOnPlayer is tied to entity 0, and this entity has no
  // client.
  Scr_ReleaseThread(Scr_StartEntityThread(G_EntityNumber(other), 0, offsets_[kLeague], 0));
  EXPECT_EQ(Scr_GetScriptErrorCount() - before, 3u);  // each of the three calls
  EXPECT_EQ(Level("league"), "undefined");
}

TEST_F(BuiltinCalls, ObjectivesAddedPlacedMaskedMadeCurrentAndReset) {
  G_ResetObjectives();
  // Objective 1 starts out as current (state 4), so that the script's last call, which names
  // objectives 3 and 5, has something to demote.
  level.objectives[1].state = 4;
  std::memset(&sv, 0, sizeof(sv));
  SV_InitConfigstrings();
  // An icon is stored as its index in the material configstrings. The name sits at offset 1 of
  // that family, so o.icon must become 1.
  SV_SetConfigstring(CS_FAMILY_MATERIAL + 1, "hud_icon");
  EXPECT_EQ(RunOnPlayer(kObjectives), 0u);
  // This is a reference into the level, so the checks after later script runs see the new values
  // through it.
  const Objective& o = level.objectives[3];
  EXPECT_EQ(o.icon, 1);  // the material's index
  EXPECT_EQ(o.state, 4);
  // The script passes 10.7, -3.9 and 0.5. Truncation gives 10, -3 and 0, where rounding down would
  // give -4 for the second.
  EXPECT_EQ(o.origin[0], 10.0f);  // truncated toward zero
  EXPECT_EQ(o.origin[1], -3.0f);
  EXPECT_EQ(o.origin[2], 0.0f);
  EXPECT_EQ(o.entityNumber, 0);
  EXPECT_EQ(o.audienceKind, 2);  // a team audience turned into a fresh mask
  EXPECT_EQ(o.audience, 1 << 5);
  // The first of the script's two "current" calls names objective 1, the second names 3 and 5. The
  // later list replaces the earlier one, so 1 falls back to state 1 while 3 and 5 get state 4.
  EXPECT_EQ(level.objectives[1].state, 1);  // no longer current
  EXPECT_EQ(level.objectives[5].state, 4);

  EXPECT_EQ(RunOnLevel(kInvisible), 0u);
  EXPECT_EQ(o.state, 2);
  EXPECT_EQ(o.entityNumber, NoEntityNumber);
  EXPECT_EQ(o.audienceKind, 0);
  EXPECT_EQ(o.audience, 18);  // client numbers run to 18

  // These are copies, unlike o, so the bytes before and after the refused calls can be compared.
  // Slot 4 is included because one of the bad calls, the mask removal, aims at it.
  const Objective before = o;
  const Objective other = level.objectives[4];
  // The eight refusals are client 19, client -1, objective 32, a missing state argument, the
  // unknown state "gone", a mask removal from an objective without a mask, and the two icon names.
  EXPECT_EQ(RunOnLevel(kBadObjectives), 8u);  // the last two: an icon name outside 32..126, one of 64
  EXPECT_EQ(std::memcmp(&before, &o, sizeof(Objective)), 0);
  EXPECT_EQ(std::memcmp(&other, &level.objectives[4], sizeof(Objective)), 0);

  SV_ClearConfigstrings();
  G_ResetObjectives();
  // After a reset the slots are not all zero bytes: the audience kind is 1 with audience 0, and
  // the entity number is the "none" value, since 0 would mean player 0.
  for (const Objective& slot : level.objectives) {
    EXPECT_EQ(slot.state, 0);
    EXPECT_EQ(slot.entityNumber, NoEntityNumber);
    EXPECT_EQ(slot.audienceKind, 1);
    EXPECT_EQ(slot.audience, 0);
  }
}

// Audiences by team, by a player's team or its enemies, and by masks; a mask removal needs a mask.
TEST_F(BuiltinCalls, ObjectiveAudiencesFollowThePlayersTeamsAndMasks) {
  G_ResetObjectives();
  // Client 0 is on team 3 and client 1 on axis (1). The script points objectives 1 and 2 at client
  // 0 and objective 3 at client 1, so the same calls are seen with and without an enemy team.
  g_clientAnimInfo[0].team = 3;  // a spectator
  g_clientAnimInfo[1].team = 1;
  EXPECT_EQ(RunOnLevel(kAudiences), 0u);
  // Kind 0 names a single client, kind 1 a team and kind 2 a mask of clients. Slot 5 starts with
  // all bits set and loses bit 4, which leaves ~0x10.
  const struct {
    int32_t slot, kind, audience, inverted;
  } expected[] = {
      {1, 1, 3, 0},        // the spectator's own team
      {2, 0, 0, 1},        // a spectator has no enemy team: everyone but that player
      {3, 1, 2, 0},        // axis's enemies are the allies
      {4, 1, 1, 0},        // "axis"
      {5, 2, ~0x10, 0},    // everyone but player 4
      {6, 2, 0, 0},        // no one
  };
  for (const auto& e : expected) {
    const Objective& o = level.objectives[e.slot];
    EXPECT_EQ(o.audienceKind, e.kind) << e.slot;
    EXPECT_EQ(o.audience, e.audience) << e.slot;
    EXPECT_EQ(o.playerInverted, e.inverted) << e.slot;
  }
  // Objective 4 has a team audience from the run before, so there is no mask to take client 1 out
  // of. The call is refused and the team audience stays.
  EXPECT_EQ(RunOnLevel(kBadAudience), 1u);
  EXPECT_EQ(level.objectives[4].audienceKind, 1);
  EXPECT_EQ(level.objectives[4].audience, 1);
  // SetUp does not reset this global array, so the teams are put back here to keep them out of
  // later tests.
  g_clientAnimInfo[0].team = g_clientAnimInfo[1].team = 0;
  G_ResetObjectives();
}

TEST_F(BuiltinCalls, FogArgumentsToConfigstringText) {
  EXPECT_EQ(RunOnLevel(kFog), 3u);  // nine arguments; a halfway distance of 0; an angle below -90
  // The density is ln 2 divided by the halfway distance: 0.693147 / 1000 = 0.000693147. The
  // seven-argument form has no colour intensity, so 1 is filled in before the 0.5, and the 2
  // seconds become 2000 ms.
  EXPECT_EQ(Level("plain"), "string '100 0.000693147 0.1 0.2 0.3 1 0.5 2000 0 0 0 90'");
  // With 19 arguments both intensities are given: 1.5 follows the fog colour, and a 1 follows the
  // sun colour 0.8 0.9 1. The time of 0.7 s becomes 700, and the 1 after it says that sun fog is
  // on.
  EXPECT_EQ(Level("full"),
            "string '100 0.000693147 0.1 0.2 0.3 1.5 0.5 700 1 0.8 0.9 1 1 1 0 0 20 40 2 0.25 -10 90'");
  // Sun fog without the intensities takes 1 for both; the transition comes last.
  EXPECT_EQ(Level("sun"), "string '100 0.000693147 0.1 0.2 0.3 1 0.5 2000 1 0.7 0.8 0.9 1 0 1 0 20 40 3 0 0 90'");
  EXPECT_EQ(Level("suntransition"),
            "string '100 0.000693147 0.1 0.2 0.3 1 0.5 2000 1 0.7 0.8 0.9 1 0 1 0 20 40 3 0.25 -10 90'");
  EXPECT_EQ(Level("nine"), "undefined");
  // A halfway distance of 0 would mean dividing by zero in the density, so it is refused while the
  // arguments are read.
  EXPECT_EQ(Level("nohalfway"), "undefined");
  EXPECT_EQ(Level("lowangle"), "undefined");
}

TEST_F(BuiltinCalls, MessagesFromScriptArgumentsMarkTheirParts) {
  ClientNetInfo& ni = g_clients[0].session.netInfo;
  std::strcpy(ni.name, "Pat");
  std::strcpy(ni.clanAbbrev, "AB");
  EXPECT_EQ(RunOnPlayer(kMessages), 0u);
  // A plain text gets \x1F in front. A localized key gets \x1E when something precedes it and no
  // mark when it opens the message, as LOC_A does here.
  EXPECT_EQ(Level("message"), "string 'LOC_A\x1Fplain\x1ELOC_B'");
  // The literal is split after \x1F because a hex escape takes in all hex digits that follow, and
  // "abc" would become part of it. The same holds for the "1:" below.
  EXPECT_EQ(Level("named"), "string '\x1F[AB]Pat^7\x1F" "abc'");
  // The script's second argument is an empty text. It adds nothing, not even a mark.
  EXPECT_EQ(Level("dotted"), "string '\x1F" "1:'");
  // A localized key that is no identifier and a text that does not fit are refused.
  EXPECT_EQ(RunOnLevel(kBadMessages), 2u);
  EXPECT_EQ(Level("bad"), "undefined");
  EXPECT_EQ(Level("long"), "undefined");
  ni = {};
}

TEST_F(BuiltinCalls, MessagePartsRefuseOnlyLeadingSeparatorsAndNamePlayersByTheirClanTags) {
  // The builder over arguments pushed as a builtin receives them; "refused" after a script error.
  auto build = [](std::vector<ScrValue> args) {
    ScrValue* base = g_vm.top;
    // Pushed in reverse so that args[0] ends up on top of the stack, where argument 0 is expected.
    for (auto it = args.rbegin(); it != args.rend(); ++it) Scr_PushChecked(*it);
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    char text[64];
    G_BuildMessageFromScriptArgs(0, g_vm.argCount - 1, text, sizeof(text));
    // No script is running here, so an error does not leave the builder: it returns normally. The
    // error count, not the text, therefore decides whether the message was refused.
    const bool refused = Scr_GetScriptErrorCount() != before;
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    // The stack has been unwound to where it was, so no arguments may remain counted for the next
    // call.
    g_vm.argCount = 0;
    return refused ? std::string("refused") : std::string(text);
  };
  struct TextCase {
    const char* text;
    const char* message;
  } texts[] = {
      {"\x1F" "abc", "refused"},
      {"12\x1E" "a", "refused"},            // before the first letter
      {"abc\x1F" "d", "\x1F" "abc.d"},      // after it: kept, written as '.'
      {"1a\x16\x1E", "\x1F" "1a.."},
  };
  for (const TextCase& c : texts) {
    // In "12\x1E" the separator comes while just digits have been seen, so the text is refused. In
    // "1a\x16\x1E" the letter comes first, so both separators are kept as dots.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(build({SvString(c.text)}), c.message);
  }
  // The used value picks the tag: 0 shows the abbreviation, 2 shows the tag text after ^3 and 3
  // shows it after ^1, while 1 shows no tag text. The last row shows that an empty tag text does
  // not fall back to the abbreviation.
  struct NameCase {
    const char* abbrev;
    const char* tag;
    int32_t used;
    const char* message;
  } names[] = {
      {"AB", "", 0, "\x1F[AB]Pat^7"},
      {"AB", "TG", 2, "\x1F[^3TG^7]Pat^7"},
      {"", "TG", 3, "\x1F[^1TG^7]Pat^7"},
      {"", "TG", 1, "\x1FPat^7"},
      {"AB", "", 2, "\x1FPat^7"},
  };
  ClientNetInfo& ni = g_clients[0].session.netInfo;
  for (const NameCase& c : names) {
    // Skips the leading mark, which is not printable, so the trace shows readable text.
    SCOPED_TRACE(c.message + 1);
    ni = {};
    std::strcpy(ni.name, "Pat");
    std::strcpy(ni.clanAbbrev, c.abbrev);
    std::strcpy(ni.clanTagText, c.tag);
    ni.clanTagUsed = c.used;
    // The cleanup in build releases what is left on the stack, so the pushed object needs a
    // reference of its own. Otherwise the entity's object would lose one with each case.
    EXPECT_EQ(build({Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(0, 0)))}), c.message);
  }
  ni = {};
}

TEST_F(BuiltinCalls, SessionValuesMasksAndPartNames) {
  GameClient& c = g_clients[0];
  // The halves are chosen to show the signed reading. 0x01234567 is 19088743, while 0x89ABCDEF has
  // its top bit set and reaches the script as -1985229329.
  c.session.netInfo.clanIdHigh = 0x01234567u;
  c.session.netInfo.clanIdLow = 0x89ABCDEFu;
  level.time = 10000;
  // The last voice was 300 ms before level.time, which counts as talking. The second run uses
  // 9400, 600 ms before, which does not.
  c.frame.voiceTalkTime = 9700;
  c.session.sessionState = SESS_SPECTATOR;
  c.frame.followedClient = 3;
  level.clientBits = 0;
  EXPECT_EQ(RunOnPlayer(kSession), 0u);
  int32_t sessionValue;
  // The field is raw bytes, so the number is copied out instead of being read through a cast
  // pointer. The name bytes below are read the same way.
  std::memcpy(&sessionValue, c.session.further200, sizeof(sessionValue));  // the word after maxHealth
  EXPECT_EQ(sessionValue, 77);
  int32_t nameBytes[2];
  std::memcpy(nameBytes, c.session.netInfo.appearance, sizeof(nameBytes));
  EXPECT_EQ(nameBytes[0], 200);
  EXPECT_EQ(nameBytes[1], 9);
  EXPECT_EQ(Level("high"), "int 19088743");
  EXPECT_EQ(Level("low"), "int -1985229329");
  EXPECT_EQ(Level("talking"), "int 1");
  // Client 0 owns bit 0 of the mask, and the script switched it on with the argument 1.
  EXPECT_EQ(level.clientBits, 1u);
  // Without customisation in force the parts are the built-in defaults.
  EXPECT_EQ(Level("bodyname"), "string 'mp_body_us_rangers_assault_a_urban'");
  EXPECT_EQ(Level("headname"), "string 'head_mp_head_a'");
  EXPECT_EQ(Level("categoryone"), "int 0");
  EXPECT_EQ(c.playerState.entityFlags & 0x200u, 0x200u);
  // The flag lasts 3000 ms from the current level time: 10000 + 3000.
  EXPECT_EQ(c.frame.compassFlagExpiry, 13000);
  EXPECT_EQ(Level("followed"), "entity 3");
  EXPECT_EQ(Level("xuid"), "string '0'");  // no registered session slot
  EXPECT_EQ(Level("servername"), "string ''");
  // The script passes index 2 with the origin 1 2 3 and the angles 4 5 6, so one component of each
  // tells whether the two vectors were swapped.
  EXPECT_EQ(c.session.leagueCameraOrigins[2][0], 1.0f);
  EXPECT_EQ(c.session.leagueCameraAngles[2][2], 6.0f);
  for (const auto& origin : {c.session.leagueCameraOrigins[0], c.session.leagueCameraOrigins[1],
                             c.session.leagueCameraOrigins[3]})
    EXPECT_EQ(origin[0], 0.0f);  // index 7 set nothing

  c.frame.voiceTalkTime = 9400;
  c.session.sessionState = SESS_PLAYING;
  EXPECT_EQ(RunOnPlayer(kSession), 0u);
  EXPECT_EQ(Level("talking"), "int 0");
  // followedClient is still 3, but a client who is playing follows no one, so the method returns
  // nothing.
  EXPECT_EQ(Level("followed"), "undefined");

  // Out-of-range name byte, entity value, an argument to a method that takes none and a
  // weapon command for no weapon.
  EXPECT_EQ(RunOnPlayer(kBadSession), 4u);
  std::memcpy(nameBytes, c.session.netInfo.appearance, sizeof(nameBytes));
  // The value 256 does not fit a byte and is refused, which leaves the 200 of the earlier run in
  // place.
  EXPECT_EQ(nameBytes[0], 200);
  c = {};
  level.time = 0;
  level.clientBits = 0;
}

TEST_F(BuiltinCalls, EffectEntitiesSpawnedOrientedAndTriggered) {
  level.time = 4000;
  EXPECT_EQ(RunOnPlayer(kEffects), 0u);
  // Finds the entity a script stored in a level field by parsing the number after the 7 characters
  // of "entity ". Anything else gives null, so a failed spawn ends the case at the ASSERT instead
  // of reading a wrong entity.
  auto entity = [](const char* field) -> gentity* {
    const std::string text = Level(field);
    if (text.rfind("entity ", 0) != 0) return nullptr;
    return &g_entities[std::stoi(text.substr(7))];
  };
  struct Case {
    const char* field;
    int32_t kind, effect;
    float origin[3], angles[3];
  } cases[] = {
      {"framed", ET_FX, 5, {10, 20, 30}, {0, 0, 0}},
      {"aimed", ET_FX, 7, {1, 2, 3}, {0, 90, 0}},
      {"plain", ET_FX, 7, {1, 2, 3}, {270, 0, 0}},
      {"looped", ET_LOOP_FX, 9, {5, 5, 5}, {270, 0, 0}},
      {"culled", ET_LOOP_FX, 9, {5, 5, 5}, {270, 0, 0}},
      {"forclient", ET_FX, 3, {4, 4, 4}, {270, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    gentity* ent = entity(c.field);
    ASSERT_NE(ent, nullptr);
    EXPECT_EQ(ent->entityState.kind, c.kind);
    EXPECT_EQ(ent->entityState.typeWords[FX_WORD_EFFECT], c.effect);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(ent->entityState.positionTrajectory.base[i], c.origin[i]);
      // Origins are copied and must match exactly. Angles are worked out from direction vectors,
      // so they are compared with a small tolerance.
      EXPECT_NEAR(ent->entityState.angleTrajectory.base[i], c.angles[i], 1e-3);
    }
  }
  EXPECT_EQ(entity("looped")->entityState.typeWords[FX_WORD_PERIOD], 1);  // 0.0005 s rounds to 1 ms
  EXPECT_EQ(entity("culled")->entityState.typeWords[FX_WORD_PERIOD], 2000);
  float cull;
  // The distance is a float kept in an integer word, so its bits are copied out. A plain
  // conversion would give the number those bits form as an integer.
  std::memcpy(&cull, &entity("culled")->entityState.typeWords[FX_WORD_CULL_DISTANCE], sizeof(cull));
  EXPECT_EQ(cull, 120.0f);
  // The mask marks the clients that do not see the entity. All bits but bit 0 are set, so the
  // effect is shown to client 0 alone.
  EXPECT_EQ(entity("forclient")->hiddenFromClients[0], ~1u);
  EXPECT_EQ(entity("plain")->hiddenFromClients[0], 0u);
  EXPECT_EQ(entity("plain")->entityState.typeWords[FX_WORD_START_TIME], 0);
  // The effect that was triggered at once with a start time.
  int32_t triggered = 0;
  // The script passes this effect straight on to the trigger call without storing it in a field,
  // so the test searches for it by effect number. The 2.5 seconds must be stored as 2500 ms.
  for (int32_t n = 58; n < ENTITY_COUNT; ++n)
    if (g_entities[n].isLive && g_entities[n].entityState.kind == ET_FX &&
        g_entities[n].entityState.typeWords[FX_WORD_EFFECT] == 8) {
      EXPECT_EQ(g_entities[n].entityState.typeWords[FX_WORD_START_TIME], 2500);
      ++triggered;
    }
  // The count proves that the loop found its entity. Without it, a missing effect would pass
  // unnoticed.
  EXPECT_EQ(triggered, 1);
  // Triggered without a start time: it starts now.
  int32_t now = 0;
  for (int32_t n = 58; n < ENTITY_COUNT; ++n)
    if (g_entities[n].isLive && g_entities[n].entityState.kind == ET_FX &&
        g_entities[n].entityState.typeWords[FX_WORD_EFFECT] == 6) {
      // The start time is level.time, set to 4000 above.
      EXPECT_EQ(g_entities[n].entityState.typeWords[FX_WORD_START_TIME], 4000);
      ++now;
    }
  EXPECT_EQ(now, 1);

  // A zero forward, a repeat under half a millisecond, effect id 0, triggering a looping
  // effect and a client argument that is no entity.
  EXPECT_EQ(RunOnPlayer(kBadEffects), 5u);
  for (const char* field : {"zeroforward", "tooshort", "noid", "notclient"}) EXPECT_EQ(Level(field), "undefined") << field;
  level.time = 0;
}

TEST_F(BuiltinCalls, ScriptedDamageSplitsStunAndEntersLastStand) {
  // The table comes from the raw file that SetUp packed into the zone. It is freed again at the
  // end of the test.
  G_LoadHitLocationTable();
  GameClient& c = g_clients[0];
  gentity& self = g_entities[0];
  self.health = 100;
  level.time = 1000;
  EXPECT_EQ(RunOnPlayer(kDamage), 0u);
  // 100 - 30 = 70. The stun fraction of 0.5 divides the 30 into 15 stun and 15 ordinary damage,
  // but health loses the whole 30. The player state holds its own copy of health, which must
  // agree.
  EXPECT_EQ(self.health, 70);
  EXPECT_EQ(PS_Word(&c.playerState, PS_HEALTH_OFFSET), 70);
  EXPECT_EQ(c.frame.frameStunDamage, 15);
  EXPECT_EQ(c.frame.frameDamage, 15);
  EXPECT_EQ(c.frame.frameDamageUndirected, 1);
  // Damage 0 does nothing; a stun fraction above 1 is refused before anything changes.
  EXPECT_EQ(RunOnPlayer(kNoDamage), 1u);
  EXPECT_EQ(self.health, 70);
  EXPECT_EQ(RunOnPlayer(kBadDamage), 1u);  // a weapon name that is no weapon
  EXPECT_EQ(self.health, 70);

  // A lethal hit with the second-chance perk enters last stand; a second one within 500 ms
  // is ignored, a later one is taken.
  self.health = 20;
  c.playerState.perks[0] |= 0x10000000u;
  EXPECT_EQ(RunOnPlayer(kDamage), 0u);
  // 20 - 30 = -10. Health stays below zero, and the lastStand flag is what tells this state from
  // death.
  EXPECT_EQ(self.health, -10);
  EXPECT_EQ(c.frame.lastStand, 1);
  // The protection ends 500 ms after the hit: 1000 + 500.
  EXPECT_EQ(c.frame.lastStandProtectUntil, 1500);
  // 1400 is still before 1500, so the hit of 30 must leave the restored 20 untouched.
  level.time = 1400;
  self.health = 20;
  EXPECT_EQ(RunOnPlayer(kDamage), 0u);
  EXPECT_EQ(self.health, 20);
  c = {};
  self.health = 0;
  level.time = 0;
  G_FreeHitLocationTable();
}

// Outside a script call a script error is only counted, so the checks can be watched directly.
uint32_t ErrorsOf(const std::function<void()>& f) {
  const uint32_t before = Scr_GetScriptErrorCount();
  f();
  return Scr_GetScriptErrorCount() - before;
}

TEST_F(BuiltinCalls, StringTableLookupsAndAMissingTable) {
  const char* cell = nullptr;
  // The key "B" finds the row "b", so the comparison ignores case.
  EXPECT_EQ(ErrorsOf([&] { cell = G_StringTableLookup("mp/probe.csv", 0, "B", 1); }), 0u);
  EXPECT_STREQ(cell, "2");
  // A key that is not in the table is an ordinary result: an empty text and no error. A missing
  // table also gives the empty text but raises an error, so callers get a usable string in both
  // cases.
  EXPECT_EQ(ErrorsOf([&] { cell = G_StringTableLookup("mp/probe.csv", 0, "z", 1); }), 0u);
  EXPECT_STREQ(cell, "");
  EXPECT_EQ(ErrorsOf([&] { cell = G_StringTableLookup("mp/absent.csv", 0, "a", 1); }), 1u);
  EXPECT_STREQ(cell, "");
}

TEST_F(BuiltinCalls, EntityNumbersClientsAndWeaponNamesChecked) {
  gentity* ent = nullptr;
  EXPECT_EQ(ErrorsOf([&] { ent = G_EntityByNumberChecked(5); }), 0u);
  EXPECT_EQ(ent, &g_entities[5]);
  EXPECT_EQ(ErrorsOf([&] { ent = G_EntityByNumberChecked(2047); }), 0u);
  EXPECT_EQ(ent, &g_entities[2047]);
  // The low 16 bits are the entity number and the bits above them the class. The first two have
  // good numbers but a class other than 0; the last two are past 2047, the highest number
  // accepted.
  struct {
    uint32_t ref;
  } refused[] = {{5 | (1u << 16)}, {2 | (3u << 16)}, {2048}, {0xFFFF}};
  for (const auto& r : refused) {
    EXPECT_EQ(ErrorsOf([&] { ent = G_EntityByNumberChecked(r.ref); }), 1u) << std::hex << r.ref;
    EXPECT_EQ(ent, nullptr);
  }
  // State 2 passes as connected and state 1 does not, although the client slot is in use in both.
  g_clients[1].session.connectState = 2;
  EXPECT_EQ(ErrorsOf([] { G_CheckClientConnected(&g_clients[1]); }), 0u);
  g_clients[1].session.connectState = 1;
  EXPECT_EQ(ErrorsOf([] { G_CheckClientConnected(&g_clients[1]); }), 1u);
  // The name "none" is accepted for weapon 0 in any case of letters. Any other name with weapon 0
  // means the lookup failed, and that is refused.
  EXPECT_EQ(ErrorsOf([] { GScr_CheckWeaponName(0, false, "NONE"); }), 0u);
  EXPECT_EQ(ErrorsOf([] { GScr_CheckWeaponName(0, false, "nothing"); }), 1u);
}

TEST(ExpFog, SettingsOutOfRangeAreRefusedBeforeAnythingIsStored) {
  ExpFogSettings fog = {};
  fog.colorIntensity = 1;
  fog.sunFog = true;
  // The equal angles make the base settings invalid on purpose. The first case leaves them so, and
  // the others raise the end angle and break one other rule, which keeps the expected count at one
  // error per case.
  fog.sunBeginFadeAngle = 40;
  fog.sunEndFadeAngle = 40;  // begin must be below end
  struct Case {
    const char* what;
    void (*change)(ExpFogSettings*);
  } cases[] = {
      {"begin = end", [](ExpFogSettings*) {}},
      {"red above 1", [](ExpFogSettings* f) { f->sunEndFadeAngle = 50, f->color[0] = 1.5f; }},
      {"negative time", [](ExpFogSettings* f) { f->sunEndFadeAngle = 50, f->transitionSeconds = -1; }},
      {"sun angle past 180", [](ExpFogSettings* f) { f->sunEndFadeAngle = 181; }},
      {"negative sun scale", [](ExpFogSettings* f) { f->sunEndFadeAngle = 50, f->sunFogScale = -1; }},
  };
  for (const Case& c : cases) {
    // Each case works on its own copy, so the change of one does not carry over into the next.
    ExpFogSettings f = fog;
    c.change(&f);
    const uint32_t before = Scr_GetScriptErrorCount();
    EXPECT_FALSE(G_SetExpFog(f)) << c.what;
    EXPECT_EQ(Scr_GetScriptErrorCount() - before, 1u) << c.what;
  }
}

TEST(DistanceOrder, SortsPointsNearestFirst) {
  const float reference[3] = {10, 0, 0};
  // The comparison takes just two points, so the reference is kept in shared state and must be set
  // before the sort.
  GScr_SetDistanceReferencePoint(reference);
  std::vector<std::array<float, 3>> points = {{0, 0, 0}, {10, 0, 1}, {-20, 0, 0}, {10, 3, 0}};
  std::sort(points.begin(), points.end(),
            [](const auto& a, const auto& b) { return GScr_CompareDistanceToPoint(a.data(), b.data()); });
  // The distances from (10, 0, 0) are 10, 1, 30 and 3 in the order listed, so the sorted order is
  // the second, fourth, first and third point. Each check reads a coordinate that identifies its
  // point.
  EXPECT_EQ(points[0][2], 1.0f);
  EXPECT_EQ(points[1][1], 3.0f);
  EXPECT_EQ(points[2][0], 0.0f);
  EXPECT_EQ(points[3][0], -20.0f);
  const float p[3] = {1, 1, 1};
  // std::sort requires that an element does not come before itself. With a "less or equal"
  // comparison its behaviour would be undefined.
  EXPECT_FALSE(GScr_CompareDistanceToPoint(p, p));  // a strict order
}

}  // namespace
