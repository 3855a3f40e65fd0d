// The main loop's wait: what ends it early and what must not.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/main_wait.h"
#include "platform/socket.h"
#include "platform/thread.h"

namespace {

constexpr uint32_t kLong = 20000;  // a wait that only a wake may end in a passing test

class MainWait : public ::testing::Test {
 protected:
  void SetUp() override {
    // A wake left by an earlier test of this program must not count here.
    while (Plat_MainWait(0)) {
    }
  }
};

PlatSocket BoundUdp(uint16_t* port) {
  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress a = Plat_SocketAddressIPv4(loopback, 0);
  EXPECT_TRUE(Plat_SocketBind(s, &a));
  PlatSocketAddress bound;
  EXPECT_TRUE(Plat_SocketGetLocalAddress(s, &bound));
  *port = bound.port;
  return s;
}

void WakeFromThread(void*) { Plat_WakeMainWait(); }

TEST_F(MainWait, EndsAtItsTimeOutWhenNothingComes) {
  uint32_t t0 = Plat_SystemMilliseconds();
  EXPECT_FALSE(Plat_MainWait(30));
  EXPECT_GE(Plat_SystemMilliseconds() - t0, 29u);
}

TEST_F(MainWait, AWakeFromAnotherThreadEndsIt) {
  PlatThread* t = Plat_CreateThread(WakeFromThread, nullptr, "waker", 0, nullptr);
  ASSERT_NE(t, nullptr);
  Plat_ResumeThread(t);
  uint32_t t0 = Plat_SystemMilliseconds();
  EXPECT_TRUE(Plat_MainWait(kLong));
  EXPECT_LT(Plat_SystemMilliseconds() - t0, kLong);
  Plat_JoinThread(t);
}

TEST_F(MainWait, AWakeBeforeTheWaitIsNotLostAndCountsOnce) {
  Plat_WakeMainWait();
  Plat_WakeMainWait();
  EXPECT_TRUE(Plat_MainWait(kLong));
  EXPECT_FALSE(Plat_MainWait(0));
}

TEST_F(MainWait, ADatagramEndsItUntilItIsReadAndAClosedSocketIsForgotten) {
  uint16_t port = 0;
  PlatSocket receiver = BoundUdp(&port);
  uint16_t unused = 0;
  PlatSocket sender = BoundUdp(&unused);
  EXPECT_FALSE(Plat_MainWait(0));
  uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress to = Plat_SocketAddressIPv4(loopback, port);
  ASSERT_EQ(Plat_SocketSendTo(sender, "x", 1, &to), 1);
  EXPECT_TRUE(Plat_MainWait(kLong));
  EXPECT_TRUE(Plat_MainWait(0));  // still unread
  char buffer[8];
  PlatSocketAddress from;
  EXPECT_EQ(Plat_SocketReceiveFrom(receiver, buffer, sizeof(buffer), &from), 1);
  EXPECT_FALSE(Plat_MainWait(0));
  // A closed socket with a datagram waiting no longer wakes the loop.
  ASSERT_EQ(Plat_SocketSendTo(sender, "y", 1, &to), 1);
  EXPECT_TRUE(Plat_MainWait(kLong));
  Plat_SocketClose(receiver);
  EXPECT_FALSE(Plat_MainWait(0));
  Plat_SocketClose(sender);
}

struct ReadJob {
  PlatSocket socket;
  int32_t got;
};

void ReadOnce(void* param) {
  ReadJob* job = static_cast<ReadJob*>(param);
  char buffer[8];
  PlatSocketAddress from;
  job->got = Plat_SocketReceiveFrom(job->socket, buffer, sizeof(buffer), &from);
}

void ReadOnAnotherThread(ReadJob* job) {
  PlatThread* t = Plat_CreateThread(ReadOnce, job, "reader", 0, nullptr);
  ASSERT_NE(t, nullptr);
  Plat_ResumeThread(t);
  Plat_JoinThread(t);
}

TEST_F(MainWait, ASocketAnotherThreadReadsIsLeftToItUntilTheWaiterReadsItAgain) {
  uint16_t port = 0;
  PlatSocket receiver = BoundUdp(&port);
  uint16_t unused = 0;
  PlatSocket sender = BoundUdp(&unused);
  uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress to = Plat_SocketAddressIPv4(loopback, port);
  EXPECT_FALSE(Plat_MainWait(0));

  ASSERT_EQ(Plat_SocketSendTo(sender, "a", 1, &to), 1);
  ReadJob job{receiver, 0};
  ReadOnAnotherThread(&job);
  EXPECT_EQ(job.got, 1);
  // Its next datagram is the other thread's to read: the wait runs to its time-out.
  ASSERT_EQ(Plat_SocketSendTo(sender, "b", 1, &to), 1);
  // The datagram is queued before the wait starts: a loopback send is delivered at once.
  EXPECT_FALSE(Plat_MainWait(30));

  // The waiting thread reads it itself: from then on its data wakes the wait again.
  char buffer[8];
  PlatSocketAddress from;
  EXPECT_EQ(Plat_SocketReceiveFrom(receiver, buffer, sizeof(buffer), &from), 1);
  ASSERT_EQ(Plat_SocketSendTo(sender, "c", 1, &to), 1);
  EXPECT_TRUE(Plat_MainWait(kLong));
  EXPECT_EQ(Plat_SocketReceiveFrom(receiver, buffer, sizeof(buffer), &from), 1);
  Plat_SocketClose(receiver);
  Plat_SocketClose(sender);
}

TEST_F(MainWait, AStreamWakesItWhenItsConnectEndsAndThenOnlyForData) {
  PlatSocket listener = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  uint8_t loopback[4] = {127, 0, 0, 1};
  PlatSocketAddress a = Plat_SocketAddressIPv4(loopback, 0);
  ASSERT_TRUE(Plat_SocketBind(listener, &a));
  ASSERT_TRUE(Plat_SocketListen(listener, 4));
  PlatSocketAddress bound;
  ASSERT_TRUE(Plat_SocketGetLocalAddress(listener, &bound));

  // A stream not yet connecting reads as hung up to the kernel: it must not wake the loop.
  PlatSocket client = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  ASSERT_TRUE(Plat_SocketSetNonBlocking(client, true));
  EXPECT_FALSE(Plat_MainWait(0));
  if (!Plat_SocketConnect(client, &bound)) {
    ASSERT_EQ(Plat_SocketLastError(), WSAEWOULDBLOCK);
  }
  EXPECT_TRUE(Plat_MainWait(kLong));  // the connect ended, or the listener has a caller
  PlatSocketAddress peer;
  PlatSocket accepted = Plat_SocketAccept(listener, &peer);
  ASSERT_NE(accepted, PLAT_INVALID_SOCKET);
  while (Plat_MainWait(0)) {
  }
  // Connected and idle: writable, but nothing to read, so no wake.
  EXPECT_FALSE(Plat_MainWait(20));
  ASSERT_EQ(Plat_SocketSend(accepted, "z", 1), 1);
  EXPECT_TRUE(Plat_MainWait(kLong));
  char buffer[4];
  EXPECT_EQ(Plat_SocketReceive(client, buffer, sizeof(buffer)), 1);
  EXPECT_FALSE(Plat_MainWait(0));
  Plat_SocketClose(accepted);
  Plat_SocketClose(client);
  Plat_SocketClose(listener);
}

}  // namespace
