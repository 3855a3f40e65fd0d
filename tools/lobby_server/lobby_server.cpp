/*
 * Plays the server side of the lobby protocol for one client at a time on the acceptor's thread,
 * while a test steers and watches it from its own. Bytes read by serveClient become frames,
 * handleFrame takes keep-alives, the login and task headers, and answerTask picks a scripted reply
 * or asks the stores. Calls from the test go the other way through m_outgoing and m_dropRequested,
 * which the serving loop collects on each pass. m_mutex guards this shared state and is not
 * recursive, so it is released before a frame is handled or bytes are sent; m_config is written
 * only while no thread runs.
 */
#include "lobby_server/lobby_server.h"

#include <chrono>
#include <cstring>

#include "platform/socket.h"

namespace lobby_server {

using lobby_wire::Writer;

namespace {
constexpr uint8_t kMatchmakingService = 21;
}  // namespace

const char* SampleStorageFolder() { return QZ_SAMPLE_BACKEND_DIR; }

void LobbyServer::putPublisherFile(const std::string& name, const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_storage.putPublisherFile(name, bytes);
}

void LobbyServer::removePublisherFile(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_storage.removePublisherFile(name);
}

void LobbyServer::putUserFile(const std::string& context, const std::string& name, const Bytes& bytes,
                              uint32_t modified) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_storage.putUserFile(context, name, bytes, modified);
}

void LobbyServer::removeUserFile(const std::string& context, const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_storage.removeUserFile(context, name);
}

void LobbyServer::setServerTime(uint32_t seconds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_storage.setServerTime(seconds);
}

std::vector<PublishedSession> LobbyServer::publishedSessions() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_matchmaking.sessions();
}

int LobbyServer::sessionDeletes() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_matchmaking.deletes();
}

// An empty section is the count alone: Results(0, 0, {}) writes one u32 and leaves out both the
// total and the records.
Bytes Results(uint32_t count, uint32_t total, const Bytes& records) {
  Writer w;
  w.u32(count);
  if (count) {
    w.u32(total).append(records);
  }
  return w.bytes();
}

bool LoopbackAcceptor::start(uint16_t port, std::function<void(int32_t client)> serve) {
  // Ends any earlier run first, since assigning to a std::thread that is still joinable terminates
  // the program. It also raises m_stop, which is why the flag is cleared afterwards.
  stop();
  m_stop = false;
  m_listen = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  if (m_listen == PLAT_INVALID_SOCKET) return false;
  Plat_SocketSetReuseAddress(m_listen, true);
  const uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress a = Plat_SocketAddressIPv4(loopback, port);
  PlatSocketAddress local;
  if (!Plat_SocketBind(m_listen, &a) || !Plat_SocketListen(m_listen, 4) || !Plat_SocketGetLocalAddress(m_listen, &local)) {
    Plat_SocketClose(m_listen);
    m_listen = -1;
    return false;
  }
  // With port 0 the system picks the number, so it is read back from the bound socket, and stored
  // before the thread starts.
  m_port = local.port;
  m_thread = std::thread([this, serve] {
    while (!m_stop) {
      uint32_t held = 0;
      // The 20 ms limit bounds how long stop waits while no client is connected.
      if (Plat_SocketPoll(m_listen, PLAT_POLL_READ, 20, &held) <= 0 || !(held & PLAT_POLL_READ)) continue;
      PlatSocketAddress from;
      int32_t client = Plat_SocketAccept(m_listen, &from);
      if (client == PLAT_INVALID_SOCKET) continue;
      Plat_SocketSetNonBlocking(client, true);
      serve(client);
      Plat_SocketClose(client);
    }
  });
  return true;
}

// Joins before closing, so the thread never polls a closed socket. A serve callback has to watch
// stopping() and return, or the join waits for it; it must not call stop itself, because a thread
// cannot join itself. Calling it twice, or before start, does nothing more.
void LoopbackAcceptor::stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
  if (m_listen >= 0) {
    Plat_SocketClose(m_listen);
    m_listen = -1;
  }
}

LobbyServer::LobbyServer() {}

// Members are destroyed in reverse order, so m_mutex and the stores would go before m_acceptor;
// the thread has to be joined here, while they still exist.
LobbyServer::~LobbyServer() { stop(); }

bool LobbyServer::start(const Config& config, uint16_t port) {
  stop();
  m_config = config;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!config.storageFolder.empty()) {
      // A folder named by the caller must load or the start fails, whereas the result for the
      // sample folder is ignored, so the server also starts without it.
      if (!m_storage.loadFolder(config.storageFolder)) return false;
    } else if (config.sampleStorage) {
      m_storage.loadFolder(SampleStorageFolder());
    }
  }
  return m_acceptor.start(port, [this](int32_t client) {
    {
      // Resets only what belongs to one connection: messages queued before a client is accepted
      // are discarded and the send counter begins again at 0. Tasks, scripts, transaction ids and
      // the other statistics carry over.
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_stats.connections;
      m_stats.clientClosed = false;
      m_outgoing.clear();
      m_dropRequested = false;
      m_sendCounter = 0;
    }
    m_changed.notify_all();
    serveClient(client);
    // Wakes waiters once more after the connection ends, as serveClient returns on a close, a bad
    // frame or a failed login without notifying.
    m_changed.notify_all();
  });
}

void LobbyServer::stop() { m_acceptor.stop(); }

void LobbyServer::script(uint8_t service, uint8_t task, const Reply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Service and task share one 16-bit key, service in the high byte: service 21 with task 5 gives
  // 21 * 256 + 5 = 5381. A second script for the same pair replaces the first.
  m_script[static_cast<uint16_t>(service << 8 | task)] = reply;
}

void LobbyServer::sendMessage(uint8_t type, const Bytes& payload, bool encrypted) {
  Bytes body;
  body.push_back(type);
  body.insert(body.end(), payload.begin(), payload.end());
  // The counter is taken and the frame queued under one lock, so messages queued from several
  // threads leave in the order of their counters.
  std::lock_guard<std::mutex> lock(m_mutex);
  Bytes frame;
  if (encrypted) {
    lobby_wire::Keys keys;
    memcpy(keys.sessionKey, m_config.sessionKey, 24);
    keys.cipher = m_config.cipher;
    keys.bodyMarker = m_config.bodyMarker;
    lobby_wire::EncryptedFrame(keys, m_sendCounter++, body, &frame);
  } else {
    frame = lobby_wire::PlainFrame(body);
  }
  m_outgoing.push_back(frame);
}

void LobbyServer::sendRaw(const Bytes& bytes) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_outgoing.push_back(bytes);
}

void LobbyServer::dropConnection() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Only raises a flag; the serving loop sends what is queued and then closes, so a message queued
  // just before the drop is still sent.
  m_dropRequested = true;
}

void LobbyServer::putLeaderboardRow(uint32_t board, const StoredRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_statsStore.putRow(board, row);
}

std::vector<StoredRow> LobbyServer::leaderboard(uint32_t board) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_statsStore.board(board);
}

void LobbyServer::setCounterTotal(uint32_t id, int64_t total) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_statsStore.setCounterTotal(id, total);
}

int64_t LobbyServer::counterTotal(uint32_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_statsStore.counterTotal(id);
}

std::vector<ReceivedTask> LobbyServer::tasks() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_tasks;
}

Stats LobbyServer::stats() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_stats;
}

bool LobbyServer::waitFor(const std::function<bool(const Stats&, const std::vector<ReceivedTask>&)>& done,
                          int timeoutMs) {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate runs with m_mutex held, so it must look only at its two arguments; calling
  // stats() or tasks() from it would lock the mutex a second time. It is tested once before any
  // waiting, so a condition that already holds returns at once.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done(m_stats, m_tasks); });
}

bool LobbyServer::sendAll(int32_t client, const Bytes& bytes) {
  size_t sent = 0;
  // The socket is non-blocking, so one send may take only part of the bytes. A full buffer waits
  // up to 10 ms per pass for room, and the pass limit keeps a client that never reads from holding
  // the thread forever.
  for (int spins = 0; sent < bytes.size() && spins < 10000; ++spins) {
    int32_t n = Plat_SocketSend(client, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (Plat_SocketLastError() == WSAEWOULDBLOCK) {
      uint32_t held = 0;
      Plat_SocketPoll(client, PLAT_POLL_WRITE, 10, &held);
    } else {
      return false;
    }
  }
  return sent == bytes.size();
}

bool LobbyServer::sendFrame(int32_t client, uint8_t type, const Bytes& payload, bool encrypted) {
  Bytes body;
  body.push_back(type);
  body.insert(body.end(), payload.begin(), payload.end());
  Bytes frame;
  if (encrypted) {
    lobby_wire::Keys keys;
    memcpy(keys.sessionKey, m_config.sessionKey, 24);
    keys.cipher = m_config.cipher;
    keys.bodyMarker = m_config.bodyMarker;
    uint32_t counter;
    {
      // The lock covers just the counter, which sendMessage advances from other threads; building
      // and sending the frame happen outside it.
      std::lock_guard<std::mutex> lock(m_mutex);
      counter = m_sendCounter++;
    }
    if (!lobby_wire::EncryptedFrame(keys, counter, body, &frame)) return false;
  } else {
    frame = lobby_wire::PlainFrame(body);
  }
  return sendAll(client, frame);
}

// Runs one connection until the server stops, a drop is requested, the client closes or a frame is
// refused; the acceptor closes the socket after it returns. Bytes not yet forming a whole frame
// stay in stream between reads, as a read may end anywhere.
void LobbyServer::serveClient(int32_t client) {
  Bytes stream;
  bool havePreamble = false;
  bool loggedIn = false;
  lobby_wire::Keys keys;
  memcpy(keys.sessionKey, m_config.sessionKey, 24);
  keys.cipher = m_config.cipher;
  keys.bodyMarker = m_config.bodyMarker;
  while (!m_acceptor.stopping()) {
    std::vector<Bytes> outgoing;
    bool drop;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Swapping empties the queue in one step, so the sends below run without the lock and each
      // message goes out once.
      outgoing.swap(m_outgoing);
      drop = m_dropRequested;
      m_dropRequested = false;
    }
    for (const Bytes& b : outgoing) sendAll(client, b);
    if (drop) return;

    uint32_t held = 0;
    // The short poll also sets the pace for queued messages: with a quiet client, they wait about
    // 10 ms at most before the loop comes round.
    if (Plat_SocketPoll(client, PLAT_POLL_READ, 10, &held) <= 0) continue;
    uint8_t buffer[4096];
    int32_t n = Plat_SocketReceive(client, buffer, sizeof(buffer));
    if (n == 0 || (n < 0 && Plat_SocketLastError() != WSAEWOULDBLOCK)) {
      std::lock_guard<std::mutex> lock(m_mutex);
      // Set only when the client's side ends or the socket fails, not when the server itself ends
      // the connection, so a test can tell the two apart.
      m_stats.clientClosed = true;
      return;
    }
    if (n < 0) continue;
    stream.insert(stream.end(), buffer, buffer + n);
    if (!havePreamble) {
      // The preamble is two raw u32 values and comes once, before any frame. Bytes that arrived
      // behind it stay in stream and are parsed in the same pass.
      if (stream.size() < 8) continue;
      lobby_wire::Reader r(stream.data(), 8);
      uint32_t version = 0, maxReceive = 0;
      r.rawU32(&version);
      r.rawU32(&maxReceive);
      stream.erase(stream.begin(), stream.begin() + 8);
      havePreamble = true;
      // This lock ends with the enclosing block, before the frame loop, where handleFrame takes
      // the same mutex.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stats.preambleVersion = version;
      m_stats.preambleMaxReceive = maxReceive;
    }
    // One read can carry several frames, so they are taken until the rest is incomplete; waiters
    // are notified after each one.
    for (;;) {
      lobby_wire::ClientFrame frame;
      lobby_wire::FrameResult result = lobby_wire::TakeClientFrame(&stream, keys, m_config.maxFrameLength, &frame);
      if (result == lobby_wire::FrameResult::Incomplete) break;
      if (result == lobby_wire::FrameResult::Bad) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_stats.badFrames;
        return;
      }
      if (!handleFrame(client, frame, &loggedIn)) return;
      m_changed.notify_all();
    }
  }
}

// Returns false when the connection must end. Keep-alives are answered even before the login; the
// first other frame has to be a plain login with the configured identifier and ticket, and
// whatever follows is treated as a task.
bool LobbyServer::handleFrame(int32_t client, const lobby_wire::ClientFrame& frame, bool* loggedIn) {
  if (frame.keepAlive) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_stats.keepAlives;
    }
    // A keep-alive is answered in kind, as the service keeps a quiet connection up: the
    // client times out a connection that has sent it nothing for a while.
    sendAll(client, Bytes{0, 0, 0, 0});
    return true;
  }
  if (!*loggedIn) {
    lobby_wire::Login login;
    bool ok = frame.cipher == lobby_wire::CIPHER_PLAIN && lobby_wire::ParseLogin(frame.payload, &login) &&
              login.identifier == m_config.identifier && memcmp(login.ticket, m_config.ticket, 128) == 0;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!ok) {
        ++m_stats.loginFailures;
        return false;  // a wrong login ends the connection
      }
      ++m_stats.logins;
      m_stats.ivSeed = login.ivSeed;
    }
    *loggedIn = true;
    if (m_config.sendConnectionID) {
      Writer w;
      w.u64(m_config.connectionID);
      sendFrame(client, 4, w.bytes(), m_config.encryptReplies);
    }
    return true;
  }
  // An unencrypted task is accepted after the login too; the tag check applies to the two
  // encrypted forms alone, and the task record keeps both facts for the test.
  bool encrypted = frame.cipher == lobby_wire::CIPHER_3DES || frame.cipher == lobby_wire::CIPHER_AES;
  if (encrypted && !frame.tagValid) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_stats.badFrames;
    return false;  // a forged or damaged message ends the connection
  }
  ReceivedTask task;
  task.encrypted = encrypted;
  task.tagValid = frame.tagValid;
  lobby_wire::Reader r(frame.payload.data(), frame.payload.size());
  if (!r.rawU8(&task.service) || !r.u8(&task.task)) {
    // Not a typed header: an LSG task (two raw bytes) when one is scripted, else malformed.
    bool lsg = false;
    // Shorter payloads cannot hold the two ids, so they go straight to the malformed answer, which
    // leaves the connection open.
    if (frame.payload.size() >= 2) {
      std::lock_guard<std::mutex> lock(m_mutex);
      auto it = m_script.find(static_cast<uint16_t>(frame.payload[0] << 8 | frame.payload[1]));
      lsg = it != m_script.end() && it->second.kind == Reply::LSG;
    }
    if (!lsg) {
      Writer w;
      w.u32(103);  // malformed task header
      sendFrame(client, 3, w.bytes(), m_config.encryptReplies);
      return true;
    }
    task.service = frame.payload[0];
    task.task = frame.payload[1];
    task.parameters.assign(frame.payload.begin() + 2, frame.payload.end());
    answerTask(client, task);
    return true;
  }
  task.parameters.assign(frame.payload.begin() + static_cast<long>(r.offset()), frame.payload.end());
  if (encrypted && !task.parameters.empty()) {
    // Padding follows the end tag; the parameters end at the last zero tag before it.
    uint8_t pad = static_cast<uint8_t>(frame.counter);
    while (task.parameters.size() > 1 && task.parameters.back() == pad && pad != 0) task.parameters.pop_back();
  }
  answerTask(client, task);
  return true;
}

// Chooses the reply and records the task under the lock, then sends without it. A script wins over
// the stores, which then do not see the task at all; of the stores, matchmaking is asked first,
// then storage, then statistics. A task that none of them takes is answered with an empty success.
void LobbyServer::answerTask(int32_t client, const ReceivedTask& received) {
  Reply reply;
  ReceivedTask task = received;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_script.find(static_cast<uint16_t>(task.service << 8 | task.task));
    uint32_t error = 0;
    if (it != m_script.end()) {
      reply = it->second;
    } else if (task.service == kMatchmakingService && m_matchmaking.handle(task.task, task.parameters, &error, &reply.results)) {
      reply.kind = error ? Reply::ERROR : Reply::RESULT;
      reply.error = error;
    } else if (m_storage.handle(task.service, task.task, task.parameters, &error, &reply.results) ||
               m_statsStore.handle(task.service, task.task, task.parameters, &error, &reply.results)) {
      reply.kind = error ? Reply::ERROR : Reply::RESULT;
      reply.error = error;
    } else {
      reply.results = Results(0, 0, {});
    }
    // Each task uses up an id, even one that gets no answer. Recording comes before sending, so a
    // client that has its reply can already find the task in tasks().
    task.transactionID = m_nextTransaction++;
    m_tasks.push_back(task);
  }
  bool enc = m_config.encryptReplies;
  uint64_t txn = task.transactionID;
  // The push repeats the transaction id of the reply, which ties the two together in whichever
  // order they arrive. A non-zero error travels in the push without results, while the reply still
  // says 200.
  auto asyncPush = [&] {
    Writer w;
    w.u32(20).u64(txn).u32(reply.error);
    if (reply.error == 0) w.append(reply.results);
    sendFrame(client, 2, w.bytes(), enc);
  };
  auto asyncReply = [&] {
    Writer w;
    w.u64(txn).u32(200);
    sendFrame(client, 1, w.bytes(), enc);
  };
  switch (reply.kind) {
    case Reply::RESULT:
    // Both kinds are sent alike; they differ only in whether the script put a well-formed results
    // section into the bytes.
    case Reply::GARBAGE: {
      Writer w;
      w.u64(txn).u32(0).u8(1).append(reply.results);
      sendFrame(client, 1, w.bytes(), enc);
      break;
    }
    case Reply::ERROR: {
      Writer w;
      w.u64(txn).u32(reply.error);
      sendFrame(client, 1, w.bytes(), enc);
      break;
    }
    case Reply::ASYNC:
      asyncReply();
      asyncPush();
      break;
    case Reply::ASYNC_EARLY:
      asyncPush();
      asyncReply();
      break;
    case Reply::SILENT:
      break;
    case Reply::LSG: {
      Writer w;
      w.rawU64(txn).append(reply.results);
      sendFrame(client, 5, w.bytes(), enc);
      break;
    }
  }
}

}  // namespace lobby_server
