// The UPnP device against the test gateway over loopback TCP: description, external
// address, the port query, mapping a free port and removing it on a graceful quit, a port
// held by another host, run mode 1, and descriptions that name another host.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "online/qvNet/qvUPnP/qvUPnP.h"
#include "online/qvNet/qvUPnP/qvUPnPDevice.h"
#include "qvsocket_support.h"
#include "upnp_gateway/upnp_gateway.h"

namespace {

// Device and gateway run in one process and on one thread: each makes progress only when pumped,
// so a test alternates between them until the device's state settles. GoogleTest builds a new
// fixture for each test, but tests that loop over cases have to renew both objects themselves.
class UPnPDeviceTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    locals.pushBack(qvInAddr("127.0.0.1"));
  }
  // The gateway has to start first, because the device is given its port. Both timeouts are
  // overwritten here, while other config fields such as runMode can be set before the call.
  bool Start(const QzUPnPGatewayOptions& options = QzUPnPGatewayOptions()) {
    if (!gateway.start(options)) {
      return false;
    }
    // 3 s is shorter than the 5 s limit in PumpWhile, which leaves room for one timeout to expire
    // within a pump loop.
    config.responseTimeout = 3.0f;
    config.connectTimeout = 3.0f;
    return device.init(config, &locals, qvAddr(qvInAddr("127.0.0.1"), gateway.httpPort()), options.descriptionPath.c_str(),
                       static_cast<uint32_t>(options.descriptionPath.size()), 3074);
  }
  // Pumps both until the device leaves the given states or 5 s have passed.
  template <class F>
  void PumpWhile(F busy) {
    // Running out of time is not reported, so callers have to check the device's state afterwards.
    // The steady clock keeps the limit independent of changes to the wall clock.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (busy() && std::chrono::steady_clock::now() < end) {
      device.pump();
      gateway.pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Returns on failure as well as on success, so that a failed device does not cost the full 5 s.
  void Configure() {
    PumpWhile([&] {
      return device.getState() != QV_UPNP_DEVICE_CONFIGURED && device.getState() != QV_UPNP_DEVICE_FAILED;
    });
  }
  // quit(false) only begins the shutdown: removing a mapping takes another exchange with the
  // gateway, so both sides are pumped until the state is 0.
  void GracefulQuit() {
    device.quit(false);
    PumpWhile([&] { return device.getState() != 0 && device.getState() != QV_UPNP_DEVICE_FAILED; });
  }

  // Members are destroyed in reverse order, so the device goes before the gateway it talks to and
  // before the locals it was given by pointer.
  qvArray<qvInAddr> locals;
  qvUPnPConfig config;
  QzUPnPGateway gateway;
  qvUPnPDevice device;
};

// Stands in for the SSDP socket: hands over the queued answers one per read, each from
// its own sender.
struct SsdpAnswer {
  const char* from;
  std::string text;
};
// Global because the socket factory is a plain function without arguments and has no way to reach
// the fixture. It outlives a test, so TearDown empties it.
std::vector<SsdpAnswer> s_answers;

// Overriding one overload of create and bind would hide the base class's others, hence the using
// declarations.
class FakeDiscoverySocket : public qvSocket {
 public:
  using qvSocket::bind;
  using qvSocket::create;
  bool create(bool, bool) override { return true; }
  qvNetResult bind(uint16_t) override { return QV_NET_SUCCESS; }
  // Claims that everything was sent and discards it; the answers come from s_answers whatever was
  // searched for.
  qvNetResult sendTo(const qvAddr&, const void*, uint32_t length) override { return static_cast<qvNetResult>(length); }
  qvNetResult receiveFrom(qvAddr* from, void* buffer, uint32_t size) override {
    if (s_answers.empty()) return QV_NET_WOULD_BLOCK;
    // Taken as a copy, since the erase destroys the element in the queue.
    SsdpAnswer a = s_answers.front();
    s_answers.erase(s_answers.begin());
    *from = qvAddr(a.from);
    // A text longer than the buffer is cut short without an error.
    uint32_t n = std::min(static_cast<uint32_t>(a.text.size()), size);
    memcpy(buffer, a.text.data(), n);
    return static_cast<qvNetResult>(n);
  }
  bool close() override { return true; }
};
// Keeps no pointer to the new socket, so releasing it is up to the caller.
qvSocket* MakeFakeDiscoverySocket() { return new FakeDiscoverySocket(); }

class UPnPDiscoveryTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    locals.pushBack(qvInAddr("127.0.0.1"));
    // The factory is set for the class, not for one object, and must be in place before init
    // starts a discovery.
    qvUPnP::setDiscoverySocketFactoryForTest(MakeFakeDiscoverySocket);
  }
  void TearDown() override {
    // Stops discovery while the fake is still installed. Without the reset of the factory, later
    // tests in this process would get the fake socket too.
    upnp.quit(true);
    qvUPnP::setDiscoverySocketFactoryForTest(nullptr);
    s_answers.clear();
    QvTest::TearDown();
  }
  // Pumps until the state leaves discovery (or 5 s have passed).
  void PumpDiscovery() {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Pumps at least once, whatever state init left behind, and stops at the first state past
    // discovery, so the test sees that state before another pump can move it on.
    do {
      upnp.pump();
    } while ((upnp.getState() == QV_UPNP_START_DISCOVERY || upnp.getState() == QV_UPNP_DISCOVERING) &&
             std::chrono::steady_clock::now() < end);
  }
  qvArray<qvInAddr> locals;
  qvUPnP upnp;
};

// With a gateway set, a device elsewhere on the lan is the fallback once the attempt
// times out, unless other devices are to be ignored.
TEST_F(UPnPDiscoveryTest, DeviceOtherThanTheGatewayIsTheFallback) {
  struct Case {
    const char* from;
    bool ignoreOthers;
    uint32_t state;
    const char* line;
  };
  const Case cases[] = {
      {"10.250.5.9:1900", false, QV_UPNP_USE_CACHED, "Using cached device"},
      {"10.250.5.9:1900", true, QV_UPNP_FINISHED, "does not match gateway. Ignoring."},
      {"10.250.5.1:1900", false, QV_UPNP_CONFIGURING, "matches gateway. Finished Discovery."},
  };
  for (const Case& c : cases) {
    std::string host = std::string(c.from).substr(0, std::string(c.from).find(':'));
    std::string answer = "HTTP/1.1 200 OK\r\nLOCATION: http://" + host + ":5000/desc.xml\r\n\r\n";
    s_answers.push_back({c.from, answer});
    qvUPnPConfig config;
    config.gatewayAddr = qvInAddr("10.250.5.1");
    config.ignoreOtherDevices = c.ignoreOthers;
    // A single short attempt: the cases with another device are decided when it times out, after
    // about 0.2 s.
    config.discoveryTimeout = 0.2f;
    config.discoveryRetries = 0;
    // Created per case, so a line logged for an earlier one cannot satisfy the check.
    QvLogCapture log;
    ASSERT_TRUE(upnp.init(3074, &locals, config));
    PumpDiscovery();
    EXPECT_EQ(upnp.getState(), c.state) << c.from << " " << c.ignoreOthers;
    EXPECT_TRUE(log.has(c.line)) << c.line;
    // init refuses an object that is still running, so each case has to end with a quit.
    upnp.quit(true);
    s_answers.clear();
  }
}

TEST_F(UPnPDeviceTest, MapsAFreePortAndRemovesItOnAGracefulQuit) {
  ASSERT_TRUE(Start());
  Configure();
  ASSERT_EQ(device.getState(), QV_UPNP_DEVICE_CONFIGURED);
  EXPECT_EQ(device.getPortStatus(), QV_UPNP_PORT_MAPPED);
  EXPECT_EQ(device.getExternalAddr(), qvInAddr("10.250.1.50"));
  EXPECT_EQ(device.getControlPath(), std::string("/ctl/IPConn"));
  // The order matters: the port is queried before it is mapped, so that another host's mapping is
  // noticed first.
  EXPECT_EQ(gateway.actions, (std::vector<std::string>{"GET /rootDesc.xml HTTP/1.1", "GetExternalIPAddress",
                                                        "GetSpecificPortMappingEntry", "AddPortMapping"}));
  // Asserted before the lookup below, because operator[] would insert an empty entry for a missing
  // port.
  ASSERT_EQ(gateway.mappings.count(3074), 1u);
  EXPECT_EQ(gateway.mappings[3074], "127.0.0.1");  // the local end of the connection
  GracefulQuit();
  EXPECT_EQ(device.getState(), 0u);
  EXPECT_EQ(gateway.actions.back(), "DeletePortMapping");
  EXPECT_TRUE(gateway.mappings.empty());
  EXPECT_EQ(gateway.events, (std::vector<std::string>{"MAPPED 3074 127.0.0.1", "UNMAPPED 3074"}));
}

TEST_F(UPnPDeviceTest, ExistingMappingsDecideCollisionOrReuse) {
  struct Case {
    const char* owner;
    uint32_t status;
    bool deletedOnQuit;
  };
  const Case cases[] = {{"10.250.2.99", QV_UPNP_PORT_COLLISION, false}, {"127.0.0.1", QV_UPNP_PORT_MAPPED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owner);
    // A new gateway starts with empty action and mapping records, and the device must be reset
    // because init fails on one in use.
    gateway.stop();
    gateway = QzUPnPGateway();
    device.reset();
    ASSERT_TRUE(Start());
    // Nothing has been pumped since Start, so the mapping is there before the device asks about
    // the port.
    gateway.mappings[3074] = c.owner;
    Configure();
    ASSERT_EQ(device.getState(), QV_UPNP_DEVICE_CONFIGURED);
    EXPECT_EQ(device.getPortStatus(), c.status);
    // The description, the external address and the port query.
    EXPECT_EQ(gateway.actions.size(), 3u);  // no AddPortMapping
    GracefulQuit();
    EXPECT_EQ(device.getState(), 0u);
    // A mapping owned by this host is removed on quit even though this run did not add it; another
    // host's stays.
    EXPECT_EQ(gateway.mappings.empty(), c.deletedOnQuit);
  }
}

TEST_F(UPnPDeviceTest, RunModeOneOnlyReadsTheExternalAddress) {
  config.runMode = 1;
  ASSERT_TRUE(Start());
  Configure();
  ASSERT_EQ(device.getState(), QV_UPNP_DEVICE_CONFIGURED);
  EXPECT_EQ(device.getExternalAddr(), qvInAddr("10.250.1.50"));
  // The description and GetExternalIPAddress; the port is neither queried nor mapped.
  EXPECT_EQ(gateway.actions.size(), 2u);
  GracefulQuit();
  EXPECT_EQ(gateway.actions.size(), 2u);  // nothing to delete
}

TEST_F(UPnPDeviceTest, DescriptionHostsAndPaths) {
  // PORT in the URLs is replaced by the gateway's real port at run time.
  struct Case {
    const char* name;
    std::string urlBase;
    std::string controlURL;
    bool configured;
    const char* controlPath;
  };
  const std::vector<Case> cases = {
      {"base path joined with one slash", "http://127.0.0.1:PORT/base/", "/ctl", true, "/base/ctl"},
      {"base without http", "127.0.0.1:PORT/base/", "/ctl", false, ""},
      {"base on another host", "http://127.0.0.9:PORT/", "/ctl", false, ""},
      {"absolute control url on this host", "", "http://127.0.0.1:PORT/abs/ctl", true, "/abs/ctl"},
      {"absolute control url on another host", "", "http://127.0.0.9:PORT/abs/ctl", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway.stop();
    gateway = QzUPnPGateway();
    device.reset();
    QzUPnPGatewayOptions options;
    // This first start only finds out a port: the URLs must contain it before the gateway that
    // serves them starts.
    ASSERT_TRUE(gateway.start(options));
    std::string port = std::to_string(gateway.httpPort());
    auto fill = [&](std::string s) {
      size_t at = s.find("PORT");
      return at == std::string::npos ? s : s.replace(at, 4, port);
    };
    gateway.stop();
    // Relies on httpPort() still returning the number after stop, so that the second gateway
    // listens where the URLs point.
    options.httpPort = gateway.httpPort();
    options.urlBase = fill(c.urlBase);
    options.controlURL = fill(c.controlURL);
    gateway = QzUPnPGateway();
    ASSERT_TRUE(Start(options));
    Configure();
    EXPECT_EQ(device.getState(), c.configured ? QV_UPNP_DEVICE_CONFIGURED : QV_UPNP_DEVICE_FAILED);
    if (c.configured) {
      EXPECT_EQ(device.getControlPath(), std::string(c.controlPath));
    } else {
      EXPECT_EQ(gateway.actions.size(), 1u);  // nothing sent past the description
    }
  }
}

TEST_F(UPnPDeviceTest, RefusesPathsThatDoNotFitAndUnreachableDevices) {
  // With the slash this is 64 characters, one more than the longest path accepted below.
  std::string longPath = "/" + std::string(63, 'a');
  EXPECT_FALSE(device.init(config, &locals, qvAddr("127.0.0.1:1"), longPath.c_str(),
                           static_cast<uint32_t>(longPath.size()), 3074));
  // A refused init leaves the device unused, so the next one can succeed.
  EXPECT_EQ(device.getState(), 0u);
  std::string fits = "/" + std::string(62, 'a');
  EXPECT_TRUE(device.init(config, &locals, qvAddr("127.0.0.1:1"), fits.c_str(), static_cast<uint32_t>(fits.size()),
                          3074));
  EXPECT_FALSE(device.init(config, &locals, qvAddr("127.0.0.1:1"), "/x", 2, 3074));  // in use
  // init does not report the unreachable address; the failure shows up while pumping. The gateway
  // is pumped here without ever having been started.
  Configure();  // nothing listens on port 1
  EXPECT_EQ(device.getState(), QV_UPNP_DEVICE_FAILED);
}

TEST(QvUPnPParsing, HostsAndTags) {
  struct Case {
    const char* host;
    bool ok;
    const char* parsed;
  };
  // A missing port reads as 0, but a colon with nothing after it is an error. Host names are
  // refused rather than resolved, and trailing characters are not ignored.
  const Case cases[] = {
      {"10.250.5.1:5000", true, "10.250.5.1:5000"}, {"10.250.5.1", true, "10.250.5.1:0"},
      {"10.250.5.1:", false, ""},                   {"10.250.5.1:70000", false, ""},
      {"gateway.local:80", false, ""},              {"1.2.3", false, ""},
      {"100.100.100.100:65535x", false, ""},        {"", false, ""},
  };
  for (const Case& c : cases) {
    qvAddr a;
    EXPECT_EQ(qvUPnP_ParseHost(c.host, static_cast<uint32_t>(strlen(c.host)), &a), c.ok) << c.host;
    if (c.ok) {
      char text[QV_ADDR_STRING_SIZE];
      a.toString(text, sizeof(text));
      EXPECT_STREQ(text, c.parsed);
    }
  }
  char out[32];
  // The tag is passed without its closing bracket. An empty value and a missing end tag both count
  // as failure.
  EXPECT_TRUE(qvUPnP_ExtractTag("<a><NewInternalClient>10.0.0.1</NewInternalClient>", "<NewInternalClient", out, 32));
  EXPECT_STREQ(out, "10.0.0.1");
  EXPECT_FALSE(qvUPnP_ExtractTag("<NewInternalClient></NewInternalClient>", "<NewInternalClient", out, 32));
  EXPECT_FALSE(qvUPnP_ExtractTag("<NewInternalClient>10.0.0.1", "<NewInternalClient", out, 32));
  // The value has 34 characters for a buffer of 32; it is refused, not truncated.
  EXPECT_FALSE(qvUPnP_ExtractTag("<X>0123456789012345678901234567890123</X>", "<X", out, 32));  // too long
}

TEST_F(UPnPDeviceTest, UPnPInitRefusalsAndDisabled) {
  qvUPnP upnp;
  qvUPnPConfig off;
  off.disabled = true;
  QvLogCapture log;
  // Being disabled counts as success, but the state stays idle, so the later init on the same
  // object is not refused as a second start.
  EXPECT_TRUE(upnp.init(3074, &locals, off));
  EXPECT_TRUE(log.has("UPnP disabled."));
  EXPECT_EQ(upnp.getState(), QV_UPNP_IDLE);
  EXPECT_FALSE(upnp.isRunning());
  qvArray<qvInAddr> none;
  // Without a local address there is nothing to map the port to.
  EXPECT_FALSE(upnp.init(3074, &none, qvUPnPConfig()));
  EXPECT_TRUE(upnp.init(3074, &locals, qvUPnPConfig()));
  EXPECT_TRUE(log.has("Starting UPnP without setting a gateway address"));
  EXPECT_FALSE(upnp.init(3074, &locals, qvUPnPConfig()));
  EXPECT_EQ(upnp.getPortStatus(), QV_UPNP_PORT_UNKNOWN);
  // Unlike the graceful quit, this reaches idle without any pumping.
  upnp.quit(true);
  EXPECT_EQ(upnp.getState(), QV_UPNP_IDLE);
}

}  // namespace
