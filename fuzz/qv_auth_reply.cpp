// The authentication client's reply reader against a service played by the harness on
// loopback TCP: it takes the request and answers with the input's reply bytes, in chunks of
// the size the input picks, then either closes or stays silent (the request's time then runs
// out). Whatever the reply, the request ends, and a granted one holds a ticket record.
//
// Input: byte 0 options (bit 0: close after the reply, else stay silent), byte 1 the chunk
// size (0: everything at once), then the reply bytes.
#include <cstdint>
#include <cstring>

#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvAuth/qvAuthService.h"
#include "online/qvNet/qvInAddr.h"
#include "fuzz_support.h"
#include "loopback_http.h"
#include "platform/socket.h"

namespace {

constexpr uint32_t kTitleId = 0x4A5Bu;

// The client's request, read whole before the reply starts; false when it gave up first.
bool ReadRequest(PlatSocket peer, qvAuthService* service) {
  uint8_t request[8];
  size_t got = 0;
  for (int spins = 0; got < sizeof(request) && spins < 2000; ++spins) {
    if (!service->pump()) return false;
    int32_t n = Plat_SocketReceive(peer, request + got, sizeof(request) - got);
    if (n == 0) return false;
    if (n > 0) got += static_cast<size_t>(n);
  }
  if (got < sizeof(request)) return false;
  uint32_t marker = 0, title = 0;
  std::memcpy(&marker, request, 4);
  std::memcpy(&title, request + 4, 4);
  if (marker != QV_AUTH_REQUEST_MARKER || title != kTitleId) __builtin_trap();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzsupport::StartOnline();
    fuzzsupport::ListenOnLoopback();
    return true;
  }();
  (void)ready;
  if (size < 2 || size > 4096) return 0;
  const bool closeAfter = data[0] & 1;
  const size_t chunk = data[1] ? data[1] : size;
  const uint8_t* reply = data + 2;
  const size_t replySize = size - 2;

  qvAuthService service(kTitleId, qvAddr(qvInAddr("127.0.0.1"), fuzzsupport::HttpListener().port));
  PlatSocket peer = PLAT_INVALID_SOCKET;
  for (int spins = 0; peer == PLAT_INVALID_SOCKET && spins < 2000; ++spins) {
    if (!service.pump()) break;
    PlatSocketAddress from;
    peer = Plat_SocketAccept(fuzzsupport::HttpListener().socket, &from);
  }
  if (peer == PLAT_INVALID_SOCKET) return 0;
  Plat_SocketSetNonBlocking(peer, true);
  bool inFlight = ReadRequest(peer, &service);
  for (size_t sent = 0; inFlight && sent < replySize;) {
    size_t n = replySize - sent < chunk ? replySize - sent : chunk;
    int32_t put = Plat_SocketSend(peer, reply + sent, n);
    if (put > 0) sent += static_cast<size_t>(put);
    inFlight = service.pump();
  }
  if (closeAfter) {
    Plat_SocketClose(peer);
    peer = PLAT_INVALID_SOCKET;
  }
  for (int spins = 0; inFlight && spins < 2000; ++spins) {
    inFlight = service.pump();
    // A silent service: the request's time runs out.
    if (spins == 200) qvStopwatch::advanceAllForTest(QV_AUTH_REQUEST_TIMEOUT_SECONDS + 1.0f);
  }
  if (inFlight) __builtin_trap();  // neither a reply nor the deadline ended it
  const qvAuthTicketRecord& record = service.getTicketRecord();
  if (service.getState() == QV_AUTH_GRANTED) {
    if (service.getResult() != 0 || record.marker != QV_AUTH_TICKET_MARKER) __builtin_trap();
    if (std::memcmp(service.getAuthInfo()->sessionKey, record.sessionKey, sizeof(record.sessionKey)) != 0)
      __builtin_trap();
  } else if (service.getState() != QV_AUTH_FAILED || record.marker != 0) {
    __builtin_trap();
  }
  if (peer != PLAT_INVALID_SOCKET) Plat_SocketClose(peer);
  return 0;
}
