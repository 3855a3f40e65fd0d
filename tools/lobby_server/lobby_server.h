#pragma once
// A lobby server for tests on loopback TCP: takes the preamble and the login, answers with
// the connection id, answers the tasks of every service from a script (results, errors,
// asynchronous results before or after their reply, silence) and sends push messages and
// raw bytes on request. It runs on its own thread; every call is safe from the test thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lobby_server/lobby_wire.h"
#include "lobby_server/matchmaking_store.h"
#include "lobby_server/stats_store.h"
#include "lobby_server/storage_store.h"

namespace lobby_server {

using lobby_wire::Bytes;

struct Config {
  uint32_t identifier = 0x1234;
  uint8_t ticket[128] = {};
  uint8_t sessionKey[24] = {};
  uint8_t cipher = lobby_wire::CIPHER_3DES;  // of the server's encrypted messages
  bool encryptReplies = true;
  uint32_t bodyMarker = 0x4D42594Cu;  // the client's default
  uint64_t connectionID = 0xC0FFEE;
  bool sendConnectionID = true;
  uint32_t maxFrameLength = 0x1FFFF;
  // The files its storage holds at start: those of this folder, else (when sampleStorage is
  // set) those of the sample back end that the build makes.
  std::string storageFolder;
  bool sampleStorage = true;
};

// The build's sample back-end folder (publisher/ holds the sample playlist file).
const char* SampleStorageFolder();

// How the server answers one task.
struct Reply {
  enum Kind {
    RESULT,       // error 0 and the results section
    ERROR,        // a non-zero error code
    ASYNC,        // error 200, then push kind 20 with the results
    ASYNC_EARLY,  // push kind 20 first, then the reply with error 200
    SILENT,       // no answer at all
    LSG,          // message type 5: the transaction id raw, then the bytes raw
    GARBAGE,      // a reply whose results section is the bytes as they are
  };
  Kind kind = RESULT;
  uint32_t error = 0;
  Bytes results;  // typed results section: count, total, records (or raw bytes for LSG)
};

// A thread accepting TCP connections on 127.0.0.1 and serving them one at a time (each
// non-blocking, closed once served).
class LoopbackAcceptor {
 public:
  ~LoopbackAcceptor() { stop(); }
  // Port 0: any free one.
  bool start(uint16_t port, std::function<void(int32_t client)> serve);
  void stop();
  uint16_t port() const { return m_port; }
  bool stopping() const { return m_stop; }

 private:
  int32_t m_listen = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
};

// A results section of count records.
Bytes Results(uint32_t count, uint32_t total, const Bytes& records);

struct ReceivedTask {
  uint8_t service = 0;
  uint8_t task = 0;
  Bytes parameters;  // everything after the task id, up to and including the end tag
  bool encrypted = false;
  bool tagValid = false;
  uint64_t transactionID = 0;
};

struct Stats {
  int connections = 0;
  int logins = 0;
  int loginFailures = 0;
  int keepAlives = 0;
  int badFrames = 0;
  uint32_t preambleVersion = 0;
  uint32_t preambleMaxReceive = 0;
  uint32_t ivSeed = 0;
  bool clientClosed = false;
};

class LobbyServer {
 public:
  LobbyServer();
  ~LobbyServer();
  LobbyServer(const LobbyServer&) = delete;
  LobbyServer& operator=(const LobbyServer&) = delete;

  // Listens on 127.0.0.1 (port 0: any free one) and starts the thread.
  bool start(const Config& config, uint16_t port = 0);
  void stop();
  uint16_t port() const { return m_acceptor.port(); }

  // The answer to every task of the service and task id (kept until replaced).
  void script(uint8_t service, uint8_t task, const Reply& reply);
  // Sends a message of the type (encrypted or not) on the current connection.
  void sendMessage(uint8_t type, const Bytes& payload, bool encrypted);
  void push(const Bytes& payloadAfterType, bool encrypted) { sendMessage(2, payloadAfterType, encrypted); }
  void sendRaw(const Bytes& bytes);
  // Closes the current client connection.
  void dropConnection();

  // Storage files (they replace what the folder gave).
  void putPublisherFile(const std::string& name, const Bytes& bytes);
  void removePublisherFile(const std::string& name);
  void putUserFile(const std::string& context, const std::string& name, const Bytes& bytes, uint32_t modified = 0);
  void removeUserFile(const std::string& context, const std::string& name);
  void setServerTime(uint32_t seconds);
  // Leaderboard rows and counter totals the stats and counter services hold.
  void putLeaderboardRow(uint32_t board, const StoredRow& row);
  std::vector<StoredRow> leaderboard(uint32_t board);
  void setCounterTotal(uint32_t id, int64_t total);
  int64_t counterTotal(uint32_t id);

  std::vector<ReceivedTask> tasks();
  // The sessions the matchmaking service holds (its tasks are answered unless scripted).
  std::vector<PublishedSession> publishedSessions();
  int sessionDeletes();
  Stats stats();
  // Waits (bounded) until the predicate over the stats and tasks holds.
  bool waitFor(const std::function<bool(const Stats&, const std::vector<ReceivedTask>&)>& done, int timeoutMs = 5000);

 private:
  void serveClient(int32_t client);
  bool handleFrame(int32_t client, const lobby_wire::ClientFrame& frame, bool* loggedIn);
  void answerTask(int32_t client, const ReceivedTask& task);
  bool sendFrame(int32_t client, uint8_t type, const Bytes& payload, bool encrypted);
  bool sendAll(int32_t client, const Bytes& bytes);

  Config m_config;
  LoopbackAcceptor m_acceptor;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<uint16_t, Reply> m_script;
  std::vector<Bytes> m_outgoing;  // whole byte runs for the current connection
  bool m_dropRequested = false;
  std::vector<ReceivedTask> m_tasks;
  MatchmakingStore m_matchmaking;
  StorageStore m_storage;
  StatsStore m_statsStore;
  Stats m_stats;
  uint32_t m_sendCounter = 0;
  uint64_t m_nextTransaction = 1000;
};

}  // namespace lobby_server
