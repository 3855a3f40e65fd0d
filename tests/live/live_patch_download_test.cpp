// The patch of the day from the test lobby server's publisher storage: the file the lobby
// names is downloaded into the patch buffer, a missing one ends the fetch with its message,
// and a file with no zone in it is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/patch_fetch.h"
#include "live/live_lobby_fixture.h"
#include "live/live_test_support.h"
#include "online/qvNet/qvNetImpl.h"

namespace {

constexpr int32_t kBuild = 42;
constexpr int32_t kVersion = 7;
const char kFileName[] = "ffotd-ds-3.8.42-7.ff";

class LivePatchDownloadTest : public LiveLobbyTest {
 protected:
  void SetUp() override {
    LiveLobbyTest::SetUp();
    Com_ResetFFotDStateForTest();
    Com_ConstructFFotDRequest();
    // Loopback has no discovery server: the public address is the game socket's own.
    vlSetStartParamsHookForTest([](qvNetStartParams* params) {
      params->m_publicAddress = qvAddr(("127.0.0.1:" + std::to_string(params->m_port)).c_str());
      params->m_natType = 1;
      params->m_UPnPConfig.disabled = true;
    });
  }
  void TearDown() override {
    Com_DestroyFFotDRequest();
    Com_ResetFFotDStateForTest();
    vlSetStartParamsHookForTest(nullptr);
    LiveLobbyTest::TearDown();
  }
  void Online() {
    ASSERT_TRUE(FramesUntil([] { return Live_GetConnectState() == LIVE_CONNECT_CONNECTED && vlIsNetworkStarted(); }));
  }
  // A file of the current layout: version, header length, header, then the zone.
  static lobby_wire::Bytes PatchFile(const std::string& header, const std::string& zone) {
    // Sized once and filled: growing a four-byte vector, the optimised build saw a copy past it.
    lobby_wire::Bytes out(4 + header.size() + zone.size(), 0);
    out[0] = 40;
    out[2] = static_cast<uint8_t>(header.size());
    std::copy(header.begin(), header.end(), out.begin() + 4);
    std::copy(zone.begin(), zone.end(), out.begin() + 4 + static_cast<std::ptrdiff_t>(header.size()));
    return out;
  }
};

TEST_F(LivePatchDownloadTest, TheNamedFileIsDownloadedIntoThePatchBuffer) {
  std::string zone = std::string("QZff0100") + std::string(3000, 'z');
  lobbyServer_.putPublisherFile(kFileName, PatchFile("hdr", zone));
  Online();
  LiveTest_Capture capture;
  Com_SetFFotDVersion(kVersion, kBuild);
  ASSERT_TRUE(FramesUntil([] { return Com_IsFFotDResolved(); })) << capture.text();
  int32_t size = 0;
  const uint8_t* data = Com_GetFFotDData(&size);
  ASSERT_NE(data, nullptr) << capture.text();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(size)), zone);
  EXPECT_EQ(Com_GetFFotDVersion(), 40);
  EXPECT_NE(capture.text().find("Fetched FFotD\n"), std::string::npos) << capture.text();
}

TEST_F(LivePatchDownloadTest, AMissingFileEndsTheFetchWithItsMessage) {
  lobbyServer_.removePublisherFile(kFileName);
  Online();
  LiveTest_Capture capture;
  Com_SetFFotDVersion(kVersion, kBuild);
  ASSERT_TRUE(FramesUntil([] { return Com_IsFFotDResolved(); })) << capture.text();
  int32_t size = 0;
  EXPECT_EQ(Com_GetFFotDData(&size), nullptr);
  EXPECT_NE(capture.text().find("No FFotD\n"), std::string::npos) << capture.text();
  EXPECT_EQ(Com_GetFFotDState()->attempts, 1);
}

TEST_F(LivePatchDownloadTest, AFileWithoutASignedZoneIsRefused) {
  lobbyServer_.putPublisherFile(kFileName, PatchFile("", "not a zone at all"));
  Online();
  LiveTest_Capture capture;
  Com_SetFFotDVersion(kVersion, kBuild);
  ASSERT_TRUE(FramesUntil([] { return Com_IsFFotDResolved(); })) << capture.text();
  int32_t size = 0;
  EXPECT_EQ(Com_GetFFotDData(&size), nullptr);
  EXPECT_NE(capture.text().find("FFotD is not a signed fastfile\n"), std::string::npos) << capture.text();
}

}  // namespace
