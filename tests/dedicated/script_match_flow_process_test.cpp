// The match flow from script in the real server: a game whose player-connect callback kicks
// the player with a text of its own, or ends the match. The member hears the kick's text; the
// lobby host is told that the game ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/sample_back_end.h"
#include "common/server_process_fixture.h"
#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;

// Two seconds after a player connects (it is playing by then), the player-connect callback
// (#7648) kicks self's number with a kick text of its own, or ends the match.
const std::string kWaitTwoSeconds = "  159 2\n  121\n";
const std::string kKickSelf = kWaitTwoSeconds + "  83 \"EXE_PLAYERKICKED_INACTIVE\"\n  65\n  168 " +
                              std::to_string(0x81AC) + "\n  28 " + std::to_string(0x132) + "\n  105\n";
const std::string kEndGame = kWaitTwoSeconds + "  26 " + std::to_string(0x160) + "\n  105\n";

// The sample callbacks with the player-connect callback's body replaced.
std::string CallbacksWithConnect(const std::string& body) {
  std::ifstream in(fs::path(QZ_SOURCE_DIR) / "content/scripts/callbacks.asm");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The body goes last in the connect callback, after whatever the sample does there: before
  // the callback's final end instruction.
  const size_t start = text.find("function #7648\n");
  if (start == std::string::npos) return "";
  size_t next = text.find("\nfunction ", start + 1);
  if (next == std::string::npos) next = text.size();
  const size_t end = text.rfind("\n  52\n", next);
  if (end == std::string::npos || end < start) return "";
  return text.insert(end + 1, body);
}

class ScriptMatchFlowProcess : public ServerProcessFixture {
 protected:
  ScriptMatchFlowProcess() : ServerProcessFixture("qz_script_flow_") {}

  // The program with every sample zone, its script zone assembled again with the callbacks.
  bool MakeProgram(const std::string& connectBody, fs::path* binary, std::string* why) {
    const fs::path folder = home_ / "program";
    fs::create_directories(folder);
    const fs::path bin = fs::path(QZ_BINARY_DIR) / "bin";
    std::error_code linkError;
    fs::create_hard_link(bin / "qz_ds", folder / "qz_ds", linkError);
    if (linkError) fs::copy_file(bin / "qz_ds", folder / "qz_ds");
    for (const auto& entry : fs::directory_iterator(bin))
      if (entry.path().extension() == ".ff" && entry.path().filename() != "common_core_mp.ff")
        fs::copy_file(entry.path(), folder / entry.path().filename());
    const std::string callbacks = CallbacksWithConnect(connectBody);
    if (callbacks.empty()) {
      *why = "the sample callbacks have no player-connect callback";
      return false;
    }
    std::ofstream(home_ / "callbacks.asm") << callbacks;
    const fs::path scripts = fs::path(QZ_SOURCE_DIR) / "content/scripts";
    const fs::path key = fs::path(QZ_PUBLIC_KEY).parent_path() / "fastfile_private.der";
    ToolProcess asm_;
    if (!asm_.Start("qz_script_asm",
                    {"common_core_mp", folder.string(), "--key", key.string(),
                     "912=" + (scripts / "trigger.asm").string(), "913=" + (scripts / "structs.asm").string(),
                     "1467=" + (home_ / "callbacks.asm").string(),
                     "maps/mp/gametypes/war=" + (scripts / "war.asm").string(),
                     "maps/mp/gametypes/dm=" + (scripts / "dm.asm").string(),
                     "maps/mp/mp_stadium=" + (scripts / "mp_stadium.asm").string()},
                    home_) ||
        asm_.WaitExit() != 0) {
      *why = "the script assembler failed: " + asm_.Output();
      return false;
    }
    *binary = folder / "qz_ds";
    return true;
  }

  std::vector<std::string> PeerArgs(std::vector<std::string> more) const {
    std::vector<std::string> args = {"--connect", server_, "--id", id_, "--key", key_};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  bool Await(ToolProcess& tool, const std::string& text, uint32_t timeoutMs = 20000) {
    return tool.WaitFor(text, timeoutMs, [this] { Plat_ReadChildOutput(child_, 10, output_.data(), output_.size()); });
  }

  // Starts the server with the callback body, acquires it for a lobby host and brings one
  // member into the game.
  void Play(const std::string& connectBody) {
    std::string why;
    if (!backEnd_.Start(home_, &why)) GTEST_SKIP() << why;
    fs::path binary;
    ASSERT_TRUE(MakeProgram(connectBody, &binary, &why)) << why;
    StartProgram(binary.string(), backEnd_.ServerArgs());
    ASSERT_TRUE(WaitFor("Host called vlCreateSessionComplete and got sessionId ")) << Output();
    ASSERT_TRUE(backEnd_.SessionCredentials(&id_, &key_)) << Output();
    server_ = "127.0.0.1:" + std::to_string(gamePort_);
    release_ = (home_ / "release").string();
    ASSERT_TRUE(host_.Start("qz_lobby_host",
                            PeerArgs({"--map", "mp_stadium", "--release-when", release_, "--seconds", "150",
                                      "--member", "0:1001", "--member", "1:1002"}),
                            home_));
    ASSERT_TRUE(Await(host_, "ACQUIRED 0x", 60000)) << host_.Output() << Output();
    std::string out = host_.Output();
    const size_t at = out.find("ACQUIRED ") + 9;
    const std::string challenge = out.substr(at, out.find('\n', at) - at);
    ASSERT_TRUE(WaitFor("Spawn map (mp_stadium, war) complete.\n")) << Output();
    ASSERT_TRUE(member_.Start("qz_test_client", PeerArgs({"--seconds", "120", "--info", "xuid=1002"}), home_));
    ASSERT_TRUE(Await(member_, "READY")) << member_.Output();
    member_.Send("intro " + challenge + " 1 1002");
    ASSERT_TRUE(Await(member_, "LOBBY 8\n")) << member_.Output() << Output();
    member_.Send("challenge");
    ASSERT_TRUE(Await(member_, "CHALLENGE ")) << member_.Output();
    member_.Send("connect");
    const std::string marker = "rejected connect from checksum 0 (should be ";
    ASSERT_TRUE(WaitFor(marker)) << Output();
    out = Output();
    const size_t c = out.rfind(marker) + marker.size();
    member_.Send("info checksum=" + out.substr(c, out.find(')', c) - c));
    member_.Send("connect");
    ASSERT_TRUE(Await(member_, "CONNECT_RESPONSE\n")) << member_.Output() << Output();
  }
  void Finish() {
    member_.Send("quit");
    member_.WaitExit();
    std::ofstream(release_) << "";
    host_.WaitExit();
    Plat_WriteChildInput(child_, "quit\n");
    WaitExit();
  }

  SampleBackEnd backEnd_;
  std::string id_, key_, server_;
  ToolProcess host_, member_;
  std::string release_;
};

TEST_F(ScriptMatchFlowProcess, AScriptKickDropsTheMemberWithItsText) {
  Play(kKickSelf);
  if (IsSkipped() || HasFatalFailure()) return;
  // The server's own kick: the client is told why, and the server says who was dropped.
  EXPECT_TRUE(Await(member_, "EXE_PLAYERKICKED_INACTIVE", 30000)) << member_.Output() << Output();
  EXPECT_TRUE(WaitFor("Removing xuid 3ea (clientNum 1) from session")) << Output();
  Finish();
}

TEST_F(ScriptMatchFlowProcess, AScriptEndingTheMatchIsReportedToTheLobby) {
  Play(kEndGame);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_TRUE(Await(host_, "GOT ServerGameEndedEvent\n", 30000)) << host_.Output() << Output();
  EXPECT_TRUE(WaitFor("Server game ended: 'EXE_MATCHENDED'")) << Output();
  Finish();
}

}  // namespace
