/*
 * Exercises the interned script strings and the canonical name table against their limits. Strings
 * live in blocks of the memory tree, and their ids are node numbers, so many tests check both the
 * text lookup and the tree's nodes. A string lives as long as its reference count: user 0 adds a
 * reference per call, while a user bit adds one however often it is set. The first fixture resets
 * the string table around each test; the second gives the canonical names a hunk of their own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/error_trap.h"
#include "core/hunk_user.h"
#include "script/scr_memory_tree.h"
#include "script/scr_string.h"

namespace {

// Tests leave strings and tree blocks behind, and the exact free node counts checked by some of
// them depend on this reset.
class ScriptStrings : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    ScrStr_InitTable();
  }
  void TearDown() override {
    ScrStr_InitTable();
    ErrorTrapFixture::TearDown();
  }
};

// Two calls for user 0 make the count 2; two calls for user 2 add one more, giving 3. Sweeping
// user 2 takes back just that one and clears its mask bit.
TEST_F(ScriptStrings, UsersHoldOneReferenceEach) {
  ScrStringId a = ScrStr_FromText("weapon_fire", 0);
  EXPECT_EQ(ScrStr_FromText("weapon_fire", 0), a);
  EXPECT_EQ(ScrStr_GetRefCount(a), 2u);
  EXPECT_EQ(ScrStr_FromText("weapon_fire", 2), a);
  EXPECT_EQ(ScrStr_FromText("weapon_fire", 2), a);
  EXPECT_EQ(ScrStr_GetRefCount(a), 3u);
  EXPECT_EQ(ScrStr_GetUserMask(a), 2u);
  ScrStr_ReleaseUser(2);
  EXPECT_EQ(ScrStr_GetRefCount(a), 2u);
  EXPECT_EQ(ScrStr_GetUserMask(a), 0u);
  EXPECT_STREQ(ScrStr_ToText(a), "weapon_fire");
  EXPECT_EQ(ScrStr_IdFromText(ScrStr_ToText(a)), a);
  // The text sits 4 bytes into the string's block.
  EXPECT_EQ(ScrStr_ToText(a), reinterpret_cast<const char*>(MT_NodeBase + a * 12 + 4));
}

TEST_F(ScriptStrings, LastReleaseRemovesTheText) {
  ScrStringId a = ScrStr_FromText("door_open", 0);
  ScrStr_AddRef(a);
  // The count drops from 2 to 1 here, so the text must still be found; the next release takes the
  // last reference and frees the node.
  ScrStr_Release(a);
  EXPECT_EQ(ScrStr_FindText("door_open"), a);
  ScrStr_Release(a);
  EXPECT_EQ(ScrStr_FindText("door_open"), 0u);
  EXPECT_TRUE(MT_IsNodeFree(a));
  // Both forms of a user-held string go with its user's sweep.
  ScrStringId b = ScrStr_FromTextUser1("held_by_scripts");
  ScrStr_ReleaseUser(1);
  EXPECT_EQ(ScrStr_FindText("held_by_scripts"), 0u);
  EXPECT_TRUE(MT_IsNodeFree(b));
}

TEST_F(ScriptStrings, TextsPastTheLengthByte) {
  // Texts of 256 bytes or more hash by length alone: these share a bucket.
  std::string x(300, 'x'), y(300, 'y'), z(555, 'z');
  // The odd last character makes the full comparison below depend on the very end of the text.
  z[554] = 'q';
  ScrStringId ix = ScrStr_FromText(x.c_str(), 0);
  ScrStringId iy = ScrStr_FromText(y.c_str(), 0);
  ScrStringId iz = ScrStr_FromText(z.c_str(), 0);
  EXPECT_NE(ix, iy);
  EXPECT_EQ(ScrStr_FindText(x.c_str()), ix);
  EXPECT_EQ(ScrStr_FindText(y.c_str()), iy);
  EXPECT_EQ(ScrStr_Length(ix), 300);
  EXPECT_EQ(ScrStr_Length(iz), 555);
  EXPECT_EQ(ScrStr_Length(ScrStr_FromText("", 0)), 0);
  // Lengths 255 and 256 sit on either side of what one byte can hold.
  EXPECT_EQ(ScrStr_Length(ScrStr_FromText(std::string(255, 'a').c_str(), 0)), 255);
  EXPECT_EQ(ScrStr_Length(ScrStr_FromText(std::string(256, 'a').c_str(), 0)), 256);
  EXPECT_EQ(ScrStr_ToText(iz), z);
  // Removing one string of a shared bucket must leave its neighbour reachable.
  ScrStr_Release(ix);
  EXPECT_EQ(ScrStr_FindText(x.c_str()), 0u);
  EXPECT_EQ(ScrStr_FindText(y.c_str()), iy);
  // A text that differs from a live one only past byte 256 is its own string.
  std::string w = y;
  w[299] = 'w';
  EXPECT_EQ(ScrStr_FindText(w.c_str()), 0u);
}

TEST_F(ScriptStrings, RelocatedChainMembersStayFindable) {
  // "Aa" and "BB" share bucket 65,472; "r73469" hashes to bucket 0, whose entry is the
  // first free one, which "Aa" took when "BB" became its chain's head.
  ScrStringId aa = ScrStr_FromText("Aa", 0);
  ScrStringId bb = ScrStr_FromText("BB", 0);
  // This text claims the entry "Aa" is using, so "Aa" has to move again while its chain from "BB"
  // stays intact. The three lookups below would miss a string if a link were left pointing at the
  // old entry.
  ScrStringId r = ScrStr_FromText("r73469", 0);
  EXPECT_EQ(ScrStr_FindText("Aa"), aa);
  EXPECT_EQ(ScrStr_FindText("BB"), bb);
  EXPECT_EQ(ScrStr_FindText("r73469"), r);
  ScrStr_Release(bb);  // the head goes: its chain's second string moves into it
  EXPECT_EQ(ScrStr_FindText("BB"), 0u);
  EXPECT_EQ(ScrStr_FindText("Aa"), aa);
  // "BB" becomes the head once more and pushes "Aa" out, so the release of "Aa" below removes a
  // string that is not the head of its chain.
  ScrStringId bbAgain = ScrStr_FromText("BB", 0);
  EXPECT_EQ(ScrStr_FindText("BB"), bbAgain);
  ScrStr_Release(aa);
  EXPECT_EQ(ScrStr_FindText("Aa"), 0u);
  EXPECT_EQ(ScrStr_FindText("r73469"), r);
  EXPECT_NE(ScrStr_FindText("BB"), 0u);
}

TEST_F(ScriptStrings, SweepOfAUserFollowsStringsMovedIntoTheVisitedEntry) {
  // Both strings of a chain belong to user 4: releasing the head moves the second into it.
  ScrStr_FromText("Aa", 4);
  ScrStr_FromText("BB", 4);
  ScrStr_FromText("r73469", 4);
  ScrStringId kept = ScrStr_FromText("kept", 8);
  // A sweep that stepped on after releasing a head would skip the string just moved into that
  // entry, so the entry has to be looked at again.
  ScrStr_ReleaseUser(4);
  EXPECT_EQ(ScrStr_FindText("Aa"), 0u);
  EXPECT_EQ(ScrStr_FindText("BB"), 0u);
  EXPECT_EQ(ScrStr_FindText("r73469"), 0u);
  EXPECT_EQ(ScrStr_FindText("kept"), kept);
  // One node is never counted as free and "kept" takes another: 4 bytes before the text plus 5 for
  // the text fit in 12.
  EXPECT_EQ(MT_CountFreeNodes(), MT_NODE_COUNT - 2);
}

TEST_F(ScriptStrings, FullTableIsFatalOnlyForNewTexts) {
  char text[16];
  // The names s0 to s65534 fill the table with 65,535 strings, so the next new text is the one
  // that fails.
  for (int32_t i = 0; i < 65535; ++i) {
    std::snprintf(text, sizeof(text), "s%d", i);
    ScrStr_FromText(text, 0);
  }
  EXPECT_EQ(QzTest_FatalMessage([] { ScrStr_FromText("one too many", 0); }),
            "exceeded maximum number of script strings (see console log for more info)");
  Com_ResetErrorStateForTest();
  ScrStringId s7 = ScrStr_FindText("s7");
  // A known text needs no new entry, so it still works in a full table and its count goes from 1
  // to 2.
  EXPECT_EQ(ScrStr_FromText("s7", 0), s7);
  EXPECT_EQ(ScrStr_GetRefCount(s7), 2u);
  EXPECT_EQ(ScrStr_FindText("one too many"), 0u);
}

TEST_F(ScriptStrings, ReferenceCountOverflowIsFatal) {
  ScrStringId a = ScrStr_FromText("popular", 0);
  // Creation gave the first reference and the loop adds 65,534, which brings the count to 65,535,
  // the largest value 16 bits hold.
  for (int32_t i = 1; i < 0xFFFF; ++i) ScrStr_AddRef(a);
  EXPECT_EQ(ScrStr_GetRefCount(a), 0xFFFFu);
  EXPECT_EQ(QzTest_FatalMessage([&] { ScrStr_FromText("popular", 0); }),
            "script string reference count overflow on \"popular\"");
}

TEST_F(ScriptStrings, NullIdAndTextPointers) {
  EXPECT_EQ(ScrStr_ToText(0), nullptr);
  EXPECT_STREQ(ScrStr_ToTextOrNull(0), "(NULL)");
  ScrStringId a = ScrStr_FromText("tag_origin", 0);
  EXPECT_EQ(ScrStr_IdOfText(ScrStr_ToText(a)), a);
  EXPECT_TRUE(ScrStr_IsStringText(ScrStr_ToText(a)));
  char copy[] = "tag_origin";
  // IdOfText goes by address, not content: an equal text elsewhere, or a pointer one byte into a
  // live string, yields 0.
  EXPECT_EQ(ScrStr_IdOfText(copy), 0u);
  EXPECT_EQ(ScrStr_IdOfText(nullptr), 0u);
  EXPECT_EQ(ScrStr_IdOfText(ScrStr_ToText(a) + 1), 0u);
  // A block of the tree that is no string.
  char* other = static_cast<char*>(MT_AllocBlock(24, 2));
  std::strcpy(other + 4, "tag_origin");
  EXPECT_EQ(ScrStr_IdOfText(other + 4), 0u);
}

// Ids read back from damaged data can be any number: only a live string's id takes a hold.
TEST_F(ScriptStrings, AHoldByANumberFromOutsideTakesOnlyLiveStrings) {
  const ScrStringId live = ScrStr_FromText("tag_flash", 0);
  // 40 characters, the terminator and the 4 bytes before them make 45 bytes, so the string spans
  // at least four nodes and its id plus one falls inside it.
  const ScrStringId longer = ScrStr_FromText(std::string(40, 'l').c_str(), 0);  // several nodes
  char* block = static_cast<char*>(MT_AllocBlock(24, 2));
  std::strcpy(block + 4, "tag_flash");  // a copy of a live text in a block that is no string
  const auto blockId = static_cast<ScrStringId>((reinterpret_cast<uint8_t*>(block) - MT_NodeBase) / MT_NODE_SIZE);
  // Released after the other allocations, so that none of them takes the node again and the id
  // really names a free one.
  ScrStringId freed = ScrStr_FromText("gone", 0);
  ScrStr_Release(freed);
  const struct {
    const char* what;
    ScrStringId id;
  } refused[] = {
      {"no string", 0},
      {"past the tree", static_cast<ScrStringId>(MT_NODE_COUNT)},
      {"far past the tree", 0x73616c63u},
      {"a free node", freed},
      {"inside a longer string", longer + 1},
      {"another block", blockId},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    // Ids outside the tree have no memory to compare, so the reads before and after are skipped
    // for them.
    const bool inTree = c.id != 0 && c.id < static_cast<ScrStringId>(MT_NODE_COUNT);
    uint32_t before = 0;
    // In a string these are the 4 bytes ahead of the text. Comparing them shows that a refused
    // hold has changed nothing, whatever the node is used for.
    if (inTree) std::memcpy(&before, MT_NodeBase + static_cast<size_t>(c.id) * MT_NODE_SIZE, 4);
    EXPECT_FALSE(ScrStr_AddUserIfLive(c.id, 4));
    uint32_t after = 0;
    if (inTree) std::memcpy(&after, MT_NodeBase + static_cast<size_t>(c.id) * MT_NODE_SIZE, 4);
    EXPECT_EQ(after, before);
  }
  EXPECT_TRUE(ScrStr_AddUserIfLive(live, 4));
  // The second hold by the same user succeeds too but adds no reference, so the count stays at 2.
  EXPECT_TRUE(ScrStr_AddUserIfLive(live, 4));
  EXPECT_EQ(ScrStr_GetUserMask(live), 4u);
  EXPECT_EQ(ScrStr_GetRefCount(live), 2u);
  EXPECT_TRUE(ScrStr_AddUserIfLive(longer, 0));
  EXPECT_EQ(ScrStr_GetRefCount(longer), 2u);
}

// The field takes its own reference, so the string outlives the creator's release with a count of
// 1. Setting the field to 0 gives that one back and the text disappears.
TEST_F(ScriptStrings, FieldsHoldTheirString) {
  ScrStringId field = 0;
  ScrStringId a = ScrStr_FromText("alpha", 0);
  ScrStr_SetField(&field, a);
  EXPECT_EQ(ScrStr_GetRefCount(a), 2u);
  ScrStr_Release(a);
  ScrStr_SetField(&field, 0);
  EXPECT_EQ(field, 0u);
  EXPECT_EQ(ScrStr_FindText("alpha"), 0u);
}

TEST_F(ScriptStrings, TransferMovesHoldsWithoutLosingReferences) {
  ScrStringId a = ScrStr_FromText("zone_a", 4);
  ScrStringId both = ScrStr_FromText("zone_both", 4);
  ScrStr_AddUser(both, 8);
  EXPECT_EQ(ScrStr_GetRefCount(both), 2u);
  // "zone_a" just changes hands and keeps its count of 1. "zone_both" was held by both users, so
  // its two references must shrink to one.
  ScrStr_TransferUser(4, 8);
  EXPECT_EQ(ScrStr_GetUserMask(a), 8u);
  EXPECT_EQ(ScrStr_GetRefCount(a), 1u);
  // The string both users held is held once by the new user: one reference for one hold.
  EXPECT_EQ(ScrStr_GetUserMask(both), 8u);
  EXPECT_EQ(ScrStr_GetRefCount(both), 1u);
  // "zone_a" now has two holds and survives the sweep of user 8; "zone_both" has just one and
  // goes.
  ScrStr_AddUser(a, 4);  // re-marked as still used
  ScrStr_ReleaseUser(8);
  EXPECT_EQ(ScrStr_FindText("zone_a"), a);
  EXPECT_EQ(ScrStr_FindText("zone_both"), 0u);
  ScrStr_ReleaseUser(4);
  EXPECT_EQ(ScrStr_FindText("zone_a"), 0u);
}

TEST_F(ScriptStrings, MadeFromNumbersAndFileNames) {
  // File names come out in lower case with forward slashes, single separators, no leading slash
  // and no control characters. The literal after \x1f is split because the b that follows would be
  // read as another hex digit.
  struct Case {
    ScrStringId id;
    const char* text;
  } cases[] = {
      {ScrStr_FromInt(-42), "-42"},
      {ScrStr_FromInt(2147483647), "2147483647"},
      {ScrStr_FromFloat(0.5f), "0.5"},
      {ScrStr_FromFloat(1e20f), "1e+20"},
      {ScrStr_FromVector(1, -2.5f, 0), "(1, -2.5, 0)"},
      {ScrStr_FromFileName("\\Maps\\\\MP/Foo"), "maps/mp/foo"},
      {ScrStr_FromFileName("//a\x01\x1f" "b/c"), "ab/c"},
      {ScrStr_FromTextLowercase("MiXeD_Case", 0, 7), "mixed_case"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ScrStr_ToText(c.id), c.text);
  EXPECT_EQ(ScrStr_FindLowercase("MIXED_case"), ScrStr_FindText("mixed_case"));
  // A lookup longer than the lowercase limit reports "not found" instead of raising an error.
  EXPECT_EQ(ScrStr_FindLowercase(std::string(8192, 'A').c_str()), 0u);
}

TEST_F(ScriptStrings, OverlongNamesAreDropErrors) {
  // With its terminator this name fills 1024 bytes exactly; one more character is too many. The
  // lowercase text below does the same with 8191 characters and 8192 bytes.
  std::string name(1023, 'f');
  EXPECT_EQ(ScrStr_Length(ScrStr_FromFileName(name.c_str())), 1023);
  name += 'g';
  EXPECT_TRUE(QzTest_Unwound([&] { ScrStr_FromFileName(name.c_str()); }));
  EXPECT_EQ(std::string(Com_GetErrorMessage()), ERR_LITERAL "Filename '" + name + "' exceeds maximum length of 1024");
  Com_ResetErrorStateForTest();
  std::string lower(8191, 'L');
  EXPECT_EQ(ScrStr_Length(ScrStr_FromTextLowercase(lower.c_str(), 0, 7)), 8191);
  lower += 'L';
  EXPECT_TRUE(QzTest_Unwound([&] { ScrStr_FromTextLowercase(lower.c_str(), 0, 7); }));
  // The message carries the text as given (cut to the error buffer's size).
  EXPECT_EQ(std::string(Com_GetErrorMessage()).rfind("max string length exceeded: \"LLLL", 0), 0u);
}

// Threads intern and release overlapping names while others take and return tree blocks;
// at the end every reference has been given back, so nothing may be left.
TEST_F(ScriptStrings, ThreadsHammerTheTableAndTheTree) {
  constexpr int32_t kThreads = 6;
  std::atomic<int32_t> wrongText{0};
  std::vector<std::thread> threads;
  for (int32_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrongText] {
      // Fixed, distinct seeds give each thread its own repeatable sequence of choices; which
      // thread runs when still varies.
      uint32_t seed = 99u + static_cast<uint32_t>(t) * 7919u;
      std::vector<ScrStringId> held;
      std::vector<std::pair<void*, int32_t>> blocks;
      char text[32];
      for (int32_t round = 0; round < 20000; ++round) {
        seed = seed * 1664525u + 1013904223u;
        int32_t name = static_cast<int32_t>((seed >> 12) % 300);
        std::snprintf(text, sizeof(text), "hammer_%d", name);
        // Below 64 held strings, the top two bits choose a new reference about three times in
        // four. Otherwise one is released, which keeps the list bounded and lets counts fall to
        // zero during the run.
        if (held.size() < 64 && (seed >> 30) != 0) {
          ScrStringId id = ScrStr_FromText(text, 0);
          // The thread's own reference keeps the text alive during the comparison, whatever the
          // others release.
          if (std::strcmp(ScrStr_ToText(id), text) != 0) ++wrongText;
          held.push_back(id);
        } else if (!held.empty()) {
          ScrStr_Release(held[(seed >> 3) % held.size()]);
          held.erase(held.begin() + static_cast<std::ptrdiff_t>((seed >> 3) % held.size()));
        }
        // Blocks of 16 to 215 bytes compete with the strings for nodes. The size is stored with
        // the pointer because freeing needs it again.
        if (round % 3 == 0) {
          int32_t size = 16 + round % 200;
          blocks.emplace_back(MT_AllocBlock(size, 2), size);
        }
        if (blocks.size() > 40) {
          MT_FreeBlock(blocks.front().first, blocks.front().second);
          blocks.erase(blocks.begin());
        }
      }
      for (ScrStringId id : held) ScrStr_Release(id);
      for (auto& [block, size] : blocks) MT_FreeBlock(block, size);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(wrongText.load(), 0);
  for (int32_t name = 0; name < 300; ++name) {
    char text[32];
    std::snprintf(text, sizeof(text), "hammer_%d", name);
    EXPECT_EQ(ScrStr_FindText(text), 0u) << text;
  }
  // One node stays out of the free count even when nothing is in use, so any larger gap is a leak.
  EXPECT_EQ(MT_CountFreeNodes(), MT_NODE_COUNT - 1);
}

// The canonical buffer comes from this hunk, so teardown forgets the buffer before it destroys the
// hunk.
class CanonicalStrings : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    user_ = Hunk_UserCreate(SCR_CANONICAL_BLOCK_SIZE, "test.canonical", true, 0);
    Scr_AllocCanonicalBuffer(user_);
  }
  void TearDown() override {
    Scr_ForgetCanonicalBuffer();
    Hunk_UserDestroy(user_);
    ErrorTrapFixture::TearDown();
  }
  HunkUser* user_ = nullptr;
};

// A number is 38305 plus the slot: slot 1 gives 38306, and slot 4095 gives 42400, the upper bound
// used for the name whose slot is not spelled out.
TEST_F(CanonicalStrings, NamesKeepTheirNumbers) {
  // "c3669" hashes to slot 1, "c4510" to slot 2.
  EXPECT_EQ(ScrStr_Canonical("c3669"), 38306u);
  EXPECT_EQ(ScrStr_Canonical("c4510"), 38307u);
  EXPECT_EQ(ScrStr_Canonical("c3669"), 38306u);
  ScrCanonicalId upper = ScrStr_Canonical("C3669");
  EXPECT_NE(upper, 38306u);  // case-sensitive
  EXPECT_GE(upper, 38306u);
  EXPECT_LE(upper, 42400u);
}

TEST_F(CanonicalStrings, CollidingNamesProbeTheNextSlot) {
  // "Aa" and "BB" hash alike; the second takes the following slot.
  ScrCanonicalId a = ScrStr_Canonical("Aa");
  ScrCanonicalId b = ScrStr_Canonical("BB");
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(ScrStr_Canonical("BB"), b);
}

TEST_F(CanonicalStrings, FullTablesAreFatal) {
  std::string name(100, 'n');
  int32_t added = 0;
  std::string message = QzTest_FatalMessage([&] {
    for (;; ++added) {
      char digits[12];
      std::snprintf(digits, sizeof(digits), "%011d", added);
      // Copying 11 digits without their terminator keeps the name 100 characters long and still
      // makes it unique.
      std::memcpy(name.data(), digits, 11);
      ScrStr_Canonical(name.c_str());
    }
  });
  EXPECT_EQ(message, "CANONICAL_STRING_BUFFER_SIZE exceeded");
  // Each name takes 101 bytes with its terminator. 486 names use 49,086 of the 49,152 bytes, and
  // the next does not fit.
  EXPECT_EQ(added, 49152 / 101);
  Com_ResetErrorStateForTest();
  // Resetting the hunk gives back the full buffer's space, so a new one can be allocated for the
  // second limit.
  Hunk_UserReset(user_);
  Scr_AllocCanonicalBuffer(user_);
  char shortName[16];
  int32_t count = 0;
  message = QzTest_FatalMessage([&] {
    for (;; ++count) {
      std::snprintf(shortName, sizeof(shortName), "%d", count);
      ScrStr_Canonical(shortName);
    }
  });
  EXPECT_EQ(message, "MAX_CANONICAL_STRING exceeded");
  // The names "0" to "4094" need under 20,000 bytes, so the slots run out well before the text
  // buffer does.
  EXPECT_EQ(count, 4095);
}

}  // namespace
