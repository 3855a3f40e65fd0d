// The whole history state: a running level written through the migration's writer, the level
// and settings changed, then read back by the game start's two steps; tampered headers, a
// damaged memory file and settings that may not be restored are refused or skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "common/error_trap.h"
#include "core/build_info.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/hunk.h"
#include "core/memfile.h"
#include "core/threads.h"
#include "game/players/p_game_client.h"
#include "game/world/g_history_archive.h"
#include "game/world/g_history_state.h"
#include "game/world/g_save.h"
#include "game/world/items/g_hudelem.h"
#include "mover_world_fixture.h"
#include "server/sv_client.h"
#include "server/sv_history_block.h"
#include "server/sv_local.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

using MoverWorld = movertest::MoverWorldOn<ErrorTrapFixture>;

constexpr int32_t kConfigstring = 1500;

uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
void PutU32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class HistoryArchiveTest : public MoverWorld {
 protected:
  void SetUp() override {
    MoverWorld::SetUp();
    SV_InitConfigstrings();
    std::memset(static_cast<void*>(g_agents), 0, sizeof(g_agents));
    for (Agent& agent : g_agents) agent.state.entityNumber = NoEntityNumber;
    level.maxAgents = AGENT_COUNT;
    savedClientCount_ = svs.clientCount;
    savedTime_ = svs.time;
    svs.clientCount = 4;
    // The game's settings change on the thread that runs the game, as they do in a server.
    savedMask_ = Sys_GetThreadContext()->dvarChangeMask;
    Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
    restored_ = Dvar_DefineInt("hs_restored", 1, 0, 100, HISTORY_DVAR_FLAG, "");
    readOnly_ = Dvar_DefineInt("hs_readonly", 1, 0, 100, HISTORY_DVAR_FLAG | 0x2000, "");
    protected_ = Dvar_DefineInt("hs_protected", 1, 0, 100, HISTORY_DVAR_FLAG | 0x800, "");
    unflagged_ = Dvar_DefineInt("hs_unflagged", 1, 0, 100, 0, "");
    secret_ = Dvar_DefineString("hs_secret", "", HISTORY_DVAR_FLAG | DVAR_PRIVATE, "");
  }
  void TearDown() override {
    for (int32_t i = 0; i < 4; ++i) {
      SV_SetUserinfo(i, "");
      svs.clients[i] = {};
    }
    svs.clientCount = savedClientCount_;
    svs.time = savedTime_;
    Sys_GetThreadContext()->dvarChangeMask = savedMask_;
    for (GameClient& c : g_clients) G_ReleaseClientSaveFields(&c);
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    std::memset(static_cast<void*>(g_hudelems), 0, sizeof(g_hudelems));
    SV_ClearConfigstrings();
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    MoverWorld::TearDown();
  }

  // Sets the settings' values as the old host has them (read-only ones through their owner).
  void SetSettings(int32_t value) {
    for (const Dvar* dvar : {restored_, readOnly_, protected_, unflagged_}) {
      DvarValue v{};
      v.integer = value;
      Dvar_SetWithSource(dvar, v, DVAR_SOURCE_INTERNAL);
    }
  }

  void BuildLevel() {
    level.numEntities = 200;
    level.startTime = 1000;
    level.teamScores[2] = 11;
    gentity* crate = G_Spawn();
    crateNumber_ = G_EntityNumber(crate);
    crate->classname = ScrStr_FromText("script_model", 0);
    crate->health = 75;
    g_hudelems[10].elem.type = 1;
    level.objectives[4].state = 1;
    SV_SetConfigstring(kConfigstring, "carried along");
    GameClient* c = &g_clients[1];
    c->session.connectState = 2;
    c->session.score = 21;
    ServerClient* slot = &svs.clients[1];
    slot->state = CS_ACTIVE;
    std::snprintf(slot->guid, sizeof(slot->guid), "%s", "0123456789abcdef");
    slot->statsBlock[77] = 0x42;
    SV_SetUserinfo(1, "\\name\\Rook\\qport\\5");
    SetSettings(42);
    Dvar_SetStringByName("hs_secret", "hunter2");
  }

  // Writes the archive into the game's own buffer, as a receiving host would hold it.
  int32_t WriteArchive() {
    writtenTime_ = svs.time;
    MemFile file;
    MemFile_InitForWriting(&file, SAVE_BODY_CAPACITY, G_SaveBodyBuffer(), true, false);
    SV_WriteHistoryState(&file);
    EXPECT_FALSE(file.error);
    G_WriteSaveHeader(nullptr, nullptr, nullptr, static_cast<int32_t>(file.size), 7777, 3,
                      G_GetSaveBuffer(false)->header, &file);
    return static_cast<int32_t>(file.size);
  }

  // What the new host has before it reads: another level, other settings.
  void ClearLevel() {
    for (gentity& e : g_entities)
      if (e.isLive) G_ReleaseEntity(&e);
    G_ResetEntityPool(0);
    for (GameClient& c : g_clients) G_ReleaseClientSaveFields(&c);
    std::memset(static_cast<void*>(g_clients), 0, sizeof(g_clients));
    std::memset(static_cast<void*>(g_hudelems), 0, sizeof(g_hudelems));
    level.objectives[4].state = 0;
    level.teamScores[2] = 0;
    level.startTime = 0;
    SV_SetConfigstring(kConfigstring, "");
    for (int32_t i = 0; i < 4; ++i) svs.clients[i] = {};
    SetSettings(5);
    Dvar_SetStringByName("hs_secret", "");
  }

  // Both read steps of a game start; true when they finished.
  bool Load() {
    message_.clear();
    const bool unwound = QzTest_Unwound([&] {
      levelTime_ = G_BeginHistoryLoad();
      G_LoadHistoryState(G_GetSaveBuffer(false)->header, true);
    });
    if (unwound) {
      MemFile_AbortCoding();
      message_ = Com_GetErrorMessage();
      Com_ResetErrorStateForTest();
    }
    return !unwound;
  }

  const Dvar* restored_ = nullptr;
  const Dvar* readOnly_ = nullptr;
  const Dvar* protected_ = nullptr;
  const Dvar* unflagged_ = nullptr;
  const Dvar* secret_ = nullptr;
  int32_t crateNumber_ = 0;
  int32_t writtenTime_ = 0;
  int32_t savedTime_ = 0;
  int32_t levelTime_ = 0;
  int32_t savedClientCount_ = 0;
  uint32_t savedMask_ = 0;
  std::string message_;
};

TEST_F(HistoryArchiveTest, LevelSettingsAndSlotsResumeOnTheNewHost) {
  BuildLevel();
  svs.time = 86000;
  WriteArchive();
  ClearLevel();
  svs.time = 1000;
  ASSERT_TRUE(Load()) << message_;

  EXPECT_EQ(levelTime_, 7777);
  EXPECT_EQ(level.startTime, 1000);
  EXPECT_EQ(level.teamScores[2], 11);
  const gentity* crate = &g_entities[crateNumber_];
  EXPECT_EQ(crate->isLive, 1);
  EXPECT_STREQ(ScrStr_ToText(crate->classname), "script_model");
  EXPECT_EQ(crate->health, 75);
  EXPECT_EQ(g_hudelems[10].elem.type, 1);
  EXPECT_EQ(level.objectives[4].state, 1);
  char text[64];
  SV_GetConfigstring(kConfigstring, text, sizeof(text));
  EXPECT_STREQ(text, "carried along");
  EXPECT_EQ(g_clients[1].session.score, 21);
  EXPECT_EQ(SV_GetHistoryLoadRecord().word, 3);

  // The slot waits for its player's reconnect, with its name, identity and statistics.
  const ServerClient* slot = &svs.clients[1];
  EXPECT_EQ(slot->state, CS_RESERVED);
  EXPECT_EQ(slot->restoreMarker, 5);
  EXPECT_STREQ(slot->name, "Rook");
  EXPECT_STREQ(slot->guid, "0123456789abcdef");
  EXPECT_EQ(slot->statsBlock[77], 0x42);
  // Its wait for the reconnect runs from the old host's time of writing.
  EXPECT_EQ(slot->lastReceiveTime, writtenTime_);
  EXPECT_EQ(slot->connectTime, writtenTime_);

  // Only flagged settings that may be changed come back.
  EXPECT_EQ(restored_->current.integer, 42);
  EXPECT_EQ(readOnly_->current.integer, 5);
  EXPECT_EQ(protected_->current.integer, 5);
  EXPECT_EQ(unflagged_->current.integer, 5);
  // A password travels too: the new host must ask for the same one.
  EXPECT_STREQ(secret_->current.string, "hunter2");
}

// The archive goes to another player's machine: settings not flagged to travel stay behind.
TEST_F(HistoryArchiveTest, OnlyFlaggedSettingsAreWrittenIntoTheArchive) {
  BuildLevel();
  const int32_t size = WriteArchive();
  MemFile in;
  MemFile_InitForReading(&in, static_cast<uint32_t>(size), G_SaveBodyBuffer(), false);
  std::vector<std::string> names;
  char text[DVAR_SAVE_STRING_MAX + 1];
  for (int32_t guard = 0; guard < 4096; ++guard) {
    int32_t length = 0;
    G_SaveReadBytes(&length, 4, &in);
    if (length == -1 || in.error) break;
    ASSERT_GE(length, 0);
    ASSERT_LE(length, DVAR_SAVE_STRING_MAX);
    G_SaveReadBytes(text, length, &in);
    text[length] = 0;
    names.emplace_back(text);
    G_SaveReadBytes(&length, 4, &in);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, DVAR_SAVE_STRING_MAX);
    G_SaveReadBytes(text, length, &in);
  }
  EXPECT_FALSE(in.error);
  auto written = [&](const char* name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  EXPECT_TRUE(written("hs_restored"));
  EXPECT_TRUE(written("hs_secret"));
  EXPECT_TRUE(written("hs_readonly"));  // flagged: its own host decides not to take it
  EXPECT_FALSE(written("hs_unflagged"));
  MemFile_AbortCoding();
}

// The setting names come from the old host: one that is not restored is named in the warning
// with its control characters shown, so it can forge no line of the log.
TEST_F(HistoryArchiveTest, AnUnknownSettingIsNamedWithItsControlCharactersShown) {
  static uint8_t buffer[256];
  MemFile out;
  MemFile_InitForWriting(&out, sizeof(buffer), buffer, true, false);
  const char name[] = "hs_none\nforged line\x1b[2J";
  const char value[] = "1";
  const int32_t nameLength = static_cast<int32_t>(std::strlen(name)), valueLength = 1, end = -1;
  MemFile_WriteData(&out, 4, &nameLength);
  MemFile_WriteData(&out, nameLength, name);
  MemFile_WriteData(&out, 4, &valueLength);
  MemFile_WriteData(&out, valueLength, value);
  MemFile_WriteData(&out, 4, &end);
  MemFile_EndSegment(&out);
  MemFile in;
  MemFile_InitForReading(&in, out.pos, buffer, false);
  testing::internal::CaptureStdout();
  G_ReadHistoryDvars(&in);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("hs_none\\x0aforged line\\x1b[2J"), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x1b'), std::string::npos);
  EXPECT_FALSE(in.error);
}

struct BadHeader {
  const char* what;
  int32_t offset;
  uint32_t value;
  const char* message;
};

TEST_F(HistoryArchiveTest, HeaderMismatchesAreRefusedBeforeTheLevelIsTouched) {
  BuildLevel();
  WriteArchive();
  uint8_t* header = G_GetSaveBuffer(false)->header;
  uint8_t original[SAVE_HEADER_SIZE];
  std::memcpy(original, header, sizeof(original));
  const uint32_t protocol = GetU32(header + SAVE_OFS_PROTOCOL);
  const BadHeader cases[] = {
      {"version", SAVE_OFS_VERSION, 40, "G_PreLoadGame: savegame is wrong version (40, should be 41)"},
      {"protocol", SAVE_OFS_PROTOCOL, protocol + 1, "G_PreLoadGame: savegame has wrong network protocol version"},
      {"checksum", SAVE_OFS_CHECKSUM, GetU32(header + SAVE_OFS_CHECKSUM) ^ 1u,
       "G_PreLoadGame: savegame has wrong checksum"},
      {"client omnvars", SAVE_OFS_CLIENT_OMNVARS, GetU32(header + SAVE_OFS_CLIENT_OMNVARS) + 1,
       "G_PreLoadGame: savegame has wrong number of client omnvars"},
      {"game omnvars", SAVE_OFS_GLOBAL_OMNVARS, GetU32(header + SAVE_OFS_GLOBAL_OMNVARS) + 1,
       "G_PreLoadGame: savegame has wrong number of game omnvars"},
  };
  for (const BadHeader& c : cases) {
    SCOPED_TRACE(c.what);
    std::memcpy(header, original, sizeof(original));
    PutU32(header + c.offset, c.value);
    SetSettings(5);
    EXPECT_FALSE(Load());
    EXPECT_NE(message_.find(c.message), std::string::npos) << message_;
    // Refused whole: nothing of the archive was applied.
    EXPECT_EQ(g_entities[crateNumber_].health, 75);
    EXPECT_EQ(restored_->current.integer, 5);
  }
  // The version text names the archive's description.
  std::memcpy(header, original, sizeof(original));
  PutU32(header + SAVE_OFS_VERSION, 40);
  EXPECT_FALSE(Load());
  EXPECT_NE(message_.find(Com_GetBuildString()), std::string::npos) << message_;
  // The description is the old host's text: its control characters are shown, not obeyed.
  static const char kForged[] = "host\nforged\x1b[2J";
  std::memcpy(header + SAVE_OFS_BUILD, kForged, sizeof(kForged));
  EXPECT_FALSE(Load());
  EXPECT_NE(message_.find("host\\x0aforged\\x1b[2J"), std::string::npos) << message_;
}

TEST_F(HistoryArchiveTest, DamagedMemoryFileIsRefused) {
  BuildLevel();
  const int32_t size = WriteArchive();
  uint8_t* header = G_GetSaveBuffer(false)->header;
  // A short body whose header was made to agree with it: the checks pass, the reading fails.
  const uint32_t shortSize = static_cast<uint32_t>(size) * 2 / 3;
  PutU32(header + SAVE_OFS_BODY_SIZE, shortSize);
  PutU32(header + SAVE_OFS_CHECKSUM, G_SaveAdler32(G_SaveBodyBuffer(), shortSize));
  ClearLevel();
  EXPECT_FALSE(Load());
  EXPECT_FALSE(message_.empty());
  // A stated length beyond the game's buffer is never read.
  PutU32(header + SAVE_OFS_BODY_SIZE, SAVE_BODY_CAPACITY + 1u);
  EXPECT_FALSE(Load());
  EXPECT_NE(message_.find("The save file has become corrupted."), std::string::npos) << message_;
}

TEST_F(HistoryArchiveTest, AnErrorLeftPendingBeforeTheLoadDoesNotFireAfterIt) {
  BuildLevel();
  WriteArchive();
  ClearLevel();
  // An error that unwound and was never handled: the next raise would be fatal.
  ASSERT_TRUE(QzTest_Unwound([] { Com_RaiseError(ERR_DROP, ERR_LITERAL "left over from the old level"); }));
  ASSERT_TRUE(Com_IsErrorActive());
  ASSERT_TRUE(Load()) << message_;
  EXPECT_FALSE(Com_IsErrorActive());
  EXPECT_EQ(g_entities[crateNumber_].health, 75);
}

TEST_F(HistoryArchiveTest, TheLoadStartsWithTheHighHunkGivenBack) {
  BuildLevel();
  WriteArchive();
  ClearLevel();
  // Temporary high memory an interrupted load left behind.
  ASSERT_NE(Hunk_AllocateTempMemoryHigh(0x40000), nullptr);
  ASSERT_GT(g_hunk.highTemp, g_hunk.highPermanent);
  ASSERT_TRUE(Load()) << message_;
  EXPECT_EQ(g_hunk.highTemp, g_hunk.highPermanent);
}

TEST_F(HistoryArchiveTest, ARuntimeFullOfTheOldLevelsObjectsTakesTheArchiveWhole) {
  BuildLevel();
  WriteArchive();
  ClearLevel();
  if (!Scr_GetLevelObject()) Scr_CreateRootObjects();
  // The module's own level held nearly every script object when the archive arrived.
  const ScrVariableId level = Scr_GetLevelObject();
  const ScrVariableId list = Scr_AllocArray();
  Scr_SetChildValue(Scr_PoolOf(level), Scr_GetOrAddChild(level, ScrStr_FromText("old_level_list", 0)),
                    Scr_MakeObject(list));
  for (int32_t i = 0; Scr_CountLiveObjects() < SCR_OBJECT_COUNT - 8; ++i)
    Scr_SetChildValue(Scr_PoolOf(list), Scr_GetOrAddArrayIndex(list, i), Scr_MakeObject(Scr_AllocStruct()));
  ASSERT_TRUE(Load()) << message_;
  // Only the archive's objects are live: none of the old level's stayed behind.
  EXPECT_LT(Scr_CountLiveObjects(), 1000);
  EXPECT_EQ(g_entities[crateNumber_].health, 75);
}

}  // namespace
