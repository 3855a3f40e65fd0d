// The real server answering the query tool on its query port, and a ping-echo server.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/server_process_fixture.h"
#include "platform/socket.h"
#include "platform/spawn.h"

namespace {

namespace fs = std::filesystem;

// Starts the real server from a program folder of its own and talks to it from outside, with the
// query tool and with a plain UDP socket. A test starts the server, waits for the log line that
// shows it is ready, runs Tool, and picks the reply apart with Has and Block. The tool's exit code
// separates answered runs (0) from unanswered ones (1). Each test ends by writing "quit" to the
// server and expecting exit code 0, so a server that fell over on a request would be noticed.
class QueryProcess : public ServerProcessFixture {
 protected:
  QueryProcess() : ServerProcessFixture("qz_query_process_") {}

  void SetUp() override {
    // The base fixture is set up first, before the program folder is made. The server later writes
    // its identity files under that folder.
    ServerProcessFixture::SetUp();
    program_ = MakeProgramFolder();
  }

  // The query port is the one the fixture claims for the server (queryPort_).
  void Start(std::vector<std::string> args) {
    // Binds the query port to loopback, the address that Tool sends to.
    args.insert(args.end(), {"+set", "query_address", "127.0.0.1"});
    StartProgram((program_ / "qz_ds").string(), args);
  }

  // Runs the query tool against the server; its output and exit code.
  std::string Tool(std::vector<std::string> args, int32_t* exitCode) {
    // The common options come first and the caller's words and commands after them. The strings in
    // store must outlive argv, which only points into them.
    std::vector<std::string> store = {(fs::path(QZ_BINARY_DIR) / "bin" / "qz_query").string(), "--server",
                                      "127.0.0.1:" + std::to_string(queryPort_), "--timeout", "1500"};
    store.insert(store.end(), args.begin(), args.end());
    std::vector<const char*> argv;
    for (auto& a : store) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    PlatChild* tool = Plat_SpawnChild(argv.data(), home_.c_str());
    EXPECT_NE(tool, nullptr);
    if (!tool) return "";
    std::string out(1 << 16, '\0');
    *exitCode = -1000;
    // The exit code is preset to -1000, which is neither 0 nor 1, so a tool that never delivers a
    // code cannot pass for one that did.
    EXPECT_TRUE(Plat_WaitChild(tool, 30000, out.data(), out.size(), exitCode));
    Plat_ReleaseChild(tool);
    return std::string(out.c_str());
  }

  static bool Has(const std::string& out, const std::string& line) { return out.find(line) != std::string::npos; }

  // The indented "name = value" lines of one reply block.
  static std::vector<std::string> Block(const std::string& out, const std::string& header) {
    // Finds the first occurrence of the header, skips the rest of its line, then collects lines
    // for as long as they start with two spaces. The indent and the newline are removed: "REPLY
    // x\n  a = 1\n  b = 2\nEMPTY" gives {"a = 1", "b = 2"}. The header may be just the beginning
    // of its line. A header that is absent gives an empty list.
    std::vector<std::string> lines;
    size_t at = out.find(header);
    if (at == std::string::npos) return lines;
    at = out.find('\n', at) + 1;
    while (at < out.size() && out.compare(at, 2, "  ") == 0) {
      size_t end = out.find('\n', at);
      lines.push_back(out.substr(at + 2, end - at - 2));
      at = end + 1;
    }
    return lines;
  }

  fs::path program_;
};

TEST_F(QueryProcess, EveryCommandAnswersTheTool) {
  // These three ids are read back below: the server id from the info, status and binary replies,
  // the other two from the binary one.
  Start({"serverid:4242", "dcid:105", "hwid:77"});
  ASSERT_TRUE(WaitFor("Changing state 'DSLStateNone' -> 'DSLStateInited'\n")) << Output();

  // The server keeps its own word beside its identity and says where, never what.
  fs::path wordFile = program_ / "identities" / "4242" / "query_word.txt";
  ASSERT_TRUE(Has(Output(), "Query access word is kept in '" + wordFile.string() + "'\n")) << Output();
  std::string word;
  // Reads the first line without its newline, so the size check that follows counts only the word
  // itself.
  ASSERT_TRUE(std::getline(std::ifstream(wordFile), word));
  ASSERT_EQ(word.size(), 8u);
  // Exactly owner read and write (0600): masking with perms::all makes extra group or other bits
  // fail the comparison too.
  EXPECT_EQ(fs::status(wordFile).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(Has(Output(), word)) << Output();

  int32_t code = 0;
  std::string out = Tool({"--word-file", wordFile.string(), "all"}, &code);
  // No map runs: the server sends no player list and no client ids, which the tool tells apart
  // from a failure because the other commands were answered.
  EXPECT_EQ(code, 0) << out;

  const char* buildText = "11:42:08Jan 16 2014";
  // The build id is the CRC-32 of the build text without its closing zero: 8 characters of time
  // and 11 of date make the 19 given here.
  uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(buildText), 19));
  std::vector<std::string> info = Block(out, "REPLY info kind=100 ");
  std::vector<std::string> expectedInfo = {"party_maxplayers = 18", "protocol = 111", "build = 7",
                                           "buildid = " + std::to_string(crc), "clientCount = 0", "serverid = 4242"};
  // g_gametype and mapname are left out while their values are empty.
  std::vector<std::string> infoNoMap;
  // rfind(name, 0) gives 0 when the line starts with the name and a non-zero value otherwise, so
  // this keeps the lines that start with neither name.
  for (const std::string& l : info)
    if (l.rfind("g_gametype", 0) && l.rfind("mapname", 0)) infoNoMap.push_back(l);
  EXPECT_EQ(infoNoMap, expectedInfo) << out;

  std::vector<std::string> status = Block(out, "REPLY status kind=101 ");
  // Compares whole lines, so "serverid = 4242" would not be satisfied by a longer number that
  // merely begins the same way.
  auto has = [&status](const std::string& l) {
    for (const std::string& s : status)
      if (s == l) return true;
    return false;
  };
  EXPECT_TRUE(has("clientplatform = xb3")) << out;
  EXPECT_TRUE(has("serverid = 4242")) << out;
  EXPECT_TRUE(has("ffotd = 32766")) << out;
  EXPECT_TRUE(has("party_maxplayers = 18")) << out;
  ASSERT_FALSE(status.empty());
  // The uptime differs from run to run, so only its name and its place as the last line but one
  // are checked.
  EXPECT_EQ(status[status.size() - 2].rfind("uptime = ", 0), 0u) << out;

  EXPECT_TRUE(Has(out, "EMPTY players (no player is connected: the server sends no player list)\n")) << out;
  EXPECT_TRUE(Has(out, "REPLY ping kind=103 bytes=4\n")) << out;
  EXPECT_TRUE(Has(out, "  same = 1\n")) << out;
  EXPECT_TRUE(Has(out, "EMPTY ids (no player is connected: the server sends no client ids)\n")) << out;

  std::vector<std::string> binary = Block(out, "REPLY binary kind=104 bytes=27\n");
  ASSERT_EQ(binary.size(), 17u) << out;
  const std::vector<std::string> fixedFields = {"version = 6",         "max_clients = 18", "clients = 0", "",
                                                "map = 255",           "data_centre_id = 105",
                                                "hardware_id = 77",    "server_id = 4242", "acquired = 0",
                                                "timing_count = 4"};
  for (size_t i = 0; i < fixedFields.size(); ++i)
    if (!fixedFields[i].empty()) {
      EXPECT_EQ(binary[i], fixedFields[i]) << out;
    }
  EXPECT_EQ(binary[16], "build = 0") << out;

  // Refused requests: a wrong word, a request cut to 12 bytes, an unknown command.
  struct Case {
    std::vector<std::string> args;
    const char* line;
  };
  // Each of these must end with exit code 1 and name the unanswered command. In the last case the
  // player list is not reported as empty, because no other command in that run got an answer to
  // prove that the server is reachable.
  const Case refused[] = {
      {{"--word", "Pn7Lodex", "info"}, "NO REPLY info\n"},
      {{"--word-file", wordFile.string(), "--truncate", "12", "status"}, "NO REPLY status\n"},
      {{"--word-file", wordFile.string(), "raw:6"}, "NO REPLY raw:6\n"},
      // Nothing answered at all: an unanswered player list is no empty one.
      {{"--word", "Pn7Lodex", "info", "players"}, "NO REPLY players\n"},
  };
  for (const Case& c : refused) {
    out = Tool(c.args, &code);
    EXPECT_EQ(code, 1) << out;
    EXPECT_TRUE(Has(out, c.line)) << out;
  }
  // ... and the server answers on.
  out = Tool({"--word-file", wordFile.string(), "ping"}, &code);
  EXPECT_EQ(code, 0) << out;
  // Asks the server to stop by itself. The exit code shows whether it was still healthy after the
  // refused requests.
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(QueryProcess, AConfiguredWordWinsOverTheFile) {
  Start({"+set", "query_challenge", "Opsword"});
  ASSERT_TRUE(WaitFor("Changing state 'DSLStateNone' -> 'DSLStateInited'\n")) << Output();
  int32_t code = 0;
  std::string out = Tool({"--word", "Opsword", "info", "binary"}, &code);
  EXPECT_EQ(code, 0) << out;
  // No serverid was given on this command line, so the reply carries the placeholder instead of a
  // number.
  EXPECT_TRUE(Has(out, "  serverid = <noid>\n")) << out;
  EXPECT_FALSE(Has(Output(), "Query access word is kept in")) << Output();
  EXPECT_FALSE(fs::exists(home_ / "query_word.txt"));
  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
}

TEST_F(QueryProcess, PingEchoModeAnswersPingsAndEchoesSmallDatagrams) {
  Start({"pingServer:1", "+set", "query_challenge", "PingWord"});
  std::string netPort;
  // The fixture chose the port, so it is looked up in the stored arguments as the value that
  // follows "net_port".
  for (size_t i = 0; i + 1 < argStore_.size(); ++i)
    if (argStore_[i] == "net_port") netPort = argStore_[i + 1];
  // The ping socket is the second one opened (after the query socket).
  ASSERT_TRUE(WaitFor(":" + netPort + "\n")) << Output();
  std::string out = Output();
  size_t at = out.rfind("Opening IP socket: ");
  ASSERT_NE(at, std::string::npos) << out;
  // 19 is the length of "Opening IP socket: ". What follows it up to the line end is
  // "address:port", and rfind(':') below cuts off the port. The search for the heading runs from
  // the end of the log to get the latest socket opened.
  std::string where = out.substr(at + 19, out.find('\n', at) - at - 19);
  std::string host = where.substr(0, where.rfind(':'));
  // The log may show the name, while the address parser below is given dotted numbers.
  if (host == "localhost") host = "127.0.0.1";

  int32_t code = 0;
  std::string tool = Tool({"--word", "PingWord", "ping", "status", "info"}, &code);
  EXPECT_TRUE(Has(tool, "REPLY ping kind=103 bytes=4\n  echo = 71 7a 70 01\n")) << tool;
  EXPECT_TRUE(Has(tool, "NO REPLY status\n")) << tool;
  EXPECT_TRUE(Has(tool, "NO REPLY info\n")) << tool;

  // Datagrams to the ping socket: 32 bytes come back, 33 and 3000 do not, and the server
  // keeps echoing after them.
  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  // Port 0 lets the system choose a free port for the test's own socket.
  PlatSocketAddress any = Plat_SocketAddressAny(PLAT_AF_INET, 0);
  ASSERT_TRUE(Plat_SocketBind(s, &any));
  uint8_t ip[4];
  ASSERT_TRUE(Plat_ParseIPv4(host.c_str(), ip)) << host;
  PlatSocketAddress server = Plat_SocketAddressIPv4(ip, static_cast<uint16_t>(std::stoi(netPort)));
  // Sends n bytes of one value and returns what comes back, or an empty vector after 1500 ms of
  // silence or a failed read. Each call below uses a different fill value, so a late echo of an
  // earlier datagram would not match the next expectation.
  auto echoOf = [&](size_t n, uint8_t fill) {
    std::vector<uint8_t> d(n, fill);
    Plat_SocketSendTo(s, d.data(), d.size(), &server);
    uint32_t events = 0;
    if (Plat_SocketPoll(s, PLAT_POLL_READ, 1500, &events) <= 0) return std::vector<uint8_t>();
    // Larger than the 3000 bytes sent below, so even an unwanted echo of the largest datagram
    // would be received in full.
    std::vector<uint8_t> back(4096);
    PlatSocketAddress from{};
    int32_t got = Plat_SocketReceiveFrom(s, back.data(), back.size(), &from);
    back.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return back;
  };
  EXPECT_EQ(echoOf(32, 7), std::vector<uint8_t>(32, 7));
  EXPECT_TRUE(echoOf(33, 8).empty());
  EXPECT_TRUE(echoOf(3000, 9).empty());
  EXPECT_EQ(echoOf(1, 10), std::vector<uint8_t>(1, 10));
  Plat_SocketClose(s);

  Plat_WriteChildInput(child_, "quit\n");
  EXPECT_EQ(WaitExit(), 0);
  // Checked after the exit, when the oversized datagrams have long been dealt with: they must not
  // have been logged as read errors.
  EXPECT_FALSE(Has(Output(), "Ping socket read error")) << Output();
}

}  // namespace
