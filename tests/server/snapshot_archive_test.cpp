// The snapshot archive: full and delta records, their decoding into the cached rings, the
// delay lookup and its limits, records across the end of the byte ring, the lent-out buffer,
// and what leans on it (past positions and client states at a delay).
#include <cstring>
#include <map>
#include <vector>

#include "core/error.h"
#include "game/world/g_scriptable_replication.h"
#include "net/msg.h"
#include "server/sv_past_positions.h"
#include "server/sv_snapshot_archive.h"
#include "server_fixture.h"

namespace {

// What the world held when one frame was archived.
struct WorldAt {
  int32_t time;
  std::map<int32_t, EntityState> entities;
  std::map<int32_t, float> clientX;  // player state position x by client
  std::vector<int32_t> agents;       // agent numbers
};

class SnapshotArchiveTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    Com_ReleaseSnapshotCache();
    Dvar_SetIntByName("sv_archiveClientsPositions", 1);
    g_testGame.entityCount = 80;
    for (int32_t c = 0; c < 3; ++c) {
      svs.clients[c].state = CS_ACTIVE;
      PlayerState& ps = g_testGame.states[c];
      ps = PlayerState{};
      ps.entityNumber = c;
      ps.statusFlags = PS_STATUS_ARCHIVED;
      g_testGame.clientStates[c].fields[60] = static_cast<uint8_t>(10 + c);
      Place(c, 0.0f);
    }
    for (int32_t n = 40; n < 60; ++n) Place(n, static_cast<float>(n));
    g_testGame.agentCount = 4;
    for (int32_t a = 0; a < 4; ++a) {
      g_testGame.agentInUse[a] = a < 2;
      g_testGame.agents[a].agentIndex = 3 + 2 * a;  // 3, 5, 7, 9
      g_testGame.agents[a].fields[4] = static_cast<uint8_t>(a + 1);
    }
  }

  static void Place(int32_t n, float x) {
    EntityState& e = g_testGame.entities[n];
    e.entityNum = n;
    e.kind = 2;
    e.positionTrajectory.base[0] = x;
    e.positionTrajectory.base[1] = 32.0f;
    e.angleTrajectory.base[1] = 90.0f;
    g_testGame.linked[n] = true;
  }

  // One 50 ms frame archived; the world is changed by the step first.
  WorldAt ArchiveOne() {
    svs.time += SV_ARCHIVE_FRAME_MSEC;
    SV_PublishSnapshotHeader();
    SV_ArchiveFrame();
    WorldAt w;
    w.time = svs.time;
    for (int32_t n = 0; n < g_testGame.entityCount; ++n) {
      if (!g_testGame.linked[n] || (g_testGame.serverFlags[n] & 1) || (g_testGame.entities[n].stateFlags & (1u << 29)))
        continue;
      w.entities[n] = g_testGame.entities[n];
    }
    for (int32_t c = 0; c < 3; ++c) w.clientX[c] = g_testGame.states[c].position[0];
    for (int32_t a = 0; a < g_testGame.agentCount; ++a)
      if (g_testGame.agentInUse[a]) w.agents.push_back(g_testGame.agents[a].agentIndex);
    return w;
  }

  // Frame i moves a few entities, one client, swaps agents now and then, and drops or adds
  // an entity so that lists change length.
  static void Change(int32_t i) {
    for (int32_t n = 40 + i % 5; n < 60; n += 5) g_testGame.entities[n].positionTrajectory.base[0] += 4.0f;
    g_testGame.states[i % 3].position[0] += 2.0f;
    g_testGame.entities[i % 3].positionTrajectory.base[0] = g_testGame.states[i % 3].position[0];
    g_testGame.linked[45] = i % 4 != 0;
    g_testGame.serverFlags[47] = i % 6 == 0 ? 1 : 0;
    if (i % 7 == 0) {
      g_testGame.agentInUse[0] = !g_testGame.agentInUse[0];
      g_testGame.agentInUse[3] = !g_testGame.agentInUse[3];
    }
  }

  static bool RecordIsFull(int32_t frame) {
    const ArchivedSnapshotEntry& e = svsArchive.archive.index[frame % SV_ARCHIVED_FRAMES];
    return (svsArchive.archive.data[e.offset % SV_ARCHIVE_BYTES] & 1) != 0;
  }

  static void ExpectFrameHolds(const CachedSnapshotFrame* f, const WorldAt& w) {
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->serverTime, w.time);
    ASSERT_EQ(f->numEntities, static_cast<int32_t>(w.entities.size())) << "time " << w.time;
    int32_t i = 0;
    for (const auto& [n, e] : w.entities) {
      const CachedEntityState& c = svsArchive.entities[(f->firstEntity + i++) % SV_CACHED_ENTITIES];
      ASSERT_EQ(c.es.entityNum, n);
      EXPECT_EQ(c.es.kind, e.kind);
      EXPECT_EQ(c.es.positionTrajectory.base[0], e.positionTrajectory.base[0]) << "entity " << n;
      EXPECT_EQ(c.es.angleTrajectory.base[1], e.angleTrajectory.base[1]);
    }
    ASSERT_EQ(f->numClients, 3);
    for (int32_t c = 0; c < 3; ++c) {
      const CachedSnapshotClient& cc = svsArchive.clients[(f->firstClient + c) % SV_CACHED_CLIENTS];
      EXPECT_EQ(cc.clientState.clientIndex, c);
      EXPECT_EQ(cc.clientState.fields[60], 10 + c);
      ASSERT_EQ(cc.hasPlayerState, 1);
      EXPECT_EQ(cc.playerState.position[0], w.clientX.at(c)) << "client " << c << " time " << w.time;
    }
    ASSERT_EQ(f->numAgents, static_cast<int32_t>(w.agents.size()));
    for (int32_t a = 0; a < f->numAgents; ++a)
      EXPECT_EQ(svsArchive.agents[(f->firstAgent + a) % SV_CACHED_AGENTS].agentIndex, w.agents[a]);
  }
};

TEST_F(SnapshotArchiveTest, FullRecordsEveryTwentyOneFramesAndDeltasBetweenDecodeToTheWorldOfTheirFrame) {
  std::vector<WorldAt> worlds;
  for (int32_t i = 0; i < 45; ++i) {
    Change(i);
    worlds.push_back(ArchiveOne());
  }
  ASSERT_EQ(svsArchive.archive.nextArchivedSnapshotFrames, 45);
  for (int32_t f = 0; f < 45; ++f) EXPECT_EQ(RecordIsFull(f), f % 21 == 0) << "frame " << f;
  // Only full records made cached frames while writing.
  EXPECT_EQ(svsArchive.nextCachedSnapshotFrames, 3);
  for (int32_t f : {0, 1, 13, 20, 21, 30, 42, 44}) ExpectFrameHolds(SV_GetCachedSnapshot(f, 0), worlds[f]);
  // A delta decoded once is found again without decoding.
  int32_t cached = svsArchive.nextCachedSnapshotFrames;
  EXPECT_EQ(SV_GetCachedSnapshot(30, 0), SV_GetCachedSnapshot(30, 0));
  EXPECT_EQ(svsArchive.nextCachedSnapshotFrames, cached);
  EXPECT_EQ(SV_GetCachedSnapshot(45, 0), nullptr);
  EXPECT_EQ(SV_GetCachedSnapshot(-1, 0), nullptr);
  EXPECT_EQ(SV_GetArchiveReachMsec(), 45 * SV_ARCHIVE_FRAME_MSEC);
}

TEST_F(SnapshotArchiveTest, ADeltaOnADeltaDecodesThroughBothLevels) {
  std::vector<WorldAt> worlds;
  Change(0);
  worlds.push_back(ArchiveOne());  // frame 0: full
  Change(1);
  worlds.push_back(ArchiveOne());  // frame 1: a delta on frame 0
  const CachedSnapshotFrame* one = SV_GetCachedSnapshot(1, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_EQ(one->isDelta, 1);
  // Let the writer take the decoded delta as the next base, as a record from elsewhere might.
  CachedSnapshotFrame* writable = &svsArchive.frames[(svsArchive.nextCachedSnapshotFrames - 1) % SV_CACHED_FRAMES];
  ASSERT_EQ(writable, one);
  writable->isDelta = 0;
  Change(2);
  worlds.push_back(ArchiveOne());  // frame 2: a delta on frame 1
  writable->isDelta = 1;
  const ArchivedSnapshotEntry& e = svsArchive.archive.index[2];
  int32_t base;
  std::memcpy(&base, svsArchive.archive.data + e.offset + 1, 4);
  ASSERT_EQ(base, 1);
  // Nothing cached is whole any more: frame 2 decodes frame 1 at depth 1 and frame 0 at depth 2.
  svsArchive.nextCachedSnapshotEntities += SV_CACHED_ENTITIES;
  int32_t before = svsArchive.nextCachedSnapshotFrames;
  ExpectFrameHolds(SV_GetCachedSnapshot(2, 0), worlds[2]);
  EXPECT_EQ(svsArchive.nextCachedSnapshotFrames, before + 3);
  EXPECT_TRUE(SV_CanRebuildArchivedFrame(2, 0));
}

TEST_F(SnapshotArchiveTest, TheDelayLookupFindsTheFrameThatFarBackAndClampsToTheOldestRecord) {
  std::vector<WorldAt> worlds;
  for (int32_t i = 0; i < SV_ARCHIVED_FRAMES + 30; ++i) {
    Change(i);
    worlds.push_back(ArchiveOne());
  }
  int32_t next = svsArchive.archive.nextArchivedSnapshotFrames;
  // The oldest records present (from next - 1,200 = frame 30 on) are deltas on frame 21,
  // which has left the archive; frame 42 is the first full one.
  int32_t oldestUsable = 42;
  struct Case {
    int32_t delay, frame, used;
  };
  const Case cases[] = {
      {50, next - 1, 50},
      {120, next - 2, 120},  // two frames back; the delay is kept as asked
      {1000, next - 20, 1000},
      {59000, next - 1180, 59000},
      // Clamped to the oldest record, then moved on to the first that can be decoded.
      {70000, oldestUsable, (next - oldestUsable) * SV_ARCHIVE_FRAME_MSEC},
  };
  for (const Case& c : cases) {
    int32_t delay = c.delay;
    const CachedSnapshotFrame* f = SV_GetCachedSnapshotForDelay(&delay);
    ExpectFrameHolds(f, worlds[c.frame]);
    EXPECT_EQ(delay, c.used) << c.delay;
  }
  int32_t none = 0;
  EXPECT_EQ(SV_GetCachedSnapshotForDelay(&none), nullptr);
  EXPECT_FALSE(SV_CanRebuildArchivedFrame(next - SV_ARCHIVED_FRAMES, 0));
  EXPECT_TRUE(SV_CanRebuildArchivedFrame(oldestUsable + 1, 0));
  EXPECT_EQ(SV_GetArchiveReachMsec(), (next - oldestUsable) * SV_ARCHIVE_FRAME_MSEC);
}

TEST_F(SnapshotArchiveTest, EarlyInTheMapALongDelayGivesTheFirstFrame) {
  std::vector<WorldAt> worlds;
  for (int32_t i = 0; i < 5; ++i) worlds.push_back(ArchiveOne());
  int32_t delay = 10000;
  ExpectFrameHolds(SV_GetCachedSnapshotForDelay(&delay), worlds[0]);
  EXPECT_EQ(delay, 5 * SV_ARCHIVE_FRAME_MSEC);
}

TEST_F(SnapshotArchiveTest, ARecordAcrossTheEndOfTheByteRingDecodesFromItsTwoSpans) {
  svsArchive.archive.writePosition = SV_ARCHIVE_BYTES - 37;
  std::vector<WorldAt> worlds;
  for (int32_t i = 0; i < 4; ++i) {
    Change(i);
    worlds.push_back(ArchiveOne());
  }
  ASSERT_GT(svsArchive.archive.writePosition, SV_ARCHIVE_BYTES);
  const ArchivedSnapshotEntry& first = svsArchive.archive.index[0];
  ASSERT_LT(first.offset, SV_ARCHIVE_BYTES);
  ASSERT_GT(first.offset + first.length, SV_ARCHIVE_BYTES);
  // The full record's runs are gone from the cached rings: it is decoded from the bytes.
  svsArchive.nextCachedSnapshotEntities += SV_CACHED_ENTITIES;
  ExpectFrameHolds(SV_GetCachedSnapshot(0, 0), worlds[0]);
  // The delta record after it decodes against a base read in two spans.
  svsArchive.nextCachedSnapshotEntities += SV_CACHED_ENTITIES;
  ExpectFrameHolds(SV_GetCachedSnapshot(2, 0), worlds[2]);
}

TEST_F(SnapshotArchiveTest, ARecordOverwrittenInTheByteRingIsNotPresent) {
  ArchiveOne();
  ArchiveOne();
  // The writer has gone four megabytes on: frame 0's bytes are overwritten.
  svsArchive.archive.writePosition = svsArchive.archive.index[1].offset + SV_ARCHIVE_BYTES;
  EXPECT_FALSE(SV_IsArchivedRecordPresent(0));
  EXPECT_TRUE(SV_IsArchivedRecordPresent(1));
  EXPECT_EQ(SV_GetCachedSnapshot(0, 0), nullptr);
  // Frame 1 is a delta on frame 0: with frame 0 out of the cached rings it cannot be decoded.
  svsArchive.nextCachedSnapshotEntities += SV_CACHED_ENTITIES;
  EXPECT_FALSE(SV_CanRebuildArchivedFrame(1, 0));
  EXPECT_EQ(SV_GetCachedSnapshot(1, 0), nullptr);
  EXPECT_EQ(SV_GetArchiveReachMsec(), 0);
}

TEST_F(SnapshotArchiveTest, WhileTheSharedBufferIsLentOutNothingIsArchivedOrFound) {
  ArchiveOne();
  Com_ResetSnapshotCache();
  ArchiveOne();
  EXPECT_EQ(svsArchive.archive.nextArchivedSnapshotFrames, 1);
  int32_t delay = 50;
  EXPECT_EQ(SV_GetCachedSnapshotForDelay(&delay), nullptr);
  EXPECT_EQ(delay, 0);
  EXPECT_EQ(SV_GetArchiveReachMsec(), 0);
  Com_ReleaseSnapshotCache();
}

TEST_F(SnapshotArchiveTest, ABigWorldIsArchivedUpToWhatACachedFrameHolds) {
  g_testGame.entityCount = TestGameModule::kEntities;
  for (int32_t n = 60; n < TestGameModule::kEntities; ++n) Place(n, 1.0f);
  ArchiveOne();
  ArchiveOne();
  svsArchive.nextCachedSnapshotEntities += SV_CACHED_ENTITIES;
  const CachedSnapshotFrame* f = SV_GetCachedSnapshot(1, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->numEntities, SV_CACHED_FRAME_ENTITIES);
}

// The scriptables' states travel in the records: a frame decoded back, full or delta, holds
// the states of its own moment.
TEST_F(SnapshotArchiveTest, ArchivedFramesCarryTheScriptablesStates) {
  const ScriptableReplication saved = g_scriptableReplication;
  std::vector<ScriptableReplication> states;
  for (int32_t i = 0; i < 25; ++i) {
    ScriptableReplication& r = g_scriptableReplication;
    r = ScriptableReplication{};
    r.slotCount = static_cast<uint16_t>(i < 10 ? 40 : 70);  // the count changes once
    r.words[0] = 0x11111111u * static_cast<uint32_t>(i % 3 + 1);
    r.words[3] = static_cast<uint32_t>(i) << 8;
    if (i >= 10) r.words[8] = 0xF0u + static_cast<uint32_t>(i);
    states.push_back(r);
    ArchiveOne();
  }
  ASSERT_TRUE(RecordIsFull(0));
  ASSERT_TRUE(RecordIsFull(21));
  // Nothing cached is whole any more: every frame is decoded from its record.
  svsArchive.cachedSnapNextIndex += SV_CACHED_SCRIPTABLES + 1;
  for (int32_t frame : {0, 3, 12, 20, 21, 24}) {
    SCOPED_TRACE(frame);
    const CachedSnapshotFrame* f = SV_GetCachedSnapshot(frame, 0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->scriptableCount, 1);
    ScriptableReplication got;
    std::memcpy(&got, svsArchive.scriptables[f->scriptableIndex % SV_CACHED_SCRIPTABLES], sizeof(got));
    const ScriptableReplication& want = states[frame];
    EXPECT_EQ(got.slotCount, want.slotCount);
    for (int32_t w = 0; w < SCRIPTABLE_REPLICATION_WORDS; ++w) EXPECT_EQ(got.words[w], want.words[w]) << w;
  }
  g_scriptableReplication = saved;
}

TEST_F(SnapshotArchiveTest, ACutRecordIsADropError) {
  ArchiveOne();
  ArchiveOne();
  svsArchive.archive.index[1].length = 6;  // the kind bit, the base, part of the time
  svsArchive.nextCachedSnapshotEntities += SV_CACHED_ENTITIES;
  bool returned = Com_RunWithRecovery([] { SV_GetCachedSnapshot(1, 0); });
  EXPECT_FALSE(returned);
  EXPECT_EQ(Com_GetErrorKind(), ERR_DROP);
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "SV_GetCachedSnapshot: end of message");
  Com_ResetErrorStateForTest();
}

TEST_F(SnapshotArchiveTest, TheArchivedPlayerStateLosesItsCurrentHudElementsOnly) {
  PlayerState& ps = g_testGame.states[0];
  auto word = [](PlayerState& p, int32_t offset) -> int32_t& {
    return *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&p) + offset);
  };
  word(ps, PS_SUBRECORD_B_OFFSET) = 7;                            // current element 0
  word(ps, PS_SUBRECORD_B_OFFSET + PS_SUBRECORD_B_SIZE) = 8;      // current element 1
  word(ps, PS_HUD_ARCHIVED_OFFSET) = 9;                           // archived element 0
  PlayerState out;
  SV_ArchivedPlayerState(&ps, &out);
  EXPECT_EQ(word(out, PS_SUBRECORD_B_OFFSET), 0);
  EXPECT_EQ(word(out, PS_SUBRECORD_B_OFFSET + PS_SUBRECORD_B_SIZE), 0);
  EXPECT_EQ(word(out, PS_HUD_ARCHIVED_OFFSET), 9);
  // A client whose state is not worth archiving has none in the record.
  g_testGame.states[1].statusFlags = 0;
  ArchiveOne();
  const CachedSnapshotFrame* f = SV_GetCachedSnapshot(0, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(svsArchive.clients[f->firstClient + 1].hasPlayerState, 0);
  EXPECT_EQ(svsArchive.clients[f->firstClient].hasPlayerState, 1);
}

// Full records archive the player state straight into their cached slot and deltas write the
// live state itself when it has no current HUD elements: every frame must still decode to the
// archived form of the state it was written from, with and without such elements, across a
// full record and the deltas on it.
TEST_F(SnapshotArchiveTest, ArchivedPlayerStatesDecodeToTheArchivedFormOfTheirFrame) {
  struct Case {
    const char* name;
    int32_t currentElementsFrom;  // the frame from which client 1 shows a current HUD element
  };
  for (const Case& c : {Case{"never", 1000}, Case{"always", 0}, Case{"from a delta on", 5}}) {
    SCOPED_TRACE(c.name);
    SV_ClearSnapshotArchive();
    std::vector<std::vector<PlayerState>> expected;
    for (int32_t f = 0; f < 25; ++f) {
      for (int32_t k = 0; k < 3; ++k) {
        PlayerState& ps = g_testGame.states[k];
        ps.position[1] = static_cast<float>(f * 3 + k);
        uint8_t* current = reinterpret_cast<uint8_t*>(&ps) + PS_SUBRECORD_B_OFFSET;
        int32_t inUse = k == 1 && f >= c.currentElementsFrom ? f + 1 : 0;
        std::memcpy(current, &inUse, 4);
        int32_t archivedWord = f / 4 + 1;
        std::memcpy(reinterpret_cast<uint8_t*>(&ps) + PS_HUD_ARCHIVED_OFFSET, &archivedWord, 4);
      }
      ArchiveOne();
      std::vector<PlayerState> frame(3);
      for (int32_t k = 0; k < 3; ++k) SV_ArchivedPlayerState(&g_testGame.states[k], &frame[k]);
      expected.push_back(frame);
    }
    ASSERT_TRUE(RecordIsFull(0));
    ASSERT_FALSE(RecordIsFull(1));
    ASSERT_TRUE(RecordIsFull(21));
    for (int32_t f = 0; f < 25; ++f) {
      const CachedSnapshotFrame* cached = SV_GetCachedSnapshot(f, 0);
      ASSERT_NE(cached, nullptr) << "frame " << f;
      ASSERT_EQ(cached->numClients, 3);
      for (int32_t k = 0; k < 3; ++k) {
        const CachedSnapshotClient& cc = svsArchive.clients[(cached->firstClient + k) % SV_CACHED_CLIENTS];
        ASSERT_EQ(cc.hasPlayerState, 1);
        const uint8_t* got = reinterpret_cast<const uint8_t*>(&cc.playerState);
        const uint8_t* want = reinterpret_cast<const uint8_t*>(&expected[f][k]);
        size_t at = 0;
        while (at < sizeof(PlayerState) && got[at] == want[at]) ++at;
        EXPECT_EQ(at, sizeof(PlayerState)) << "frame " << f << " client " << k;
      }
    }
  }
}

TEST_F(SnapshotArchiveTest, PastPositionsComeFromTheArchiveWhenTheHistoryIsOff) {
  Dvar_SetIntByName("sv_archiveClientsPositions", 0);
  int32_t start = svs.time;
  for (int32_t i = 0; i < 6; ++i) {
    g_testGame.entities[0].positionTrajectory.base[0] = 100.0f * i;
    g_testGame.entities[0].angleTrajectory.base[0] = 20.0f;
    ArchiveOne();
  }
  // Frame i was archived at start + 50 (i + 1) with client 0 at 100 i.
  struct Case {
    int32_t time;
    float x;
  };
  const Case cases[] = {{start + 100, 100.0f}, {start + 125, 150.0f}, {start + 240, 380.0f}};
  for (const Case& c : cases) {
    uint8_t valid[SV_ARCHIVED_SLOTS] = {};
    float origins[SV_ARCHIVED_SLOTS][3] = {}, angles[SV_ARCHIVED_SLOTS][3] = {};
    ASSERT_EQ(SV_GetClientPositionsAtTime(c.time, origins, angles, valid), 1) << c.time;
    ASSERT_EQ(valid[0], 1);
    EXPECT_NEAR(origins[0][0], c.x, 1e-3) << c.time;
    EXPECT_EQ(angles[0][0], 0.0f) << "pitch is dropped outside the aliens mode";
    EXPECT_EQ(valid[5], 0) << "a slot without an entity";
    EXPECT_EQ(valid[40], 1) << "entities below 42 fill the agent slots";
  }
  Com_ResetSnapshotCache();
  uint8_t valid[SV_ARCHIVED_SLOTS] = {};
  float origins[SV_ARCHIVED_SLOTS][3] = {}, angles[SV_ARCHIVED_SLOTS][3] = {};
  EXPECT_EQ(SV_GetClientPositionsAtTime(start + 100, origins, angles, valid), 0);
  Com_ReleaseSnapshotCache();
}

TEST_F(SnapshotArchiveTest, APastTimeBeforeTheOldestRecordEndsAtTheOldest) {
  Dvar_SetIntByName("sv_archiveClientsPositions", 0);
  int32_t start = svs.time;
  for (int32_t i = 0; i < 3; ++i) {
    g_testGame.entities[0].positionTrajectory.base[0] = 10.0f * (i + 1);
    ArchiveOne();
  }
  uint8_t valid[SV_ARCHIVED_SLOTS] = {};
  float origins[SV_ARCHIVED_SLOTS][3] = {}, angles[SV_ARCHIVED_SLOTS][3] = {};
  ASSERT_EQ(SV_GetClientPositionsAtTime(start - 5000, origins, angles, valid), 1);
  EXPECT_EQ(origins[0][0], 10.0f);
}

TEST_F(SnapshotArchiveTest, AClientStateAtADelayHasItsTimesMovedToThePresent) {
  PlayerState& ps = g_testGame.states[1];
  ps.position[0] = 64.0f;
  ps.lastCommandTime = svs.time;
  ps.jumpStartTime = 0;  // unset times stay unset
  ps.events.sequence = 3;
  *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&ps) + PS_HUD_ARCHIVED_OFFSET) = 1;
  int32_t archivedAt = svs.time + SV_ARCHIVE_FRAME_MSEC;
  ps.lastCommandTime = archivedAt;
  ArchiveOne();
  ps.position[0] = 500.0f;
  for (int32_t i = 0; i < 4; ++i) ArchiveOne();
  // A delay of d looks d / 50 records back from the next one: five records back is frame 0.
  int32_t delay = 5 * SV_ARCHIVE_FRAME_MSEC;
  PlayerState past;
  ClientState cs;
  float origin[3];
  int32_t view = 0, flags = 0;
  ASSERT_EQ(SV_GetClientStateAtDelay(1, &delay, &past, &cs, origin, &view, &flags), 1);
  int32_t moved = svs.time - archivedAt;
  EXPECT_EQ(origin[0], 64.0f);
  EXPECT_EQ(cs.clientIndex, 1);
  EXPECT_EQ(cs.fields[60], 11);
  EXPECT_EQ(static_cast<uint32_t>(flags), PS_STATUS_ARCHIVED);
  EXPECT_EQ(past.lastCommandTime, archivedAt + moved);
  EXPECT_EQ(past.jumpStartTime, 0);
  EXPECT_EQ(past.events.sequence, 3 + moved);
  // A client without an archived player state at that time has no past state.
  g_testGame.states[2].statusFlags = 0;
  ArchiveOne();
  int32_t one = SV_ARCHIVE_FRAME_MSEC;
  EXPECT_EQ(SV_GetClientStateAtDelay(2, &one, &past, nullptr, nullptr, nullptr, nullptr), 0);
  // Without a past frame the live client answers.
  int32_t zero = 0;
  ASSERT_EQ(SV_GetClientStateAtDelay(1, &zero, &past, nullptr, origin, nullptr, nullptr), 1);
  EXPECT_EQ(origin[0], 500.0f);
  svs.clients[1].state = CS_CONNECTED;
  EXPECT_EQ(SV_GetClientStateAtDelay(1, &zero, &past, nullptr, origin, nullptr, nullptr), 0);
}

TEST_F(SnapshotArchiveTest, ALiveClientOutOfTheGameHasNoStateAndALiveOneComesWithoutItsOwnHud) {
  PlayerState& ps = g_testGame.states[1];
  ps.statusFlags = PS_STATUS_ARCHIVED;
  uint8_t* current = reinterpret_cast<uint8_t*>(&ps) + PS_SUBRECORD_B_OFFSET;
  *reinterpret_cast<int32_t*>(current) = 1;  // one current element in use
  *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&ps) + PS_HUD_ARCHIVED_OFFSET) = 1;
  int32_t zero = 0;
  PlayerState past;
  ASSERT_EQ(SV_GetClientStateAtDelay(1, &zero, &past, nullptr, nullptr, nullptr, nullptr), 1);
  const uint8_t* copied = reinterpret_cast<const uint8_t*>(&past);
  EXPECT_EQ(*reinterpret_cast<const int32_t*>(copied + PS_SUBRECORD_B_OFFSET), 0);
  EXPECT_EQ(*reinterpret_cast<const int32_t*>(copied + PS_HUD_ARCHIVED_OFFSET), 1);
  EXPECT_EQ(*reinterpret_cast<int32_t*>(current), 1) << "the client's own state is untouched";
  // A spectator or a client at intermission is out of the game: nobody follows it live.
  ps.statusFlags = 0;
  zero = 0;
  EXPECT_EQ(SV_GetClientStateAtDelay(1, &zero, &past, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
