#pragma once
// The sample back end for process tests of the real server: the test lobby server with its
// authentication service in the test's process, and the discovery server as a child on its
// fixed loopback ports (the network start waits for it). Tools that take part in a match
// (test clients, lobby hosts) run as child processes of their own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/thread.h"

// A tool of tools/ as a child process: its output read as it comes.
class ToolProcess {
 public:
  ToolProcess() = default;
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  ~ToolProcess() { Release(); }

  bool Start(const std::string& tool, const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    store_ = {(std::filesystem::path(QZ_BINARY_DIR) / "bin" / tool).string()};
    for (const std::string& a : args) store_.push_back(a);
    std::vector<const char*> argv;
    for (const std::string& a : store_) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    output_.assign(1 << 18, '\0');
    child_ = Plat_SpawnChild(argv.data(), cwd.c_str());
    return child_ != nullptr;
  }
  void Send(const std::string& line) { Plat_WriteChildInput(child_, (line + "\n").c_str()); }
  // Reads until the output holds text or the time runs out; between reads it calls
  // alsoRead (when given), so that another child's output keeps being read as well.
  bool WaitFor(const std::string& text, uint32_t timeoutMs = 20000, const std::function<void()>& alsoRead = {}) {
    for (uint32_t waited = 0; waited < timeoutMs && !Has(text); waited += 50) {
      Plat_ReadChildOutput(child_, alsoRead ? 40 : 50, output_.data(), output_.size());
      if (alsoRead) alsoRead();
    }
    return Has(text);
  }
  int32_t WaitExit(uint32_t timeoutMs = 20000) {
    int32_t code = -1000;
    if (!Plat_WaitChild(child_, timeoutMs, output_.data(), output_.size(), &code)) return -1000;
    return code;
  }
  bool Has(const std::string& text) const { return Output().find(text) != std::string::npos; }
  std::string Output() const { return std::string(output_.c_str()); }
  void Release() {
    if (child_) Plat_ReleaseChild(child_);
    child_ = nullptr;
  }

 private:
  std::vector<std::string> store_;
  std::string output_;
  PlatChild* child_ = nullptr;
};

class SampleBackEnd {
 public:
  ~SampleBackEnd() { Stop(); }

  // False with why set when the back end cannot run here (the discovery port is taken).
  bool Start(const std::filesystem::path& cwd, std::string* why) {
    lobby_server::AuthConfig auth;
    if (!lobby_.start(config_) || !auth_.start(config_, auth)) {
      *why = "the test lobby server cannot listen on loopback";
      return false;
    }
    // The discovery service's primary port is fixed (3074, the port the network layer asks);
    // each back end takes it on a loopback network of its own, so that process tests running
    // side by side do not wait for each other. A network another run holds answers "FAILED
    // start" at once. The alternate address takes a free port (its replies name it), so that no
    // back end holds a port a sample server of this machine may be given, such as 3075.
    const int32_t first = static_cast<int32_t>(Plat_GetProcessId() % 200);
    for (int attempt = 0; attempt < 200; ++attempt) {
      int32_t network = 20 + (first + attempt * 37) % 200;
      host_ = "127.0." + std::to_string(network) + ".1";
      std::string alternate = "127.0." + std::to_string(network) + ".2:0";
      if (!discovery_.Start("qz_discovery_server",
                            {"--primary", host_ + ":3074", "--alternate", alternate, "--seconds", "300"}, cwd)) {
        *why = "the discovery server does not start";
        return false;
      }
      for (int waited = 0; waited < 100 && !discovery_.Has("READY") && !discovery_.Has("FAILED"); ++waited)
        discovery_.WaitFor("READY", 50);
      if (discovery_.Has("READY")) return true;
      *why = "no loopback network has the discovery ports free: " + discovery_.Output();
      discovery_.Release();
    }
    return false;
  }
  void Stop() {
    discovery_.Release();
    lobby_.stop();
    auth_.stop();
  }

  // The server's command line for this back end.
  std::vector<std::string> ServerArgs(uint32_t dcid = 105) const {
    std::vector<std::string> args;
    for (const char* dvar : {"vl_stun_server_us", "vl_stun_server_eu", "vl_stun_server_jp", "vl_stun_server_au"})
      args.insert(args.end(), {"+set", dvar, host_});
    args.push_back("authAddr:127.0.0.1:" + std::to_string(auth_.port()));
    args.push_back("lsgAddr:127.0.0.1:" + std::to_string(lobby_.port()));
    args.push_back("dcid:" + std::to_string(dcid));
    return args;
  }

  // The session's security id and key as the tools take them (hex), from the published
  // record: its session id is the security id, its session key the key.
  bool SessionCredentials(std::string* id, std::string* key, uint32_t timeoutMs = 10000) {
    for (uint32_t waited = 0; waited <= timeoutMs; waited += 50) {
      std::vector<lobby_server::PublishedSession> sessions = lobby_.publishedSessions();
      if (!sessions.empty() && sessions.back().sessionID.size() == 8 && sessions.back().sessionKey.size() == 16) {
        *id = Hex(sessions.back().sessionID);
        *key = Hex(sessions.back().sessionKey);
        return true;
      }
      Plat_Sleep(50);
    }
    return false;
  }

  lobby_server::LobbyServer& lobby() { return lobby_; }

 private:
  static std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
      out.push_back(digits[b >> 4]);
      out.push_back(digits[b & 15]);
    }
    return out;
  }

  std::string host_ = "127.0.0.1";  // the discovery service's primary address
  lobby_server::Config config_;
  lobby_server::LobbyServer lobby_;
  lobby_server::AuthServer auth_;
  ToolProcess discovery_;
};
