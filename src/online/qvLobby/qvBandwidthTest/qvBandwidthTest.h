#pragma once
// Upload and download bandwidth test against a test server of the back end: an LSG task
// grants the test, a timed burst of UDP packets goes out (and optionally comes back), and
// a second LSG task trades the measurements.
#include <cstdint>

#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvRemoteTask.h"
#include "online/qvNet/qvInAddr.h"

class qvLobbyService;

enum qvBandwidthTestState : uint32_t {
  QV_BANDWIDTH_TEST_IDLE = 0,
  QV_BANDWIDTH_TEST_REQUESTING_TEST = 1,
  QV_BANDWIDTH_TEST_UPLOAD_WAIT = 2,
  QV_BANDWIDTH_TEST_UPLOADING = 3,
  QV_BANDWIDTH_TEST_DOWNLOAD_WAIT = 4,
  QV_BANDWIDTH_TEST_DOWNLOADING = 5,
  QV_BANDWIDTH_TEST_FINALIZING = 6,
  QV_BANDWIDTH_TEST_DONE = 7,
};

// What a server-given test may ask of us at most: the grant comes from outside.
constexpr uint32_t QV_BANDWIDTH_MIN_PACKET_SIZE = 12;
constexpr uint32_t QV_BANDWIDTH_MAX_PACKET_SIZE = 1400;
constexpr uint32_t QV_BANDWIDTH_MAX_PACKETS = 10000;
constexpr uint32_t QV_BANDWIDTH_MAX_DURATION_MS = 30000;

class qvBandwidthTestResult {
 public:
  float getKBitsPerSecond() const;
  uint32_t bytes = 0;
  uint32_t durationMs = 1;
  uint32_t averageIndex = 0;
  uint32_t minIndex = 0;
  uint32_t maxIndex = 0;
};

class qvBandwidthTestClient : public qvSocket {
 public:
  qvBandwidthTestClient();
  ~qvBandwidthTestClient() override;

  // Opens the UDP socket on localPort (0: any) and asks the lobby for a test of the type
  // (0 upload only, 1 upload then download). False when a test is running or on failure.
  bool startTest(qvLobbyService* lobbyService, uint32_t testType, uint16_t localPort);
  void pump();
  void stop();
  void quit();

  uint32_t getStatus() const { return m_status; }
  bool isInitialised() const { return m_initialised != 0; }
  uint32_t getState() const { return m_state; }
  const qvBandwidthTestResult& getUploadResult() const { return m_uploadResult; }
  const qvBandwidthTestResult& getDownloadResult() const { return m_downloadResult; }
  uint32_t getPacketsSent() const { return m_packetsSent; }
  uint32_t getPacketsSentOK() const { return m_packetsSentOK; }

  // Whether the server may send us there: public unicast IPv4 only.
  static bool isAllowedTarget(const qvInAddr& address);
  // Tests only: lets a grant name a loopback receiver.
  void allowAnyTargetForTest(bool allow) { m_allowAnyTargetForTest = allow; }

 private:
  void taskStep(bool finalize);
  void handleRequestReply(qvReference<qvByteBuffer> reply);
  void handleFinalizeReply(qvReference<qvByteBuffer> reply);
  bool readErrorCode(qvByteBuffer& reply);
  void startUpload();
  void uploadSend();
  void startDownload();
  void downloadReceive();
  void finalize();
  bool buildPacket(uint32_t index);

  qvReference<qvRemoteTask> m_task;
  uint32_t m_packetSize;
  uint32_t m_numPackets;
  uint32_t m_senderInitialWait;
  uint32_t m_sendDuration;
  uint32_t m_receiverInitialWait;
  uint32_t m_receiveDuration;
  uint32_t m_lingerDuration;
  uint16_t m_lsgPort;
  uint32_t m_lsgAddr;
  uint8_t m_testID[8];
  qvStopwatch m_testTimer;
  qvStopwatch m_lastPacketTimer;
  uint8_t* m_packetBuffer;
  uint32_t m_packetsSent;
  uint32_t m_packetsSentOK;
  uint32_t m_indexSum;
  qvLobbyService* m_lobbyService;
  uint32_t m_initialised;
  uint32_t m_state;
  qvBandwidthTestResult m_uploadResult;
  qvBandwidthTestResult m_downloadResult;
  uint32_t m_status;
  uint32_t m_testType;
  bool m_allowAnyTargetForTest;
};
