#pragma once
// The real server binary as a child process of a test: a home folder of the test's own, a
// game port of its own, and its console output read as it comes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/socket.h"
#include "platform/spawn.h"

class ServerProcessFixture : public ::testing::Test {
 protected:
  explicit ServerProcessFixture(const char* homePrefix) : homePrefix_(homePrefix) {}

  void SetUp() override {
    const ::testing::UnitTest* unit = ::testing::UnitTest::GetInstance();
    // The process id keeps the homes of test runs side by side on one machine apart.
    home_ = std::filesystem::temp_directory_path() / (homePrefix_ + std::to_string(Plat_GetProcessId()) + "_" +
                                                      std::to_string(unit->random_seed()) + "_" +
                                                      unit->current_test_info()->name());
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    output_.assign(1 << 20, '\0');
  }
  void TearDown() override {
    if (child_) Plat_ReleaseChild(child_);
    for (PlatSocket claim : portClaims_) Plat_SocketClose(claim);
    portClaims_.clear();
    std::filesystem::remove_all(home_);
  }

  // A free port below the system's ephemeral range (32768 and up): between this check and
  // the server's own bind no socket bound to port 0, in this run or any other, can be given it.
  // Test programs running side by side pick from the same range, so each holds a listening
  // TCP socket of the port's number until its test ends: a second claim of it fails.
  int32_t FreeUdpPort() {
    static std::mt19937 pick{std::random_device{}()};
    const uint8_t loopback[4] = {127, 0, 0, 1};
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const uint16_t port = static_cast<uint16_t>(20000 + pick() % 12000);
      PlatSocketAddress a = Plat_SocketAddressIPv4(loopback, port);
      PlatSocket claim = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
      if (!Plat_SocketBind(claim, &a) || !Plat_SocketListen(claim, 1)) {
        Plat_SocketClose(claim);
        continue;
      }
      PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
      const bool free = Plat_SocketBind(s, &a);
      Plat_SocketClose(s);
      if (free) {
        portClaims_.push_back(claim);
        return port;
      }
      Plat_SocketClose(claim);
    }
    ADD_FAILURE() << "no free UDP port below the ephemeral range";
    return 0;
  }

  void StartProgram(const std::string& binary, std::vector<std::string> args) {
    // The sample zones beside the program are signed with the key pair of this build.
    argStore_ = {binary, "+set", "sys_fastfileKeyFile", QZ_PUBLIC_KEY};
    // Servers of tests running side by side each bind a game port of their own.
    argStore_.push_back("+set");
    argStore_.push_back("net_port");
    gamePort_ = FreeUdpPort();
    argStore_.push_back(std::to_string(gamePort_));
    // ... and a query port of their own, unless the test names one.
    bool namesQueryPort = false;
    for (auto& a : args) namesQueryPort = namesQueryPort || a == "query_port";
    if (!namesQueryPort) {
      argStore_.push_back("+set");
      argStore_.push_back("query_port");
      queryPort_ = FreeUdpPort();
      argStore_.push_back(std::to_string(queryPort_));
    }
    for (auto& a : args) argStore_.push_back(a);
    argv_.clear();
    for (auto& a : argStore_) argv_.push_back(a.c_str());
    argv_.push_back(nullptr);
    child_ = Plat_SpawnChild(argv_.data(), home_.c_str());
    ASSERT_NE(child_, nullptr);
  }

  // A program folder of the test's own (the server reads its zones beside its binary): the
  // server and the start-up zones, which a test may then damage or mark.
  std::filesystem::path MakeProgramFolder() {
    namespace fs = std::filesystem;
    fs::path folder = home_ / "program";
    fs::create_directories(folder);
    fs::path bin = fs::path(QZ_BINARY_DIR) / "bin";
    std::error_code linkError;
    fs::create_hard_link(bin / "qz_ds", folder / "qz_ds", linkError);
    if (linkError) fs::copy_file(bin / "qz_ds", folder / "qz_ds");
    for (const char* zone : {"code_post_gfx_mp.ff", "ui_mp.ff", "common_mp.ff"}) fs::copy_file(bin / zone, folder / zone);
    return folder;
  }

  // Reads output until it contains text or the time runs out.
  bool WaitFor(const std::string& text, uint32_t timeoutMs = 20000) {
    for (uint32_t waited = 0; waited < timeoutMs; waited += 100) {
      if (Output().find(text) != std::string::npos) return true;
      Plat_ReadChildOutput(child_, 100, output_.data(), output_.size());
    }
    return Output().find(text) != std::string::npos;
  }

  int32_t WaitExit(uint32_t timeoutMs = 20000) {
    int32_t code = -1000;
    EXPECT_TRUE(Plat_WaitChild(child_, timeoutMs, output_.data(), output_.size(), &code)) << Output();
    return code;
  }

  std::string Output() const { return std::string(output_.c_str()); }

  std::string homePrefix_;
  std::filesystem::path home_;
  PlatChild* child_ = nullptr;
  int32_t gamePort_ = 0;
  int32_t queryPort_ = 0;  // the query port the fixture chose (0 when the test named one)
  std::vector<std::string> argStore_;
  std::vector<const char*> argv_;
  std::string output_;
  std::vector<PlatSocket> portClaims_;  // held until the test ends; see FreeUdpPort
};
