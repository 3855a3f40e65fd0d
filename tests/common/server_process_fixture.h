#pragma once
// The real server binary as a child process of a test: a home folder of the test's own, a
// game port of its own, and its console output read as it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/free_udp_port.h"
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
    ShowCrashReports();
    if (child_) Plat_ReleaseChild(child_);
    for (PlatSocket claim : portClaims_) Plat_SocketClose(claim);
    portClaims_.clear();
    std::filesystem::remove_all(home_);
  }

  // A free port for the server (see QzTest_ClaimFreeUdpPort); its claim is held until the
  // test ends.
  int32_t FreeUdpPort() {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    PlatSocket claim;
    const int32_t port = QzTest_ClaimFreeUdpPort(loopback, &claim);
    if (!port) {
      ADD_FAILURE() << "no free UDP port below the ephemeral range";
      return 0;
    }
    portClaims_.push_back(claim);
    return port;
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
    // 129..159: a signal ended it (255 is the server's own fatal-error exit, which tests expect).
    if (code > 128 && code < 160) signalExit_ = code;
    return code;
  }

  std::string Output() const { return std::string(output_.c_str()); }

  // The crash reports the server's fault handler left in the home (its dumps folder), with
  // their frames resolved to functions and lines where addr2line can; the home goes in TearDown,
  // so this is the only chance to see them. A report is a crash, whatever the test checked.
  std::vector<std::string> CrashReports() const {
    std::vector<std::string> reports;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(home_, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (!it->is_regular_file(error) || it->path().extension() != ".dmp") continue;
      std::ifstream in(it->path());
      std::stringstream text;
      text << in.rdbuf();
      reports.push_back(it->path().string() + ":\n" + text.str() + ResolveFrames(text.str()));
    }
    return reports;
  }

  // What a failed test or a server ended by a signal leaves to read: the crash reports and the
  // end of the server's log.
  void ShowCrashReports() {
    const std::vector<std::string> reports = CrashReports();
    for (const std::string& report : reports) ADD_FAILURE() << "the server left a crash report\n" << report;
    if (signalExit_ != 0) ADD_FAILURE() << "a signal ended the server (exit code " << signalExit_ << ")";
    if (!HasFailure()) return;
    constexpr size_t kShown = 64 * 1024;
    const std::string out = Output();
    std::printf("---- the server's log%s ----\n%s\n---- end of the server's log ----\n",
                out.size() > kShown ? " (its end)" : "", out.substr(out.size() > kShown ? out.size() - kShown : 0).c_str());
  }

  // addr2line's reading of the report's "module(+0xoffset)" and "module[0xaddress]" frames, one
  // line per frame.
  static std::string ResolveFrames(const std::string& report) {
    const char* kResolver = "/usr/bin/addr2line";
    if (!std::filesystem::exists(kResolver)) return "";
    std::map<std::string, std::vector<std::string>> offsets;  // module -> offsets, in frame order
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      const size_t open = line.find("(+0x"), close = line.find(')', open);
      if (open != std::string::npos && close != std::string::npos) {
        const std::string module = line.substr(0, open);
        if (std::filesystem::exists(module)) offsets[module].push_back(line.substr(open + 2, close - open - 2));
        continue;
      }
      // A position-dependent program's frames carry its own addresses: "module[0xaddress]".
      const size_t bracket = line.find("[0x"), end = line.find(']', bracket);
      if (bracket == std::string::npos || bracket == 0 || end == std::string::npos) continue;
      const std::string module = line.substr(0, bracket);
      if (std::filesystem::exists(module)) offsets[module].push_back(line.substr(bracket + 1, end - bracket - 1));
    }
    std::string resolved;
    for (const auto& [module, list] : offsets) {
      std::vector<std::string> args = {kResolver, "-f", "-C", "-i", "-p", "-e", module};
      args.insert(args.end(), list.begin(), list.end());
      std::vector<const char*> argv;
      for (const std::string& a : args) argv.push_back(a.c_str());
      argv.push_back(nullptr);
      PlatChild* tool = Plat_SpawnChild(argv.data(), nullptr);
      if (!tool) continue;
      std::string out(1 << 16, '\0');
      int32_t code = 0;
      Plat_WaitChild(tool, 20000, out.data(), out.size(), &code);
      Plat_ReleaseChild(tool);
      resolved += "frames of " + module + ":\n" + std::string(out.c_str());
    }
    return resolved;
  }

  std::string homePrefix_;
  std::filesystem::path home_;
  PlatChild* child_ = nullptr;
  int32_t gamePort_ = 0;
  int32_t queryPort_ = 0;  // the query port the fixture chose (0 when the test named one)
  std::vector<std::string> argStore_;
  std::vector<const char*> argv_;
  std::string output_;
  std::vector<PlatSocket> portClaims_;  // held until the test ends; see FreeUdpPort
  int32_t signalExit_ = 0;               // the exit code of a server a signal ended
};
