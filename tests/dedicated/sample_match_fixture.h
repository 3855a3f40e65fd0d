#pragma once
// The real server on the sample back end, acquired by tools/lobby_host for the free-for-all on
// the sample arena, with tools/test_client members joining from the lobby's slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

class SampleMatchFixture : public ServerProcessFixture {
 protected:
  explicit SampleMatchFixture(const char* homePrefix) : ServerProcessFixture(homePrefix) {}

  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }
  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // The text after `key` on the last line of `out` that holds it, up to the next space or end
  // of line.
  static std::string LastValue(const std::string& out, const std::string& key) {
    const size_t at = out.rfind(key);
    if (at == std::string::npos) return "";
    const size_t from = at + key.size();
    return out.substr(from, out.find_first_of(" \n", from) - from);
  }

  // Starts the server on the sample back end with the extra settings; false (and the reason in
  // skipped_) when the back end cannot run here.
  bool StartServer(const std::vector<std::string>& settings) {
    std::string why;
    if (!backEnd_.Start(home_, &why)) {
      skipped_ = why;
      return false;
    }
    std::vector<std::string> args = backEnd_.ServerArgs();
    args.insert(args.end(), settings.begin(), settings.end());
    StartProgram(std::string(QZ_BINARY_DIR) + "/bin/qz_ds", args);
    EXPECT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
    EXPECT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
    server_ = "127.0.0.1:" + std::to_string(gamePort_);
    return !HasFailure();
  }

  // The lobby host acquires the server with its own arguments and starts the free-for-all.
  bool Acquire(ToolProcess* host, const std::vector<std::string>& hostArgs) {
    std::vector<std::string> args = {"--map", "mp_stadium", "--rotation", "1"};
    args.insert(args.end(), hostArgs.begin(), hostArgs.end());
    EXPECT_TRUE(host->Start("qz_lobby_host", PeerArgs(args), home_));
    EXPECT_TRUE(Await(*host, "ACQUIRED 0x", 60000)) << host->Output() << Output();
    challenge_ = LastValue(host->Output(), "ACQUIRED ");
    EXPECT_TRUE(WaitFor("Spawn map (mp_stadium, dm) complete.\n")) << Output();
    return !HasFailure();
  }

  // A member of the lobby's slot connects and plays (its client's extra arguments after the
  // common ones); returns its client number.
  int32_t Join(ToolProcess* member, int32_t slot, const std::string& xuid, const std::string& seconds,
               const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {"--seconds", seconds, "--guid", "guid" + xuid, "--name",
                                     "Member" + std::to_string(slot), "--checksum", checksum_, "--info", "xuid=" + xuid};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_TRUE(member->Start("qz_test_client", PeerArgs(args), home_));
    EXPECT_TRUE(Await(*member, "READY")) << member->Output();
    member->Send("intro " + challenge_ + " " + std::to_string(slot) + " " + xuid);
    EXPECT_TRUE(Await(*member, "LOBBY 8\n")) << member->Output() << Output();
    member->Send("challenge");
    EXPECT_TRUE(Await(*member, "CHALLENGE ")) << member->Output();
    member->Send("connect");
    if (checksum_ == "0") {
      // The first attempt learns the data checksum of this build from its refusal.
      const std::string marker = "rejected connect from checksum 0 (should be ";
      EXPECT_TRUE(WaitFor(marker)) << Output();
      const std::string out = Output();
      const size_t from = out.rfind(marker) + marker.size();
      checksum_ = out.substr(from, out.find(')', from) - from);
      member->Send("info checksum=" + checksum_);
      member->Send("connect");
    }
    EXPECT_TRUE(Await(*member, "GAMESTATE map=mp_stadium gametype=dm client=")) << member->Output() << Output();
    EXPECT_TRUE(Await(*member, "SNAPSHOT 10 ")) << member->Output() << Output();
    return std::atoi(LastValue(member->Output(), "gametype=dm client=").c_str());
  }

  SampleBackEnd backEnd_;
  std::string skipped_;
  std::string id_, key_, server_, challenge_, checksum_ = "0";
};
