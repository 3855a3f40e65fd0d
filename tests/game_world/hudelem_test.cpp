// HUD elements: the allocation limit and slot reuse, the per-frame copy by slot, team, owner,
// archive and killcam, the field rows, the method checks and the pulse sequences.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entity_pool_fixture.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "game/world/items/g_hudelem.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"
#include "server/sv_local.h"

namespace {

// Field rows of the HUD table.
enum Row { kX = 0, kFontScale = 3, kFont = 4, kAlignX = 5, kHorzAlign = 7, kColor = 9, kAlpha = 10, kLabel = 11,
           // The values are row numbers handed to the field read and write calls, so they have to
           // follow the order of the field table. Rows these tests do not use are left out.
           kForeground = 13, kArchived = 19, kShowInKillcam = 20 };

// Runs the HUD builtins directly, without a compiled script: arguments go onto the script stack by
// hand, the builtin is called as a plain function, and errors are read off the script error
// counter. Elements live in the global g_hudelems, and the per-frame update copies the visible
// ones into each client's player state, where Count looks for them.
class HudElems : public EntityPoolFixture {
 protected:
  void SetUp() override {
    EntityPoolFixture::SetUp();
    // The script runtime is built from the bottom up: variables, system, root objects, constants,
    // then the maps of each class. TearDown frees the class maps before it shuts down the runtime
    // that holds them.
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_CreateClassMaps(c);
    std::memset(g_hudelems, 0, sizeof(g_hudelems));
    std::memset(g_clients, 0, sizeof(g_clients));
    // A start time other than zero separates times that include the level time from those that do
    // not: a clock of 1.5 seconds gives 11500 here, not 1500.
    level.time = 10000;
    // Entities 0 to 2 become players. One made by G_Spawn gets no client, and the tests use it as
    // the entity that is no player.
    for (int32_t c = 0; c < 3; ++c) g_entities[c].gameClient = &g_clients[c];
  }
  void TearDown() override {
    std::memset(g_hudelems, 0, sizeof(g_hudelems));
    for (int32_t c = 0; c < 3; ++c) g_entities[c].gameClient = nullptr;
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    EntityPoolFixture::TearDown();
  }

  // Calls a method on the element with the arguments in script order; script errors raised.
  static uint32_t Method(void (*method)(uint32_t), const hudelem* e, std::vector<ScrValue> args) {
    // The entity reference has the class in its upper half and the slot in the lower 16 bits, so
    // slot 700 is passed as 0x102BC.
    return Run([&] { method(0x10000u | static_cast<uint32_t>(G_HudElemSlot(e))); }, args);
  }
  // Calls a function; the returned element slot, or -1.
  static int32_t Function(void (*function)(), std::vector<ScrValue> args = {}, uint32_t* errors = nullptr) {
    // Stays -1 when the call raises an error or returns no object, so a refused request cannot be
    // mistaken for slot 0.
    int32_t slot = -1;
    const uint32_t raised = Run([&] { function(); }, args, &slot);
    if (errors) *errors = raised;
    return slot;
  }
  template <typename F>
  static uint32_t Run(F call, const std::vector<ScrValue>& args, int32_t* slot = nullptr) {
    // The stack height before the call. Whatever lies above it afterwards, results and unused
    // arguments alike, is released, so a refused call leaves nothing for the next one.
    ScrValue* base = g_vm.top;
    // Pushed from last to first, which leaves the first script argument on top of the stack.
    for (auto it = args.rbegin(); it != args.rend(); ++it) Scr_PushChecked(*it);
    g_vm.argCount = static_cast<int32_t>(args.size());
    // The error counter runs on through the whole test, so only the difference belongs to this
    // call.
    const uint32_t before = Scr_GetScriptErrorCount();
    call();
    const uint32_t raised = Scr_GetScriptErrorCount() - before;
    // A result counts only once the arguments are gone (argCount is 0). Without that check, an
    // entity object passed as an argument and still on the stack could be read as the returned
    // element.
    if (slot && !raised && g_vm.argCount == 0 && g_vm.top > base && g_vm.top->type == SCR_OBJECT)
      *slot = static_cast<int32_t>(Scr_ObjectToEntityRef(g_vm.top->u.objectValue) & 0xFFFF);
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    // Set back to zero so that a builtin that stopped early does not leave its argument count to
    // later script calls.
    g_vm.argCount = 0;
    return raised;
  }
  // Takes over the value's reference: the field code sees it by address and it is released here,
  // so the caller must not release it again. Returns the number of errors raised.
  static uint32_t Write(const hudelem* e, int32_t row, ScrValue v) {
    const uint32_t before = Scr_GetScriptErrorCount();
    G_WriteHudElemField(G_HudElemSlot(e), row, &v);
    Scr_Release(v);
    return Scr_GetScriptErrorCount() - before;
  }
  // The caller owns the result and has to release it when it holds a reference, as a string does.
  static ScrValue Read(const hudelem* e, int32_t row) {
    ScrValue v;
    G_ReadHudElemField(G_HudElemSlot(e), row, &v);
    return v;
  }
  static ScrValue Text(const char* t) { return Scr_MakeString(ScrStr_FromText(t, 0)); }
  static ScrValue Num(float f) { return Scr_MakeFloat(f); }
  static ScrValue Int(int32_t n) { return Scr_MakeInt(n); }

  // A visible element: current (not archived) unless asked.
  static hudelem* Elem(int32_t owner = HUDELEM_ALL_CLIENTS, int32_t team = 0, bool archived = false) {
    hudelem* e = G_AllocHudElem(owner, team);
    // Set both ways on purpose, because elements are archived by default and most tests want
    // current ones.
    e->archived = archived ? 1 : 0;
    // The slot number travels in the value field, so a copied block shows which element it came
    // from.
    e->elem.value = static_cast<float>(G_HudElemSlot(e));
    return e;
  }
  // Counts up to the first free block, not all used ones. A gap in the array would therefore show
  // up as a count that is too small.
  static int32_t Count(const HudElemState* blocks, int32_t max) {
    int32_t n = 0;
    while (n < max && blocks[n].type != HUD_FREE) ++n;
    return n;
  }
  static int32_t Current(int32_t c) {
    // The last argument is a bit mask: 1 fills the archival array, 2 the current one, 3 both.
    // Archived only counts, so it reports what the latest update left behind.
    G_UpdateClientHudElemsFor(&g_clients[c], c, 3);
    return Count(G_PlayerHudCurrent(&g_clients[c].playerState), HUDELEM_CURRENT);
  }
  static int32_t Archived(int32_t c) {
    return Count(G_PlayerHudArchived(&g_clients[c].playerState), HUDELEM_ARCHIVED);
  }
};

TEST_F(HudElems, TheThousandTwentyFifthRequestFailsAndAFreedSlotIsTakenFirst) {
  // Slots are handed out upward from 0. ASSERT stops at the first wrong one, which keeps a single
  // slip from being reported for every slot after it.
  for (int32_t i = 0; i < HUDELEM_COUNT; ++i) ASSERT_EQ(Function(GScr_Function196), i);
  uint32_t errors = 0;
  EXPECT_EQ(Function(GScr_Function196, {}, &errors), -1);
  EXPECT_EQ(errors, 1u);
  // With all slots taken, 700 becomes the only free one, so the next request has to return it.
  EXPECT_EQ(Method(destroy, &g_hudelems[700], {}), 0u);
  EXPECT_EQ(g_hudelems[700].elem.type, HUD_FREE);
  EXPECT_EQ(Function(GScr_Function196), 700);
  // A new element is text, white, untargeted, archived and shown in killcams.
  const hudelem& e = g_hudelems[700];
  EXPECT_EQ(e.elem.type, HUD_TEXT);
  EXPECT_EQ(e.elem.targetEntity, NoEntityNumber);
  // Both are bytes with a maximum of 255, so the sum reaches 510 only when red and alpha are both
  // full.
  EXPECT_EQ(e.elem.color[0] + e.elem.color[3], 510);
  EXPECT_EQ(e.archived, 1);
  EXPECT_EQ(e.showInKillcam, 1);
}

TEST_F(HudElems, ClientAndTeamElementsNeedAClientAndAKnownTeam) {
  uint32_t errors = 0;
  // The player's entity number becomes the owner: entity 1 gives owner 1, in slot 0.
  EXPECT_EQ(Function(GScr_Function197, {Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(1, 0)))}, &errors), 0);
  EXPECT_EQ(g_hudelems[0].owner, 1);
  gentity* box = G_Spawn();
  // The refused request must not use up a slot. The team element below still gets slot 1, the next
  // one after the client's.
  EXPECT_EQ(Function(GScr_Function197, {Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(G_EntityNumber(box), 0)))}, &errors), -1);
  EXPECT_EQ(errors, 1u);
  // The call releases the string it is given. The extra reference keeps the shared constant alive.
  ScrStr_AddRef(g_scriptConstants[9]);
  EXPECT_EQ(Function(GScr_Function198, {Scr_MakeString(g_scriptConstants[9])}), 1);
  EXPECT_EQ(g_hudelems[1].team, 1);
  EXPECT_EQ(g_hudelems[1].owner, HUDELEM_ALL_CLIENTS);
  EXPECT_EQ(Function(GScr_Function198, {Text("purple")}, &errors), -1);
  EXPECT_EQ(errors, 1u);
}

TEST_F(HudElems, TheLowestThirtySlotsWinAndAFreedOneLetsTheNextIn) {
  // Slots 0 to 30 are in use but only 30 blocks fit, so slot 30 is left out and the last block
  // holds slot 29.
  for (int32_t i = 0; i < 31; ++i) Elem();
  EXPECT_EQ(Current(0), 30);
  EXPECT_EQ(G_PlayerHudCurrent(&g_clients[0].playerState)[29].value, 29.0f);
  G_FreeHudElem(&g_hudelems[3]);
  EXPECT_EQ(Current(0), 30);
  // With slot 3 gone, 30 elements remain and all fit: the later ones move down by one and slot 30
  // comes in at the end.
  EXPECT_EQ(G_PlayerHudCurrent(&g_clients[0].playerState)[29].value, 30.0f);
  // Freeing more leaves the tail zeroed.
  for (int32_t i = 10; i < 20; ++i) G_FreeHudElem(&g_hudelems[i]);
  // 31 elements less 1 and then 10 leaves 20. The last copy filled 30 blocks, so ten old ones
  // would still be counted if the tail were not cleared.
  EXPECT_EQ(Current(0), 20);
}

TEST_F(HudElems, ArchivedElementsGoOnlyToTheArchivalArray) {
  Elem(HUDELEM_ALL_CLIENTS, 0, true);
  Elem();
  // Mask 2 updates the current array only, so the archived element in slot 0 is not copied
  // anywhere until the update with mask 1.
  G_UpdateClientHudElemsFor(&g_clients[0], 0, 2);
  EXPECT_EQ(Count(G_PlayerHudCurrent(&g_clients[0].playerState), HUDELEM_CURRENT), 1);
  EXPECT_EQ(Archived(0), 0);
  G_UpdateClientHudElemsFor(&g_clients[0], 0, 1);
  EXPECT_EQ(Archived(0), 1);
  G_ClearClientHudElems(&g_clients[0].playerState, 3);
  EXPECT_EQ(Archived(0), 0);
  EXPECT_EQ(Count(G_PlayerHudCurrent(&g_clients[0].playerState), HUDELEM_CURRENT), 0);
}

TEST_F(HudElems, OwnerTeamAndSpectatorRules) {
  struct Case {
    const char* name;
    int32_t clientTeam;
    int32_t spectateTeamHud;
    int32_t followTeam;
    int32_t owner;
    int32_t elemTeam;
    bool seen;
  };
  // The spectator rows use client team 3. Such a client sees a team's element only when the HUD
  // flag is set and the followed team matches. The last row gives the flag to a client of team 1,
  // where it has no effect.
  const Case cases[] = {
      {"everyone", 1, 0, 0, HUDELEM_ALL_CLIENTS, 0, true},
      {"own team", 1, 0, 0, HUDELEM_ALL_CLIENTS, 1, true},
      {"other team", 1, 0, 0, HUDELEM_ALL_CLIENTS, 2, false},
      {"own element", 1, 0, 0, 0, 0, true},
      {"another client's", 1, 0, 0, 1, 0, false},
      {"spectator following the team", 3, 1, 2, HUDELEM_ALL_CLIENTS, 2, true},
      {"spectator following another team", 3, 1, 1, HUDELEM_ALL_CLIENTS, 2, false},
      {"spectator without the flag", 3, 0, 2, HUDELEM_ALL_CLIENTS, 2, false},
      {"flag on a player", 1, 1, 2, HUDELEM_ALL_CLIENTS, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed memory means free slots, so each row starts with an empty pool and the count can only
    // be 0 or 1.
    std::memset(g_hudelems, 0, sizeof(g_hudelems));
    g_clients[0].session.netInfo.team = c.clientTeam;
    g_clients[0].frame.spectateTeamHud = c.spectateTeamHud;
    g_clients[0].session.viewTeam = c.followTeam;
    Elem(c.owner, c.elemTeam);
    EXPECT_EQ(Current(0), c.seen ? 1 : 0);
  }
}

TEST_F(HudElems, AKillcamHidesCurrentElementsNotShownInKillcamsOnly) {
  hudelem* current = Elem();
  hudelem* archived = Elem(HUDELEM_ALL_CLIENTS, 0, true);
  current->showInKillcam = 0;
  // Cleared on both elements, so the different outcome comes from the archived flag alone.
  archived->showInKillcam = 0;
  g_clients[0].session.spectateKillcam = 1;
  EXPECT_EQ(Current(0), 0);
  // Reads the array filled by the update inside Current(0) just above, so the two lines cannot be
  // swapped.
  EXPECT_EQ(Archived(0), 1);
  g_clients[0].session.spectateKillcam = 0;
  EXPECT_EQ(Current(0), 1);
}

TEST_F(HudElems, FieldRows) {
  hudelem* e = Elem();
  struct Case {
    int32_t row;
    float value;
    bool refused;
  };
  // Zero and 6.5 are refused while 6.4 passes. The accepted scale comes after the refused ones, so
  // it is the value left to check below.
  for (const Case& c : {Case{kFontScale, 0.0f, true}, Case{kFontScale, 6.5f, true}, Case{kFontScale, 6.4f, false},
                        Case{kX, -5.0f, false}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Write(e, c.row, Num(c.value)), c.refused ? 1u : 0u);
  }
  EXPECT_FLOAT_EQ(e->elem.fontScale, 6.4f);

  // Names are matched without regard to case, and reading the field back gives the lower-case
  // form.
  EXPECT_EQ(Write(e, kHorzAlign, Text("CENTER")), 0u);
  // The horizontal screen alignment sits in bits 4 to 7 of alignScreen, hence the shift and mask.
  EXPECT_EQ((e->elem.alignScreen >> 4) & 0xf, 2);
  ScrValue back = Read(e, kHorzAlign);
  ASSERT_EQ(back.type, SCR_STRING);
  EXPECT_STREQ(ScrStr_ToText(back.u.stringValue), "center");
  Scr_Release(back);
  EXPECT_EQ(Write(e, kAlignX, Text("right")), 0u);
  // "right" is choice 2, stored from bit 2 upward, which makes 8. Comparing the whole field also
  // shows that no other alignment bit was set.
  EXPECT_EQ(e->elem.alignOrigin, 2 << 2);
  EXPECT_EQ(Write(e, kFont, Text("hudsmall")), 0u);
  EXPECT_EQ(e->elem.font, 7);
  EXPECT_EQ(Write(e, kFont, Text("comic")), 1u);
  // A refused name leaves the earlier font in place.
  EXPECT_EQ(e->elem.font, 7);

  // Colours clamp and round to bytes.
  EXPECT_EQ(Write(e, kColor, Scr_MakeVectorValue(Scr_AllocVector(2.0f, 0.5f, -1.0f))), 0u);
  EXPECT_EQ(e->elem.color[0], 255);
  EXPECT_EQ(e->elem.color[1], 128);
  EXPECT_EQ(e->elem.color[2], 0);
  EXPECT_EQ(Write(e, kAlpha, Num(0.25f)), 0u);
  EXPECT_EQ(e->elem.color[3], 64);

  // "label" cannot be read; flags set and clear one bit.
  const uint32_t before = Scr_GetScriptErrorCount();
  Scr_Release(Read(e, kLabel));
  EXPECT_EQ(Scr_GetScriptErrorCount() - before, 1u);
  EXPECT_EQ(Write(e, kArchived, Int(0)), 0u);
  EXPECT_EQ(e->archived, 0);
  EXPECT_EQ(Write(e, kShowInKillcam, Int(0)), 0u);
  EXPECT_EQ(e->showInKillcam, 0);
}

TEST_F(HudElems, SetTextTurnsOnForegroundWhichTheFieldTurnsOff) {
  hudelem* e = Elem();
  // The material is set first so that width has something in it, which setText then has to clear.
  EXPECT_EQ(Method(setMaterial, e, {Text("white"), Int(8), Int(4)}), 0u);
  EXPECT_EQ(e->elem.type, HUD_MATERIAL);
  EXPECT_EQ(e->elem.width, 8);
  EXPECT_EQ(Method(setText, e, {Text("hello")}), 0u);
  EXPECT_EQ(e->elem.type, HUD_TEXT);
  EXPECT_EQ(e->elem.width, 0);  // the content of the material went
  EXPECT_NE(e->elem.flags & HUDF_FOREGROUND, 0);
  EXPECT_EQ(Write(e, kForeground, Int(0)), 0u);
  EXPECT_EQ(e->elem.flags & HUDF_FOREGROUND, 0);
  EXPECT_EQ(Method(setMaterial, e, {Text("")}), 1u);
  EXPECT_EQ(Method(setMaterial, e, {Text("white"), Int(-1), Int(4)}), 1u);
}

// The text is the game message of all the arguments: localized keys apart by 0x1E, other parts
// led by 0x1F, a player by its display name; what the message refuses leaves the element as it
// was.
TEST_F(HudElems, SetTextTakesTheGameMessageOfItsArguments) {
  // The texts of this test are stored as configstrings, so the table is set up here and cleared
  // again at the end.
  SV_InitConfigstrings();
  std::strcpy(g_clients[1].session.netInfo.name, "Ann");
  // Stored in advance at indexes 1 and 2, so that setText finds an equal string and the expected
  // index is known. The literals are split because a hex escape takes every hex digit that
  // follows: written together, the 7 here and the A below would become part of the escape.
  SV_SetConfigstring(CS_FAMILY_LOCALIZED + 1, "MP_ROUND\x1f" "7");
  SV_SetConfigstring(CS_FAMILY_LOCALIZED + 2, "\x1f" "Ann^7");
  ScrValue key = Text("MP_ROUND");
  // Only the type changes. It makes the same string count as a localized key and not as plain
  // text.
  key.type = SCR_ISTRING;
  const auto entity = [](int32_t n) { return Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(n, 0))); };
  gentity* box = G_Spawn();
  const std::string longText(400, 'a');
  struct Case {
    const char* name;
    std::vector<ScrValue> args;
    uint32_t errors;
    int32_t text;
  };
  std::vector<Case> cases;
  cases.push_back({"key and number", {key, Text("7")}, 0, 1});
  cases.push_back({"a player", {entity(1)}, 0, 2});
  cases.push_back({"an entity that is no player", {entity(G_EntityNumber(box))}, 1, 2});
  // Three texts of 400 characters make 1200 in all.
  cases.push_back({"longer than the message",
                   {Text(longText.c_str()), Text(longText.c_str()), Text(longText.c_str())}, 1, 2});
  cases.push_back({"a leading separator", {Text("\x1e" "x")}, 1, 2});
  // One element serves all rows, so row order matters: the refused rows expect 2 because the
  // player row before them set it.
  hudelem* e = Elem();
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Method(setText, e, c.args), c.errors);
    EXPECT_EQ(e->elem.text, c.text);
  }
  SV_ClearConfigstrings();
}

TEST_F(HudElems, MethodTimeChecks) {
  hudelem* e = Elem();
  struct Case {
    const char* name;
    void (*method)(uint32_t);
    std::vector<ScrValue> args;
    bool refused;
  };
  // Most rows sit on an edge of what is accepted, such as 60 against 60.001 seconds. Zero is
  // refused by setClock but accepted by setClockUp, and a negative time is refused by timer 5 but
  // not by timer 6.
  const Case cases[] = {
      {"fade 60", fadeOverTime, {Num(60.0f)}, false},
      {"fade 60.001", fadeOverTime, {Num(60.001f)}, true},
      {"fade 0", fadeOverTime, {Num(0.0f)}, true},
      {"clock 0", setClock, {Num(0.0f), Num(1.0f), Text("white")}, true},
      {"clock up 0", setClockUp, {Num(0.0f), Num(1.0f), Text("white")}, false},
      {"clock period 0", setClock, {Num(5.0f), Num(0.0f), Text("white")}, true},
      {"clock up period 0", setClockUp, {Num(5.0f), Num(0.0f), Text("white")}, true},
      {"clock four arguments", setClock, {Num(5.0f), Num(1.0f), Text("white"), Int(3)}, true},
      {"timer 5 negative", setTimerKind5, {Num(-1.0f)}, true},
      {"timer 6 negative", setTimerKind6, {Num(-1.0f)}, false},
      {"scale needs three", scaleOverTime, {Num(1.0f), Int(4)}, true},
      {"pulse negative", setPulseFx, {Int(10), Int(-1), Int(5)}, true},
      {"marker flag on text", setMarkerFlag20, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reset element is a text again. Without it the content left by one row could change the
    // result of the next, above all for the marker flag, which a text refuses.
    G_ResetHudElem(e);
    EXPECT_EQ(Method(c.method, e, c.args) != 0u, c.refused);
  }
  G_ResetHudElem(e);
  ASSERT_EQ(Method(setClock, e, {Num(1.5f), Num(2.0f), Text("white")}), 0u);
  EXPECT_EQ(e->elem.time, level.time + 1500);
  EXPECT_EQ(e->elem.duration, 2000);
  // 1.1 milliseconds become 2. The duration of 0 also shows that the clock's 2000 does not carry
  // over.
  ASSERT_EQ(Method(setTimerKind7, e, {Num(0.0011f)}), 0u);
  EXPECT_EQ(e->elem.time, 2);  // rounded up, without the level time
  EXPECT_EQ(e->elem.duration, 0);
  // 1.4 milliseconds become 1: this method rounds to nearest where the timer above rounds up.
  ASSERT_EQ(Method(moveOverTime, e, {Num(0.0014f)}), 0u);
  EXPECT_EQ(e->elem.moveDuration, 1);  // rounded to nearest
  // The last three arguments switch one flag each, in the order 8, 10 and 400. The 0 in the middle
  // has to leave HUDF_MARKER_10 clear, so it is in the mask but not in the expected value.
  ASSERT_EQ(Method(setWorldMarker, e, {Int(3), Int(1), Int(0), Int(1)}), 0u);
  EXPECT_EQ(e->elem.flags & (HUDF_MARKER_POSITIVE | HUDF_MARKER_8 | HUDF_MARKER_10 | HUDF_MARKER_400),
            HUDF_MARKER_POSITIVE | HUDF_MARKER_8 | HUDF_MARKER_400);
  // Accepted now because the element has become a world marker. The table above expects the same
  // call to fail on a text.
  EXPECT_EQ(Method(setMarkerFlag20, e, {}), 0u);
  EXPECT_NE(e->elem.flags & HUDF_MARKER_20, 0);
}

TEST_F(HudElems, PulseSequencesOfAllClientsAndOfOneClient) {
  // An element for all clients draws its sequence from 16 to 31 and one client's own from 1 to 15,
  // so the two ranges cannot meet. Twenty rounds are more than either range holds, so both have to
  // wrap around within their limits.
  hudelem* shared = Elem();
  hudelem* mine = Elem(0);
  int32_t previous = -1;
  for (int32_t i = 0; i < 20; ++i) {
    ASSERT_EQ(Method(setPulseFx, shared, {Int(10), Int(100), Int(50)}), 0u);
    EXPECT_GE(shared->elem.pulseSequence, 16);
    EXPECT_LE(shared->elem.pulseSequence, 31);
    // Two pulses in a row must differ even across the wrap from the end of the range to its start.
    EXPECT_NE(shared->elem.pulseSequence, previous);
    previous = shared->elem.pulseSequence;
    ASSERT_EQ(Method(setPulseFx, mine, {Int(10), Int(100), Int(50)}), 0u);
    EXPECT_GE(mine->elem.pulseSequence, 1);
    EXPECT_LE(mine->elem.pulseSequence, 15);
  }
  EXPECT_EQ(mine->elem.pulseLetterTime, 10);
  EXPECT_EQ(mine->elem.pulseStart, level.time);
}

TEST_F(HudElems, AClientsElementsGoWhenItLeaves) {
  // Slot 0 belongs to client 1, slot 1 to client 2, and slot 2 to everyone. Only slot 0 may go
  // when client 1 leaves.
  Elem(1);
  Elem(2);
  Elem();
  G_FreeClientHudElems(1);
  EXPECT_EQ(g_hudelems[0].elem.type, HUD_FREE);
  EXPECT_NE(g_hudelems[1].elem.type, HUD_FREE);
  G_FreeAllHudElems();
  for (const hudelem& e : g_hudelems) ASSERT_EQ(e.elem.type, HUD_FREE);
}

}  // namespace
