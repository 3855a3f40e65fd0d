// The net glue against the online library's real router: the address-handle table, packets
// to and from a peer router on loopback, connection watching and the network start.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/main_thread_env.h"
#include "common/empty_match_rules_env.h"
#include "core/dvar_test_fixture.h"
#include "core/threads.h"
#include "live/live_lock.h"
#include "live/live_test_support.h"
#include "live/vl_net.h"
#include "net/net_pump.h"
#include "net/net_udp.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvNet/qvNetImpl.h"
#include "online/qvSocket/qvSocketRouter.h"
#include "platform/host_info.h"

namespace {

qvSecurityID TestId() {
  const uint8_t b[QV_SECURITY_ID_SIZE] = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
  return qvSecurityID(b);
}

qvSecurityKey TestKey() {
  uint8_t b[QV_SECURITY_KEY_SIZE];
  for (uint32_t i = 0; i < QV_SECURITY_KEY_SIZE; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
  return qvSecurityKey(b);
}

// A handle of a made-up peer at 127.0.0.<host>:port, not known to any router.
qvReference<qvAddrHandle> LooseHandle(uint8_t host, uint16_t port) {
  const uint8_t ip[4] = {127, 0, 0, host};
  qvReference<qvCommonAddr> common(new qvCommonAddr(qvAddr(qvInAddr::fromBytes(ip), port)));
  return qvReference<qvAddrHandle>(new qvAddrHandle(common, TestId()));
}

NetAddress AddressOfIndex(int32_t index) {
  NetAddress a{};
  a.kind = NA_IP;
  a.handleIndex = index;
  return a;
}

class VlTableTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    LiveTest_StartLibrary();
    vlResetNetworkForTest();
  }
  void TearDown() override {
    vlResetNetworkForTest();
    DvarFixture::TearDown();
  }
};

TEST_F(VlTableTest, StatusAndTextWithoutRouter) {
  char text[32];
  EXPECT_EQ(vlGetAddrHandleStatus(VL_ADDR_HANDLE_SLOTS), VL_ADDR_CONNECTED);
  EXPECT_TRUE(vlGetAddrHandleText(VL_ADDR_HANDLE_SLOTS, text, sizeof(text)));
  EXPECT_STREQ(text, "loopback");
  for (int32_t index : {0, 77, VL_ADDR_HANDLE_SLOTS - 1, -1, VL_ADDR_HANDLE_SLOTS + 1}) {
    EXPECT_EQ(vlGetAddrHandleStatus(index), VL_ADDR_LOST) << index;
    EXPECT_FALSE(vlGetAddrHandleText(index, text, sizeof(text))) << index;
    EXPECT_STREQ(text, "unregistered address") << index;
  }
  // A registered handle is still lost while no router exists.
  int32_t index = -1;
  bool isNew = false;
  ASSERT_TRUE(vlRegisterAddrHandle(LooseHandle(9, 4000), &index, &isNew));
  EXPECT_EQ(vlGetAddrHandleStatus(index), VL_ADDR_LOST);
  NetAddress address = AddressOfIndex(index);
  EXPECT_TRUE(vlHasAddrHandleForNetAdr(&address));
  EXPECT_EQ(vlSendPacket(4, reinterpret_cast<const uint8_t*>("abcd"), &address), VL_SEND_NO_HANDLE);
  uint8_t buffer[64];
  EXPECT_EQ(vlReceivePacket(&address, buffer, sizeof(buffer)), VL_RECEIVE_NOT_READY);
  EXPECT_FALSE(vlRegisterAddrHandle(qvReference<qvAddrHandle>(), &index, &isNew));
}

TEST_F(VlTableTest, RegisteringFindsEqualHandlesAndEvictsTheLowestPriority) {
  std::vector<int32_t> indices;
  for (int32_t i = 0; i < VL_ADDR_HANDLE_SLOTS; ++i) {
    int32_t index = -1;
    bool isNew = false;
    ASSERT_TRUE(vlRegisterAddrHandle(LooseHandle(static_cast<uint8_t>(1 + i / 100), static_cast<uint16_t>(5000 + i)),
                                     &index, &isNew));
    EXPECT_TRUE(isNew);
    EXPECT_EQ(index, i);
    EXPECT_EQ(vlGetAddrHandlePriority(index), VL_ADDR_PRIORITY_REGISTERED);
  }
  // Another object for the same peer finds its slot.
  int32_t again = -1;
  bool isNew = true;
  ASSERT_TRUE(vlRegisterAddrHandle(LooseHandle(1, 5003), &again, &isNew));
  EXPECT_EQ(again, 3);
  EXPECT_FALSE(isNew);

  vlDecayAddrHandlePriorities();
  EXPECT_EQ(vlGetAddrHandlePriority(10), VL_ADDR_PRIORITY_REGISTERED - 1);
  NetAddress keep = AddressOfIndex(10);
  vlKeepAddrHandleAlive(&keep);
  EXPECT_EQ(vlGetAddrHandlePriority(10), VL_ADDR_PRIORITY_KEEP_ALIVE);
  // Two equal lowest: the first of them is evicted.
  for (int32_t index : {120, 40}) {
    NetAddress a = AddressOfIndex(index);
    vlClearAddrHandlePriority(&a);
  }
  LiveTest_Capture capture;
  int32_t index = -1;
  ASSERT_TRUE(vlRegisterAddrHandle(LooseHandle(7, 7000), &index, &isNew));
  EXPECT_TRUE(isNew);
  EXPECT_EQ(index, 40);
  EXPECT_EQ(vlGetAddrHandlePriority(40), VL_ADDR_PRIORITY_REGISTERED);
  std::string log = capture.text();
  EXPECT_NE(log.find("vlRegisterAddrHandle() ran out of g_addrHandles; unregistering loweset priority (40 with 0).\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("from slot 40 of 154; 1 remain\n"), std::string::npos) << log;
  // The keep-alive and the no-handle index are left alone by a clear of index 154.
  NetAddress local = AddressOfIndex(VL_ADDR_HANDLE_SLOTS);
  vlClearAddrHandlePriority(&local);
  EXPECT_EQ(vlGetAddrHandlePriority(10), VL_ADDR_PRIORITY_KEEP_ALIVE);
  EXPECT_TRUE(vlCloseConnection(&keep));
  EXPECT_FALSE(vlCloseConnection(&keep));
}

// A peer console: its own router on a loopback UDP socket, knowing the shared secret.
class PeerRouter {
 public:
  bool start() {
    socket_ = new qvSocket();
    if (!socket_->create(false, false) || socket_->bind(qvAddr("127.0.0.1:0")) != QV_NET_SUCCESS) return false;
    qvAddr bound;
    if (!socket_->getLocalAddr(&bound)) return false;
    address_.set(qvAddr("127.0.0.1").getAddress(), bound.getPort());
    qvArray<qvAddr> locals;
    locals.pushBack(address_);
    qvSocketRouterConfig config;
    if (!router_.init(socket_.get(), qvReference<qvCommonAddr>(new qvCommonAddr(locals, address_, QV_NAT_OPEN)), config))
      return false;
    return router_.getKeyMap()->registerKey(TestId(), TestKey());
  }
  bool connectTo(uint16_t serverPort) {
    qvAddr server(qvAddr("127.0.0.1").getAddress(), serverPort);
    router_.getAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(server)), TestId(), &server_);
    return server_.isValid() && router_.connect(server_);
  }
  int32_t status() { return router_.getStatus(server_); }
  // Pumps and reads (the router reads its socket only when asked for packets).
  void pump() {
    router_.pump();
    std::vector<uint8_t> buffer(2048);
    qvReference<qvAddrHandle> from;
    int32_t n = router_.receiveFrom(&from, buffer.data(), static_cast<uint32_t>(buffer.size()));
    if (n > 0) {
      buffer.resize(static_cast<size_t>(n));
      inbox_.push_back(buffer);
    }
  }
  int32_t send(const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> payload(packet.size() + 2);
    payload[0] = static_cast<uint8_t>(packet.size());
    payload[1] = static_cast<uint8_t>(packet.size() >> 8);
    std::copy(packet.begin(), packet.end(), payload.begin() + 2);
    return router_.sendTo(server_, payload.data(), static_cast<uint32_t>(payload.size()));
  }
  // One payload as the router delivers it (length field included), empty when none.
  std::vector<uint8_t> receive() {
    if (inbox_.empty()) return {};
    std::vector<uint8_t> first = inbox_.front();
    inbox_.erase(inbox_.begin());
    return first;
  }
  uint16_t port() const { return address_.getPort(); }
  void quit() { router_.quit(); }

 private:
  qvReference<qvSocket> socket_;
  qvAddr address_;
  qvSocketRouter router_;
  qvReference<qvAddrHandle> server_;
  std::vector<std::vector<uint8_t>> inbox_;
};

class VlTransportTest : public VlTableTest {
 protected:
  void SetUp() override {
    VlTableTest::SetUp();
    NET_RegisterDvars();
    Dvar_DefineInt("vl_addrHandleTimeout", 5000, 0, 2147483647, 0, "");
    Dvar_SetIntByName("net_port", LiveTest_FreeUdpPort());
  }
  void TearDown() override {
    peer_.quit();
    VlTableTest::TearDown();
  }

  void StartServerNetwork() {
    vlUpdateNetworkStart(false);
    ASSERT_EQ(vlGetNetworkMode(), VL_NETWORK_STARTING_LOCAL);
    vlNetPump();
    ASSERT_EQ(vlGetNetworkMode(), VL_NETWORK_RUNNING_LOCAL);
    ASSERT_TRUE(vlIsNetworkStarted());
    ASSERT_TRUE(vlRegisterSecIDAndKey(TestId(), TestKey()));
  }

  // Pumps both sides until the predicate holds (bounded).
  template <class F>
  bool PumpUntil(F&& done) {
    for (int i = 0; i < 2000; ++i) {
      vlNetPump();
      peer_.pump();
      // The router reads its socket only when asked for packets, as the server thread does.
      uint8_t buffer[1400];
      NetAddress from{};
      int32_t n = vlReceivePacket(&from, buffer, sizeof(buffer));
      if (n > 0) received_.push_back({from, std::vector<uint8_t>(buffer, buffer + n)});
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Connects the peer and delivers its first packet; returns the server's view of it.
  NetAddress ConnectPeer() {
    NetAddress from{};
    EXPECT_TRUE(peer_.start());
    EXPECT_TRUE(peer_.connectTo(static_cast<uint16_t>(Dvar_FindByName("net_port")->current.integer)));
    EXPECT_TRUE(PumpUntil([&] { return peer_.status() == QV_SOCKET_CONNECTED; }));
    const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_GT(peer_.send(hello), 0);
    std::vector<uint8_t> packet;
    EXPECT_TRUE(NextReceived(&from, &packet));
    EXPECT_EQ(std::string(packet.begin(), packet.end()), "hello");
    return from;
  }

  // The next packet the server received, through the pumps.
  bool NextReceived(NetAddress* from, std::vector<uint8_t>* packet) {
    if (!PumpUntil([&] { return !received_.empty(); })) return false;
    *from = received_.front().first;
    *packet = received_.front().second;
    received_.erase(received_.begin());
    return true;
  }

  PeerRouter peer_;
  std::vector<std::pair<NetAddress, std::vector<uint8_t>>> received_;
};

TEST_F(VlTransportTest, PacketsToAndFromAPeer) {
  StartServerNetwork();
  NetAddress from = ConnectPeer();
  EXPECT_EQ(from.kind, NA_IP);
  EXPECT_EQ(from.ip[0], 127);
  EXPECT_EQ(NET_PortToHost(from.port), peer_.port());
  ASSERT_GE(from.handleIndex, 0);
  ASSERT_LT(from.handleIndex, VL_ADDR_HANDLE_SLOTS);
  EXPECT_EQ(vlGetConnectionStatusForNetAdr(&from), VL_ADDR_CONNECTED);
  EXPECT_GE(vlGetAddrHandlePriority(from.handleIndex), VL_ADDR_PRIORITY_REGISTERED);
  uint8_t common[37];
  EXPECT_TRUE(vlSerializeCommonAddrForNetAdr(&from, common, 37, static_cast<const qvSecurityID*>(nullptr)));
  EXPECT_FALSE(vlSerializeCommonAddrForNetAdr(&from, common, 36, static_cast<const qvSecurityID*>(nullptr)));

  // The largest packet goes out behind its length; one byte more is dropped.
  for (int32_t size : {0, 1, 700, VL_MAX_PACKET_BYTES}) {
    std::vector<uint8_t> packet(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i) packet[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5 + 1);
    ASSERT_GT(vlSendPacket(size, packet.data(), &from), 0) << size;
    std::vector<uint8_t> got;
    ASSERT_TRUE(PumpUntil([&] {
      got = peer_.receive();
      return !got.empty();
    })) << size;
    ASSERT_EQ(got.size(), static_cast<size_t>(size) + 2) << size;
    EXPECT_EQ(got[0] | (got[1] << 8), size);
    EXPECT_TRUE(std::equal(packet.begin(), packet.end(), got.begin() + 2)) << size;
  }
  std::vector<uint8_t> big(VL_MAX_PACKET_BYTES + 1, 'x');
  big[0] = -1 & 0xFF;
  LiveTest_Capture capture;
  EXPECT_EQ(vlSendPacket(static_cast<int32_t>(big.size()), big.data(), &from), VL_SEND_TOO_LARGE);
  std::string expected = "DROPPING 1263 bytes packet (\"";
  expected += std::string(1, static_cast<char>(0xFF)) + std::string(15, 'x') + "...\") because it is too large (1262)\n";
  EXPECT_NE(capture.text().find(expected), std::string::npos) << capture.text();

}

TEST_F(VlTransportTest, TheNetLayerSendsAndReceivesThroughTheGlue) {
  StartServerNetwork();
  NetAddress from = ConnectPeer();
  // NET_SendPacket appends the trailer; the peer gets length + packet + trailer.
  const uint8_t text[] = {'p', 'i', 'n', 'g'};
  ASSERT_TRUE(NET_SendPacket(0, 4, text, &from));
  std::vector<uint8_t> got;
  ASSERT_TRUE(PumpUntil([&] {
    got = peer_.receive();
    return !got.empty();
  }));
  EXPECT_EQ(got.size(), 2u + 4u + 3u);
  EXPECT_EQ(got[0], 7);
}

TEST_F(VlTransportTest, APacketToAConnectingPeerIsDroppedAsSent) {
  StartServerNetwork();
  ASSERT_TRUE(peer_.start());
  // The server starts traversal towards the peer: the handle is connecting.
  qvReference<qvAddrHandle> handle;
  qvAddr peerAddr(qvAddr("127.0.0.1").getAddress(), peer_.port());
  vlGetAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(peerAddr)), TestId(), &handle);
  ASSERT_TRUE(vlGetSocketRouter()->connect(handle));
  int32_t index = -1;
  bool isNew = false;
  ASSERT_TRUE(vlRegisterAddrHandle(handle, &index, &isNew));
  NetAddress to = AddressOfIndex(index);
  ASSERT_EQ(vlGetAddrHandleStatus(index), VL_ADDR_CONNECTING);
  LiveTest_Capture capture;
  EXPECT_EQ(vlSendPacket(9, reinterpret_cast<const uint8_t*>("dspre abc"), &to), 0);
  EXPECT_NE(capture.text().find("DROPPING 9 byte packet (\"dspre...\") because we're still connecting to the remote address\n"),
            std::string::npos)
      << capture.text();
}

TEST_F(VlTransportTest, ALostHandleTimesOutOnceAndARecoveredOneKeepsItsSlot) {
  StartServerNetwork();
  Dvar_SetIntByName("vl_addrHandleTimeout", 60);
  // Known to the router but never connected: lost.
  qvReference<qvAddrHandle> lost;
  qvAddr nowhere("127.0.0.1:9");
  vlGetAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(nowhere)), TestId(), &lost);
  int32_t lostIndex = -1;
  bool isNew = false;
  ASSERT_TRUE(vlRegisterAddrHandle(lost, &lostIndex, &isNew));
  // One that recovers: lost at first, then traversal towards the live peer starts.
  ASSERT_TRUE(peer_.start());
  qvReference<qvAddrHandle> recovering;
  qvAddr peerAddr(qvAddr("127.0.0.1").getAddress(), peer_.port());
  vlGetAddressMap()->registerAddr(qvReference<qvCommonAddr>(new qvCommonAddr(peerAddr)), TestId(), &recovering);
  int32_t recoveringIndex = -1;
  ASSERT_TRUE(vlRegisterAddrHandle(recovering, &recoveringIndex, &isNew));

  LiveTest_Capture capture;
  vlCheckConnections();
  EXPECT_NE(vlGetAddrHandleTimeoutTime(lostIndex), 0);
  EXPECT_EQ(vlGetAddrHandlePriority(lostIndex), 0u);
  EXPECT_NE(vlGetAddrHandleTimeoutTime(recoveringIndex), 0);
  EXPECT_NE(capture.text().find("vlCheckConnections() Secure socket timing out in 5 seconds. addrHandleIndex " +
                                std::to_string(lostIndex) + "\n"),
            std::string::npos);
  ASSERT_TRUE(vlGetSocketRouter()->connect(recovering));
  vlCheckConnections();
  EXPECT_EQ(vlGetAddrHandleTimeoutTime(recoveringIndex), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  vlCheckConnections();
  vlCheckConnections();
  std::string log = capture.text();
  size_t first = log.find("Secure socket timed out. addrHandleIndex " + std::to_string(lostIndex));
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("Secure socket timed out.", first + 1), std::string::npos) << log;
  EXPECT_EQ(vlGetAddrHandleByIndex(lostIndex).get(), nullptr);
  EXPECT_EQ(vlGetAddrHandleByIndex(recoveringIndex).get(), recovering.get());
}

TEST_F(VlTransportTest, NoRestartWhileAConsoleIsRegistered) {
  StartServerNetwork();
  int32_t index = -1;
  bool isNew = false;
  ASSERT_TRUE(vlRegisterAddrHandle(LooseHandle(3, 3000), &index, &isNew));
  vlUpdateNetworkStart(true);
  EXPECT_EQ(vlGetNetworkMode(), VL_NETWORK_RUNNING_LOCAL);
  EXPECT_EQ(vlGetAddrHandleByIndex(index).isValid(), true);
}

// A console's first packet, registered on the server thread, must not fall between the
// start's check of the table and its stop: no other thread takes the net lock meanwhile.
TEST_F(VlTransportTest, NoOtherThreadTakesTheNetLockDuringAStart) {
  static bool s_tried, s_taken;
  s_tried = s_taken = false;
  vlSetStartParamsHookForTest([](qvNetStartParams*) {
    std::thread other([] {
      if (Sys_TryEnterCritSect(LIVE_CRITSECT_NET)) {
        s_taken = true;
        Sys_LeaveCritSect(LIVE_CRITSECT_NET);
      }
    });
    other.join();
    s_tried = true;
  });
  vlUpdateNetworkStart(false);
  vlSetStartParamsHookForTest(nullptr);
  EXPECT_TRUE(s_tried);
  EXPECT_FALSE(s_taken);
  EXPECT_EQ(vlGetNetworkMode(), VL_NETWORK_STARTING_LOCAL);
}

// The local address reads the layer's state under the net lock, which the main thread holds
// while it restarts and pumps the layer: a caller on another thread waits for it.
TEST_F(VlTransportTest, TheLocalAddressWaitsForTheNetLock) {
  std::atomic<bool> done{false};
  bool empty = false;
  std::thread caller;
  {
    LiveCritSectLock hold(LIVE_CRITSECT_NET);
    caller = std::thread([&] {
      empty = vlGetLocalCommonAddr().isNull();  // the layer is stopped
      done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done);
  }
  caller.join();
  EXPECT_TRUE(done);
  EXPECT_TRUE(empty);
}

// A host whose own name resolves to loopback, as on many Linux machines and containers.
bool LoopbackHost(PlatHostInfo* out) {
  *out = {};
  std::snprintf(out->name, sizeof(out->name), "box");
  const uint8_t loopback[4] = {127, 0, 0, 1};
  std::memcpy(out->addresses[0], loopback, 4);
  out->addressCount = 1;
  return true;
}

// The address resolved from net_ip goes into this machine's common address only: the game
// socket binds every address, so players on other machines reach it.
TEST_F(VlTransportTest, TheGameSocketBindsEveryAddressWhenTheHostNameIsLoopback) {
  NET_SetHostInfoSourceForTest(LoopbackHost);
  NET_GetLocalAddress();
  NET_SetHostInfoSourceForTest(nullptr);
  ASSERT_EQ(NET_GetLocalIPv4(), 0x0100007Fu);
  StartServerNetwork();
  qvNetImpl* net = qvGetNetImplInstance();
  ASSERT_NE(net, nullptr);
  ASSERT_TRUE(net->getStartParams().m_socket.isValid());
  qvAddr bound;
  ASSERT_TRUE(net->getStartParams().m_socket->getLocalAddr(&bound));
  const uint8_t* ip = bound.getAddress().getBytes();
  EXPECT_EQ(ip[0] | ip[1] | ip[2] | ip[3], 0) << int(ip[0]) << "." << int(ip[1]) << "." << int(ip[2]) << "." << int(ip[3]);
  EXPECT_EQ(bound.getPort(), Dvar_FindByName("net_port")->current.integer);
  // Peers on loopback still reach it.
  NetAddress from = ConnectPeer();
  EXPECT_EQ(from.kind, NA_IP);
}

TEST_F(VlTransportTest, StartFailuresAreFatal) {
  // Another socket holds the requested port: the layer would take the next one.
  qvReference<qvSocket> holder(new qvSocket());
  ASSERT_TRUE(holder->create(false, false));
  uint16_t port = static_cast<uint16_t>(Dvar_FindByName("net_port")->current.integer);
  ASSERT_EQ(holder->bind(qvAddr(qvAddr("127.0.0.1").getAddress(), port)), QV_NET_SUCCESS);
  EXPECT_EQ(QzTest_FatalMessage([] { vlUpdateNetworkStart(false); }),
            "Unable to bind to requested port : " + std::to_string(port) + "\n");
  holder->close();

  // Bound to an address of no interface here, the socket cannot be bound.
  vlResetNetworkForTest();
  vlSetStartParamsHookForTest([](qvNetStartParams* params) {
    params->m_localAddresses.clear();
    params->m_localAddresses.pushBack(qvInAddr("192.0.2.1"));
    params->m_bindAnyAddr = false;
  });
  LiveTest_Capture capture;
  EXPECT_EQ(QzTest_FatalMessage([] { vlUpdateNetworkStart(false); }), "Failed to start network system\n");
  vlSetStartParamsHookForTest(nullptr);
  EXPECT_NE(capture.text().find("Failed to start network system.\n"), std::string::npos);
  EXPECT_EQ(vlGetNetworkMode(), VL_NETWORK_FAILED);
}

}  // namespace
