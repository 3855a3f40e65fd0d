// The aggregate playlist file: its reader, the fetch from the test lobby server's publisher
// storage, the size limit, the fatal paths of the first fetch and the switch by version.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dvar.h"
#include "core/error.h"
#include "live/live_lobby_fixture.h"
#include "live/live_storage.h"
#include "storage_writer/storage_files.h"

namespace {

using storage_files::Bytes;

// Packs playlist texts into aggregate files, serves them from the test lobby server and checks
// what the live storage code loads. The LivePlaylistFile tests call the reader and the retry
// functions directly, while LivePlaylistTest runs frames until a fetch has ended. The wanted file
// name is held in the playlistAggrFilename dvar, and changing it to another name starts a new
// fetch. Each fetch reaches the server as service 10, task 7, which the tests count or answer with
// scripted replies. Tests that catch an error with QzTest_Unwound must reset the error state
// afterwards.
std::string Text(const uint8_t* p) { return reinterpret_cast<const char*>(p); }

// Stores the low byte first: 0xFFF0 at offset 8 puts 0xF0 at 8 and 0xFF at 9. Bits above the
// sixteenth are dropped, and both bytes must already exist in the vector.
void PutU16(Bytes* b, size_t at, uint32_t v) {
  (*b)[at] = static_cast<uint8_t>(v);
  (*b)[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A playlist text that parses: the marker line first, then one game type and one playlist.
std::string Valid(const std::string& marker) {
  // The marker has to end in a newline, or it would run into the game type line. Giving each file
  // its own marker lets a test tell from the loaded text which file arrived.
  return marker + "gametype war\nscript war\nname english War\nplaylist 1\nmp_stadium,war,1\n";
}

Bytes Aggregate(const std::string& text, const std::vector<std::string>& entries = {}) {
  Bytes file;
  // EXPECT is used because an ASSERT cannot return from a function that has a result; after a
  // failure the caller gets the file as it stands.
  EXPECT_TRUE(storage_files::Aggregate(text, entries, &file));
  return file;
}

TEST(LivePlaylistFile, TheReaderChecksTheTableAgainstTheFileAndWantsWholeStreams) {
  Bytes good = Aggregate("version 3\n", {"first entry", "second entry"});
  uint8_t out[64];
  std::memset(out, 0, sizeof(out));
  // Entry -1 is the playlist text and entries count from 0. The result is the inflated length, 10
  // for "version 3\n" with its newline.
  EXPECT_EQ(LiveStorage_InflateAggregateEntry(good.data(), good.size(), -1, out, sizeof(out)), 10u);
  EXPECT_EQ(Text(out), "version 3\n");
  // Text reads up to a zero byte, so the buffer is cleared again to end the string and to remove
  // the first text.
  std::memset(out, 0, sizeof(out));
  EXPECT_EQ(LiveStorage_InflateAggregateEntry(good.data(), good.size(), 1, out, sizeof(out)), 12u);
  EXPECT_EQ(Text(out), "second entry");

  struct Case {
    const char* what;
    Bytes file;
    int32_t entry;
    uint32_t capacity;
  };
  // Each damaged file is a copy of the good one with a single change, so a refusal can be traced
  // to that change.
  Bytes version2 = good;
  PutU16(&version2, 0, 2);
  Bytes textPastEnd = good;
  // The field at offset 4 is the length of the text stream. A length equal to the whole file must
  // run past the end, since the stream starts after the header.
  PutU16(&textPastEnd, 4, static_cast<uint32_t>(good.size()));
  Bytes entryPastEnd = good;
  PutU16(&entryPastEnd, 8, 0xFFF0);
  Bytes cutStream = good;
  // With one byte less the stream lacks its end, and the reader must refuse it even if the text
  // could already be inflated.
  PutU16(&cutStream, 4, (good[4] | good[5] << 8) - 1u);
  Bytes garbage = good;
  // The field at offset 2 says where the text stream starts; flipping all bits of its first byte
  // spoils the stream while the table stays valid.
  garbage[good[2] | good[3] << 8] ^= 0xFF;
  // The file has two entries, so 40 lies beyond the table, and -2 lies below the -1 that means the
  // text. Room for 9 bytes is one short of the 10-byte text.
  Case cases[] = {
      {"format version 2", version2, -1, 64},
      {"header of 7 bytes", Bytes(good.begin(), good.begin() + 7), -1, 64},
      {"text past the end", textPastEnd, -1, 64},
      {"entry past the end", entryPastEnd, 0, 64},
      {"entry row past the end", good, 40, 64},
      {"entry below the text", good, -2, 64},
      {"stream without its end", cutStream, -1, 64},
      {"damaged stream", garbage, -1, 64},
      {"more text than room", good, -1, 9},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LiveStorage_InflateAggregateEntry(c.file.data(), static_cast<uint32_t>(c.file.size()), c.entry, out,
                                                c.capacity),
              0u)
        << c.what;
}

// The delay is two to the power of the attempt, cut to the limit, and a retry is due once the
// elapsed time reaches it. Attempt 3 gives 8, so 7 is too early and 8 is due; attempt 6 would give
// 64 and is cut to 60. Attempt 16 with a high limit gives 65536, which must not wrap at 16 bits.
TEST(LivePlaylistFile, TheRetryGateDoublesUpToItsLimit) {
  struct Case {
    uint32_t elapsed, attempt, limit;
    bool due;
    int32_t cap;
  } cases[] = {
      {0, 0, 60, false, 1},       {1, 0, 60, true, 1},        {1, 1, 60, false, 2},       {2, 1, 60, true, 2},
      {7, 3, 60, false, 8},       {8, 3, 60, true, 8},        {31, 5, 60, false, 32},
      {59, 6, 60, false, 60},     {60, 6, 60, true, 60},      {60, 16, 60, true, 60},
      {65535, 16, 100000, false, 65536}, {65536, 16, 100000, true, 65536},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Live_IsRetryDue(c.elapsed, c.attempt, c.limit), c.due) << c.elapsed << " " << c.attempt;
    EXPECT_EQ(Live_CapRetryDelay(c.attempt, c.limit), c.cap) << c.attempt << " " << c.limit;
  }
}

class LivePlaylistTest : public LiveLobbyTest {
 protected:
  // Frames until the playlists are loaded (false on time-out).
  bool Loaded() {
    // Playlists stay loaded through a refused refetch, so the loaded flag alone would not show
    // that a fetch is still running.
    return FramesUntil([] {
      return LiveStorage_ArePlaylistsLoaded() && !LiveStorage_IsPlaylistFetchPending();
    });
  }
  std::string LoadedText() { return Text(PlaylistText()); }
  // Counts the requests for exactly this name that have reached the server.
  int Fetches(const std::string& name) {
    int n = 0;
    for (const lobby_server::ReceivedTask& t : lobbyServer_.tasks()) {
      std::string params(t.parameters.begin(), t.parameters.end());
      // The zero byte after the name is part of the search, so "playlists_tu7.aggr" does not also
      // count requests for "playlists_tu7.aggr12".
      if (t.service == 10 && t.task == 7 && params.find(name + '\0') != std::string::npos) ++n;
    }
    return n;
  }
};

TEST_F(LivePlaylistTest, TheSamplePlaylistIsFetchedAndInflatedOnceLoggedOn) {
  EXPECT_FALSE(LiveStorage_IsReadyForHost());
  ASSERT_TRUE(Loaded());
  EXPECT_STREQ(LiveStorage_GetRequestedPlaylistName(), "playlists_tu7.aggr");
  EXPECT_NE(LoadedText().find("version 1\n"), std::string::npos);
  EXPECT_NE(LoadedText().find("mp_stadium,war,1"), std::string::npos);
  // The playlists alone do not settle readiness for a host, so the test waits for the server time
  // as well before expecting it.
  ASSERT_TRUE(FramesUntil([] { return LiveStorage_HasServerTime(); }));
  EXPECT_TRUE(LiveStorage_IsReadyForHost());
  EXPECT_EQ(Fetches("playlists_tu7.aggr"), 1);
}

TEST_F(LivePlaylistTest, AnotherVersionIsFetchedByItsFileNameAndTheSameVersionIsKept) {
  lobbyServer_.putPublisherFile("playlists_tu7.aggr12", Aggregate(Valid("version 12\n")));
  ASSERT_TRUE(Loaded());
  // The loaded playlists' version (the sample's, 1) asks for nothing new.
  LiveStorage_SelectPlaylistVersion(1);
  EXPECT_FALSE(LiveStorage_IsPlaylistFileChanged());
  EXPECT_STREQ(Dvar_GetStringByName("playlistAggrFilename"), "playlists_tu7.aggr");

  // The version number is appended to the base name, so 12 asks for "playlists_tu7.aggr12". The
  // file counts as changed until the new one has loaded.
  LiveStorage_SelectPlaylistVersion(12);
  EXPECT_STREQ(Dvar_GetStringByName("playlistAggrFilename"), "playlists_tu7.aggr12");
  EXPECT_TRUE(LiveStorage_IsPlaylistFileChanged());
  ASSERT_TRUE(FramesUntil([this] { return LoadedText() == Valid("version 12\n"); }));
  EXPECT_FALSE(LiveStorage_IsPlaylistFileChanged());
  EXPECT_STREQ(LiveStorage_GetRequestedPlaylistName(), "playlists_tu7.aggr12");
  EXPECT_EQ(Fetches("playlists_tu7.aggr12"), 1);
}

TEST_F(LivePlaylistTest, AnOperatorRenamingTheFileRefetches) {
  lobbyServer_.putPublisherFile("other.aggr", Aggregate(Valid("// other\n")));
  ASSERT_TRUE(Loaded());
  // Names are compared ignoring case: the same name in capitals asks for nothing.
  Dvar_SetStringByName("playlistAggrFilename", "PLAYLISTS_TU7.AGGR");
  EXPECT_FALSE(LiveStorage_IsPlaylistFetchPending());
  Dvar_SetStringByName("playlistAggrFilename", "other.aggr");
  // The change is noticed as soon as the dvar is set, before another frame runs.
  EXPECT_TRUE(LiveStorage_IsPlaylistFetchPending());
  ASSERT_TRUE(FramesUntil([this] { return LoadedText() == Valid("// other\n"); }));
}

TEST_F(LivePlaylistTest, ARefetchOfAMissingVersionKeepsTheLoadedPlaylists) {
  ASSERT_TRUE(Loaded());
  std::string before = LoadedText();
  LiveTest_Capture capture;
  // The server has no file for version 13, so this refetch must fail while older playlists are in
  // use.
  LiveStorage_SelectPlaylistVersion(13);
  ASSERT_TRUE(FramesUntil([&] {
    return capture.text().find("Playlist version change refused: playlists_tu7.aggr13 is not available, keeping "
                               "playlists_tu7.aggr\n") != std::string::npos;
  }));
  EXPECT_NE(capture.text().find("Unable to retrieve playlist [error code QV_NO_FILE]\n"), std::string::npos);
  EXPECT_TRUE(LiveStorage_ArePlaylistsLoaded());
  EXPECT_EQ(LoadedText(), before);
  // The dvar returns to the name of the loaded file, so the file no longer counts as changed.
  EXPECT_STREQ(Dvar_GetStringByName("playlistAggrFilename"), "playlists_tu7.aggr");
  EXPECT_FALSE(LiveStorage_IsPlaylistFileChanged());
}

TEST_F(LivePlaylistTest, WithoutTheFirstFileTheServerBails) {
  lobbyServer_.removePublisherFile("playlists_tu7.aggr");
  LiveTest_Capture capture;
  // The condition never holds, so frames run until the fatal error stops them or the time runs
  // out. Without a fatal error the message would be empty and the comparison would fail.
  std::string fatal = QzTest_FatalMessage([this] { FramesUntil([] { return false; }, 3000); });
  EXPECT_EQ(fatal, "Dedicated server bailing due to not being able to load playlist file: playlists_tu7.aggr\n");
  EXPECT_NE(capture.text().find("Unable to retrieve playlist [error code QV_NO_FILE]\n"), std::string::npos);
}

TEST_F(LivePlaylistTest, AnotherServiceErrorIsNamedByItsCode) {
  lobby_server::Reply refused;
  refused.kind = lobby_server::Reply::ERROR;
  refused.error = 700;
  // The scripted reply takes the place of the stored file. A missing file is reported by name as
  // QV_NO_FILE, whereas this error is printed as its number, 700.
  lobbyServer_.script(10, 7, refused);
  LiveTest_Capture capture;
  std::string fatal = QzTest_FatalMessage([this] { FramesUntil([] { return false; }, 3000); });
  EXPECT_EQ(fatal, "Dedicated server bailing due to not being able to load playlist file: playlists_tu7.aggr\n");
  EXPECT_NE(capture.text().find("Unable to retrieve playlist [error code 700]\n"), std::string::npos);
}

TEST_F(LivePlaylistTest, ALobbyDropDuringTheFetchIsNoRefusalAndTheFetchRunsAgain) {
  lobby_server::Reply silent;
  silent.kind = lobby_server::Reply::SILENT;
  // A request that gets no answer stays open, which leaves time to drop the connection in the
  // middle of the fetch.
  lobbyServer_.script(10, 7, silent);
  // The drop must wait until the server has seen the request, or it would not fall within the
  // fetch.
  ASSERT_TRUE(FramesUntil([this] { return Fetches("playlists_tu7.aggr") == 1; }));
  lobbyServer_.dropConnection();
  // Waits for the client to notice the drop, then runs on for a while so that a wrongly raised
  // fatal error would have time to appear.
  std::string fatal = QzTest_FatalMessage([this] {
    FramesUntil([] { return Live_GetConnectState() != LIVE_CONNECT_CONNECTED; });
    FramesUntil([] { return false; }, 300);
  });
  EXPECT_EQ(fatal, "");
  EXPECT_FALSE(LiveStorage_ArePlaylistsLoaded());
  lobby_server::Reply file;
  file.results = lobby_server::Results(1, 1, lobby_wire::Writer().blob(Aggregate(Valid("// again\n"))).bytes());
  // From here on the request is answered with a file, so the repeated fetch can finish. Its marker
  // shows that the text came from this reply.
  lobbyServer_.script(10, 7, file);
  // The longer time-out covers both the new connection and the repeated fetch.
  ASSERT_TRUE(FramesUntil([this] { return LiveStorage_ArePlaylistsLoaded() && LoadedText() == Valid("// again\n"); }, 20000));
}

TEST_F(LivePlaylistTest, TheDownloadHoldsAtMost61440Bytes) {
  struct Case {
    size_t size;
    const char* fatal;  // null: loads
  } cases[] = {{61440, nullptr}, {61441, ERR_LITERAL "Insufficient space for playlists"}};
  for (const Case& c : cases) {
    Bytes file = Aggregate(Valid("// padded\n"));
    file.resize(c.size, 0xAB);  // the bytes after the text belong to no entry
    lobbyServer_.putPublisherFile("playlists_tu7.aggr", file);
    // Forgets the playlists loaded by the case before, so the oversized file also meets a first
    // fetch.
    LiveStorage_ResetForTest();
    bool unwound = QzTest_Unwound([this] { Loaded(); });
    if (!c.fatal) {
      EXPECT_FALSE(unwound) << c.size;
      EXPECT_EQ(LoadedText(), Valid("// padded\n"));
    } else {
      ASSERT_TRUE(unwound) << c.size;
      EXPECT_EQ(Com_GetErrorKind(), ERR_FATAL);
      EXPECT_STREQ(Com_GetErrorMessage(), c.fatal);
      // The caught error stays recorded until it is reset, so it is cleared once its kind and
      // message have been checked.
      Com_ResetErrorStateForTest();
    }
  }
}

TEST_F(LivePlaylistTest, AFileThatDoesNotInflateIsFatal) {
  Bytes file = Aggregate("text\n");
  // The reader refuses format version 2 and returns 0, which the first fetch must turn into a
  // fatal error.
  PutU16(&file, 0, 2);
  lobbyServer_.putPublisherFile("playlists_tu7.aggr", file);
  ASSERT_TRUE(QzTest_Unwound([this] { Loaded(); }));
  EXPECT_EQ(Com_GetErrorKind(), ERR_FATAL);
  EXPECT_STREQ(Com_GetErrorMessage(), ERR_LITERAL "Couldn't decompress aggregate playlist file into buffer.\n");
  EXPECT_FALSE(LiveStorage_ArePlaylistsLoaded());
  Com_ResetErrorStateForTest();
}

}  // namespace
