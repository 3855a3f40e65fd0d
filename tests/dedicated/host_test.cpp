// The host's command-line keys, its log lines and the player-slot registry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "dedicated/dedicated.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_log.h"
#include "dedicated/ds_slots.h"
#include "net/msg.h"

namespace {

// DS_ParseCommandLine edits its argument in place: each recognised key:value word is stored under
// its key and cut out, and what remains is left for the rest of the program to read.
TEST(HostCommandLineTest, KeyWordsAreTakenOutAndTheRestStays) {
  struct Case {
    const char* line;
    const char* rest;
    const char* key;
    const char* value;
  };
  const std::string longValue(255, '7');
  // The case table below keeps only c_str() pointers, so both strings must outlive the loop.
  const std::string longLine = "dcid:" + longValue + " +quit";
  // A value starts after the first colon and may hold more of them, so lsgAddr:h:1 gives "h:1".
  // Spaces before the first kept word go, while those between removed words stay: cutting dcid:42
  // and parklist:9100 leaves the two spaces after "+set a 1".
  const Case cases[] = {
      {"serverid:1234 +map x", "+map x", "serverid", "1234"},
      {"  +set a 1 dcid:42 parklist:9100", "+set a 1  ", "dcid", "42"},
      {"serverid: +map x", "+map x", "serverid", ""},
      {"ServerId:5 +map x", "ServerId:5 +map x", "serverid", ""},  // keys match case-sensitively
      {longLine.c_str(), longLine.c_str(), "dcid", ""},              // 255 characters: ignored and kept
      {"authAddr:1.2.3.4:3005 lsgAddr:h:1", "", "lsgAddr", "h:1"},
  };
  for (const Case& c : cases) {
    // Stored values outlive a parse. Without this, the 42 of the second case would still answer
    // for dcid in the overlong one, which expects nothing.
    DS_ClearCommandLine();
    char line[600];
    std::snprintf(line, sizeof(line), "%s", c.line);
    DS_ParseCommandLine(line);
    EXPECT_STREQ(line, c.rest) << c.line;
    // An absent key and a key with an empty value both read as "", so a caller cannot tell
    // "serverid:" from no serverid at all.
    EXPECT_STREQ(DS_GetCommandLineValueByKey(c.key), c.value) << c.line;
  }
  DS_ClearCommandLine();
}

TEST(HostCommandLineTest, TypedReadersAndTheirDefaults) {
  struct Case {
    const char* line;
    int32_t serverId;
    int32_t dcid;
    int32_t parklist;
    bool dumps;
    bool ping;
  };
  // Text that is no number reads as 0: dcid:abc counts as no dcid, and nodump:yes leaves crash
  // dumps on just as nodump:0 does.
  const Case cases[] = {
      {"", 0, 0, 9000, true, false},
      {"serverid:77 dcid:12 parklist:9100 nodump:1 pingServer:1", 77, 12, 9100, false, true},
      {"nodump:0 dcid:abc", 0, 0, 9000, true, false},
      {"nodump:yes", 0, 0, 9000, true, false},
  };
  for (const Case& c : cases) {
    DS_ClearCommandLine();
    char line[256];
    std::snprintf(line, sizeof(line), "%s", c.line);
    DS_ParseCommandLine(line);
    // The readers themselves print the warnings about missing values, so the capture has to
    // surround the calls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(DS_GetServerId(), c.serverId) << c.line;
    EXPECT_EQ(DS_GetDcid(), c.dcid) << c.line;
    EXPECT_EQ(DS_GetParklistPort(), c.parklist) << c.line;
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(DS_IsCrashDumpEnabled(), c.dumps) << c.line;
    EXPECT_EQ(DS_IsPingEchoMode(), c.ping) << c.line;
    bool noDcid = printed.find("!!!!!!! NO DCID SUPPLIED - No-one will connect to us !!!!!!!\n") != std::string::npos;
    bool noParklist = printed.find("No parklist supplied - defaulting to 9000\n") != std::string::npos;
    EXPECT_EQ(noDcid, c.dcid == 0) << c.line;
    EXPECT_EQ(noParklist, c.parklist == 9000) << c.line;
  }
  // The last case left dcid at 0, so 31 can only have come from the setter, which works without
  // any command line.
  DS_SetDcidValue(31);
  EXPECT_EQ(DS_GetDcid(), 31);
  DS_ClearCommandLine();
}

TEST(HostLogTest, ThePrefixIsTheUtcTimeOfDayAndTheLevel) {
  char line[64];
  DS_FormatLogLine(line, sizeof(line), 0, 0, 0, 0, "info", "%s\n", "midnight");
  EXPECT_STREQ(line, "[00:00:00.000 info]: midnight\n");
  // The formatter adds no line end of its own; a caller that wants one puts it in the format.
  DS_FormatLogLine(line, sizeof(line), 23, 59, 59, 999, "WARN", "n=%d", 5);
  EXPECT_STREQ(line, "[23:59:59.999 WARN]: n=5");
  // The prefix "[01:02:03.004 info]: " takes 21 characters, so 24 bytes leave room for two
  // characters of the message and the terminator.
  char small[24];
  DS_FormatLogLine(small, sizeof(small), 1, 2, 3, 4, "info", "%s", "a message far too long");
  EXPECT_EQ(std::strlen(small), sizeof(small) - 1);  // cut, and terminated
}

// A member record as the lobby writes it.
void WriteMember(NetMsg* msg, int32_t slot, int32_t team, uint64_t xuid, int32_t c0, int32_t c1 = 0, int32_t c2 = 0) {
  Msg_WriteByte(msg, slot);
  Msg_WriteByte(msg, team);
  Msg_WriteInt64(msg, static_cast<int64_t>(xuid));
  // Nothing in the message marks where a field ends, so the order and bit widths here must match
  // what DSGame_ReadGameBlock reads. A change to one side alone shifts every later field and
  // record.
  Msg_WriteBits(msg, 1, 1);
  Msg_WriteBits(msg, 2, 2);
  const uint8_t id[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  Msg_WriteData(msg, id, 8);
  // 13 bits carry 0 to 8191, which is more than the registry accepts. That lets a test send a
  // value such as 6144 that fits the field and is still out of range.
  Msg_WriteBits(msg, c0, 13);
  Msg_WriteBits(msg, c1, 7);
  Msg_WriteBits(msg, c2, 4);
}

// The registry is shared by the whole process, so it is emptied on both sides of each test to keep
// slots from leaking into other tests.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { DSGame_ResetRegistry(); }
  void TearDown() override { DSGame_ResetRegistry(); }

  // A game block with the given member records, read by the registry.
  template <class Members>
  std::string Read(int32_t count, Members members) {
    uint8_t buffer[1024];
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    // The three leading values differ from one another, so a reader that swapped two of them would
    // be noticed.
    Msg_WriteByte(&msg, 3);
    Msg_WriteByte(&msg, 4);
    Msg_WriteByte(&msg, 5);
    Msg_WriteString(&msg, "mp_sample");
    // The count is written as given and is not checked against the callback, which must write
    // exactly that many records.
    Msg_WriteByte(&msg, count);
    members(&msg);
    NetMsg in{};
    // The reader sees only the bytes written, not the whole buffer, so reading too far cannot pick
    // up leftover stack contents.
    Msg_InitReadOnly(&in, buffer, msg.curSize);
    Msg_ResetReadPosition(&in);
    testing::internal::CaptureStdout();
    DSGame_ReadGameBlock(&in);
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(RegistryTest, AGameBlockWithoutMembersSetsOnlyTheGameValues) {
  Read(0, [](NetMsg*) {});
  const DSPlayerRegistry* r = DSGame_GetRegistry();
  EXPECT_EQ(r->playlistNumber, 3);
  EXPECT_EQ(r->playlistEntry, 4);
  EXPECT_EQ(r->hostClientNum, 5);
  EXPECT_STREQ(r->mapName, "mp_sample");
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) EXPECT_FALSE(DSGame_IsSlotRegistered(slot));
}

// Records follow each other without a length, so a refusal that returned early would make the
// reader take the middle of one record for the start of the next. Slot 7, placed after two refused
// records, shows that this does not happen.
TEST_F(RegistryTest, ARefusedRecordIsConsumedWholeSoTheNextOneReadsRight) {
  std::string out = Read(4, [](NetMsg* m) {
    WriteMember(m, 2, 1, 1002, 10, 3, 1);
    WriteMember(m, 2, 2, 9999, 11);   // already registered
    WriteMember(m, 30, 2, 9998, 12);  // no such slot
    WriteMember(m, 7, 2, 1007, 13, 4, 2);
  });
  EXPECT_NE(out.find("Failed to load player data - player 2 already registered\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Bad player data - invalid player index 30\n"), std::string::npos) << out;
  // The first holder keeps the slot: the second record for slot 2 changes neither the xuid nor the
  // team.
  EXPECT_EQ(DSGame_GetSlotXuid(2), 1002u);
  EXPECT_EQ(DSGame_GetSlotTeam(2), 1);
  ASSERT_TRUE(DSGame_IsSlotRegistered(7));
  EXPECT_EQ(DSGame_GetSlotXuid(7), 1007u);
  EXPECT_EQ(DSGame_GetSlotTeam(7), 2);
  // This is the last field of the last record, so its value is right only if every bit before it
  // was consumed.
  EXPECT_EQ(DSGame_GetSlot(7)->customisation[2], 2);
  EXPECT_EQ(DSGame_GetRegistry()->registeredCount, 2);
}

// The member whose value is out of range still gets its slot, but with all three customisations at
// 0, including the two sent as a valid 5. The record behind it is lost.
TEST_F(RegistryTest, ACustomisationOutOfRangeCorruptsTheRestOfTheMessage) {
  Read(2, [](NetMsg* m) {
    WriteMember(m, 1, 1, 11, 6144, 5, 5);
    WriteMember(m, 3, 1, 33, 1);
  });
  ASSERT_TRUE(DSGame_IsSlotRegistered(1));
  const DSPlayerSlot* s = DSGame_GetSlot(1);
  EXPECT_EQ(s->customisation[0], 0);
  EXPECT_EQ(s->customisation[1], 0);
  EXPECT_EQ(s->customisation[2], 0);
  EXPECT_FALSE(DSGame_IsSlotRegistered(3));
}

// A slot has to be registered, then connected, then joined. An event that arrives too early is
// logged and does not move the slot forward.
TEST_F(RegistryTest, SlotStatesMoveOnlyFromTheRightState) {
  testing::internal::CaptureStdout();
  DSGame_PlayerConnected(4);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Received connected event for uninitialized player 4\n"), std::string::npos);
  EXPECT_EQ(DSGame_GetSlotState(4), DSPlayerSlotState_Unregistered);
  DSGame_RegisterSlot(4, 2, 44, 2, 0, nullptr, nullptr);
  testing::internal::CaptureStdout();
  DSGame_PlayerJoined(4);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Received joined event for unconnected player 4\n"), std::string::npos);
  DSGame_PlayerConnected(4);
  EXPECT_TRUE(DSGame_AnySlotConnected());
  DSGame_MarkFirstSnapshot(4);
  DSGame_PlayerJoined(4);
  EXPECT_STREQ(DSGame_GetSlotStateName(4), "Ingame");
  DSGame_PlayerDisconnected(4);
  EXPECT_TRUE(DSGame_IsSlotDisconnected(4));
  DSGame_PlayerDisconnected(6);  // unregistered: stays so, silently
  EXPECT_EQ(DSGame_GetSlotState(6), DSPlayerSlotState_Unregistered);
}

// Slot 5 is registered before slot 1, yet slot 1 is read back first: the order is that of the slot
// numbers, not of registration. After the count, each entry is a slot byte, a 32-bit value and a
// 16-bit value.
TEST_F(RegistryTest, ResultsAreWrittenForRegisteredSlotsInOrder) {
  DSGame_RegisterSlot(5, 1, 55, 0, 0, nullptr, nullptr);
  DSGame_RegisterSlot(1, 2, 11, 0, 0, nullptr, nullptr);
  DSGame_SetSlotResults(5, 30, 2);
  DSGame_SetSlotResults(1, -1, 7);
  uint8_t buffer[64];
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  DSGame_WriteResults(&msg);
  NetMsg in{};
  Msg_InitReadOnly(&in, buffer, msg.curSize);
  Msg_ResetReadPosition(&in);
  EXPECT_EQ(Msg_ReadByte(&in), 2);
  EXPECT_EQ(Msg_ReadByte(&in), 1);
  // A negative result has to survive the trip with its sign.
  EXPECT_EQ(Msg_ReadLong(&in), -1);
  EXPECT_EQ(Msg_ReadShort(&in), 7);
  EXPECT_EQ(Msg_ReadByte(&in), 5);
  EXPECT_EQ(Msg_ReadLong(&in), 30);
  EXPECT_EQ(Msg_ReadShort(&in), 2);
}

TEST_F(RegistryTest, ADataEventIsRaisedOnlyByAChangedFlag) {
  DS_ClearDataEvent();
  // The flag is 0 after the clear, so writing 0 again is no change and raises nothing.
  DSGame_SetDataEventFlag(0, 0);
  EXPECT_FALSE(DSGame_GetDataEvent().pending);
  DSGame_SetDataEventFlag(0, 5);
  DSDataEvent e = DSGame_GetDataEvent();
  EXPECT_TRUE(e.pending);
  EXPECT_TRUE(e.changed);
  // Flags are stored as 0 or 1: the 5 passed in reads back as 1.
  EXPECT_EQ(e.flags[0], 1);
  // Out of a game the host drops it at its next frame.
  DS_FlushDataEvent();
  EXPECT_FALSE(DSGame_GetDataEvent().pending);
  // A flush drops only the pending mark. The changed mark and the flags stay until
  // DS_ClearDataEvent.
  EXPECT_TRUE(DSGame_GetDataEvent().changed);
  DS_ClearDataEvent();
}

// The game's scripts raise the event on the server thread while the host's frame flushes it
// on the main thread: the race lane stops on any access outside the event's lock.
TEST(DataEventAcrossThreads, FlagsRaisedOnOneThreadWhileAnotherFlushes) {
  DS_ClearDataEvent();
  std::thread scripts([] {
    // i & 1 alternates between the two flags and i & 2 runs 0, 0, 2, 2, so from i = 2 on each call
    // flips its flag and raises the event again.
    for (int32_t i = 0; i < 2000; ++i) DSGame_SetDataEventFlag(i & 1, i & 2);
  });
  for (int32_t i = 0; i < 2000; ++i) DS_FlushDataEvent();
  scripts.join();
  // The loop above may finish before the other thread does, so an event can still be pending after
  // the join. This flush must come after it.
  DS_FlushDataEvent();
  // Out of a game every raised event is dropped, and the last flags stay.
  EXPECT_FALSE(DSGame_GetDataEvent().pending);
  // The last call, i = 1999, sets flag 1 with 1999 & 2 = 2, which is stored as 1.
  EXPECT_EQ(DSGame_GetDataEvent().flags[1], 1);
  DS_ClearDataEvent();
}

}  // namespace
