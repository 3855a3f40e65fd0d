// The patch fastfile fetch: back-off, segment results, file layout and the signed-only rule.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/patch_fetch.h"
#include "dvar_test_fixture.h"

namespace {
// A scripted online layer.
struct FakeOnline {
  // The defaults describe a layer that lets a download start: online, connected (2), no task
  // running and a slot free. A test changes the one condition it wants to see fail.
  bool online = true;
  int32_t connectState = 2;
  bool taskActive = false;
  // A negative slot means that none is free.
  int32_t freeSlot = 3;
  // The task is polled at 2; at 1 the segment handler waits without polling.
  int32_t lobbyStatus = 2;
  // 0 means still running, 1 done with the reply delivered, 2 failed with errorCode set.
  int32_t pollResult = 0;
  std::vector<uint8_t> reply;  // written into the request's blob when done
  int32_t reportedBytes = -1;  // the count the task reports (-1: the reply's size)
  int32_t errorCode = 0;
  int32_t starts = 0;
  int32_t polls = 0;
  int32_t clears = 0;
  LiveStorageRequest lastRequest{};
};
// A global because the operations below are lambdas without captures and have no other way to
// reach the script. Assigning a fresh FakeOnline resets it without installing the table again.
FakeOnline g_fake;

const FFotDOnlineOps kFakeOps = {
    [](int32_t) { return g_fake.taskActive; },
    [](int32_t kind, int32_t) { return kind == LIVE_TASK_FFOTD ? g_fake.freeSlot : -1; },
    [](int32_t) { return 0; },
    [](int32_t) { ++g_fake.clears; },
    []() { return g_fake.online; },
    []() { return g_fake.connectState; },
    [](int32_t) { return g_fake.lobbyStatus; },
    [](int32_t, LiveStorageRequest* request) {
      ++g_fake.starts;
      // Copied so that a test can inspect the request as it stood at the start, whatever happens
      // to the original later.
      g_fake.lastRequest = *request;
    },
    [](int32_t, LiveStorageRequest* request) {
      ++g_fake.polls;
      if (g_fake.pollResult == 1) {
        // Copies no more than the request's buffer can hold, however long the scripted reply is.
        size_t n = std::min<size_t>(g_fake.reply.size(), static_cast<size_t>(request->blob.capacity));
        if (n) std::memcpy(request->blob.destination, g_fake.reply.data(), n);
        // The reported count may differ from the bytes really copied, which lets a test claim more
        // than the buffer's size.
        request->bytesReceived = g_fake.reportedBytes >= 0 ? g_fake.reportedBytes : static_cast<int32_t>(n);
      } else if (g_fake.pollResult == 2) {
        request->errorCode = g_fake.errorCode;
      }
      return g_fake.pollResult;
    },
};

// A patch file: version, optional header, then a zone that starts with the magic.
std::vector<uint8_t> PatchFile(uint16_t version, const std::string& header, const char* magic, size_t zoneSize) {
  std::vector<uint8_t> file;
  file.reserve(4 + header.size() + zoneSize);
  // Low byte first: version 40 is written as 0x28, 0x00.
  file.push_back(static_cast<uint8_t>(version));
  file.push_back(static_cast<uint8_t>(version >> 8));
  // From version 32 on, a two-byte header length and the header precede the zone. The zone
  // therefore starts at offset 2 for version 31, and at 4 + 10 = 14 for version 40 with a ten-byte
  // header.
  if (version >= 32) {
    file.push_back(static_cast<uint8_t>(header.size()));
    file.push_back(static_cast<uint8_t>(header.size() >> 8));
    file.insert(file.end(), header.begin(), header.end());
  }
  std::vector<uint8_t> zone(zoneSize, 0x5A);
  // A zone shorter than eight bytes gets a cut magic, so size 5 holds just "QZff0".
  std::memcpy(zone.data(), magic, std::min<size_t>(8, zoneSize));
  file.insert(file.end(), zone.begin(), zone.end());
  return file;
}

// The lobby names a patch. Before that the online frame has polled once with none wanted,
// which settles the initial pending state.
void Want(int32_t version, int32_t buildId) {
  // Without this first poll the state would still be pending from the start, and a version named
  // while pending is not taken.
  Com_PollFFotDAt(0, 0);
  Com_SetFFotDVersion(version, buildId);
}

class PatchFetchTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    Com_ResetFFotDStateForTest();
    g_fake = FakeOnline{};
    // Tests that reset the state midway install this table again after the reset and before the
    // next poll; keep that order when adding one.
    Com_SetFFotDOnlineOps(&kFakeOps);
    Com_ConstructFFotDRequest();
    Com_RegisterPatchFetchDvars();
  }
  void TearDown() override {
    Com_DestroyFFotDRequest();
    Com_ResetFFotDStateForTest();
    DvarFixture::TearDown();
  }

  // Wants version 5 of build 100 and completes one download with the given reply.
  std::string FetchWith(const std::vector<uint8_t>& reply) {
    Want(5, 100);
    Com_PollFFotDAt(0, 1000);
    // Holds only if the fake and the fetch state are fresh, so a test that calls this in a loop
    // must reset both before each call.
    EXPECT_EQ(g_fake.starts, 1);
    g_fake.pollResult = 1;
    g_fake.reply = reply;
    // The result 1 says that the transfer is finished, not that the patch was accepted. Refused
    // files return 1 too, so callers check the fetched flag. The printed text is handed back for
    // message checks.
    return Output([] { EXPECT_EQ(Com_OnFFotDSegment(3), 1); });
  }
};

TEST_F(PatchFetchTest, StartsADownloadNamedAfterBuildAndVersion) {
  Want(5, 100);
  EXPECT_FALSE(Com_IsFFotDResolved());
  Com_PollFFotDAt(0, 1000);
  ASSERT_EQ(g_fake.starts, 1);
  // The build id 100 ends the dotted part and the wanted version 5 follows the dash.
  EXPECT_STREQ(g_fake.lastRequest.fileName, "ffotd-ds-3.8.100-5.ff");
  EXPECT_EQ(g_fake.lastRequest.blob.capacity, FFOTD_BUFFER_SIZE);
  // The download lands directly in the state's own buffer, which is why later tests can check data
  // and header as offsets into it.
  EXPECT_EQ(g_fake.lastRequest.blob.destination, Com_GetFFotDState()->buffer);
  EXPECT_STREQ(g_fake.lastRequest.tag, "");
  EXPECT_EQ(Com_GetFFotDState()->attempts, 1);
}

TEST_F(PatchFetchTest, NothingStartsUnlessOnlineConnectedAndIdle) {
  Want(5, 100);
  g_fake.online = false;
  Com_PollFFotDAt(0, 1000);
  g_fake.online = true;
  g_fake.connectState = 1;
  Com_PollFFotDAt(0, 1000);
  g_fake.connectState = 2;
  g_fake.taskActive = true;
  Com_PollFFotDAt(0, 1000);
  EXPECT_EQ(g_fake.starts, 0);
  // Polls blocked by these conditions are not attempts, so they do not lengthen the wait before
  // the next try.
  EXPECT_EQ(Com_GetFFotDState()->attempts, 0);
  // No slot free: the attempt counts but nothing starts.
  g_fake.taskActive = false;
  g_fake.freeSlot = -1;
  Com_PollFFotDAt(0, 1000);
  EXPECT_EQ(g_fake.starts, 0);
  EXPECT_EQ(Com_GetFFotDState()->attempts, 1);
}

TEST_F(PatchFetchTest, NoWantedVersionResolvesAtOnce) {
  EXPECT_FALSE(Com_IsFFotDResolved());
  // No version was named before this poll, so there is nothing to wait for and the fetch counts as
  // resolved without a download.
  Com_PollFFotDAt(0, 1000);
  EXPECT_TRUE(Com_IsFFotDResolved());
  EXPECT_EQ(g_fake.starts, 0);
}

TEST_F(PatchFetchTest, RetriesBackOffExponentiallyUpToAMinute) {
  struct Case {
    int32_t attempts;
    int32_t waitedMs;
    bool starts;
  };
  // The wait is two to the power of the attempts, in seconds, capped at 60. One attempt waits 2000
  // ms and three wait 8000; six would give 64000 and are held to 60000, as are twenty. Each pair
  // tests just below the limit or at it.
  const Case cases[] = {
      {1, 1999, false}, {1, 2000, true},   {3, 7000, false},  {3, 8000, true},
      {6, 59999, false}, {6, 60000, true}, {20, 59999, false}, {20, 60000, true},
  };
  for (const Case& c : cases) {
    Com_ResetFFotDStateForTest();
    Com_SetFFotDOnlineOps(&kFakeOps);
    g_fake.starts = 0;
    Want(5, 100);
    FFotDState* state = Com_GetFFotDState();
    // The history is planted directly instead of being played through. With one attempt at 5000, a
    // poll at 6999 does nothing and one at 7000 starts.
    state->attempts = c.attempts;
    state->lastAttempt = 5000;
    Com_PollFFotDAt(0, 5000 + c.waitedMs);
    EXPECT_EQ(g_fake.starts, c.starts ? 1 : 0) << c.attempts << " " << c.waitedMs;
  }
}

TEST_F(PatchFetchTest, FailuresRetryOrGiveUp) {
  Want(5, 100);
  Com_PollFFotDAt(0, 1000);
  g_fake.pollResult = 2;
  g_fake.errorCode = 7;
  // Error 7 counts as passing: the task is cleared and the fetch stays unresolved so that it can
  // be tried again.
  std::string out = Output([] { EXPECT_EQ(Com_OnFFotDSegment(3), 2); });
  EXPECT_NE(out.find("Unable to retrieve FFotD: 7\n"), std::string::npos);
  EXPECT_FALSE(Com_IsFFotDResolved());
  EXPECT_EQ(g_fake.clears, 1);

  Com_PollFFotDAt(0, 3000);  // two seconds later: the second attempt
  EXPECT_EQ(g_fake.starts, 2);
  // Error 1000 means that there is no such patch. It resolves the fetch without data instead of
  // scheduling another try.
  g_fake.errorCode = 1000;
  out = Output([] { EXPECT_EQ(Com_OnFFotDSegment(3), 2); });
  EXPECT_NE(out.find("No FFotD\n"), std::string::npos);
  EXPECT_TRUE(Com_IsFFotDResolved());
  int32_t size = -1;
  EXPECT_EQ(Com_GetFFotDData(&size), nullptr);
  EXPECT_EQ(size, 0);
  // With no patch loaded the version reads 0x7FFF, while the reported one is 0x7FFE. They are
  // separate values, so code must not compare one with the other.
  EXPECT_EQ(Com_GetFFotDVersion(), 0x7FFF);
  EXPECT_EQ(Com_GetFFotDVersionReported(), 0x7FFE);
}

TEST_F(PatchFetchTest, RunningTasksAndDisconnectedLobbiesWait) {
  Want(5, 100);
  Com_PollFFotDAt(0, 1000);
  g_fake.pollResult = 0;
  EXPECT_EQ(Com_OnFFotDSegment(3), 0);
  // A running task must keep its slot, so nothing is cleared while the result is 0.
  EXPECT_EQ(g_fake.clears, 0);
  g_fake.lobbyStatus = 1;
  // The reply is ready, yet the lobby status alone holds it back; the poll count below stays at 1.
  g_fake.pollResult = 1;
  EXPECT_EQ(Com_OnFFotDSegment(3), 0);
  EXPECT_EQ(g_fake.polls, 1);  // not polled while the lobby is not connected
}

TEST_F(PatchFetchTest, SizeLimitOfTheBuffer) {
  struct Case {
    size_t size;
    bool fetched;
    const char* message;
  };
  // The limit is exclusive: 127999 bytes are accepted and 128000 are refused, even though all of
  // them were received.
  const Case cases[] = {
      {127999, true, "Fetched FFotD\n"},
      {128000, false, "Insufficient space for FFotD\n"},
  };
  for (const Case& c : cases) {
    Com_ResetFFotDStateForTest();
    Com_SetFFotDOnlineOps(&kFakeOps);
    g_fake = FakeOnline{};
    // Version 31 has no header, so two version bytes plus a zone of size - 2 give exactly the
    // wanted file size.
    std::vector<uint8_t> file = PatchFile(31, "", "QZff0100", c.size - 2);
    std::string out = FetchWith(file);
    EXPECT_NE(out.find("FFotD segment was " + std::to_string(c.size) + " bytes of " + std::to_string(c.size)),
              std::string::npos);
    EXPECT_NE(out.find(c.message), std::string::npos) << c.size;
    EXPECT_EQ(Com_GetFFotDState()->fetched, c.fetched);
    EXPECT_TRUE(Com_IsFFotDResolved());
  }
}

TEST_F(PatchFetchTest, CountsBeyondTheBufferAreNotTrusted) {
  // Just 102 bytes are delivered, but the task claims ten more than the buffer holds. The claim
  // has to be refused before it is used as a length.
  g_fake.reportedBytes = FFOTD_BUFFER_SIZE + 10;
  FetchWith(PatchFile(31, "", "QZff0100", 100));
  EXPECT_FALSE(Com_GetFFotDState()->fetched);
  EXPECT_TRUE(Com_IsFFotDResolved());
}

TEST_F(PatchFetchTest, FileLayoutWithAndWithoutHeader) {
  FetchWith(PatchFile(31, "", "QZff0100", 40));
  int32_t size = 0;
  const uint8_t* data = Com_GetFFotDData(&size);
  EXPECT_EQ(data, Com_GetFFotDState()->buffer + 2);
  // The size covers the zone alone: 42 bytes arrived and the two version bytes are left out.
  EXPECT_EQ(size, 40);
  EXPECT_EQ(Com_GetFFotDHeader(&size), nullptr);
  EXPECT_FALSE(Com_HasFFotDHeader());
  EXPECT_EQ(Com_GetFFotDVersion(), 31);
  EXPECT_EQ(Com_GetFFotDVersionReported(), 31);

  Com_ResetFFotDStateForTest();
  Com_SetFFotDOnlineOps(&kFakeOps);
  g_fake = FakeOnline{};
  FetchWith(PatchFile(40, "0123456789", "QZff0100", 40));
  const uint8_t* header = Com_GetFFotDHeader(&size);
  EXPECT_EQ(header, Com_GetFFotDState()->buffer + 4);
  EXPECT_EQ(size, 10);
  EXPECT_EQ(std::memcmp(header, "0123456789", 10), 0);
  EXPECT_TRUE(Com_HasFFotDHeader());
  data = Com_GetFFotDData(&size);
  // Two version bytes, two length bytes and ten of header put the zone at 14; of the 54 bytes
  // received, 40 remain.
  EXPECT_EQ(data, Com_GetFFotDState()->buffer + 14);
  EXPECT_EQ(size, 40);
  EXPECT_EQ(std::memcmp(data, "QZff0100", 8), 0);
}

TEST_F(PatchFetchTest, OnlySignedWellFormedPatchesAreAccepted) {
  struct Case {
    std::vector<uint8_t> file;
    bool allowUnsigned;
    bool fetched;
  };
  // Two version bytes, two length bytes and a 20-byte zone make 24 bytes. The length is then
  // overwritten, low byte first: 0xF4 + 0x01 * 256 = 500.
  std::vector<uint8_t> headerTooLong = PatchFile(40, "", "QZff0100", 20);
  headerTooLong[2] = 0xF4;  // a header of 500 bytes in a 24-byte file
  headerTooLong[3] = 0x01;
  // The setting widens the check by one magic, "QZffu100". Any other start is refused even when it
  // is on, and so are files too short for their own layout.
  const Case cases[] = {
      {PatchFile(31, "", "QZff0100", 40), false, true},
      {PatchFile(31, "", "QZffu100", 40), false, false},
      {PatchFile(31, "", "QZffu100", 40), true, true},
      {PatchFile(31, "", "garbage!", 40), true, false},
      {PatchFile(31, "", "QZff0100", 5), false, false},  // shorter than the magic
      {{0x1F}, false, false},
      {headerTooLong, false, false},
  };
  for (const Case& c : cases) {
    Com_ResetFFotDStateForTest();
    Com_SetFFotDOnlineOps(&kFakeOps);
    g_fake = FakeOnline{};
    // Write-protected: only code (and the command line before start-up) sets it.
    Dvar_SetBool(Dvar_FindByName("com_ffotdAllowUnsigned"), c.allowUnsigned);
    FetchWith(c.file);
    EXPECT_EQ(Com_GetFFotDState()->fetched, c.fetched) << c.file.size() << " " << c.allowUnsigned;
    EXPECT_TRUE(Com_IsFFotDResolved());
    int32_t size = -1;
    EXPECT_EQ(Com_GetFFotDData(&size) != nullptr, c.fetched);
    // A refused file must look the same as no patch at all: no data, no header, size 0 and the
    // version 0x7FFF.
    if (!c.fetched) {
      EXPECT_EQ(size, 0);
      EXPECT_EQ(Com_GetFFotDHeader(&size), nullptr);
      EXPECT_EQ(Com_GetFFotDVersion(), 0x7FFF);
    }
  }
}

TEST_F(PatchFetchTest, NewAcquireResetsAFinishedFetch) {
  Want(5, 100);
  // A repeat while the fetch is pending keeps it (only the build id is taken).
  Com_SetFFotDVersion(6, 101);
  EXPECT_EQ(Com_GetFFotDState()->wantedVersion, 5);
  EXPECT_EQ(Com_GetFFotDState()->buildId, 101);
  // A fetch that is still pending cannot be reset, and the call says so by returning false.
  EXPECT_FALSE(Com_ResetFFotDFetch());

  Com_ResetFFotDStateForTest();
  Com_SetFFotDOnlineOps(&kFakeOps);
  // The lobby asked for version 5, but the file itself says 31. The repeat below is matched
  // against the file's version, which is why naming 31 changes nothing.
  FetchWith(PatchFile(31, "", "QZff0100", 40));
  ASSERT_TRUE(Com_GetFFotDState()->fetched);
  // The same version and build: nothing changes.
  Com_SetFFotDVersion(31, 100);
  EXPECT_TRUE(Com_GetFFotDState()->fetched);
  // Another version: the fetch starts over.
  Com_SetFFotDVersion(32, 100);
  EXPECT_FALSE(Com_GetFFotDState()->fetched);
  EXPECT_TRUE(Com_GetFFotDState()->pending);
  EXPECT_EQ(Com_GetFFotDState()->wantedVersion, 32);
  // The attempt count starts again at 0, so the new version does not inherit the back-off of the
  // old one.
  EXPECT_EQ(Com_GetFFotDState()->attempts, 0);
  EXPECT_EQ(Com_GetFFotDVersionReported(), 0x7FFE);
}

TEST_F(PatchFetchTest, ChecksumSeedAndRequestTag) {
  Com_SetTableChecksumSeed(-77);
  EXPECT_EQ(Com_GetTableChecksumSeed(), -77);
  // This is the tag the request has after SetUp constructs it, before any download has started.
  EXPECT_STREQ(Com_GetFFotDState()->request.tag, "unknown");
}
}  // namespace
