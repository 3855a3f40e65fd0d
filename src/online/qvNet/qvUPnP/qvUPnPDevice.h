#pragma once
// One UPnP gateway device, spoken to over HTTP: fetches its description, reads the
// external address, checks whether the game port is mapped, maps it when free and removes
// the mapping again on a graceful quit. Each request is a new non-blocking TCP connection
// advanced by pump. Requests go only to the host that answered discovery.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvStreamSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvUPnP/qvUPnPConfig.h"

enum qvUPnPPortStatus : uint32_t {
  QV_UPNP_PORT_UNKNOWN = 0,
  QV_UPNP_PORT_COLLISION = 1,
  QV_UPNP_PORT_FREE = 2,
  QV_UPNP_PORT_MAPPED = 3,
};

constexpr uint32_t QV_UPNP_DEVICE_CONFIGURED = 18;
constexpr uint32_t QV_UPNP_DEVICE_FAILED = 19;
constexpr uint32_t QV_UPNP_DESCRIPTION_PATH_SIZE = 64;
constexpr uint32_t QV_UPNP_CONTROL_PATH_SIZE = 128;
constexpr uint32_t QV_UPNP_REQUEST_SIZE = 2048;
constexpr uint32_t QV_UPNP_RESPONSE_SIZE = 6144;

class qvUPnPDevice {
 public:
  qvUPnPDevice();
  ~qvUPnPDevice();
  qvUPnPDevice(const qvUPnPDevice&) = delete;
  qvUPnPDevice& operator=(const qvUPnPDevice&) = delete;

  // False when the path does not fit its buffer (63 characters) or the device is in use.
  bool init(const qvUPnPConfig& config, const qvArray<qvInAddr>* localAddrs, const qvAddr& addr, const char* path,
            uint32_t pathLength, uint16_t port);
  void pump();
  void quit(bool immediate);
  void reset();
  // Moves another device's settings into this one (the other is reset).
  void takeFrom(qvUPnPDevice& other);
  const qvAddr& getAddr() const { return m_addr; }
  const qvInAddr& getExternalAddr() const { return m_externalAddr; }
  uint32_t getState() const { return m_state; }
  uint32_t getPortStatus() const { return m_portStatus; }
  const char* getControlPath() const { return m_controlPath; }
  bool isWANIP() const { return m_wanIP; }

 private:
  bool connectToDevice();
  // 1 done, 0 still under way, -1 failed.
  int32_t pumpSendRequest();
  int32_t pumpReceive();
  // One pump of sending the prepared request: true once it is all sent; a send error fails
  // the device with the text.
  bool sendStep(const char* failure);
  // One pump of receiving the answer: true once a whole answer is in and accepted by accept;
  // a receive error or a refused answer fails the device with the text.
  template <class Accept>
  bool receiveStep(Accept accept, const char* failure);
  bool setLocalConnectedAddr();
  bool prepareDescriptionRequest();
  bool prepareSOAPRequest(const char* action, const char* arguments);
  bool prepareExternalAddressRequest();
  bool prepareGetMappingsRequest();
  bool prepareAddMappingRequest();
  bool prepareDeleteMappingRequest();
  bool isResponseOK() const;
  bool parseDescription();
  bool parseExternalAddressResponse();
  bool parseGetMappingsResponse();
  bool parseInternalClient(const char* value);
  bool extractURLBase(char* basePath, uint32_t size);
  bool extractServiceType();
  bool extractControlURL(char* controlPath, uint32_t size);
  bool extractExternalAddress();
  void resetResponse();
  void closeSocket();
  void fail(const char* text);
  bool connectStep(uint32_t next);
  bool sameHost(const char* host, uint32_t length) const;
  void serviceType(char* out, uint32_t size) const;

  uint32_t m_state;
  bool m_quitRequested;
  bool m_unmapped;
  uint32_t m_portStatus;
  qvAddr m_addr;
  const qvArray<qvInAddr>* m_localAddrs;
  qvInAddr m_localConnected;
  qvReference<qvStreamSocket> m_socket;
  bool m_wanIP;
  qvUPnPConfig m_config;
  uint16_t m_port;
  qvInAddr m_externalAddr;
  char m_request[QV_UPNP_REQUEST_SIZE];
  uint32_t m_requestLength;
  char m_response[QV_UPNP_RESPONSE_SIZE + 1];
  uint32_t m_responseLength;
  char m_descriptionPath[QV_UPNP_DESCRIPTION_PATH_SIZE];
  char m_controlPath[QV_UPNP_CONTROL_PATH_SIZE];
  qvStopwatch m_connectWatch;
  qvStopwatch m_requestWatch;
  bool m_sent;
};

// The value of the first <tag ...>value</ inside text (tag given with its "<"); false when
// missing or empty.
bool qvUPnP_ExtractTag(const char* text, const char* tag, char* out, uint32_t size);
// "a.b.c.d[:port]" of 1 to 21 characters.
bool qvUPnP_ParseHost(const char* host, uint32_t length, qvAddr* out);
