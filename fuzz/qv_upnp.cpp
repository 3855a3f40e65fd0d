// The UPnP client against a gateway played by the harness: an SSDP answer on the discovery
// socket (a stand-in socket), then a gateway on loopback TCP that answers each request the
// device sends (description, external address, port query, mapping, unmapping) with the
// next part of the input. Every part is text with "$GW" standing for the gateway's
// "127.0.0.1:<port>"; inputs that name any other address of a host are passed over, so that
// the device never connects anywhere but to the harness.
//
// Input: parts, each a 2-byte length (little-endian) then its text; byte 0 picks options.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvUPnP/qvUPnP.h"
#include "online/qvNet/qvUPnP/qvUPnPDevice.h"
#include "fuzz_support.h"
#include "loopback_http.h"

namespace {
std::string s_answer;  // the SSDP answer the discovery socket hands over once
bool s_answered = false;

class DiscoverySocket : public qvSocket {
 public:
  using qvSocket::bind;
  using qvSocket::create;
  bool create(bool, bool) override { return true; }
  qvNetResult bind(uint16_t) override { return QV_NET_SUCCESS; }
  qvNetResult sendTo(const qvAddr&, const void*, uint32_t length) override { return static_cast<qvNetResult>(length); }
  qvNetResult receiveFrom(qvAddr* from, void* buffer, uint32_t size) override {
    if (s_answered || s_answer.empty()) return QV_NET_WOULD_BLOCK;
    s_answered = true;
    *from = qvAddr("127.0.0.1:1900");
    uint32_t n = static_cast<uint32_t>(s_answer.size()) < size ? static_cast<uint32_t>(s_answer.size()) : size;
    std::memcpy(buffer, s_answer.data(), n);
    return static_cast<qvNetResult>(n);
  }
  bool close() override { return true; }
};
qvSocket* MakeDiscoverySocket() { return new DiscoverySocket(); }

// Only the harness's gateway may be named. The client takes hosts only as dotted IPv4 text
// after "http://": each such place must be "$GW" with no digit after it (which would make
// another port) or start with something that is no digit (a name, which it refuses).
bool NamesOnlyTheGateway(const std::string& text) {
  auto digit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  for (size_t at = text.find("http://"); at != std::string::npos; at = text.find("http://", at + 1)) {
    if (text.compare(at + 7, 3, "$GW") == 0) {
      if (digit(at + 10)) return false;
    } else if (digit(at + 7)) {
      return false;
    }
  }
  return true;
}

std::string WithGateway(std::string text) {
  std::string gw = "127.0.0.1:" + std::to_string(fuzzsupport::HttpListener().port);
  for (size_t at = text.find("$GW"); at != std::string::npos; at = text.find("$GW", at + gw.size())) {
    text.replace(at, 3, gw);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzsupport::StartOnline();
    qvUPnP::setDiscoverySocketFactoryForTest(MakeDiscoverySocket);
    fuzzsupport::ListenOnLoopback();
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 32768) return 0;
  std::vector<std::string> parts;
  for (size_t at = 1; at + 2 <= size && parts.size() < 8;) {
    size_t n = data[at] | static_cast<size_t>(data[at + 1]) << 8;
    at += 2;
    if (n > size - at) n = size - at;
    parts.emplace_back(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  if (parts.empty()) return 0;
  for (const std::string& p : parts) {
    if (!NamesOnlyTheGateway(p)) return 0;
  }
  s_answer = WithGateway(parts[0]);
  s_answered = false;
  fuzzsupport::LoopbackHttpServer gateway;
  for (size_t i = 1; i < parts.size(); ++i) gateway.answers.push_back(WithGateway(parts[i]));

  qvArray<qvInAddr> locals;
  locals.pushBack(qvInAddr("127.0.0.1"));
  qvUPnPConfig config;
  config.runMode = data[0] & 1;
  if (data[0] & 2) config.gatewayAddr = qvInAddr("127.0.0.1");
  config.discoveryTimeout = 0.5f;
  config.discoveryRetries = 0;
  {
    qvUPnP upnp;
    if (!upnp.init(3074, &locals, config)) return 0;
    bool quitting = false;
    for (int i = 0; i < 4000; ++i) {
      upnp.pump();
      gateway.step();
      if (!upnp.isRunning()) {
        if (quitting || !(data[0] & 4)) break;
        // A graceful quit sends the unmapping request.
        upnp.quit(false);
        quitting = true;
      }
      if (i % 64 == 63) qvStopwatch::advanceAllForTest(0.3f);  // the gateway went quiet
    }
    qvAddr external;
    upnp.getExternalAddr(&external);
    (void)upnp.getPortStatus();
    upnp.quit(true);
  }
  gateway.close();
  return 0;
}
