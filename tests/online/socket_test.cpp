// Sockets on real loopback sockets and their result codes; threads, locks, the stopwatch
// and sequence numbers.
#include <atomic>
#include <thread>

#include "online/qvCore/qvContainers/qvSequenceNumber.h"
#include "online/qvCore/qvSockets/qvPlatformSocket.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvSockets/qvStreamSocket.h"
#include "online/qvCore/qvThreads/qvThread.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online_support.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace {

// Adds nothing to QvTest; it gives these tests the common set-up under their own suite name.
class SocketTest : public QvTest {};

const qvInAddr kLoopback("127.0.0.1");

// A UDP socket bound to an ephemeral loopback port.
bool OpenBound(qvSocket& s, qvAddr* where) {
  // Port 0 lets the system pick a free port, so tests running side by side do not collide; the
  // number chosen has to be read back through getLocalAddr.
  if (!s.create(false, false) || s.bind(qvAddr(kLoopback, 0)) != QV_NET_SUCCESS) {
    return false;
  }
  return s.getLocalAddr(where);
}

// Polls a non-blocking receive for up to ~2 s.
qvNetResult ReceiveSoon(qvSocket& s, qvAddr* from, void* buffer, uint32_t size) {
  qvNetResult r = QV_NET_WOULD_BLOCK;
  // 400 rounds of 5 ms. Any result other than would-block ends the loop, errors included, so
  // callers can wait for an error code in the same way.
  for (int i = 0; i < 400 && r == QV_NET_WOULD_BLOCK; ++i) {
    r = s.receiveFrom(from, buffer, size);
    if (r == QV_NET_WOULD_BLOCK) {
      Plat_Sleep(5);
    }
  }
  return r;
}

TEST_F(SocketTest, UdpCodesOnLoopback) {
  qvSocket never;
  uint8_t buf[64];
  qvAddr from;
  // A socket that was never created reports an invalid handle, yet closing it succeeds.
  EXPECT_EQ(never.sendTo(qvAddr(kLoopback, 9), "x", 1), QV_NET_INVALID_HANDLE);
  EXPECT_EQ(never.receiveFrom(&from, buf, sizeof(buf)), QV_NET_INVALID_HANDLE);
  EXPECT_TRUE(never.close());

  qvSocket a;
  qvSocket b;
  qvAddr aAddr;
  qvAddr bAddr;
  ASSERT_TRUE(OpenBound(a, &aAddr));
  ASSERT_TRUE(OpenBound(b, &bAddr));
  EXPECT_NE(aAddr.getPort(), 0);

  QvLogCapture log;
  // The refused second create must leave the open socket as it was.
  EXPECT_FALSE(a.create(false, false));
  EXPECT_TRUE(log.has("qvSocket::create(), already created."));
  EXPECT_TRUE(a.isOpen());

  EXPECT_EQ(b.receiveFrom(&from, buf, sizeof(buf)), QV_NET_WOULD_BLOCK);

  EXPECT_EQ(a.sendTo(bAddr, "hello", 5), 5);
  ASSERT_EQ(ReceiveSoon(b, &from, buf, sizeof(buf)), 5);
  EXPECT_EQ(memcmp(buf, "hello", 5), 0);
  EXPECT_TRUE(from == aAddr);

  // A datagram larger than the buffer is reported as too large, as Winsock does.
  uint8_t big[300];
  memset(big, 7, sizeof(big));
  EXPECT_EQ(a.sendTo(bAddr, big, sizeof(big)), 300);
  // 300 bytes into a buffer of 64: the code replaces the byte count, so the caller does not learn
  // how much was lost.
  qvNetResult r = ReceiveSoon(b, &from, buf, sizeof(buf));
  EXPECT_EQ(r, QV_NET_MSG_SIZE);
  EXPECT_EQ(buf[63], 7);  // the buffer holds the datagram's start
  EXPECT_EQ(b.receiveFrom(&from, buf, sizeof(buf)), QV_NET_WOULD_BLOCK);  // and the rest is gone

  // Beyond the largest UDP datagram.
  std::vector<uint8_t> huge(70000);
  // An IPv4 datagram carries at most 65507 bytes of UDP payload (65535 less 20 for the IP header
  // and 8 for the UDP header), so 70000 is refused at the send.
  EXPECT_EQ(a.sendTo(bAddr, huge.data(), static_cast<uint32_t>(huge.size())), QV_NET_MSG_SIZE);

  EXPECT_TRUE(a.close());
  EXPECT_EQ(a.sendTo(bAddr, "x", 1), QV_NET_INVALID_HANDLE);
}

TEST_F(SocketTest, BindCollisionClosesTheSocket) {
  qvSocket holder;
  qvAddr held;
  ASSERT_TRUE(OpenBound(holder, &held));
  qvSocket second;
  ASSERT_TRUE(second.create(false, false));
  // The address is still held by the first socket. A failed bind also closes the socket, so a
  // caller has to create it again before another attempt.
  EXPECT_EQ(second.bind(held), QV_NET_ADDRESS_IN_USE);
  EXPECT_FALSE(second.isOpen());
  EXPECT_FALSE(second.close());  // the failed bind already closed it
  // Only the first close after the failed bind returns false; from then on the socket behaves like
  // one never opened.
  EXPECT_TRUE(second.close());

  qvSocket third;
  ASSERT_TRUE(third.create(false, false));
  EXPECT_EQ(third.bind(qvAddr(kLoopback, 0)), QV_NET_SUCCESS);
  // An address of no local interface.
  qvSocket fourth;
  ASSERT_TRUE(fourth.create(false, true));
  EXPECT_EQ(fourth.bind(qvAddr(qvInAddr("203.0.113.7"), 0)), QV_NET_ADDRESS_IN_USE);
}

// A listening TCP socket on loopback through the platform layer.
struct Listener {
  // The port is chosen by the system and read back after the bind. The destructor closes whatever
  // handle is stored here, so a test that closes the listener itself must put the invalid value in
  // its place.
  PlatSocket socket = PLAT_INVALID_SOCKET;
  uint16_t port = 0;
  Listener() {
    socket = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
    uint8_t lo[4] = {127, 0, 0, 1};
    PlatSocketAddress a = Plat_SocketAddressIPv4(lo, 0);
    Plat_SocketBind(socket, &a);
    Plat_SocketListen(socket, 4);
    PlatSocketAddress bound;
    Plat_SocketGetLocalAddress(socket, &bound);
    port = bound.port;
  }
  ~Listener() { Plat_SocketClose(socket); }
  // Called once the client is writable, when the connection is already waiting in the listen
  // queue.
  PlatSocket accept() {
    PlatSocketAddress from;
    return Plat_SocketAccept(socket, &from);
  }
};

// A false return has two meanings, told apart by status: 1 means the connect was still pending
// after about 2 s, anything else that it failed.
bool WaitWritable(qvStreamSocket& s, qvNetResult* status) {
  for (int i = 0; i < 400; ++i) {
    if (s.isWritable(status)) {
      return true;
    }
    if (*status != 1) {
      return false;
    }
    Plat_Sleep(5);
  }
  return false;
}

TEST_F(SocketTest, StreamConnectSendReceiveAndClose) {
  Listener listener;
  ASSERT_NE(listener.socket, PLAT_INVALID_SOCKET);
  qvStreamSocket never;
  uint8_t buf[64];
  EXPECT_EQ(never.send("x", 1), QV_NET_INVALID_HANDLE);
  EXPECT_EQ(never.receive(buf, sizeof(buf)), QV_NET_INVALID_HANDLE);
  qvNetResult status = 0;
  EXPECT_FALSE(never.isWritable(&status));

  qvStreamSocket s;
  ASSERT_TRUE(s.create(false));
  // Created but not connected gives a different code from never created, which reports an invalid
  // handle above.
  EXPECT_EQ(s.receive(buf, sizeof(buf)), QV_NET_NOT_CONNECTED);
  EXPECT_EQ(s.send("x", 1), QV_NET_NOT_CONNECTED);
  qvNetResult r = s.connect(qvAddr(kLoopback, listener.port));
  // A non-blocking connect on loopback may finish at once or still be under way; both are fine,
  // and the wait below covers either.
  EXPECT_TRUE(r == QV_NET_WOULD_BLOCK || r == QV_NET_SUCCESS) << r;
  ASSERT_TRUE(WaitWritable(s, &status));
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(s.isConnected());
  qvInAddr local;
  ASSERT_TRUE(s.getLocalAddr(&local));
  EXPECT_TRUE(local == kLoopback);

  PlatSocket peer = listener.accept();
  ASSERT_NE(peer, PLAT_INVALID_SOCKET);
  EXPECT_EQ(s.receive(buf, sizeof(buf)), QV_NET_WOULD_BLOCK);
  EXPECT_EQ(s.send("ping", 4), 4);
  EXPECT_EQ(Plat_SocketReceive(peer, buf, sizeof(buf)), 4);
  EXPECT_EQ(Plat_SocketSend(peer, "pong!", 5), 5);
  // ReceiveSoon takes a qvSocket, so the stream socket needs its own polling loop.
  r = QV_NET_WOULD_BLOCK;
  for (int i = 0; i < 400 && r == QV_NET_WOULD_BLOCK; ++i) {
    r = s.receive(buf, sizeof(buf));
    if (r == QV_NET_WOULD_BLOCK) {
      Plat_Sleep(5);
    }
  }
  EXPECT_EQ(r, 5);
  Plat_SocketClose(peer);
  r = QV_NET_WOULD_BLOCK;
  // Would-block means no data yet, while 0 means an orderly close by the peer, so the loop must
  // not treat the two alike.
  for (int i = 0; i < 400 && r == QV_NET_WOULD_BLOCK; ++i) {
    r = s.receive(buf, sizeof(buf));
    if (r == QV_NET_WOULD_BLOCK) {
      Plat_Sleep(5);
    }
  }
  EXPECT_EQ(r, 0);  // the peer closed
  EXPECT_TRUE(s.close());
  EXPECT_TRUE(s.close());
}

TEST_F(SocketTest, StreamResetAndRefusal) {
  Listener listener;
  qvStreamSocket s;
  ASSERT_TRUE(s.create(false));
  s.connect(qvAddr(kLoopback, listener.port));
  qvNetResult status = 0;
  ASSERT_TRUE(WaitWritable(s, &status));
  PlatSocket peer = listener.accept();
  ASSERT_NE(peer, PLAT_INVALID_SOCKET);
  // Closing with unread data makes the peer's kernel answer with a reset.
  EXPECT_EQ(s.send("unread", 6), 6);
  // Gives the six bytes time to arrive. If the peer closed before that, it would have nothing
  // unread and the close could read as an orderly one, with 0 instead of a reset.
  Plat_Sleep(20);
  Plat_SocketClose(peer);
  uint8_t buf[16];
  qvNetResult r = QV_NET_WOULD_BLOCK;
  for (int i = 0; i < 400 && r == QV_NET_WOULD_BLOCK; ++i) {
    r = s.receive(buf, sizeof(buf));
    if (r == QV_NET_WOULD_BLOCK) {
      Plat_Sleep(5);
    }
  }
  EXPECT_EQ(r, QV_NET_CONNECTION_RESET);

  // A port nobody listens on: the connect fails and isWritable says so.
  uint16_t closedPort = listener.port;
  Plat_SocketClose(listener.socket);
  // Keeps the destructor from closing the old handle number again, which may by then belong to
  // another socket.
  listener.socket = PLAT_INVALID_SOCKET;
  qvStreamSocket refused;
  ASSERT_TRUE(refused.create(false));
  r = refused.connect(qvAddr(kLoopback, closedPort));
  // The refusal can arrive during connect itself or only later through isWritable, so both paths
  // are accepted.
  if (r == QV_NET_WOULD_BLOCK) {
    // Starts at the pending value, so the negative status checked below must have been written by
    // isWritable.
    status = 1;
    EXPECT_FALSE(WaitWritable(refused, &status));
    EXPECT_LT(status, 0);
  } else {
    EXPECT_LT(r, 0);
  }
}

TEST_F(SocketTest, PlatformLayerNamesAndErrors) {
  PlatSocketAddress found[4];
  int32_t n = Plat_ResolveHostName("localhost", PLAT_AF_INET, 3074, found, 4);
  ASSERT_GE(n, 1);
  // Address bytes are in network order, so the first one is the 127 of 127.0.0.1.
  EXPECT_EQ(found[0].bytes[0], 127);
  EXPECT_EQ(found[0].port, 3074);
  EXPECT_EQ(Plat_ResolveHostName("", PLAT_AF_INET, 0, found, 4), 0);
  // The platform layer returns a plain failure value and leaves the reason in the last error, as a
  // Winsock code, so it is read straight after the failing call.
  EXPECT_EQ(Plat_SocketLastError(), WSAEINVAL);

  uint8_t b[4];
  EXPECT_TRUE(Plat_ParseIPv4("10.20.30.40", b));
  EXPECT_EQ(b[3], 40);
  EXPECT_FALSE(Plat_ParseIPv4("10.20.30", b));
  // Only four-part numeric text parses; names need Plat_ResolveHostName.
  EXPECT_FALSE(Plat_ParseIPv4("localhost", b));

  EXPECT_FALSE(Plat_SocketClose(PLAT_INVALID_SOCKET));
  EXPECT_EQ(Plat_SocketLastError(), WSAENOTSOCK);
  PlatSocket u = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  ASSERT_NE(u, PLAT_INVALID_SOCKET);
  ASSERT_TRUE(Plat_SocketSetNonBlocking(u, true));
  uint8_t buf[8];
  PlatSocketAddress from;
  EXPECT_EQ(Plat_SocketReceiveFrom(u, buf, sizeof(buf), &from), -1);
  EXPECT_EQ(Plat_SocketLastError(), WSAEWOULDBLOCK);
  // Set to a value poll would not produce, so the 0 below shows that it is written even when
  // nothing is ready.
  uint32_t held = 99;
  EXPECT_EQ(Plat_SocketPoll(u, PLAT_POLL_READ, 0, &held), 0);
  EXPECT_EQ(held, 0u);
  // A new UDP socket has free send space, so it is writable at once even with a timeout of 0.
  EXPECT_EQ(Plat_SocketPoll(u, PLAT_POLL_WRITE, 0, &held), 1);
  EXPECT_EQ(held, PLAT_POLL_WRITE);
  EXPECT_TRUE(Plat_SocketClose(u));
}

TEST_F(SocketTest, PortUnreachableReadsAsConnectionResetFromThatPeer) {
  // A closed port answers with ICMP port-unreachable; as on Winsock the next receive
  // reports a connection reset and names the peer whose port is closed.
  qvSocket probe;
  qvAddr closed;
  // Binding and closing a probe yields a port number that was free a moment ago, so nothing should
  // be listening there.
  ASSERT_TRUE(OpenBound(probe, &closed));
  probe.close();
  qvSocket s;
  qvAddr mine;
  ASSERT_TRUE(OpenBound(s, &mine));
  // The send succeeds, since the refusal only comes back afterwards as an ICMP message.
  EXPECT_EQ(s.sendTo(closed, "x", 1), 1);
  QvLogCapture log;
  uint8_t buf[8];
  qvAddr from;
  qvNetResult r = ReceiveSoon(s, &from, buf, sizeof(buf));
  EXPECT_EQ(r, QV_NET_CONNECTION_RESET);
  EXPECT_TRUE(from == closed);
  EXPECT_TRUE(log.has("recv: Received connection reset : 10054"));
  EXPECT_EQ(s.receiveFrom(&from, buf, sizeof(buf)), QV_NET_WOULD_BLOCK);  // reported once

  // A report that arrives before the next send does not fail that send; the receive side
  // still hears of it.
  qvSocket live;
  qvAddr liveAddr;
  ASSERT_TRUE(OpenBound(live, &liveAddr));
  EXPECT_EQ(s.sendTo(closed, "y", 1), 1);
  // Lets the ICMP report arrive first. On Linux a pending socket error is normally returned by the
  // next call, which would fail this unrelated send.
  Plat_Sleep(50);
  EXPECT_EQ(s.sendTo(liveAddr, "z", 1), 1);
  r = ReceiveSoon(s, &from, buf, sizeof(buf));
  EXPECT_EQ(r, QV_NET_CONNECTION_RESET);
  EXPECT_TRUE(from == closed);
  // The datagram sent while the report was pending was really delivered.
  EXPECT_EQ(ReceiveSoon(live, &from, buf, sizeof(buf)), 1);

  // The same through the handle-based layer on a connected datagram socket.
  int32_t h = qvPlatformSocket::create(false, false);
  ASSERT_GE(h, 0);
  PlatSocketAddress to = Plat_SocketAddressIPv4(kLoopback.getBytes(), closed.getPort());
  // Connecting a datagram socket ties it to one peer, which is what makes the kernel pass that
  // peer's ICMP errors to it.
  ASSERT_TRUE(Plat_SocketConnect(h, &to));
  EXPECT_EQ(qvPlatformSocket::sendTo(h, kLoopback, closed.getPort(), "x", 1), 1);
  qvInAddr fromAddress;
  uint16_t port = 0;
  r = QV_NET_WOULD_BLOCK;
  for (int i = 0; i < 400 && r == QV_NET_WOULD_BLOCK; ++i) {
    r = qvPlatformSocket::receiveFrom(h, &fromAddress, &port, buf, sizeof(buf));
    if (r == QV_NET_WOULD_BLOCK) {
      Plat_Sleep(5);
    }
  }
  EXPECT_EQ(r, QV_NET_CONNECTION_RESET);
  EXPECT_EQ(qvPlatformSocket::getLastError(), WSAECONNRESET);
  EXPECT_EQ(port, closed.getPort());
  EXPECT_TRUE(qvPlatformSocket::close(h));
}

// Runs until told to stop and returns its argument plus one, so the exit code proves both that the
// argument arrived and that run came to its end.
class Counter : public qvRunnable {
 public:
  int32_t run(void* arguments) override {
    int32_t start = 0;
    // Copied bytewise, because a void pointer promises nothing about alignment.
    memcpy(&start, arguments, sizeof(start));
    while (!isStopRequested()) {
      Plat_Sleep(1);
    }
    return start + 1;
  }
};

TEST_F(SocketTest, ThreadsRunRunnablesWithCopiedArguments) {
  Counter counter;
  qvThread thread(&counter, 0);
  int32_t arg = 41;
  ASSERT_TRUE(thread.start(&arg, sizeof(arg)));
  arg = 0;  // the thread has its own copy
  EXPECT_TRUE(thread.isRunning());
  EXPECT_FALSE(thread.start(&arg, sizeof(arg)));
  // Must come before join: run returns only after a stop request, so joining first would wait
  // forever.
  counter.stop();
  thread.join();
  EXPECT_FALSE(thread.isRunning());
  // 41 + 1; had the thread read the caller's variable after it was zeroed, this would be 1.
  EXPECT_EQ(thread.getExitCode(), 42);
  // It can run again once it has ended; the stop flag is cleared at each start.
  int32_t again = 9;
  ASSERT_TRUE(thread.start(&again, sizeof(again)));
  // The earlier stop request would otherwise end the second run at once.
  EXPECT_FALSE(counter.isStopRequested());
  counter.stop();
  thread.join();
  EXPECT_EQ(thread.getExitCode(), 10);

  // Without a runnable there is nothing to start, so start fails instead of creating a thread.
  qvThread none(nullptr, 0);
  EXPECT_FALSE(none.start(nullptr, 0));

  // Destroying a running thread stops and waits for it.
  Counter other;
  {
    // The runnable is declared outside this block, so it outlives the thread that uses it and its
    // stop flag can still be read afterwards.
    qvThread scoped(&other, 65536);
    ASSERT_TRUE(scoped.start(&arg, sizeof(arg)));
  }
  EXPECT_TRUE(other.isStopRequested());
}

TEST_F(SocketTest, MutexAndSemaphoreAcrossThreads) {
  qvMutex mutex;
  ASSERT_TRUE(mutex.isValid());
  int64_t total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        mutex.lock();
        // A plain integer on purpose: if the mutex let two threads in, increments would be lost
        // and the sum would fall short of 4 * 10000.
        ++total;
        mutex.unlock();
      }
    });
  }
  for (std::thread& t : threads) {
    t.join();
  }
  EXPECT_EQ(total, 40000);

  // Starts at 0 with a maximum of 4, so the waiter blocks until the first release.
  qvSemaphore sem(0, 4);
  ASSERT_TRUE(sem.isValid());
  std::atomic<int> woken{0};
  std::thread waiter([&] {
    for (int i = 0; i < 3; ++i) {
      if (sem.wait()) {
        ++woken;
      }
    }
  });
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(sem.release());
  }
  waiter.join();
  EXPECT_EQ(woken, 3);
  // The three earlier releases were used up by the waiter, so the count is 0 again; four more fill
  // it and the fifth is refused.
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(sem.release());
  }
  EXPECT_FALSE(sem.release());  // at its maximum
}

TEST_F(SocketTest, Stopwatch) {
  qvStopwatch w;
  EXPECT_EQ(w.getElapsedTimeInSeconds(), 0.0f);
  w.start();
  Plat_Sleep(20);
  float t = w.getElapsedTimeInSeconds();
  // Wide bounds: coarse sleeps and a busy machine must not fail the test, only a watch that stands
  // still or counts in the wrong unit.
  EXPECT_GT(t, 0.005f);
  EXPECT_LT(t, 30.0f);
  w.reset();
  EXPECT_EQ(w.getElapsedTimeInSeconds(), 0.0f);
}

TEST_F(SocketTest, SequenceNumbersExtendAroundTheReference) {
  struct Case {
    int32_t reference;
    uint32_t wire;
    int32_t result;
  };
  // The result is the value nearest the reference with the same low 16 bits. Near 65535, wire 2
  // means 65538 (3 away) rather than 2; near 5, wire 65530 means -6 (11 away). With reference -1,
  // the value of a default number, 70000 is taken as it is although it exceeds 16 bits.
  const Case cases[] = {
      {65535, 2, 65538}, {65538, 65534, 65534}, {-1, 70000, 70000}, {100, 100, 100},
      {100, 101, 101},   {65536 * 3 + 5, 3, 65536 * 3 + 3}, {5, 65530, -6}, {32767, 0, 0},
  };
  for (const Case& c : cases) {
    qvSequenceNumber n(qvSequenceNumber(c.reference), c.wire, 16);
    EXPECT_EQ(n.getValue(), c.result) << c.reference << " " << c.wire;
  }
  QvLogCapture log;
  // 32768 is exactly half of 65536, so 0 and 65536 are equally near: the lower one is returned and
  // the ambiguity logged. One less, as in the last case above, is still clear.
  qvSequenceNumber half(qvSequenceNumber(32768), 0, 16);
  EXPECT_EQ(half.getValue(), 0);
  EXPECT_TRUE(log.has("Sequence numbers are too far away and cannot be compared."));

  qvSequenceNumber a(10);
  // The postfix form returns the value from before the step.
  qvSequenceNumber old = a++;
  EXPECT_EQ(old.getValue(), 10);
  EXPECT_EQ(a.getValue(), 11);
  EXPECT_TRUE(old < a);
  EXPECT_EQ((a - old).getValue(), 1);
  EXPECT_EQ((a + 5).getValue(), 16);
  EXPECT_EQ(qvSequenceNumber().getValue(), -1);

  qvSequenceNumberWindow w(qvSequenceNumber(100));
  EXPECT_EQ(w.update(qvSequenceNumber(100)), QV_SEQ_OLDER);  // a new window has seen nothing
  EXPECT_EQ(w.update(qvSequenceNumber(101)), QV_SEQ_NEWER);
  EXPECT_EQ(w.update(qvSequenceNumber(101)), QV_SEQ_DUPLICATE);
  // A late number is accepted once as older and is a duplicate from then on, so reordered packets
  // get through but repeats do not.
  EXPECT_EQ(w.update(qvSequenceNumber(99)), QV_SEQ_OLDER);
  EXPECT_EQ(w.update(qvSequenceNumber(99)), QV_SEQ_DUPLICATE);
  EXPECT_EQ(w.update(qvSequenceNumber(60)), QV_SEQ_TOO_OLD);
  // 200 is 99 past the newest number, 101, further than the window reaches, so the whole history
  // is dropped and the bitmap keeps just the bit for 200 itself.
  EXPECT_EQ(w.update(qvSequenceNumber(200)), QV_SEQ_MUCH_NEWER);
  EXPECT_EQ(w.getBitmap(), 1u);
  // The window covers 32 numbers, the newest included: 169 is 31 behind 200 and still fits, while
  // 168 is 32 behind and can no longer be checked for repeats.
  EXPECT_EQ(w.update(qvSequenceNumber(169)), QV_SEQ_OLDER);
  EXPECT_EQ(w.update(qvSequenceNumber(168)), QV_SEQ_TOO_OLD);
}

}  // namespace
