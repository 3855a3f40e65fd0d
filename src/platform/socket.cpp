#include "platform/socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

#include "platform/main_wait.h"

namespace {

thread_local int32_t t_lastSocketError = 0;

int32_t SocketErrorFromErrno(int e) {
  switch (e) {
    case 0: return PLAT_SOCKET_NO_ERROR;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAEBADF;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case EPIPE: case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSASYSCALLFAILURE;
  }
}

void SetErrorFromErrno() { t_lastSocketError = SocketErrorFromErrno(errno); }

bool ToSockaddr(const PlatSocketAddress* a, sockaddr_storage* out, socklen_t* outLen) {
  memset(out, 0, sizeof(*out));
  if (!a) {
    return false;
  }
  if (a->family == PLAT_AF_INET) {
    sockaddr_in* sin = reinterpret_cast<sockaddr_in*>(out);
    sin->sin_family = AF_INET;
    sin->sin_port = htons(a->port);
    memcpy(&sin->sin_addr, a->bytes, 4);
    *outLen = sizeof(sockaddr_in);
    return true;
  }
  if (a->family == PLAT_AF_INET6) {
    sockaddr_in6* sin6 = reinterpret_cast<sockaddr_in6*>(out);
    sin6->sin6_family = AF_INET6;
    sin6->sin6_port = htons(a->port);
    memcpy(&sin6->sin6_addr, a->bytes, 16);
    sin6->sin6_scope_id = a->scopeId;
    *outLen = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

void FromSockaddr(const sockaddr_storage* s, PlatSocketAddress* out) {
  if (!out) {
    return;
  }
  memset(out, 0, sizeof(*out));
  if (s->ss_family == AF_INET) {
    const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(s);
    out->family = PLAT_AF_INET;
    out->port = ntohs(sin->sin_port);
    memcpy(out->bytes, &sin->sin_addr, 4);
  } else if (s->ss_family == AF_INET6) {
    const sockaddr_in6* sin6 = reinterpret_cast<const sockaddr_in6*>(s);
    out->family = PLAT_AF_INET6;
    out->port = ntohs(sin6->sin6_port);
    memcpy(out->bytes, &sin6->sin6_addr, 16);
    out->scopeId = sin6->sin6_scope_id;
  }
}

// Takes one report from a datagram socket's error queue: the destination it concerns and
// its error (ECONNREFUSED for a closed port).
bool TakeQueuedError(int socket, sockaddr_storage* dest, int* error) {
  memset(dest, 0, sizeof(*dest));
  uint8_t ignored[64];
  iovec iov;
  iov.iov_base = ignored;
  iov.iov_len = sizeof(ignored);
  alignas(cmsghdr) uint8_t control[512];
  msghdr m;
  memset(&m, 0, sizeof(m));
  m.msg_name = dest;
  m.msg_namelen = sizeof(*dest);
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof(control);
  if (recvmsg(socket, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) {
    return false;
  }
  *error = ECONNREFUSED;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if ((c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR) ||
        (c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
      sock_extended_err ee;
      memcpy(&ee, CMSG_DATA(c), sizeof(ee));
      if (ee.ee_errno) {
        *error = static_cast<int>(ee.ee_errno);
      }
    }
  }
  return true;
}

bool IsDatagramSocket(PlatSocket s) {
  int type = 0;
  socklen_t len = sizeof(type);
  return getsockopt(s, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
}

}  // namespace

int32_t Plat_SocketLastError() { return t_lastSocketError; }
void Plat_SocketSetLastError(int32_t error) { t_lastSocketError = error; }

PlatSocketAddress Plat_SocketAddressIPv4(const uint8_t bytes[4], uint16_t port) {
  PlatSocketAddress a;
  memset(&a, 0, sizeof(a));
  a.family = PLAT_AF_INET;
  a.port = port;
  memcpy(a.bytes, bytes, 4);
  return a;
}

PlatSocketAddress Plat_SocketAddressAny(uint16_t family, uint16_t port) {
  PlatSocketAddress a;
  memset(&a, 0, sizeof(a));
  a.family = family == PLAT_AF_INET6 ? PLAT_AF_INET6 : PLAT_AF_INET;
  a.port = port;
  return a;
}

bool Plat_ParseIPv4(const char* text, uint8_t outBytes[4]) {
  in_addr a;
  if (!text || inet_pton(AF_INET, text, &a) != 1) {
    return false;
  }
  memcpy(outBytes, &a, 4);
  return true;
}

PlatSocket Plat_SocketCreate(PlatSocketType type, uint16_t family) {
  int af = family == PLAT_AF_INET6 ? AF_INET6 : family == PLAT_AF_INET ? AF_INET : -1;
  if (af < 0) {
    t_lastSocketError = WSAEAFNOSUPPORT;
    return PLAT_INVALID_SOCKET;
  }
  int st = type == PLAT_SOCKET_TCP ? SOCK_STREAM : SOCK_DGRAM;
  int s = socket(af, st | SOCK_CLOEXEC, 0);
  if (s < 0) {
    SetErrorFromErrno();
    return PLAT_INVALID_SOCKET;
  }
  if (st == SOCK_DGRAM) {
    // Winsock reports a port-unreachable answer on any datagram socket, connected or not;
    // Linux does so only when asked, and then tells which destination it was.
    int on = 1;
    if (af == AF_INET) {
      setsockopt(s, IPPROTO_IP, IP_RECVERR, &on, sizeof(on));
    } else {
      setsockopt(s, IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof(on));
    }
    Plat_WatchSocket(s, PLAT_WATCH_READ);
  }
  return s;
}

bool Plat_SocketClose(PlatSocket socket) {
  if (socket < 0) {
    t_lastSocketError = WSAENOTSOCK;
    return false;
  }
  Plat_UnwatchSocket(socket);
  if (close(socket) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool Plat_SocketSetNonBlocking(PlatSocket socket, bool nonBlocking) {
  int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0) {
    SetErrorFromErrno();
    return false;
  }
  flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (fcntl(socket, F_SETFL, flags) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

static bool SetIntOption(PlatSocket socket, int level, int name, int value) {
  if (setsockopt(socket, level, name, &value, sizeof(value)) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool Plat_SocketSetBroadcast(PlatSocket socket, bool broadcast) {
  return SetIntOption(socket, SOL_SOCKET, SO_BROADCAST, broadcast ? 1 : 0);
}

bool Plat_SocketSetReuseAddress(PlatSocket socket, bool reuse) {
  return SetIntOption(socket, SOL_SOCKET, SO_REUSEADDR, reuse ? 1 : 0);
}

bool Plat_SocketBind(PlatSocket socket, const PlatSocketAddress* address) {
  sockaddr_storage ss;
  socklen_t len = 0;
  if (!ToSockaddr(address, &ss, &len)) {
    t_lastSocketError = WSAEAFNOSUPPORT;
    return false;
  }
  if (bind(socket, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    SetErrorFromErrno();
    return false;
  }
  return true;
}

bool Plat_SocketGetLocalAddress(PlatSocket socket, PlatSocketAddress* outAddress) {
  sockaddr_storage ss;
  socklen_t len = sizeof(ss);
  memset(&ss, 0, sizeof(ss));
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    SetErrorFromErrno();
    return false;
  }
  FromSockaddr(&ss, outAddress);
  return true;
}

bool Plat_SocketGetPeerAddress(PlatSocket socket, PlatSocketAddress* outAddress) {
  sockaddr_storage ss;
  socklen_t len = sizeof(ss);
  memset(&ss, 0, sizeof(ss));
  if (getpeername(socket, reinterpret_cast<sockaddr*>(&ss), &len) != 0) {
    SetErrorFromErrno();
    return false;
  }
  FromSockaddr(&ss, outAddress);
  return true;
}

int32_t Plat_SocketSendTo(PlatSocket socket, const void* data, size_t length, const PlatSocketAddress* to) {
  sockaddr_storage ss;
  socklen_t len = 0;
  if (!ToSockaddr(to, &ss, &len)) {
    t_lastSocketError = to ? WSAEAFNOSUPPORT : WSAEDESTADDRREQ;
    return -1;
  }
  ssize_t sent = sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&ss), len);
  if (sent < 0 && errno == ECONNREFUSED) {
    // An earlier datagram's port-unreachable report surfaced here; Winsock leaves it to the
    // receive side (where the queued report is read), so this datagram goes out anyway.
    sent = sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&ss), len);
  }
  if (sent < 0) {
    int e = errno;
    // Winsock reports a peer's ICMP port-unreachable on datagram sockets as a reset.
    t_lastSocketError = e == ECONNREFUSED ? WSAECONNRESET : SocketErrorFromErrno(e);
    return -1;
  }
  return static_cast<int32_t>(sent);
}

int32_t Plat_SocketReceiveFrom(PlatSocket socket, void* buffer, size_t size, PlatSocketAddress* outFrom) {
  sockaddr_storage ss;
  memset(&ss, 0, sizeof(ss));
  iovec iov;
  iov.iov_base = buffer;
  iov.iov_len = size;
  msghdr msg;
  memset(&msg, 0, sizeof(msg));
  msg.msg_name = &ss;
  msg.msg_namelen = sizeof(ss);
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  ssize_t got = recvmsg(socket, &msg, 0);
  Plat_NoteSocketRead(socket);
  if (got < 0) {
    int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK || e == ECONNREFUSED || e == EHOSTUNREACH || e == ENETUNREACH) {
      // A queued ICMP report names the destination of the datagram that failed: that is
      // the peer the caller must hear about (Winsock gives it as the sender). Reading it
      // also keeps reports from piling up in the receive buffer.
      sockaddr_storage dest;
      int queued = 0;
      if (TakeQueuedError(socket, &dest, &queued)) {
        ss = dest;
        e = queued;
      }
    }
    t_lastSocketError = e == ECONNREFUSED ? WSAECONNRESET : SocketErrorFromErrno(e);
    if (outFrom) {
      FromSockaddr(&ss, outFrom);
    }
    return -1;
  }
  if (outFrom) {
    FromSockaddr(&ss, outFrom);
  }
  if (msg.msg_flags & MSG_TRUNC) {
    t_lastSocketError = WSAEMSGSIZE;
    return -1;
  }
  return static_cast<int32_t>(got);
}

bool Plat_SocketConnect(PlatSocket socket, const PlatSocketAddress* to) {
  sockaddr_storage ss;
  socklen_t len = 0;
  if (!ToSockaddr(to, &ss, &len)) {
    t_lastSocketError = WSAEAFNOSUPPORT;
    return false;
  }
  if (connect(socket, reinterpret_cast<sockaddr*>(&ss), len) != 0) {
    int e = errno;
    // A non-blocking connect under way reads as Winsock's would-block.
    t_lastSocketError = e == EINPROGRESS ? WSAEWOULDBLOCK : SocketErrorFromErrno(e);
    if (e == EINPROGRESS) Plat_WatchSocket(socket, PLAT_WATCH_CONNECT);
    return false;
  }
  Plat_WatchSocket(socket, PLAT_WATCH_READ);
  return true;
}

bool Plat_SocketListen(PlatSocket socket, int32_t backlog) {
  if (listen(socket, backlog) != 0) {
    SetErrorFromErrno();
    return false;
  }
  Plat_WatchSocket(socket, PLAT_WATCH_READ);
  return true;
}

PlatSocket Plat_SocketAccept(PlatSocket socket, PlatSocketAddress* outFrom) {
  sockaddr_storage ss;
  socklen_t len = sizeof(ss);
  memset(&ss, 0, sizeof(ss));
  int s = accept4(socket, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
  if (s < 0) {
    SetErrorFromErrno();
    return PLAT_INVALID_SOCKET;
  }
  FromSockaddr(&ss, outFrom);
  Plat_WatchSocket(s, PLAT_WATCH_READ);
  return s;
}

int32_t Plat_SocketSend(PlatSocket socket, const void* data, size_t length) {
  ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
  if (sent < 0) {
    int e = errno;
    if (e == EPIPE) {
      // Linux says EPIPE both for a stream never connected and for one the peer broke;
      // Winsock tells the two apart.
      sockaddr_storage ss;
      socklen_t len = sizeof(ss);
      t_lastSocketError = getpeername(socket, reinterpret_cast<sockaddr*>(&ss), &len) != 0 && errno == ENOTCONN
                              ? WSAENOTCONN
                              : WSAECONNRESET;
      return -1;
    }
    t_lastSocketError = IsDatagramSocket(socket) && e == ECONNREFUSED ? WSAECONNRESET : SocketErrorFromErrno(e);
    return -1;
  }
  return static_cast<int32_t>(sent);
}

int32_t Plat_SocketReceive(PlatSocket socket, void* buffer, size_t size) {
  ssize_t got = recv(socket, buffer, size, 0);
  Plat_NoteSocketRead(socket);
  if (got < 0) {
    int e = errno;
    t_lastSocketError = IsDatagramSocket(socket) && e == ECONNREFUSED ? WSAECONNRESET : SocketErrorFromErrno(e);
    return -1;
  }
  return static_cast<int32_t>(got);
}

int32_t Plat_SocketPoll(PlatSocket socket, uint32_t events, uint32_t timeoutMs, uint32_t* outEvents) {
  if (outEvents) {
    *outEvents = 0;
  }
  pollfd p;
  p.fd = socket;
  p.events = 0;
  p.revents = 0;
  if (events & PLAT_POLL_READ) {
    p.events |= POLLIN;
  }
  if (events & PLAT_POLL_WRITE) {
    p.events |= POLLOUT;
  }
  if (events & PLAT_POLL_EXCEPT) {
    p.events |= POLLPRI;
  }
  int timeout = timeoutMs > 0x7FFFFFFFu ? -1 : static_cast<int>(timeoutMs);
  int r;
  do {
    r = poll(&p, 1, timeout);
  } while (r < 0 && errno == EINTR && timeout < 0);
  if (r < 0) {
    SetErrorFromErrno();
    return -1;
  }
  if (p.revents & POLLNVAL) {
    t_lastSocketError = WSAENOTSOCK;
    return -1;
  }
  uint32_t held = 0;
  if ((events & PLAT_POLL_READ) && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
    held |= PLAT_POLL_READ;
  }
  if ((events & PLAT_POLL_WRITE) && (p.revents & POLLOUT)) {
    held |= PLAT_POLL_WRITE;
  }
  if ((events & PLAT_POLL_EXCEPT) && (p.revents & (POLLPRI | POLLERR))) {
    held |= PLAT_POLL_EXCEPT;
  }
  if (outEvents) {
    *outEvents = held;
  }
  return held ? 1 : 0;
}

int32_t Plat_SocketTakePendingError(PlatSocket socket) {
  int err = 0;
  socklen_t len = sizeof(err);
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
    return SocketErrorFromErrno(errno);
  }
  if (err == EINPROGRESS) {
    return WSAEWOULDBLOCK;
  }
  return SocketErrorFromErrno(err);
}

int32_t Plat_ResolveHostName(const char* name, uint16_t family, uint16_t port, PlatSocketAddress* outAddresses,
                             int32_t maxAddresses) {
  if (!name || !*name || !outAddresses || maxAddresses <= 0) {
    t_lastSocketError = WSAEINVAL;
    return 0;
  }
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = family == PLAT_AF_INET6 ? AF_INET6 : AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* list = nullptr;
  int r = getaddrinfo(name, nullptr, &hints, &list);
  if (r != 0) {
    switch (r) {
      case EAI_AGAIN: t_lastSocketError = WSATRY_AGAIN; break;
      case EAI_FAIL: t_lastSocketError = WSANO_RECOVERY; break;
#ifdef EAI_NODATA
      case EAI_NODATA: t_lastSocketError = WSANO_DATA; break;
#endif
      case EAI_SYSTEM: SetErrorFromErrno(); break;
      default: t_lastSocketError = WSAHOST_NOT_FOUND; break;
    }
    return 0;
  }
  int32_t count = 0;
  for (addrinfo* ai = list; ai && count < maxAddresses; ai = ai->ai_next) {
    if (ai->ai_family != hints.ai_family || !ai->ai_addr) {
      continue;
    }
    sockaddr_storage ss;
    memset(&ss, 0, sizeof(ss));
    memcpy(&ss, ai->ai_addr, ai->ai_addrlen < sizeof(ss) ? ai->ai_addrlen : sizeof(ss));
    FromSockaddr(&ss, &outAddresses[count]);
    outAddresses[count].port = port;
    // getaddrinfo lists an address once per socket type it supports; keep one of each.
    bool duplicate = false;
    for (int32_t i = 0; i < count; ++i) {
      if (memcmp(outAddresses[i].bytes, outAddresses[count].bytes, 16) == 0) {
        duplicate = true;
        break;
      }
    }
    if (!duplicate) {
      ++count;
    }
  }
  freeaddrinfo(list);
  if (count == 0) {
    t_lastSocketError = WSANO_DATA;
  }
  return count;
}
