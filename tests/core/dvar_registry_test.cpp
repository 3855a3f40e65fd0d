/*
 * Exercises the dvar registry directly: definition by code, takeover of console-made dvars, the
 * checks on a change, and access from several threads. A change passes through rules on source,
 * flags, domain and the calling thread's mask; it is then applied, latched or refused, and the
 * thread context records the flags of what changed. Tests share one registry, so ResetAll empties
 * it before a table row reuses a name. The last groups check the reader and writer lock and the
 * handles that remember a lookup.
 */
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/dvar_test_fixture.h"
#include "core/strings.h"

namespace {

class DvarRegistry : public DvarFixture {};

// Recomputes the hash on its own, as a check on the registry's version. Each lower-cased character
// is multiplied by 119 plus its position. For "ab" that is 97 * 119 + 98 * 120 = 23303, whose low
// ten bits give 775.
uint32_t ReferenceHash(const char* name) {
  uint32_t sum = 0;
  for (uint32_t i = 0; name[i]; ++i) sum += static_cast<uint32_t>(std::tolower(name[i])) * (119 + i);
  return sum & 0x3FF;
}

TEST_F(DvarRegistry, NameHashIgnoresCaseAndLookupFindsEitherSpelling) {
  for (const char* name : {"sv_maxclients", "SV_MaxClients", "a", "", "g_gametype_9"})
    EXPECT_EQ(Dvar_HashName(name), ReferenceHash(name)) << name;
  EXPECT_EQ(Dvar_HashName("SV_MaxClients"), Dvar_HashName("sv_maxclients"));
  const Dvar* d = Dvar_DefineInt("sv_maxclients", 18, 1, 18, 0, "");
  EXPECT_EQ(Dvar_Find("SV_MaxClients"), d);
  EXPECT_EQ(Dvar_FindByName("SV_MAXCLIENTS"), d);
  // A name that is only the beginning of a registered one must not match.
  EXPECT_EQ(Dvar_Find("sv_maxclient"), nullptr);
  // A null name raises an error that unwinds, whereas the empty name above is legal and hashes to
  // 0.
  EXPECT_TRUE(QzTest_Unwound([] { Dvar_HashName(nullptr); }));
}

TEST_F(DvarRegistry, TableHolds4224AndTheNextCreationIsFatal) {
  // The dvars keep pointers into these strings, so the strings must outlive the test body; being
  // static also lets the lambda use them without a capture.
  static std::vector<std::string> names;
  names.clear();
  names.reserve(DVAR_MAX_COUNT + 1);
  // One name more than the table holds: the last index, 4224, is the one the fatal message has to
  // quote.
  for (int i = 0; i <= DVAR_MAX_COUNT; ++i) names.push_back("fill_" + std::to_string(i));
  for (int i = 0; i < DVAR_MAX_COUNT; ++i) ASSERT_NE(Dvar_DefineBool(names[i].c_str(), false, 0, ""), nullptr);
  EXPECT_EQ(Dvar_GetCount(), DVAR_MAX_COUNT);
  std::string message = QzTest_FatalMessage([] { Dvar_DefineBool(names[DVAR_MAX_COUNT].c_str(), false, 0, ""); });
  EXPECT_NE(message.find("Can't create dvar 'fill_4224': 4224 dvars already exist"), std::string::npos) << message;
  // The lock was released before the error: lookups still work.
  EXPECT_NE(Dvar_Find("fill_17"), nullptr);
}

TEST_F(DvarRegistry, CodeRegisteredAgainKeepsValuesAndGrowsFlags) {
  const Dvar* d = Dvar_DefineInt("r_count", 3, 0, 10, DVAR_ARCHIVE, "");
  Dvar_SetInt(d, 7);
  // A second registration adds its flags but brings in none of its numbers: the value stays 7, the
  // reset value 3 and the maximum 10.
  const Dvar* again = Dvar_DefineInt("r_count", 5, 0, 100, DVAR_SERVERINFO, "");
  EXPECT_EQ(again, d);
  EXPECT_EQ(d->current.integer, 7);
  EXPECT_EQ(d->reset.integer, 3);
  EXPECT_EQ(d->domain.integer.max, 10);
  EXPECT_EQ(d->flags, DVAR_ARCHIVE | DVAR_SERVERINFO);
  // A flag gained through registration counts as a change too, so code watching the server info
  // flag gets to know of it.
  EXPECT_TRUE(Sys_GetThreadContext()->changedDvarFlags & DVAR_SERVERINFO);
}

// A console line creates an external dvar; code registration takes it over.
TEST_F(DvarRegistry, TakeOverOfExternalDvars) {
  static const char* const levels[] = {"low", "medium", "high", nullptr};
  // Each row gives the text typed at the console, the code registration that takes the dvar over,
  // and the values expected after it. Numbers are clamped into the domain, so 12 becomes 10 and
  // -3.5 becomes -1. An unknown enum word gives the default, and a missing vector component
  // becomes 0. A colour is stored in bytes: 0.5 becomes 128, which reads back as 128 / 255 =
  // 0.501961. A read-only dvar ignores the console's text.
  struct Case {
    const char* text;
    const char* (*define)();
    DvarType type;
    const char* current;
    const char* reset;
  } cases[] = {
      {"5", [] { return Dvar_DefineInt("foo", 1, 0, 10, 0, "")->name; }, DVAR_TYPE_INT, "5", "1"},
      {"12", [] { return Dvar_DefineInt("foo", 1, 0, 10, 0, "")->name; }, DVAR_TYPE_INT, "10", "1"},
      {"5", [] { return Dvar_DefineInt("foo", 1, 0, 10, DVAR_READONLY, "")->name; }, DVAR_TYPE_INT, "1", "1"},
      {"HIGH", [] { return Dvar_DefineEnum("foo", levels, 0, 0, "")->name; }, DVAR_TYPE_ENUM, "high", "low"},
      {"bogus", [] { return Dvar_DefineEnum("foo", levels, 1, 0, "")->name; }, DVAR_TYPE_ENUM, "medium", "medium"},
      {"-3.5", [] { return Dvar_DefineFloat("foo", 0.5f, -1.0f, 1.0f, 0, "")->name; }, DVAR_TYPE_FLOAT, "-1", "0.5"},
      {"1 2", [] { return Dvar_DefineVec3("foo", 0, 0, 0, -5, 5, 0, "")->name; }, DVAR_TYPE_FLOAT_3, "1 2 0", "0 0 0"},
      {"7", [] { return Dvar_DefineBool("foo", false, 0, "")->name; }, DVAR_TYPE_BOOL, "1", "0"},
      {"text here", [] { return Dvar_DefineString("foo", "dflt", 0, "")->name; }, DVAR_TYPE_STRING, "text here", "dflt"},
      {"2 0.5 0 1", [] { return Dvar_DefineColor("foo", 0, 0, 0, 1, 0, "")->name; }, DVAR_TYPE_COLOR, "1 0.501961 0 1",
       "0 0 0 1"},
  };
  for (const Case& c : cases) {
    ResetAll();
    std::string line = std::string("set foo ") + c.text;
    Run(line.c_str());
    // The pointer is fetched before the code registration and used after it: the dvar is converted
    // in place, so pointers already handed out stay valid.
    const Dvar* d = Dvar_Find("foo");
    ASSERT_NE(d, nullptr) << c.text;
    EXPECT_EQ(d->type, DVAR_TYPE_STRING);
    EXPECT_TRUE(d->flags & DVAR_EXTERNAL);
    const char* codeName = c.define();
    EXPECT_STREQ(codeName, "foo");
    // An address comparison, not a text comparison: the dvar must stop using the name made for the
    // console line.
    EXPECT_EQ(d->name, codeName) << "the code's name pointer is taken";
    EXPECT_EQ(d->type, c.type) << c.text;
    EXPECT_FALSE(d->flags & DVAR_EXTERNAL);
    EXPECT_STREQ(Dvar_CurrentToString(d), c.current) << c.text;
    EXPECT_STREQ(Dvar_ResetToString(d), c.reset) << c.text;
    EXPECT_FALSE(Dvar_HasLatchedValue(d)) << c.text;
  }
}

TEST_F(DvarRegistry, ExternalArchiveDvarIsResetByAnIncompatibleCodeRegistration) {
  struct Case {
    uint32_t codeFlags;
    const char* expectedValue;
  } cases[] = {
      {DVAR_ARCHIVE | DVAR_CHEAT, "2"},  // cheat-protected code dvar
      {0, "2"},                          // not an archiving type
      {DVAR_ARCHIVE, "9"},               // compatible: the text value stays
  };
  for (const Case& c : cases) {
    ResetAll();
    Dvar_BeginArchiveScripts();
    // Inside the window seta creates the dvar as external and archived, which is the state the
    // registration below has to judge.
    Run("seta cg_fov 9");
    Dvar_EndArchiveScripts();
    const Dvar* d = Dvar_Find("cg_fov");
    ASSERT_TRUE(d && (d->flags & DVAR_ARCHIVE) && (d->flags & DVAR_EXTERNAL));
    Dvar_DefineInt("cg_fov", 2, 0, 100, c.codeFlags, "");
    EXPECT_STREQ(Dvar_CurrentToString(d), c.expectedValue) << c.codeFlags;
    // The flags must equal the code's own, so both the external flag and an archive flag that the
    // code did not ask for are gone.
    EXPECT_EQ(d->flags, c.codeFlags);
  }
}

TEST_F(DvarRegistry, ResettingMessageOnlyForConfigurationDvars) {
  Dvar_BeginArchiveScripts();
  Run("seta ui_thing 4");
  Dvar_EndArchiveScripts();
  // The dvar made by seta lacks the configuration flag, and without it the reset would go
  // unannounced.
  Dvar_AddFlags(Dvar_Find("ui_thing"), DVAR_CONFIG);
  std::string out = Output([] { Dvar_DefineInt("ui_thing", 1, 0, 10, DVAR_CHEAT, ""); });
  EXPECT_EQ(out,
            "Invalid external archiving dvar \"ui_thing\"; this code dvar is cheat-protected.  Resetting dvar.\n");
  EXPECT_EQ(Dvar_Find("ui_thing")->current.integer, 1);
}

TEST_F(DvarRegistry, ScriptDvarReregisteredWithOtherPermissionsIsFatal) {
  // The second registration drops the script flag although the type and domain are the same; that
  // difference alone is fatal.
  Dvar_DefineInt("scr_thing", 1, 0, 3, DVAR_SCRIPTINFO, "");
  std::string message = QzTest_FatalMessage([] { Dvar_DefineInt("scr_thing", 1, 0, 3, 0, ""); });
  EXPECT_NE(message.find("Script dvars are not allowed to be re-registered under a different permission set ( "
                         "scr_thing )"),
            std::string::npos)
      << message;
}

TEST_F(DvarRegistry, LatchedValueWaitsForTheNextRegistration) {
  const Dvar* d = Dvar_DefineInt("sv_slots", 4, 0, 18, DVAR_LATCH | DVAR_CONFIG, "");
  // A console change to a latched dvar only stores the new value aside: current stays 4, latched
  // becomes 12, and modified is not raised yet.
  std::string out = Output([] { Run("set sv_slots 12"); });
  EXPECT_EQ(out, "sv_slots will be changed upon restarting.\n");
  EXPECT_EQ(d->current.integer, 4);
  EXPECT_EQ(d->latched.integer, 12);
  EXPECT_TRUE(Dvar_HasLatchedValue(d));
  EXPECT_EQ(d->modified, 0);
  // Defining the same dvar again applies the waiting 12. The 4 passed here is the default and does
  // not replace it.
  Dvar_DefineInt("sv_slots", 4, 0, 18, DVAR_LATCH | DVAR_CONFIG, "");
  EXPECT_EQ(d->current.integer, 12);
  EXPECT_FALSE(Dvar_HasLatchedValue(d));
  EXPECT_EQ(d->modified, 1);
}

TEST_F(DvarRegistry, SettingTheCurrentValueDropsAPendingLatchAndLeavesModified) {
  const Dvar* d = Dvar_DefineInt("g_x", 4, 0, 18, DVAR_LATCH, "");
  Dvar_SetIntWithSource(d, 9, DVAR_SOURCE_EXTERNAL);
  EXPECT_TRUE(Dvar_HasLatchedValue(d));
  // Setting 4 while 4 is current changes nothing but still cancels the waiting 9, and so modified
  // stays 0.
  Dvar_SetInt(d, 4);
  EXPECT_FALSE(Dvar_HasLatchedValue(d));
  EXPECT_EQ(d->modified, 0);
  Dvar_SetInt(d, 5);
  EXPECT_EQ(d->modified, 1);
  Dvar_ClearModified(d);
  // Modified was cleared just before, so setting the same value again must not raise it.
  Dvar_SetInt(d, 5);
  EXPECT_EQ(d->modified, 0);
}

// Who may change what, by flag and source.
TEST_F(DvarRegistry, FlagAndSourceRules) {
  // Rows with two flags fix the order of the checks. A server command first needs the code info or
  // script info flag, and even then read-only and latch still hold. Cheat protection stops the
  // external source only while cheats are not permitted, and does not stop a script.
  struct Case {
    uint32_t flags;
    DvarSetSource source;
    bool cheatPermission;
    int expected;  // value afterwards (start 1, asked 2)
    const char* message;
  } cases[] = {
      {DVAR_READONLY, DVAR_SOURCE_INTERNAL, true, 2, ""},
      {DVAR_READONLY, DVAR_SOURCE_EXTERNAL, true, 1, "d is read only.\n"},
      {DVAR_READONLY, DVAR_SOURCE_UISCRIPT, true, 1, "d is read only.\n"},
      {DVAR_WRITEPROTECTED, DVAR_SOURCE_SCRIPT, true, 1, "d is write protected.\n"},
      {DVAR_WRITEPROTECTED, DVAR_SOURCE_INTERNAL, true, 2, ""},
      {DVAR_CHEAT, DVAR_SOURCE_EXTERNAL, false, 1, "d is cheat protected.\n"},
      {DVAR_CHEAT, DVAR_SOURCE_EXTERNAL, true, 2, ""},
      {DVAR_CHEAT, DVAR_SOURCE_SCRIPT, false, 2, ""},
      {DVAR_LATCH, DVAR_SOURCE_EXTERNAL, true, 1, "d will be changed upon restarting.\n"},
      {DVAR_LATCH, DVAR_SOURCE_SCRIPT, true, 1, "d will be changed upon restarting.\n"},
      {DVAR_LATCH, DVAR_SOURCE_UISCRIPT, true, 2, ""},
      {DVAR_LATCH, DVAR_SOURCE_INTERNAL, true, 2, ""},
      {0, DVAR_SOURCE_SERVERCMD, true, 1, "d is not allowed to be set from server command source.\n"},
      {DVAR_CODEINFO, DVAR_SOURCE_SERVERCMD, true, 2, ""},
      {DVAR_SCRIPTINFO, DVAR_SOURCE_SERVERCMD, true, 2, ""},
      {DVAR_CODEINFO | DVAR_READONLY, DVAR_SOURCE_SERVERCMD, true, 1, "d is read only.\n"},
      {DVAR_CODEINFO | DVAR_LATCH, DVAR_SOURCE_SERVERCMD, true, 1, "d will be changed upon restarting.\n"},
  };
  // The rows run with and without the configuration flag: the resulting value must be the same and
  // only the message may differ.
  for (bool config : {true, false}) {
    for (const Case& c : cases) {
      ResetAll();
      const Dvar* d = Dvar_DefineInt("d", 1, 0, 5, c.flags | (config ? static_cast<uint32_t>(DVAR_CONFIG) : 0u), "");
      Dvar_SetCheatPermission(c.cheatPermission);
      std::string out = Output([&] { Dvar_SetIntWithSource(d, 2, c.source); });
      EXPECT_EQ(d->current.integer, c.expected) << c.flags << " source " << c.source;
      // A refused change of a dvar without the configuration flag prints nothing.
      EXPECT_EQ(out, config ? c.message : "") << c.flags << " source " << c.source;
    }
  }
}

TEST_F(DvarRegistry, RefusedUnchangedValuesPrintNothing) {
  const Dvar* d = Dvar_DefineInt("d", 1, 0, 5, DVAR_READONLY | DVAR_CONFIG, "");
  // The value asked for is the current one, so the refusal has nothing to report.
  EXPECT_EQ(Output([&] { Dvar_SetIntWithSource(d, 1, DVAR_SOURCE_EXTERNAL); }), "");
}

TEST_F(DvarRegistry, DomainFailuresAndValueChecks) {
  static const char* const levels[] = {"low", "medium", "high", nullptr};
  const Dvar* i = Dvar_DefineInt("i", 1, 0, 5, DVAR_CONFIG, "");
  EXPECT_EQ(Output([&] { Dvar_SetInt(i, 9); }),
            "'9' is not a valid value for dvar 'i'\n  Domain is any integer from 0 to 5\n");
  EXPECT_EQ(i->current.integer, 1);
  const Dvar* e = Dvar_DefineEnum("e", levels, 1, 0, "");
  // Moves the value away from its reset value first. Otherwise a fallback to 1 could not be told
  // from a refused change.
  Dvar_SetInt(e, 2);
  Dvar_SetInt(e, 7);
  EXPECT_EQ(e->current.integer, 1) << "an enum outside its list takes its reset value";
  const Dvar* checked = Dvar_DefineInt("c", 2, 0, 5, DVAR_CONFIG, "");
  // The check comes on top of the domain: 3 lies within 0 to 5 but is odd, so it is refused. The
  // message then has an empty line where the domain would stand.
  EXPECT_TRUE(Dvar_SetValueCheck(checked, [](const Dvar*, DvarValue v) { return v.integer % 2 == 0; }));
  EXPECT_EQ(Output([&] { Dvar_SetInt(checked, 3); }), "'3' is not a valid value for dvar 'c'\n\n");
  EXPECT_EQ(checked->current.integer, 2);
  Dvar_SetInt(checked, 4);
  EXPECT_EQ(checked->current.integer, 4);
}

TEST_F(DvarRegistry, ThreadRule) {
  // Another thread's mask lacks the dvar's bits: refused.
  const Dvar* d = Dvar_DefineInt("t", 1, 0, 5, DVAR_CONFIG | DVAR_SERVERINFO, "");
  std::string out = Output([&] {
    std::thread other([&] {
      // The mask belongs to the thread's own context, so narrowing it here leaves the main
      // thread's mask untouched.
      Sys_GetThreadContext()->dvarChangeMask = DVAR_CONFIG;
      Dvar_SetInt(d, 2);
    });
    // Joining inside the lambda makes sure the message has been printed before Output returns.
    other.join();
  });
  EXPECT_EQ(out, "t cannot be changed.\n");
  EXPECT_EQ(d->current.integer, 1);

  // The main thread hands the change to the server thread's flags word.
  uint32_t serverFlags = 0;
  Dvar_SetServerChangedFlagsWord(&serverFlags);
  // The main thread gives up the server info bit. Its change still goes through, but the dvar's
  // flags land in the server's word and not in its own.
  Sys_GetThreadContext()->dvarChangeMask = ~DVAR_SERVERINFO;
  Sys_GetThreadContext()->changedDvarFlags = 0;
  Dvar_SetInt(d, 3);
  EXPECT_EQ(d->current.integer, 3);
  EXPECT_EQ(serverFlags, DVAR_CONFIG | DVAR_SERVERINFO);
  EXPECT_EQ(Sys_GetThreadContext()->changedDvarFlags, 0u);

  // Thread-bound dvars are never changed outside the mask, not even by the main thread.
  const Dvar* bound = Dvar_DefineInt("b", 1, 0, 5, DVAR_CONFIG | DVAR_THREAD_1000, "");
  // Here even the main thread is refused, because its mask lacks the bit that binds the dvar to a
  // thread.
  Sys_GetThreadContext()->dvarChangeMask = ~DVAR_THREAD_1000;
  EXPECT_EQ(Output([&] { Dvar_SetInt(bound, 2); }), "b cannot be changed.\n");
  EXPECT_EQ(bound->current.integer, 1);
  // With the full mask back the same change succeeds and is recorded in this thread's own flags.
  Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
  Dvar_SetInt(bound, 2);
  EXPECT_EQ(bound->current.integer, 2);
  EXPECT_TRUE(Sys_GetThreadContext()->changedDvarFlags & DVAR_THREAD_1000);
}

TEST_F(DvarRegistry, ForEachVisitsInNameOrder) {
  // Created out of order and in mixed case, so neither creation order nor luck can give the
  // expected list.
  for (const char* name : {"zeta", "Alpha", "mid", "beta"}) Dvar_DefineBool(name, false, 0, "");
  std::vector<std::string> seen;
  Dvar_ForEach([](const Dvar* d, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(d->name); },
               &seen);
  EXPECT_EQ(seen, (std::vector<std::string>{"Alpha", "beta", "mid", "zeta"}));
  // Added after a first walk, so the order must be brought up to date. Byte order would put
  // "Alpha" first; "aardvark" leads only when case is ignored.
  Dvar_DefineBool("aardvark", false, 0, "");
  seen.clear();
  Dvar_ForEach([](const Dvar* d, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(d->name); },
               &seen);
  EXPECT_EQ(seen.front(), "aardvark");
}

TEST_F(DvarRegistry, CreationBlockedDefinesNothing) {
  Dvar_BlockCreation();
  EXPECT_EQ(Dvar_DefineInt("x", 1, 0, 2, 0, ""), nullptr);
  // Setting an unknown name normally creates it, by console line or by call; while creation is
  // blocked both must do nothing.
  Run("set y 5");
  Dvar_SetIntByName("z", 3);
  EXPECT_EQ(Dvar_GetCount(), 0);
  Dvar_AllowCreation();
  EXPECT_NE(Dvar_DefineInt("x", 1, 0, 2, 0, ""), nullptr);
}

TEST_F(DvarRegistry, StringSlotsShareEqualTexts) {
  const Dvar* s = Dvar_DefineString("s", "base", 0, "");
  // These compare addresses, not characters: equal texts in a dvar's slots share one stored
  // string.
  EXPECT_EQ(s->current.string, s->reset.string);
  Dvar_SetFromString(s, "other");
  EXPECT_STREQ(s->current.string, "other");
  EXPECT_EQ(s->current.string, s->latched.string);
  EXPECT_STREQ(s->reset.string, "base");
  // The setter has to compare the characters, since the address alone would not reveal that this
  // equals the reset text.
  char text[] = "base";  // an equal text at another address
  Dvar_SetFromString(s, text);
  EXPECT_EQ(s->current.string, s->reset.string);
  // A value that is its own current text survives the exchange.
  Dvar_SetFromString(s, "other");
  // Passes the dvar its own stored pointer. Releasing the old text before taking the new one would
  // destroy the value being set.
  DvarValue same{};
  same.string = s->current.string;
  Dvar_SetWithSource(s, same, DVAR_SOURCE_INTERNAL);
  EXPECT_STREQ(s->current.string, "other");
}

TEST_F(DvarRegistry, ColorRegistrationRoundsAndClamps) {
  // Components are clamped to 0..1 and scaled to bytes: 0.5 * 255 = 127.5 rounds to 128, 2.0
  // becomes 255 and -1.0 becomes 0.
  const Dvar* c = Dvar_DefineColor("c", 0.5f, 2.0f, -1.0f, 1.0f, 0, "");
  EXPECT_EQ(c->current.color[0], 128);
  EXPECT_EQ(c->current.color[1], 255);
  EXPECT_EQ(c->current.color[2], 0);
  EXPECT_EQ(c->current.color[3], 255);
  // The last number is the upper limit of the domain; the lower limit is fixed at 0.
  const Dvar* v = Dvar_DefineVec3Color("v", 0.1f, 0.2f, 0.3f, 2.0f, 0, "");
  EXPECT_EQ(v->domain.value.min, 0.0f);
  EXPECT_EQ(v->domain.value.max, 2.0f);
}

TEST_F(DvarRegistry, ValidNames) {
  EXPECT_TRUE(Dvar_IsValidName("sv_hostname_2"));
  // The empty name counts as valid, while null does not.
  EXPECT_TRUE(Dvar_IsValidName(""));
  EXPECT_FALSE(Dvar_IsValidName(nullptr));
  EXPECT_FALSE(Dvar_IsValidName("a-b"));
  EXPECT_FALSE(Dvar_IsValidName("a b"));
  EXPECT_FALSE(Dvar_IsValidName("a;b"));
}

TEST_F(DvarRegistry, ReadersSeeEveryDvarWhileAnotherThreadCreates) {
  static std::vector<std::string> names;
  names.clear();
  for (int i = 0; i < 2000; ++i) names.push_back("conc_" + std::to_string(i));
  std::atomic<int> created{0};
  std::atomic<bool> failed{false};
  std::thread reader([&] {
    for (int round = 0; round < 20000 && created.load() < 2000; ++round) {
      // Looks up at most the 19 newest names that are known to be finished: with 100 created,
      // numbers 99 down to 81. The limit on rounds ends the thread even if creation stalls.
      int upTo = created.load();
      for (int i = upTo - 1; i >= 0 && i > upTo - 20; --i)
        if (!Dvar_Find(names[i].c_str())) failed = true;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    Dvar_DefineInt(names[i].c_str(), i, 0, 100000, 0, "");
    // The count goes up only after the definition has returned, so a name below it that cannot be
    // found is a real failure.
    created.store(i + 1);
  }
  reader.join();
  EXPECT_FALSE(failed.load());
  EXPECT_EQ(Dvar_GetCount(), 2000);
}

TEST_F(DvarRegistry, ForceUnlockFreesALockHeldByAnUnwoundThread) {
  // A reader section left open (its thread unwound inside a callback).
  EXPECT_TRUE(QzTest_Unwound([] {
    Dvar_DefineBool("x", false, 0, "");
    // The error leaves from inside the callback, so the walk never reaches the point where it
    // gives up its reader section.
    Dvar_ForEach([](const Dvar*, void*) { Com_RaiseError(ERR_DROP, "unwind"); }, nullptr);
  }));
  Com_ResetErrorStateForTest();
  // Defining a dvar needs the lock for writing, which an open reader section would hold off; hence
  // the unlock before the next definition.
  Dvar_ForceUnlock();
  EXPECT_NE(Dvar_DefineBool("y", false, 0, ""), nullptr);
}

TEST_F(DvarRegistry, ForceUnlockLeavesAnotherThreadsReaderSectionAlone) {
  Dvar_DefineBool("x", false, 0, "");
  // Static, because the callback captures nothing. Phase 1 means the reader is inside its section,
  // and 2 lets it leave. The value is set anew below in case the test runs more than once in a
  // process.
  static std::atomic<int> phase;
  phase = 0;
  std::thread reader([] {
    Dvar_ForEach(
        [](const Dvar*, void*) {
          phase = 1;
          while (phase.load() != 2) std::this_thread::yield();
        },
        nullptr);
  });
  while (phase.load() != 1) std::this_thread::yield();
  Dvar_ForceUnlock();  // this thread holds nothing of the lock
  std::atomic<bool> defined{false};
  std::thread writer([&] {
    Dvar_DefineBool("y", false, 0, "");
    defined = true;
  });
  // Gives a wrongly admitted writer time to finish. A slow machine can hide such an error but
  // cannot cause a false failure.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(defined.load()) << "a writer went in beside an open reader section";
  phase = 2;
  reader.join();
  // Waits for about two seconds at least, and not without end, so a broken lock shows up as a
  // failed test instead of a hang.
  for (int i = 0; i < 2000 && !defined.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(defined.load()) << "the reader's own unlock left the lock broken";
  // Joining a writer that is still blocked would hang, and destroying a thread that is neither
  // joined nor detached ends the program.
  if (defined.load())
    writer.join();
  else
    writer.detach();
}

}  // namespace

// A handle remembers a lookup that succeeded but not one that failed, so it can be created before
// its dvar is defined. It must also notice a shutdown, because slots are used again afterwards.
TEST_F(DvarRegistry, AHandleFindsItsDvarOnceAndAgainAfterAShutdown) {
  DvarHandle handle = DVAR_HANDLE("hot_value");
  // Not defined yet: nothing, and the next read looks again.
  EXPECT_EQ(Dvar_FromHandle(&handle), nullptr);
  // Reading through a handle whose dvar is missing gives 0 and no error.
  EXPECT_EQ(Dvar_GetIntFromHandle(&handle), 0);
  const Dvar* defined = Dvar_DefineInt("hot_value", 7, 0, 100, 0, "read every frame");
  EXPECT_EQ(Dvar_FromHandle(&handle), defined);
  // The change is made by name in another case, and the handle sees it because both reach the same
  // dvar.
  Dvar_SetIntByName("HOT_VALUE", 9);
  EXPECT_EQ(Dvar_GetIntFromHandle(&handle), 9);
  // After a shutdown the old slot holds another dvar: the handle must not read it.
  ResetAll();
  const Dvar* other = Dvar_DefineInt("other_value", 3, 0, 100, 0, "takes the first slot");
  EXPECT_EQ(Dvar_FromHandle(&handle), nullptr);
  const Dvar* again = Dvar_DefineBool("hot_value", true, 0, "defined again");
  // The dvar now sits in a different slot and has another type, so the handle has to search by
  // name again and cannot reuse what it remembered.
  EXPECT_NE(again, other);
  EXPECT_EQ(Dvar_FromHandle(&handle), again);
  EXPECT_TRUE(Dvar_GetBoolFromHandle(&handle));
}
