// Query tool: asks a running server on its query port and prints the decoded replies.
//   qz_query [--server a.b.c.d:port] [--word WORD | --word-file PATH] [--timeout MS]
//            [--truncate N] COMMAND...
// COMMAND: info, status, players, ping, binary, ids, all (the six), raw:N (command byte N),
// or echo (a small datagram to a ping-echo server's game port, expecting it back).
// The server defaults to 127.0.0.1:27015; the word is the server's query_challenge, or the
// first line of the word file the server keeps in its home folder. --truncate sends only the
// first N bytes of each request.
// Per command it prints "REPLY ..." with the decoded fields, or "NO REPLY <command>". The server
// sends no player list and no client ids while no player is connected: when it answered another
// command of the same run, those two print "EMPTY <command> ..." instead.
// Exit 0 when every command got a reply or was empty, 1 when some did not, 2 on a usage or
// socket error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/socket.h"
#include "query/query_wire.h"

namespace {

using Clock = std::chrono::steady_clock;

int Usage(const char* why) {
  std::fprintf(stderr, "qz_query: %s\n", why);
  std::fprintf(stderr,
               "usage: qz_query [--server a.b.c.d:port] [--word WORD | --word-file PATH] [--timeout MS] "
               "[--truncate N] info|status|players|ping|binary|ids|all|raw:N|echo ...\n");
  return 2;
}

bool ParseServer(const std::string& text, PlatSocketAddress* out) {
  size_t colon = text.rfind(':');
  std::string host = colon == std::string::npos ? text : text.substr(0, colon);
  long port = colon == std::string::npos ? 27015 : std::strtol(text.c_str() + colon + 1, nullptr, 10);
  if (host == "localhost") host = "127.0.0.1";
  uint8_t ip[4];
  if (!Plat_ParseIPv4(host.c_str(), ip) || port <= 0 || port > 65535) return false;
  *out = Plat_SocketAddressIPv4(ip, static_cast<uint16_t>(port));
  return true;
}

// The first datagram from the server within the time, or an empty vector.
std::vector<uint8_t> Receive(PlatSocket s, const PlatSocketAddress& server, uint32_t timeoutMs) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::vector<uint8_t> buffer(65536);
  while (Clock::now() < end) {
    uint32_t left = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
    uint32_t events = 0;
    if (Plat_SocketPoll(s, PLAT_POLL_READ, left + 1, &events) <= 0) continue;
    PlatSocketAddress from{};
    int32_t n = Plat_SocketReceiveFrom(s, buffer.data(), buffer.size(), &from);
    if (n < 0) continue;
    if (from.port != server.port || std::memcmp(from.bytes, server.bytes, 4) != 0) continue;
    buffer.resize(static_cast<size_t>(n));
    return buffer;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string serverText = "127.0.0.1:27015";
  std::string word;
  uint32_t timeoutMs = 2000;
  long truncate = -1;
  std::vector<std::string> commands;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool hasValue = i + 1 < argc;
    if (a == "--server" && hasValue) {
      serverText = argv[++i];
    } else if (a == "--word" && hasValue) {
      word = argv[++i];
    } else if (a == "--word-file" && hasValue) {
      std::ifstream file(argv[++i]);
      if (!file || !std::getline(file, word)) return Usage("cannot read the word file");
      while (!word.empty() && (word.back() == '\r' || word.back() == '\n')) word.pop_back();
    } else if (a == "--timeout" && hasValue) {
      timeoutMs = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--truncate" && hasValue) {
      truncate = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "all") {
      for (const char* c : {"info", "status", "players", "ping", "binary", "ids"}) commands.push_back(c);
    } else if (!a.empty() && a[0] != '-') {
      commands.push_back(a);
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (commands.empty()) return Usage("no command");
  if (word.size() > 8) return Usage("the access word has at most 8 characters");
  PlatSocketAddress server{};
  if (!ParseServer(serverText, &server)) return Usage("the server is a.b.c.d:port");

  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  PlatSocketAddress any = Plat_SocketAddressAny(PLAT_AF_INET, 0);
  if (s == PLAT_INVALID_SOCKET || !Plat_SocketBind(s, &any)) {
    std::fprintf(stderr, "qz_query: cannot open a socket\n");
    return 2;
  }
  int missing = 0;
  bool answered = false;
  // Printed once every command has run: an unanswered player list is empty only when the server
  // answered something else.
  std::vector<std::string> lines;
  std::vector<size_t> unansweredLists;
  uint8_t sequence = 0;
  for (const std::string& name : commands) {
    std::vector<uint8_t> request;
    int32_t command = -1;
    if (name == "echo") {
      request = {'e', 'c', 'h', 'o', ++sequence};
    } else if (query_tool::CommandFromName(name, &command)) {
      // The ping payload comes back as it went; the binary status request carries 4 ignored bytes.
      std::vector<uint8_t> payload;
      if (command == query_tool::kPing || command == query_tool::kBinary) payload = {'q', 'z', 'p', ++sequence};
      request = query_tool::BuildRequest(command, word, payload);
    } else {
      Plat_SocketClose(s);
      return Usage(("unknown command " + name).c_str());
    }
    if (truncate >= 0 && static_cast<size_t>(truncate) < request.size()) request.resize(static_cast<size_t>(truncate));
    Clock::time_point sent = Clock::now();
    if (Plat_SocketSendTo(s, request.data(), request.size(), &server) != static_cast<int32_t>(request.size())) {
      std::fprintf(stderr, "qz_query: send failed\n");
      Plat_SocketClose(s);
      return 2;
    }
    std::vector<uint8_t> reply = Receive(s, server, timeoutMs);
    double rttMs = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    char text[128];
    if (reply.empty()) {
      if (command == query_tool::kPlayers || command == query_tool::kClientIds) unansweredLists.push_back(lines.size());
      else ++missing;
      lines.push_back("NO REPLY " + name + "\n");
      continue;
    }
    answered = true;
    if (name == "echo") {
      bool same = reply == request;
      std::snprintf(text, sizeof(text), "REPLY echo bytes=%zu\n  same = %d\n  rtt_ms = %.2f\n", reply.size(), same ? 1 : 0,
                    rttMs);
      lines.push_back(text);
    } else {
      query_tool::Reply decoded = query_tool::DecodeReply(reply.data(), reply.size());
      std::string block = query_tool::FormatReply(decoded);
      if (decoded.kind == 103 && decoded.payload.size() == 4) {
        std::snprintf(text, sizeof(text), "  same = %d\n  rtt_ms = %.2f\n",
                      std::memcmp(decoded.payload.data(), request.data() + request.size() - 4, 4) == 0 ? 1 : 0, rttMs);
        block += text;
      }
      lines.push_back(block);
    }
  }
  Plat_SocketClose(s);
  for (size_t at : unansweredLists) {
    if (!answered) {
      ++missing;
      continue;
    }
    const std::string name = lines[at].substr(9, lines[at].size() - 10);
    lines[at] = "EMPTY " + name + " (no player is connected: the server sends no " +
                (name == "players" ? "player list" : "client ids") + ")\n";
  }
  for (const std::string& line : lines) std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
  return missing ? 1 : 0;
}
