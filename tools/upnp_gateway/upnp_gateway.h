#pragma once
// A UPnP gateway for tests: answers SSDP searches (when given an SSDP socket address) with
// the location of its description, serves the description over HTTP and the WANIPConnection
// control actions (GetExternalIPAddress, GetSpecificPortMappingEntry, AddPortMapping,
// DeletePortMapping) over a table of mappings. Options produce broken or hostile answers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/socket.h"

struct QzUPnPGatewayOptions {
  std::string httpAddr = "127.0.0.1";  // the address it listens on and names in its answers
  uint16_t httpPort = 0;               // 0: a free port
  bool ssdp = false;                   // answer searches on 0.0.0.0:1900
  std::string externalIp = "10.250.1.50";
  std::string descriptionPath = "/rootDesc.xml";
  std::string urlBase;                 // written as <URLBase> when set
  std::string controlURL = "/ctl/IPConn";
  bool malformedFirst = false;         // the first SSDP answer lacks its location
  bool neverClose = false;             // keep connections open after answering
  std::string locationHost;            // the host named in SSDP answers (default httpAddr)
  int ssdpDelayMs = 0;                 // wait before answering a search
};

class QzUPnPGateway {
 public:
  ~QzUPnPGateway() { stop(); }
  bool start(const QzUPnPGatewayOptions& options);
  void stop();
  int pump();
  uint16_t httpPort() const { return m_port; }
  // external port -> internal client
  std::map<int, std::string> mappings;
  std::vector<std::string> actions;  // every request line / action seen, in order
  std::vector<std::string> events;   // "MAPPED p c" / "UNMAPPED p"

 private:
  struct Conn {
    PlatSocket socket;
    std::string in;
    bool answered = false;
  };
  void answerSsdp();
  void serve(Conn& c);
  std::string respond(const std::string& request);
  std::string description() const;

  QzUPnPGatewayOptions m_options;
  PlatSocket m_listen = PLAT_INVALID_SOCKET;
  PlatSocket m_ssdp = PLAT_INVALID_SOCKET;
  uint16_t m_port = 0;
  std::vector<Conn> m_conns;
  int m_ssdpAnswers = 0;
};
