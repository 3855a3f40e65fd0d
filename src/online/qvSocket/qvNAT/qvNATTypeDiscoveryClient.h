#pragma once
// Classifies the NAT in front of the game socket with three tests against a discovery
// server: test 1 learns the mapped address and the server's alternate address; an answer
// to test 2 from the alternate IP on another port means open; otherwise test 3 (sent to
// the alternate address) decides: the same mapped address means moderate, another one or
// none strict. Reads nothing itself: the network layer hands it each datagram.
#include <cstdint>

#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvSocket/qvNAT/qvDiscoveryPackets.h"
#include "online/qvSocket/qvNAT/qvNATTypeDiscoveryConfig.h"

enum qvNATTypeDiscoveryState : uint32_t {
  QV_NTDC_UNINITIALIZED = 0,
  QV_NTDC_TEST1 = 1,
  QV_NTDC_TEST2 = 2,
  QV_NTDC_TEST3 = 3,
  QV_NTDC_COMPLETE = 4,
  QV_NTDC_FAILED = 5,
};

class qvNATTypeDiscoveryClient {
 public:
  qvNATTypeDiscoveryClient();
  bool init(qvSocket* socket, const qvAddr& server, qvNATTypeDiscoveryConfig config);
  void pump(const qvAddr& from, const uint8_t* data, int32_t length);
  bool isRunning() const { return m_state >= QV_NTDC_TEST1 && m_state <= QV_NTDC_TEST3; }
  uint32_t getState() const { return m_state; }
  uint32_t getNATType() const;
  bool quit();

 private:
  void receive(const qvAddr& from, const uint8_t* data, int32_t length);
  void handleResponse(const qvAddr& from, const qvNATTypeDiscoveryReplyPacket& reply);
  void pumpActiveTest();
  bool sendForTest1();
  bool sendForTest2();
  bool sendForTest3();
  bool sendNATTypeDiscoveryPacket(uint8_t selector, const qvAddr& to);
  bool resendDue(bool* used);

  qvSocket* m_socket;
  qvAddr m_server;
  qvAddr m_alternate;
  qvAddr m_mapped;
  uint32_t m_natType;
  uint32_t m_state;
  uint8_t m_resends;
  qvStopwatch m_stopwatch;
  qvNATTypeDiscoveryConfig m_config;
};
