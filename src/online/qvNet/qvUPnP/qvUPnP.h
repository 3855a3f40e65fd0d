#pragma once
// UPnP port mapping: finds the gateway device with SSDP on a socket of its own, then lets
// the device map the game's UDP port and read the external address; a graceful quit
// removes the mapping again. Non-blocking, advanced by pump. Only answers from the
// configured gateway are taken; malformed answers are skipped.
#include <cstdint>

#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvUPnP/qvUPnPConfig.h"
#include "online/qvNet/qvUPnP/qvUPnPDevice.h"

enum qvUPnPState : uint32_t {
  QV_UPNP_IDLE = 0,
  QV_UPNP_START_DISCOVERY = 1,
  QV_UPNP_DISCOVERING = 2,
  QV_UPNP_USE_CACHED = 3,
  QV_UPNP_CONFIGURING = 4,
  QV_UPNP_QUITTING = 5,
  QV_UPNP_FINISHED = 6,
  QV_UPNP_FAILED = 7,
};

class qvUPnP {
 public:
  qvUPnP();
  ~qvUPnP();
  qvUPnP(const qvUPnP&) = delete;
  qvUPnP& operator=(const qvUPnP&) = delete;

  bool init(uint16_t port, const qvArray<qvInAddr>* localAddrs, qvUPnPConfig config);
  void pump();
  void quit(bool immediate);
  bool isRunning() const { return m_state != QV_UPNP_IDLE && m_state != QV_UPNP_FINISHED && m_state != QV_UPNP_FAILED; }
  uint32_t getPortStatus() const;
  bool getExternalAddr(qvAddr* out) const;
  uint32_t getState() const { return m_state; }
  const qvUPnPDevice& getDevice() const { return m_device; }

  // Where searches go.
  static qvAddr ssdpAddr() { return qvAddr("239.255.255.250:1900"); }
  // Tests and fuzzing: discovery sockets come from the factory (null: real sockets).
  static void setDiscoverySocketFactoryForTest(qvSocket* (*factory)());

 private:
  bool setupDiscoverySocket();
  bool startDiscovery();
  // False on a socket error; *found when the answer gave an initialised device.
  bool receiveDiscoveryResponse(qvUPnPDevice* device, bool* found);
  bool handleDiscoveryResponse(const qvAddr& from, qvUPnPDevice* device);
  bool extractDeviceInfo(const qvAddr& from, qvUPnPDevice* device);
  void closeDiscoverySocket(bool* ok);
  void reset();

  uint32_t m_state;
  uint16_t m_port;
  const qvArray<qvInAddr>* m_localAddrs;
  qvUPnPConfig m_config;
  qvReference<qvSocket> m_socket;
  char m_buffer[1025];
  uint32_t m_received;
  qvUPnPDevice m_device;
  qvUPnPDevice m_cached;
  qvStopwatch m_attempt;
  uint32_t m_attempts;
  bool m_quitRequested;
};
