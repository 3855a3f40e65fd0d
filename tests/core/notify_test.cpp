// Player command notifications: key-command lookup, registration limits, client and bot
// notifies, clearing, and the saved form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/error_trap.h"
#include "core/cmd.h"
#include "core/cmd_notify.h"
#include "core/memfile.h"
#include "script/scr_string.h"

namespace {

// RecordNotify appends in call order, so comparing this list also checks the order of the
// notifies. Names are copied as text and stay comparable after the table has released its strings.
std::vector<std::pair<int32_t, std::string>> g_notified;
int g_aborts;

void RecordNotify(int32_t entity, ScrStringId name) { g_notified.emplace_back(entity, ScrStr_ToText(name)); }
void RecordAbort() { ++g_aborts; }
const CmdNotifyTargets kRecordingTargets = {RecordNotify, RecordAbort};

class CmdNotifyTest : public ErrorTrapFixture {
 protected:
  void SetUp() override {
    ErrorTrapFixture::SetUp();
    // The counts and indices the tests expect hold only for a table that starts empty.
    Cmd_ClearNotifications();
    Cmd_SetNotifyTargetsForTest(&kRecordingTargets);
    g_notified.clear();
    g_aborts = 0;
  }
  void TearDown() override {
    Cmd_ClearNotifications();
    Cmd_SetNotifyTargetsForTest(nullptr);
    ErrorTrapFixture::TearDown();
  }

  // Cmd_NotifyClientCommand gets just the client number and takes the command from the tokenised
  // line, so the line is tokenised first and ended afterwards. "n 1" carries key command index 1,
  // "+attack".
  static void ClientSends(int32_t client, const char* line) {
    Cmd_TokenizeServerString(line);
    Cmd_NotifyClientCommand(client);
    Cmd_EndTokenizedServerString();
  }
};

// Index 0 is the answer for null, empty and unknown names, and entry 0 of g_bindableCommands is
// the empty string to match. Apart from case the whole name has to agree: "+actionslot 3" is 19,
// while "+actionslot" alone, or with a space after its number, is 0.
TEST(CmdKeyCommands, LookupIgnoresCase) {
  const struct {
    const char* name;
    int32_t index;
  } cases[] = {{"+attack", 1},        {"+ATTACK", 1}, {"-attack", 2}, {"+actionslot 3", 19}, {"togglemenu", 39},
               {"togglescores", 44},  {"+jump", 0},   {"", 0},        {nullptr, 0},          {"+actionslot", 0},
               {"+actionslot 1 ", 0}, {"PAUSE", 41}};
  // Streaming a null char pointer is undefined, so the null case prints a text of its own.
  for (const auto& c : cases) EXPECT_EQ(Cmd_GetKeyCommandIndex(c.name), c.index) << (c.name ? c.name : "(null)");
  EXPECT_STREQ(g_bindableCommands[0], "");
  EXPECT_STREQ(g_bindableCommands[31], "+ads_akimbo_accessible");
}

TEST_F(CmdNotifyTest, ClientsAndBotsNotifyMatchingEntries) {
  Cmd_RegisterNotification(5, "+attack", "cn_fired");
  Cmd_RegisterNotification(-1, "+melee", "cn_melee_any");
  Cmd_RegisterNotification(5, "+ATTACK", "cn_fired");  // the same registration again
  Cmd_RegisterNotification(5, "+jump", "cn_jump");      // not a key command
  Cmd_RegisterNotification(5, "+melee", "cn_melee_five");
  // Three of the five calls add an entry: "+ATTACK" resolves to index 1 with the same entity and
  // name as the first call, and "+jump" resolves to 0.
  ASSERT_EQ(Cmd_GetNotificationCount(), 3);
  EXPECT_EQ(ScrStr_FindText("cn_jump"), 0u);

  ClientSends(5, "n 1");
  ClientSends(7, "n 1");
  EXPECT_EQ(g_notified, (decltype(g_notified){{5, "cn_fired"}}));
  g_notified.clear();

  // Every matching entry notifies, in table order.
  ClientSends(5, "n 3");
  ClientSends(7, "n 3");
  // An entry for -1 reports the client that sent the command, not -1, so 5 appears twice and 7
  // once.
  EXPECT_EQ(g_notified, (decltype(g_notified){{5, "cn_melee_any"}, {5, "cn_melee_five"}, {7, "cn_melee_any"}}));
  g_notified.clear();

  // Index 2 is a real key command, "-attack", with no entry registered; the other lines hold 0, no
  // usable number or an index out of range.
  for (const char* line : {"n 0", "n", "n abc", "n 99", "n -1", "n 2"}) ClientSends(5, line);
  EXPECT_TRUE(g_notified.empty());

  // Bots pass the command's name instead of its index. Entity 20 matches just the -1 entry for
  // "+melee", since "+attack" is registered for 5 alone.
  Cmd_NotifyBotCommand(20, "+MELEE");
  Cmd_NotifyBotCommand(20, "+attack");
  Cmd_NotifyBotCommand(20, "+jump");
  EXPECT_EQ(g_notified, (decltype(g_notified){{20, "cn_melee_any"}}));
}

TEST_F(CmdNotifyTest, FullTableRefusesAndAbortsTheBuiltin) {
  // The entity number differs on each pass, so no call counts as a duplicate and the table fills
  // to exactly its limit.
  for (int i = 0; i < CMD_MAX_NOTIFICATIONS; ++i) Cmd_RegisterNotification(i, "+frag", "cn_fill");
  ASSERT_EQ(Cmd_GetNotificationCount(), CMD_MAX_NOTIFICATIONS);
  EXPECT_EQ(g_aborts, 0);
  Cmd_RegisterNotification(-1, "+frag", "cn_overflow");
  EXPECT_EQ(g_aborts, 1);
  EXPECT_EQ(Cmd_GetNotificationCount(), CMD_MAX_NOTIFICATIONS);
  EXPECT_EQ(ScrStr_FindText("cn_overflow"), 0u);  // its reference was dropped
  // A duplicate is still recognised in a full table.
  Cmd_RegisterNotification(3, "+frag", "cn_fill");
  // The loop already added entity 3, so the duplicate has to be found before the table is judged
  // full, or this count would be 2.
  EXPECT_EQ(g_aborts, 1);
}

TEST_F(CmdNotifyTest, ClearingDropsTheReferences) {
  Cmd_RegisterNotification(1, "weapnext", "cn_clear_a");
  // Two entries share this name, so its text disappears only when both have let go of it.
  Cmd_RegisterNotification(2, "weapnext", "cn_clear_a");
  Cmd_RegisterNotification(1, "pause", "cn_clear_b");
  EXPECT_NE(ScrStr_FindText("cn_clear_a"), 0u);
  Cmd_ClearNotifications();
  EXPECT_EQ(Cmd_GetNotificationCount(), 0);
  EXPECT_EQ(ScrStr_FindText("cn_clear_a"), 0u);
  EXPECT_EQ(ScrStr_FindText("cn_clear_b"), 0u);
}

// An archive in memory: bytes and strings in the order written.
struct MemoryArchive {
  // Numbers and strings are kept apart, each with its own read position, so the byte counts
  // checked below leave the names out.
  std::vector<uint8_t> bytes;
  std::vector<std::string> strings;
  // Runs parallel to strings, which holds "" for a null text as well as for an empty one.
  std::vector<bool> stringIsNull;
  size_t readPos = 0, stringPos = 0;

  static void Write(void* c, int32_t size, const void* data) {
    if (size <= 0) return;
    auto* a = static_cast<MemoryArchive*>(c);
    // Grown, then copied into: inserting into an empty vector, the optimised build saw a copy
    // into nothing.
    const size_t at = a->bytes.size();
    a->bytes.resize(at + static_cast<size_t>(size));
    std::memcpy(a->bytes.data() + at, data, static_cast<size_t>(size));
  }
  static void Read(void* c, int32_t size, void* data) {
    auto* a = static_cast<MemoryArchive*>(c);
    if (a->readPos + size > a->bytes.size()) {
      Com_RaiseError(ERR_DROP, "Trying to read corrupted file");
      return;
    }
    std::memcpy(data, a->bytes.data() + a->readPos, size);
    a->readPos += size;
  }
  static void WriteString(void* c, const char* text) {
    auto* a = static_cast<MemoryArchive*>(c);
    a->strings.push_back(text ? text : "");
    a->stringIsNull.push_back(text == nullptr);
  }
  static const char* ReadString(void* c) {
    auto* a = static_cast<MemoryArchive*>(c);
    // Running out of strings looks the same as a stored null; running out of bytes is what raises
    // the error.
    if (a->stringPos >= a->strings.size()) return nullptr;
    size_t i = a->stringPos++;
    return a->stringIsNull[i] ? nullptr : a->strings[i].c_str();
  }
  // The callbacks receive this as their context, so the archive must outlive the returned value.
  // Writes append and reads start at 0, so one archive serves a save and the load after it.
  CmdNotifyArchive Io() { return {Write, Read, WriteString, ReadString, this}; }
  void PutInt(int32_t v) { Write(this, 4, &v); }
};

TEST_F(CmdNotifyTest, SavedTableLoadsBack) {
  Cmd_RegisterNotification(4, "+smoke", "cn_save_a");
  Cmd_RegisterNotification(-1, "togglescores", "cn_save_b");
  MemoryArchive archive;
  CmdNotifyArchive io = archive.Io();
  Cmd_SaveNotificationsTo(&io);
  // A 4-byte count, then 4 bytes of entity and 2 of key command for each of two entries: 16 in
  // all.
  EXPECT_EQ(archive.bytes.size(), 4u + 2 * 6u);
  EXPECT_EQ(archive.strings, (std::vector<std::string>{"cn_save_a", "cn_save_b"}));

  Cmd_ClearNotifications();
  EXPECT_EQ(ScrStr_FindText("cn_save_a"), 0u);
  Cmd_LoadNotificationsFrom(&io);
  ASSERT_EQ(Cmd_GetNotificationCount(), 2);
  EXPECT_EQ(Cmd_GetNotification(0)->entityNumber, 4);
  EXPECT_EQ(Cmd_GetNotification(0)->keyCommand, 7);
  EXPECT_STREQ(ScrStr_ToText(Cmd_GetNotification(1)->name), "cn_save_b");
  EXPECT_EQ(Cmd_GetNotification(1)->entityNumber, -1);

  Cmd_NotifyBotCommand(30, "togglescores");
  EXPECT_EQ(g_notified, (decltype(g_notified){{30, "cn_save_b"}}));
}

TEST_F(CmdNotifyTest, GameStateMemoryFileCarriesTheTable) {
  Cmd_RegisterNotification(9, "-usereload", "cn_mem_a");
  Cmd_RegisterNotification(-1, "+actionslot 2", "cn_mem_b");
  std::vector<uint8_t> buffer(4096);
  MemFile file{};
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
  Cmd_SaveNotifications(&file);
  MemFile_StartSegment(&file, -1);
  ASSERT_FALSE(file.error);
  Cmd_ClearNotifications();

  MemFile reader{};
  MemFile_InitForReading(&reader, file.size, buffer.data(), false);
  Cmd_LoadNotifications(&reader);
  // The names are compared after this call, so by then the loaded entries' own references must
  // keep them alive.
  MemFile_BeginSegmentRead(&reader, -1);  // drops the archive's own hold on the strings
  ASSERT_EQ(Cmd_GetNotificationCount(), 2);
  EXPECT_EQ(Cmd_GetNotification(0)->entityNumber, 9);
  EXPECT_EQ(Cmd_GetNotification(0)->keyCommand, 12);
  EXPECT_STREQ(ScrStr_ToText(Cmd_GetNotification(0)->name), "cn_mem_a");
  EXPECT_STREQ(ScrStr_ToText(Cmd_GetNotification(1)->name), "cn_mem_b");
  Cmd_NotifyBotCommand(40, "+actionslot 2");
  EXPECT_EQ(g_notified, (decltype(g_notified){{40, "cn_mem_b"}}));
}

TEST_F(CmdNotifyTest, CorruptedSavedTablesAreRefused) {
  // The count comes first in the saved form. As a signed loop bound -1 would give no passes and no
  // read error, so the count itself has to be checked.
  for (int32_t badCount : {CMD_MAX_NOTIFICATIONS + 1, 100000, -1}) {
    MemoryArchive archive;
    archive.PutInt(badCount);
    CmdNotifyArchive io = archive.Io();
    EXPECT_TRUE(QzTest_Unwound([&] { Cmd_LoadNotificationsFrom(&io); })) << badCount;
    EXPECT_NE(std::string(Com_GetErrorMessage()).find("Trying to read corrupted file"), std::string::npos);
    Com_ResetErrorStateForTest();
    EXPECT_EQ(Cmd_GetNotificationCount(), 0);
  }

  // A table that ends early: what was read is kept (and released by the clear that recovery runs).
  MemoryArchive archive;
  // Three records are promised and two follow, the second with a null name. That one is not kept,
  // and reading the third runs out of bytes, which leaves a count of 1.
  archive.PutInt(3);
  for (int i = 0; i < 2; ++i) {
    archive.PutInt(i);
    uint16_t key = 1;
    MemoryArchive::Write(&archive, 2, &key);
    MemoryArchive::WriteString(&archive, i == 0 ? "cn_partial" : nullptr);
  }
  CmdNotifyArchive io = archive.Io();
  EXPECT_TRUE(QzTest_Unwound([&] { Cmd_LoadNotificationsFrom(&io); }));
  Com_ResetErrorStateForTest();
  EXPECT_EQ(Cmd_GetNotificationCount(), 1);
  Cmd_ClearNotifications();
  EXPECT_EQ(ScrStr_FindText("cn_partial"), 0u);
}

}  // namespace
