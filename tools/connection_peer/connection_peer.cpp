/*
 * Runs one end of a message transfer over the qv connection stack and reports whether it went
 * through intact. start binds the socket, sets up the router and either opens a connection store
 * or begins connecting; it has to succeed before run, which polls until the transfer ends or the
 * time is up. The connecting end sends numbered messages whose content follows from their number,
 * and the accepting end rebuilds that content to check them. Once all reliable messages are
 * acknowledged, the connecting end announces that it is done, the accepting end shuts its store
 * down, and the connecting end takes the resulting disconnect as its finish.
 */
#include "connection_peer/connection_peer.h"

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "online/qvConnection/qvConnectionStore.h"
#include "online/qvConnection/qvUnicastConnection.h"
#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvPlatform/qvLog.h"
#include "online/qvSocket/qvSocketRouter.h"

namespace {

using Clock = std::chrono::steady_clock;

// The type tells the receiver which payload pattern and which ordering rule apply, so both ends
// must agree on these values.
constexpr uint8_t kReliableType = 1;
constexpr uint8_t kUnreliableType = 2;
// Sent (unreliably, again and again) by the connecting side once every reliable message it
// sent is acknowledged: the accepting side shuts down on it, not on a quiet spell, so its
// shutdown never overtakes acknowledgements still on their way.
constexpr uint8_t kDoneType = 3;
// Mixed with the message number and sent in the bit buffer: number 5 travels as 0xA5A5A5A0.
constexpr uint32_t kBitMark = 0xA5A5A5A5u;
constexpr uint32_t kReceiveBuffer = 1288;
// runConnect uses one array of kReceiveBuffer bytes for both directions, so this must not be the
// larger of the two.
constexpr uint32_t kSendBuffer = 1264;
constexpr int kMaxLogLines = 60;

// Holds back a share of the datagrams it sends and lets each go after the next one (or
// after a short while), so the peer sees them out of order.
class ReorderingSocket : public qvSocket {
 public:
  ReorderingSocket(int percent, uint32_t seed) : m_percent(percent), m_random(seed) {}
  // Keeps at most one datagram back. If A is held and B is sent next, the network gets B and then
  // A. No random number is drawn while one is held, so B cannot be held as well.
  qvNetResult sendTo(const qvAddr& address, const void* data, uint32_t length) override {
    if (m_percent > 0 && !m_holding && static_cast<int>(m_random() % 100u) < m_percent) {
      m_heldTo = address;
      // The bytes are copied because the caller may reuse its buffer as soon as this returns.
      m_held.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
      m_holding = true;
      m_heldAt = Clock::now();
      ++m_heldCount;
      // A held datagram is reported as sent in full, so the layers above do not treat the delay as
      // a send error.
      return static_cast<qvNetResult>(length);
    }
    qvNetResult result = qvSocket::sendTo(address, data, length);
    release();
    return result;
  }
  // Sends a datagram held for longer than a few milliseconds.
  void pump() {
    if (m_holding && Clock::now() - m_heldAt > std::chrono::milliseconds(15)) {
      release();
    }
  }
  uint32_t getHeldCount() const { return m_heldCount; }

 private:
  void release() {
    if (m_holding) {
      m_holding = false;
      // Calls the base class directly, so a released datagram goes out and is not picked for
      // holding again. Its result is dropped, as the caller was already told it succeeded.
      qvSocket::sendTo(m_heldTo, m_held.data(), static_cast<uint32_t>(m_held.size()));
    }
  }
  int m_percent;
  std::mt19937 m_random;
  bool m_holding = false;
  qvAddr m_heldTo;
  std::vector<uint8_t> m_held;
  Clock::time_point m_heldAt;
  uint32_t m_heldCount = 0;
};

// Lines that a transfer over a lossy path prints again and again by design (the sender
// fills its window, the receiver refuses chunks beyond its credit, idle links beat); left
// in, they would use up the lines kept for the ones that tell why a transfer failed.
bool Expected(const std::string& text) {
  for (const char* routine : {"Sending Heartbeat", "reliable message window is full.",
                              "Failed to add message to reliable send window.", "receive window full."}) {
    if (text.find(routine) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Spreads the sizes over many lengths, up to 1099 bytes for reliable and 599 for unreliable
// messages. Reliable number 21 gets 1113 % 1100 = 13 bytes, and number 0 of either kind gets none.
uint32_t PayloadLength(bool reliable, uint32_t index) {
  return reliable ? (index * 53u) % 1100u : (index * 29u) % 600u;
}

// The number goes into both parts of the message, as a prefix of the byte buffer and as a marked
// value in the bit buffer, so the receiver can tell whether the two parts belong together.
qvReference<qvMessage> MakeMessage(bool reliable, uint32_t index) {
  qvReference<qvMessage> message(new qvMessage(reliable ? kReliableType : kUnreliableType, true));
  message->getBitBuffer()->writeUInt32(index ^ kBitMark);
  std::vector<uint8_t> bytes = QzConnectionPeer_Payload(reliable, index);
  qvReference<qvByteBuffer> part(new qvByteBuffer(static_cast<uint32_t>(bytes.size()), false));
  part->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  message->setByteBuffer(part.get());
  return message;
}

// The number of a received message, or -1 when it is not one this peer sent.
int64_t CheckMessage(qvMessage* message, bool reliable) {
  qvByteBuffer* bytes = message->getByteBuffer();
  if (!bytes || bytes->getDataSize() < 4 || !message->hasBitBuffer()) {
    return -1;
  }
  const uint8_t* data = bytes->getData();
  // Reads the number back from the first four bytes, lowest byte first, the order in which
  // QzConnectionPeer_Payload writes it.
  uint32_t index = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                   static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
  std::vector<uint8_t> expected = QzConnectionPeer_Payload(reliable, index);
  // The sizes are compared first, which keeps memcmp within both buffers.
  if (bytes->getDataSize() != expected.size() || memcmp(data, expected.data(), expected.size()) != 0) {
    return -1;
  }
  uint32_t mark = 0;
  if (!message->getBitBuffer()->readUInt32(&mark) || mark != (index ^ kBitMark)) {
    return -1;
  }
  return index;
}

}  // namespace

// Both ends compute this, so a change to the pattern needs both to be rebuilt. Reliable number 2
// has 106 bytes after its four-byte prefix, starting with 2 * 31 + 1 = 63 and rising by 7 each
// time, modulo 256.
std::vector<uint8_t> QzConnectionPeer_Payload(bool reliable, uint32_t index) {
  uint32_t length = PayloadLength(reliable, index);
  std::vector<uint8_t> bytes(4 + length);
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(index >> (8 * i));
  }
  for (uint32_t j = 0; j < length; ++j) {
    bytes[4 + j] = static_cast<uint8_t>(index * 31u + j * 7u + (reliable ? 1u : 2u));
  }
  return bytes;
}

// Holds the state of one peer and listens to both the store and the log. Its callbacks write to
// the result and flags that the run loops read.
struct QzConnectionPeer::Impl : public qvConnectionStoreListener, public qvLogListener {
  explicit Impl(QzConnectionPeer* owner)
      : qvLogListener("warn", "err", "info/qvConnection/connectionstore"), peer(owner) {}

  bool handleMessage(qvMessage* message, qvConnection*) override {
    if (message->getType() == kDoneType) {
      // Acted on in runAccept. The sender repeats this message, so it may arrive several times and
      // setting the flag again changes nothing.
      senderDone = true;
      return true;
    }
    bool reliable = message->getType() == kReliableType;
    if (!reliable && message->getType() != kUnreliableType) {
      peer->emit("BAD message type " + std::to_string(message->getType()));
      result.reliableInOrderAndIntact = false;
      return true;
    }
    int64_t index = CheckMessage(message, reliable);
    if (reliable) {
      // The count received so far is also the number due next. CheckMessage gives -1 for damaged
      // content, which never equals the count, so damage and wrong order are both caught here.
      if (index != result.reliableReceived) {
        peer->emit("BAD reliable message " + std::to_string(index) + " where " +
                   std::to_string(result.reliableReceived) + " was due");
        result.reliableInOrderAndIntact = false;
      }
      // Bad messages are counted too, so the accepting loop can still reach its target and finish
      // with a failed result.
      ++result.reliableReceived;
      lastReliableAt = Clock::now();
    } else {
      // Gaps are allowed but going back is not: 0, 2, 5 passes, while 4 after 5 or a repeated 5
      // fails.
      if (index < 0 || index <= lastUnreliable) {
        peer->emit("BAD unreliable message " + std::to_string(index) + " after " + std::to_string(lastUnreliable));
        result.unreliableInOrderAndIntact = false;
      }
      lastUnreliable = index;
      ++result.unreliableReceived;
    }
    return true;
  }

  void logMessage(int32_t, const char* channel, const char*, const char*, int32_t, const char* message) override {
    std::string text = message ? message : "";
    // A test for the start of the text. This log line is how runAccept tells a clean shutdown from
    // one that timed out.
    if (text.rfind("Connection state disconnected.", 0) == 0) {
      sawDisconnected = true;
    }
    // Expected lines are dropped before they are counted, so they use up none of the limit.
    if (logLines < kMaxLogLines && !Expected(text)) {
      ++logLines;
      peer->emit(std::string("LOG ") + (channel ? channel : "") + " " + text);
    }
  }

  QzConnectionPeer* peer;
  QzConnectionPeerOptions options;
  qvReference<ReorderingSocket> socket;
  qvSocketRouter router;
  qvConnectionStore store;
  qvReference<qvAddrHandle> remote;
  QzConnectionPeerResult result;
  // Starts below zero so that message number 0 counts as later than it.
  int64_t lastUnreliable = -1;
  Clock::time_point lastReliableAt;
  bool sawDisconnected = false;
  bool senderDone = false;
  int logLines = 0;
  uint16_t port = 0;
  bool started = false;
};

QzConnectionPeer::QzConnectionPeer(const QzConnectionPeerOptions& options) : m_impl(new Impl(this)) {
  m_impl->options = options;
}

// The listener goes first, so that log lines caused by the shutdown no longer reach this object.
// The store works on the router and is therefore shut down before the router quits, which happens
// just when start got as far as initialising it.
QzConnectionPeer::~QzConnectionPeer() {
  qvLogListener::unregisterListener(m_impl.get());
  if (m_impl->store.getState() != QV_CS_UNINITIALISED) {
    m_impl->store.startShutdown(1);
  }
  if (m_impl->started) {
    m_impl->router.quit();
  }
}

// The line is stored before the callback runs, so a callback that looks at the stored lines finds
// it there.
void QzConnectionPeer::emit(const std::string& line) {
  m_lines.push_back(line);
  if (onLine) {
    onLine(line);
  }
}

uint16_t QzConnectionPeer::getPort() const { return m_impl->port; }

const QzConnectionPeerResult& QzConnectionPeer::getResult() const { return m_impl->result; }

// On failure it puts the reason in why and returns false. Whatever was set up by then is left for
// the destructor to take down.
bool QzConnectionPeer::start(std::string* why) {
  Impl& p = *m_impl;
  if (!qvCore::isInitialized()) {
    qvCore::init(true);
  }
  p.socket = new ReorderingSocket(p.options.reorderPercent, p.options.seed);
  qvAddr local(p.options.listen.c_str());
  if (!p.socket->create(false, false) || p.socket->bind(local) != QV_NET_SUCCESS) {
    *why = "cannot bind " + p.options.listen;
    return false;
  }
  qvAddr bound;
  if (!p.socket->getLocalAddr(&bound)) {
    *why = "no local address";
    return false;
  }
  // Combines the address asked for with the port the socket really has, so listening on port 0
  // still yields a usable port for getPort.
  bound.set(local.getAddress(), bound.getPort());
  p.port = bound.getPort();
  qvArray<qvAddr> locals;
  locals.pushBack(bound);
  qvSocketRouterConfig config;
  config.receiveTimeout = 5.0f;
  if (!p.router.init(p.socket.get(), qvReference<qvCommonAddr>(new qvCommonAddr(locals, bound, QV_NAT_OPEN)), config)) {
    *why = "router init";
    return false;
  }
  p.started = true;
  qvSecurityID id(p.options.id);
  // The key has to be known before connectRouter starts an association under the same id.
  p.router.getKeyMap()->registerKey(id, qvSecurityKey(p.options.key));
  qvLogListener::registerListener(m_impl.get());
  // An empty connectTo makes this the accepting end; run makes the same choice.
  if (p.options.connectTo.empty()) {
    if (!p.store.init(&p.router, qvConnectionStoreConfig()) || !p.store.addListener(m_impl.get())) {
      *why = "store init";
      return false;
    }
  } else if (!connectRouter()) {
    *why = "router connect";
    return false;
  }
  return true;
}

// Used for the first attempt and again by runConnect for a retry. Registering fills p.remote,
// which the connect after it needs, and a failed registration skips the connect.
bool QzConnectionPeer::connectRouter() {
  Impl& p = *m_impl;
  qvAddr remote(p.options.connectTo.c_str());
  return p.router.getAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(remote)),
                                                qvSecurityID(p.options.id), &p.remote) &&
         p.router.connect(p.remote);
}

bool QzConnectionPeer::run() {
  bool ok = m_impl->options.connectTo.empty() ? runAccept() : runConnect();
  m_impl->result.datagramsHeldBack = m_impl->socket.isValid() ? m_impl->socket->getHeldCount() : 0;
  emit("HELD BACK " + std::to_string(m_impl->result.datagramsHeldBack));
  emit(ok ? "DONE" : "FAILED");
  return ok;
}

// True needs every reliable message in order and intact, intact unreliable ones and a clean
// shutdown before the deadline. Lost unreliable messages do not count against it.
bool QzConnectionPeer::runAccept() {
  Impl& p = *m_impl;
  QzConnectionPeerResult& r = p.result;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(p.options.seconds * 1000));
  bool shuttingDown = false;
  bool announced = false;
  Clock::time_point shutdownAt, connectedAt;
  while (Clock::now() < deadline) {
    p.socket->pump();
    p.store.receiveAll();
    p.store.dispatchMessages();
    p.store.flushAll();
    if (!announced && p.store.getNumConnections() > 0) {
      announced = true;
      connectedAt = Clock::now();
      emit("CONNECTION");
    }
    // Both conditions are needed: the count shows that the messages are here, the done message
    // that the sender has its acknowledgements. The flag lets the shutdown start just once.
    if (!shuttingDown && r.reliableReceived >= p.options.reliable && p.senderDone) {
      emit("RECEIVED reliable " + std::to_string(r.reliableReceived) + " unreliable " +
           std::to_string(r.unreliableReceived) + " in " +
           std::to_string(std::chrono::duration<double>(p.lastReliableAt - connectedAt).count()) + " s");
      shuttingDown = true;
      shutdownAt = Clock::now();
      p.store.startShutdown(0);
    }
    // The loop goes on serving the store after startShutdown, and the shutdown is over when the
    // store is back in its uninitialised state.
    if (shuttingDown && p.store.getState() == QV_CS_UNINITIALISED) {
      double s = std::chrono::duration<double>(Clock::now() - shutdownAt).count();
      r.storeStopped = true;
      r.shutdownClean = p.sawDisconnected;
      emit(std::string("SHUTDOWN ") + (r.shutdownClean ? "clean" : "timed out") + " after " + std::to_string(s) + " s");
      // Asks for the exact count, although the shutdown starts at that count or above, so surplus
      // reliable messages make the run fail.
      return r.shutdownClean && r.reliableReceived == p.options.reliable && r.reliableInOrderAndIntact &&
             r.unreliableInOrderAndIntact;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  emit("TIME UP reliable " + std::to_string(r.reliableReceived) + " unreliable " +
       std::to_string(r.unreliableReceived));
  return false;
}

// Each pass receives, moves the set-up along, queues messages, sends what is ready and looks for
// the close. True needs everything sent, all reliable messages acknowledged and the connection
// closed before the deadline.
bool QzConnectionPeer::runConnect() {
  Impl& p = *m_impl;
  QzConnectionPeerResult& r = p.result;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(p.options.seconds * 1000));
  const int n = p.options.reliable, m = p.options.unreliable;
  qvReference<qvUnicastConnection> connection;
  bool established = false;
  bool announcedDone = false;
  Clock::time_point lastDone;
  uint8_t buffer[kReceiveBuffer];
  while (Clock::now() < deadline) {
    p.socket->pump();
    p.router.pump();
    // Bounded so that a steady stream of incoming datagrams cannot keep the loop from sending.
    for (int i = 0; i < 64; ++i) {
      qvReference<qvAddrHandle> from;
      int32_t got = p.router.receiveFrom(&from, buffer, sizeof(buffer));
      // A reset reports an earlier send that was refused, not an empty queue, so reading goes on.
      // Other results of zero or below end the reading for this pass.
      if (got == QV_NET_CONNECTION_RESET) {
        continue;
      }
      if (got <= 0) {
        break;
      }
      // Datagrams from elsewhere, or from before the connection object exists, are dropped.
      if (connection.isValid() && from.isValid() && *from == *p.remote) {
        connection->receive(buffer, static_cast<uint32_t>(got));
      }
    }
    if (!established) {
      // Each step of the set-up (address lookup, secure association, connection handshake)
      // gives up after a few sends, so on a lossy path one may fail now and then; the
      // client starts it again, as a real one would.
      if (p.router.getStatus(p.remote) == QV_SOCKET_LOST) {
        connection.release();
        emit("RETRY association");
        if (!connectRouter()) {
          emit("FAIL router connect");
          return false;
        }
      } else if (connection.isValid() && connection->getStatus() == QV_DISCONNECTED) {
        connection.release();
        emit("RETRY connection");
      }
    }
    // Runs for the first attempt and after a retry has released the old connection, so a new one
    // is made once the association stands.
    if (connection.isNull() && p.router.getStatus(p.remote) == QV_SOCKET_CONNECTED) {
      emit("ASSOCIATED");
      connection = new qvUnicastConnection(p.router.getAddressMap());
      connection->setAddrHandle(p.remote);
      if (!connection->connect()) {
        emit("FAIL connect");
        return false;
      }
    }
    if (connection.isNull()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    if (!established && connection->getStatus() == QV_CONNECTED) {
      established = true;
      emit("ESTABLISHED");
    }
    if (connection->getStatus() == QV_CONNECTED) {
      // Unreliable messages keep pace with the reliable ones, so both end together.
      for (int budget = 0; budget < 16; ++budget) {
        // Compares the two shares by cross-multiplying in 64 bits, which avoids both division and
        // overflow. With n = 100 and m = 50 the order is reliable, unreliable, reliable, reliable,
        // unreliable, which settles at two reliable for each unreliable.
        bool reliableDue = r.reliableSent < n &&
                           (r.unreliableSent >= m ||
                            static_cast<int64_t>(r.unreliableSent) * n >= static_cast<int64_t>(r.reliableSent) * m);
        if (reliableDue) {
          if (!connection->send(MakeMessage(true, static_cast<uint32_t>(r.reliableSent)).get(), true)) {
            break;  // the window is full; the same message goes again later
          }
          ++r.reliableSent;
        } else if (r.unreliableSent < m) {
          // A refused message is not counted, so the same number is tried again, within what is
          // left of the budget for this pass.
          if (connection->send(MakeMessage(false, static_cast<uint32_t>(r.unreliableSent)).get(), false)) {
            ++r.unreliableSent;
          }
        } else {
          break;
        }
      }
      const qvReliableSendWindow* window = connection->getReliableSendWindow();
      // The done message is unreliable and may be lost, so it is repeated every 50 ms or so until
      // the other end closes. It must wait for the acknowledgements, as the accepting end shuts
      // down on it.
      if (r.reliableSent == n && r.unreliableSent == m && (window == nullptr || window->allAcked()) &&
          (!announcedDone || Clock::now() - lastDone > std::chrono::milliseconds(50))) {
        if (!announcedDone) emit("ALL ACKNOWLEDGED");
        announcedDone = true;
        lastDone = Clock::now();
        qvReference<qvMessage> done(new qvMessage(kDoneType, true));
        connection->send(done.get(), false);
      }
    }
    // Sends at most eight datagrams a pass, and stops early when the connection has nothing more
    // to send.
    for (int i = 0; i < 8; ++i) {
      uint32_t size = connection->getDataToSend(buffer, kSendBuffer);
      if (size == 0) {
        break;
      }
      p.router.sendTo(p.remote, buffer, size);
    }
    // Before the connection is established a disconnect leads to a retry; afterwards it is the end
    // of the run, and the counts decide whether it was a good one.
    if (established && connection->getStatus() == QV_DISCONNECTED) {
      const qvReliableSendWindow* window = connection->getReliableSendWindow();
      r.closed = true;
      r.allAcked = window == nullptr || window->allAcked();
      emit("CLOSED sent reliable " + std::to_string(r.reliableSent) + " unreliable " +
           std::to_string(r.unreliableSent) + (r.allAcked ? " all acknowledged" : " NOT all acknowledged"));
      return r.reliableSent == n && r.unreliableSent == m && r.allAcked;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  emit("TIME UP sent reliable " + std::to_string(r.reliableSent) + " unreliable " + std::to_string(r.unreliableSent));
  return false;
}
