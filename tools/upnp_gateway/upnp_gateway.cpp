/*
 * Plays a small UPnP internet gateway for tests: it answers SSDP searches, serves a device
 * description and carries out SOAP port-mapping actions on an in-memory table. After start has
 * opened the sockets, nothing happens until the caller calls pump, again and again, on its own
 * thread. Each pump answers waiting searches, accepts connections and lets serve gather bytes
 * until a request is whole; respond then turns that request into the reply. Requests and changes
 * to the mappings are appended to actions and events, which the caller can read between pumps.
 * stop closes all sockets and also cleans up after a failed start.
 */
#include "upnp_gateway/upnp_gateway.h"

#include <cstdio>
#include <cstring>
#include <chrono>
#include <thread>

namespace {
// Finds the first plain <name> element; one with attributes or a namespace prefix does not match.
// In "<A>5</A>" the content starts at 3 and the closing tag at 4, giving "5". A missing opening or
// closing tag gives an empty result.
std::string Tag(const std::string& body, const std::string& name) {
  size_t a = body.find("<" + name + ">");
  if (a == std::string::npos) {
    return "";
  }
  a += name.size() + 2;
  size_t b = body.find("</" + name + ">", a);
  return b == std::string::npos ? "" : body.substr(a, b - a);
}

// The length counts the body's bytes alone, and the announced close is carried out by pump unless
// neverClose is set.
std::string Http(const std::string& status, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Soap(const std::string& action, const std::string& inner) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
         "<s:Body><u:" + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:WANIPConnection:1\">" + inner +
         "</u:" + action + "Response></s:Body></s:Envelope>\r\n";
}

std::string Fault(int code) {
  return "<?xml version=\"1.0\"?>\r\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
         "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail><UPnPError>"
         "<errorCode>" + std::to_string(code) + "</errorCode></UPnPError></detail></s:Fault></s:Body></s:Envelope>";
}
}  // namespace

bool QzUPnPGateway::start(const QzUPnPGatewayOptions& options) {
  m_options = options;
  uint8_t ip[4];
  if (!Plat_ParseIPv4(options.httpAddr.c_str(), ip)) {
    return false;
  }
  m_listen = Plat_SocketCreate(PLAT_SOCKET_TCP, PLAT_AF_INET);
  PlatSocketAddress at = Plat_SocketAddressIPv4(ip, options.httpPort);
  // Address reuse must be set before the bind to have an effect on it. It lets a new gateway take
  // a port whose old connections are still winding down.
  Plat_SocketSetReuseAddress(m_listen, true);
  if (m_listen == PLAT_INVALID_SOCKET || !Plat_SocketBind(m_listen, &at) || !Plat_SocketListen(m_listen, 8) ||
      !Plat_SocketSetNonBlocking(m_listen, true)) {
    stop();
    return false;
  }
  PlatSocketAddress bound;
  // With httpPort 0 the system picks a free port, so the real one is read back; the SSDP answers
  // need it for their LOCATION.
  Plat_SocketGetLocalAddress(m_listen, &bound);
  m_port = bound.port;
  if (options.ssdp) {
    m_ssdp = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    PlatSocketAddress any = Plat_SocketAddressAny(PLAT_AF_INET, 1900);
    Plat_SocketSetReuseAddress(m_ssdp, true);
    if (m_ssdp == PLAT_INVALID_SOCKET || !Plat_SocketBind(m_ssdp, &any) || !Plat_SocketSetNonBlocking(m_ssdp, true)) {
      stop();
      return false;
    }
  }
  return true;
}

// Can be called again or after a partly failed start, because each listening handle is reset to
// invalid once closed. The mappings and the recorded lists are left as they are.
void QzUPnPGateway::stop() {
  for (Conn& c : m_conns) {
    Plat_SocketClose(c.socket);
  }
  m_conns.clear();
  if (m_listen != PLAT_INVALID_SOCKET) {
    Plat_SocketClose(m_listen);
    m_listen = PLAT_INVALID_SOCKET;
  }
  if (m_ssdp != PLAT_INVALID_SOCKET) {
    Plat_SocketClose(m_ssdp);
    m_ssdp = PLAT_INVALID_SOCKET;
  }
}

void QzUPnPGateway::answerSsdp() {
  char buffer[2048];
  // At most 16 datagrams are handled per call, so a stream of searches cannot keep pump from its
  // connections.
  for (int i = 0; i < 16; ++i) {
    PlatSocketAddress from;
    // One byte is held back for the zero that strstr needs.
    int32_t n = Plat_SocketReceiveFrom(m_ssdp, buffer, sizeof(buffer) - 1, &from);
    if (n <= 0) {
      return;
    }
    buffer[n] = 0;
    if (!strstr(buffer, "M-SEARCH") || !strstr(buffer, "WANIPConnection:1")) {
      continue;
    }
    std::string answer = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:service:"
                         "WANIPConnection:1\r\nUSN: uuid:qz-test-gateway\r\nEXT:\r\nSERVER: test/1.0 UPnP/1.1\r\n";
    // Only the first answer since the gateway was created is spoilt: its LOCATION is not a URL.
    // The next search gets a proper one, so a client has to get past the bad answer.
    if (m_options.malformedFirst && m_ssdpAnswers == 0) {
      answer += "LOCATION: nowhere\r\n\r\n";
    } else {
      std::string host = m_options.locationHost.empty() ? m_options.httpAddr : m_options.locationHost;
      answer += "LOCATION: http://" + host + ":" + std::to_string(m_port) + m_options.descriptionPath + "\r\n\r\n";
    }
    if (m_options.ssdpDelayMs > 0) {
      // This blocks the whole pump, HTTP included, and applies to each answer: three waiting
      // searches with a delay of 200 ms hold it for 600 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(m_options.ssdpDelayMs));
    }
    ++m_ssdpAnswers;
    actions.push_back("SSDP");
    Plat_SocketSendTo(m_ssdp, answer.data(), answer.size(), &from);
  }
}

// The service sits three devices deep, so a client has to walk the nested lists to find the
// control URL. URLBase appears only when the options set it.
std::string QzUPnPGateway::description() const {
  std::string base = m_options.urlBase.empty() ? "" : "<URLBase>" + m_options.urlBase + "</URLBase>";
  return "<?xml version=\"1.0\"?>\r\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + base +
         "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
         "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><deviceList><device>"
         "<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><serviceList><service>"
         "<serviceType>urn:schemas-upnp-org:service:WANIPConnection:1</serviceType>"
         "<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>" +
         m_options.controlURL + "</controlURL><eventSubURL>/evt/IPConn</eventSubURL><SCPDURL>/WANIPCn.xml</SCPDURL>"
         "</service></serviceList></device></deviceList></device></deviceList></device></root>\r\n";
}

std::string QzUPnPGateway::respond(const std::string& request) {
  size_t lineEnd = request.find("\r\n");
  std::string line = request.substr(0, lineEnd);
  if (line.rfind("GET ", 0) == 0) {
    actions.push_back(line);
    // The space after the path makes it match only at its end: a request for the path with further
    // letters attached gets 404.
    if (line.find(m_options.descriptionPath + " ") != std::string::npos) {
      return Http("200 OK", description());
    }
    return Http("404 Not Found", "");
  }
  size_t hash = request.find('#');
  // The action name stands between the '#' and the closing quote of the SOAPAction header, as in
  // "...WANIPConnection:1#AddPortMapping". Without a '#', quote also becomes npos and the request
  // is refused below.
  size_t quote = hash == std::string::npos ? hash : request.find('"', hash);
  if (line.rfind("POST ", 0) != 0 || quote == std::string::npos) {
    return Http("400 Bad Request", "");
  }
  std::string action = request.substr(hash + 1, quote - hash - 1);
  actions.push_back(action);
  // The blank line is certain to be found, because serve calls this only after seeing it.
  std::string body = request.substr(request.find("\r\n\r\n") + 4);
  int port = atoi(Tag(body, "NewExternalPort").c_str());
  if (action == "GetExternalIPAddress") {
    return Http("200 OK", Soap(action, "<NewExternalIPAddress>" + m_options.externalIp + "</NewExternalIPAddress>"));
  }
  if (action == "GetSpecificPortMappingEntry") {
    auto it = mappings.find(port);
    if (it == mappings.end()) {
      return Http("500 Internal Server Error", Fault(714));
    }
    // The table holds just the client for each external port, so the internal port is reported as
    // the same number.
    return Http("200 OK", Soap(action, "<NewInternalPort>" + std::to_string(port) + "</NewInternalPort><NewInternalClient>" +
                                           it->second + "</NewInternalClient><NewEnabled>1</NewEnabled>"));
  }
  if (action == "AddPortMapping") {
    std::string client = Tag(body, "NewInternalClient");
    // A port already in the table is refused even for the client that holds it, so changing or
    // renewing a mapping takes a DeletePortMapping first.
    if (Tag(body, "NewProtocol") != "UDP" || client.empty() || mappings.count(port)) {
      return Http("500 Internal Server Error", Fault(718));
    }
    mappings[port] = client;
    events.push_back("MAPPED " + std::to_string(port) + " " + client);
    return Http("200 OK", Soap(action, ""));
  }
  if (action == "DeletePortMapping") {
    // erase returns how many entries it removed, so 0 means the port was not mapped.
    if (!mappings.erase(port)) {
      return Http("500 Internal Server Error", Fault(714));
    }
    events.push_back("UNMAPPED " + std::to_string(port));
    return Http("200 OK", Soap(action, ""));
  }
  return Http("500 Internal Server Error", Fault(401));
}

void QzUPnPGateway::serve(Conn& c) {
  char buffer[4096];
  for (int i = 0; i < 16; ++i) {
    int32_t n = Plat_SocketReceive(c.socket, buffer, sizeof(buffer));
    // No data yet, a closed connection and an error all end the reading alike. What has arrived
    // stays in c.in for the next pump.
    if (n <= 0) {
      break;
    }
    c.in.append(buffer, n);
  }
  size_t head = c.in.find("\r\n\r\n");
  // With neverClose an answered connection stays in the list and comes here on each pump; without
  // this test it would be answered again each time.
  if (c.answered || head == std::string::npos) {
    return;
  }
  size_t length = 0;
  size_t cl = c.in.find("CONTENT-LENGTH: ");
  if (cl == std::string::npos) {
    cl = c.in.find("Content-Length: ");
  }
  // A match behind the blank line belongs to the body and is ignored. Both spellings are 16
  // characters long, which is the offset to the number.
  if (cl != std::string::npos && cl < head) {
    length = static_cast<size_t>(atoi(c.in.c_str() + cl + 16));
  }
  // With the blank line at 100 and a length of 50, the request is whole at 154 bytes.
  if (c.in.size() < head + 4 + length) {
    return;
  }
  std::string out = respond(c.in);
  Plat_SocketSend(c.socket, out.data(), out.size());
  c.answered = true;
}

// The result counts accepted and closed connections only; SSDP answers and partly read requests do
// not add to it, so 0 does not mean that nothing arrived.
int QzUPnPGateway::pump() {
  int work = 0;
  if (m_ssdp != PLAT_INVALID_SOCKET) {
    answerSsdp();
  }
  for (int i = 0; i < 8; ++i) {
    PlatSocketAddress from;
    PlatSocket s = Plat_SocketAccept(m_listen, &from);
    if (s == PLAT_INVALID_SOCKET) {
      break;
    }
    // Keeps a client that connects and sends nothing from stalling the others.
    Plat_SocketSetNonBlocking(s, true);
    m_conns.push_back({s, "", false});
    ++work;
  }
  // The index moves on only when the entry stays, since erasing shifts the next connection into
  // the same place.
  for (size_t i = 0; i < m_conns.size();) {
    serve(m_conns[i]);
    if (m_conns[i].answered && !m_options.neverClose) {
      Plat_SocketClose(m_conns[i].socket);
      m_conns.erase(m_conns.begin() + static_cast<long>(i));
      ++work;
    } else {
      ++i;
    }
  }
  return work;
}
