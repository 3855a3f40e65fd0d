/*
 * Measures upload and, for test type 1, download speed over UDP against a server that the lobby
 * service assigns. startTest sends the request task, and repeated pump calls then walk through
 * waiting, paced sending, optional receiving and a finalize task that exchanges the results. The
 * grant's sizes, times, port and address are stored in members and steer the later steps.
 * m_testTimer is shared by the phases and restarted as they change. Errors show in m_status while
 * the state stays where it was, so the owner has to call stop before another test can start.
 */
#include "online/qvLobby/qvBandwidthTest/qvBandwidthTest.h"

#include <cstring>

#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvLobby/qvLobbyErrorCode.h"
#include "online/qvLobby/qvLobbyService.h"
#include "online/qvLobby/qvRemoteTaskManager.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvLSGServices/qvBandwidthTest"

namespace {
constexpr const char* kChannel = "qvBandwidthTestClient";
constexpr uint8_t kLSGService = 18;
constexpr uint8_t kRequestTask = 0;
constexpr uint8_t kFinalizeTask = 1;

// Raw little-endian reads of the LSG reply bytes.
bool readLE(qvByteBuffer& b, void* out, uint32_t n) {
  uint8_t bytes[8];
  // A short read fails and leaves out untouched. Only widths 1, 2 and 4 are stored below; any
  // other width up to 8 would use up its bytes without writing a value.
  if (n > sizeof(bytes) || !b.read(bytes, n)) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  if (n == 1) *static_cast<uint8_t*>(out) = static_cast<uint8_t>(v);
  if (n == 2) *static_cast<uint16_t*>(out) = static_cast<uint16_t>(v);
  if (n == 4) *static_cast<uint32_t*>(out) = static_cast<uint32_t>(v);
  return true;
}
void putLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t getLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float seconds(const qvStopwatch& s) { return s.getElapsedTimeInSeconds(); }
}  // namespace

float qvBandwidthTestResult::getKBitsPerSecond() const {
  uint32_t bits = bytes * 8u;
  // The floor of 1 ms prevents a division by zero: a download with a single packet can have a
  // duration of 0, since its timer starts with that packet. As an example, 128000 bytes in 1000 ms
  // are 1024000 bits, which gives 1000.
  float secs = static_cast<float>(durationMs > 1 ? durationMs : 1) / 1000.0f;
  return static_cast<float>(bits) / secs / 1024.0f;
}

qvBandwidthTestClient::qvBandwidthTestClient()
    : m_packetSize(0), m_numPackets(0), m_senderInitialWait(0), m_sendDuration(0), m_receiverInitialWait(0),
      m_receiveDuration(0), m_lingerDuration(0), m_lsgPort(0), m_lsgAddr(0), m_packetBuffer(nullptr),
      m_packetsSent(0), m_packetsSentOK(0), m_indexSum(0), m_lobbyService(nullptr), m_initialised(0),
      m_state(QV_BANDWIDTH_TEST_IDLE), m_status(0), m_testType(0), m_allowAnyTargetForTest(false) {
  std::memset(m_testID, 0, sizeof(m_testID));
}

qvBandwidthTestClient::~qvBandwidthTestClient() {
  // stop drops the task and the packet buffer but leaves the socket open, so quit has to follow to
  // close it.
  stop();
  quit();
}

// Decides from the leading octets whether test traffic may go to an address; anything but IPv4 is
// refused.
bool qvBandwidthTestClient::isAllowedTarget(const qvInAddr& address) {
  if (address.getFamily() != QV_AF_INET) return false;
  const uint8_t* b = address.getBytes();
  if (b[0] == 0 || b[0] == 127 || b[0] == 10 || b[0] >= 224) return false;  // this net, loopback, private, multicast
  // The mask covers 172.16 to 172.31: 31 & 0xF0 is 16 and is refused, while 32 & 0xF0 is 32 and
  // passes.
  if (b[0] == 172 && (b[1] & 0xF0) == 16) return false;
  if (b[0] == 192 && b[1] == 168) return false;
  if (b[0] == 169 && b[1] == 254) return false;             // link-local
  // Covers 100.64 to 100.127: 127 & 0xC0 is 64, while 128 & 0xC0 is 128 and passes.
  if (b[0] == 100 && (b[1] & 0xC0) == 64) return false;     // shared address space
  return true;
}

bool qvBandwidthTestClient::startTest(qvLobbyService* lobbyService, uint32_t testType, uint16_t localPort) {
  if (m_state != QV_BANDWIDTH_TEST_IDLE || lobbyService == nullptr || lobbyService->getTaskManager() == nullptr)
    return false;
  // The socket outlives a single test, so localPort has an effect only on the first start or after
  // quit. A failed bind closes the socket again, which lets the next call begin afresh.
  if (!m_initialised) {
    if (!create(false, false) || bind(localPort) != 1) {
      close();
      return false;
    }
    m_initialised = 1;
  }
  m_lobbyService = lobbyService;
  m_testType = testType;
  // Both results must be empty here, because downloadReceive takes a byte count of 0 to mean that
  // no packet has arrived yet.
  m_uploadResult = qvBandwidthTestResult();
  m_downloadResult = qvBandwidthTestResult();
  uint8_t type = static_cast<uint8_t>(testType);
  if (lobbyService->getTaskManager()->startLSGTask(m_task, kLSGService, kRequestTask, &type, 1) != QV_NO_ERROR)
    return false;
  m_status = 0;
  // Set only after the task has started; on failure the client stays idle and startTest can be
  // called again.
  m_state = QV_BANDWIDTH_TEST_REQUESTING_TEST;
  return true;
}

void qvBandwidthTestClient::pump() {
  if (!m_initialised) QV_LOG_WARN(kChannel, "Pumping uninitialized qvBandwidthTestClient.");
  switch (m_state) {
    case QV_BANDWIDTH_TEST_IDLE:
      QV_LOG_WARN(kChannel, "Pumping idle qvBandwidthTestClient.");
      break;
    case QV_BANDWIDTH_TEST_REQUESTING_TEST:
      taskStep(false);
      break;
    case QV_BANDWIDTH_TEST_UPLOAD_WAIT:
      if (seconds(m_testTimer) >= static_cast<float>(m_senderInitialWait) / 1000.0f) {
        m_state = QV_BANDWIDTH_TEST_UPLOADING;
        m_packetsSent = 0;
        // Restarted so that the send duration is counted from the end of the wait. The first
        // packets go out on the next pump.
        m_testTimer.start();
      }
      break;
    case QV_BANDWIDTH_TEST_UPLOADING:
      uploadSend();
      break;
    case QV_BANDWIDTH_TEST_DOWNLOAD_WAIT:
    case QV_BANDWIDTH_TEST_DOWNLOADING:
      downloadReceive();
      break;
    case QV_BANDWIDTH_TEST_FINALIZING:
      taskStep(true);
      break;
    default:
      break;
  }
}

// Checks the running task once, for the request as well as for finalize. The status begins as a
// failure and is cleared only while the task is pending or done, so the remaining cases report an
// error without changing the state.
void qvBandwidthTestClient::taskStep(bool finalize) {
  m_status = QV_HANDLE_TASK_FAILED;
  // A reply that ended in an error has already released the task, so the next pump stops here. The
  // server's own error code in m_status therefore lasts only until that pump.
  if (!m_task) return;
  switch (m_task->getStatus()) {
    case QV_EMPTY:
      if (finalize)
        QV_LOG_ERROR(kChannel, "qvBandwidthTestClient status is QV_BANDWIDTH_TEST_FINALIZING but task is qvRemoteTask::QV_EMPTY.");
      else
        QV_LOG_ERROR(kChannel, "qvBandwidthTestClient status is QV_BANDWIDTH_TEST_REQUESTING_TEST but task is qvRemoteTask::QV_EMPTY.");
      break;
    case QV_PENDING:
      m_status = 0;
      break;
    case QV_DONE: {
      m_status = 0;
      // This reference keeps the reply alive when the task is released on the next line. The
      // release comes before the handler so that m_task is free for the finalize task.
      qvReference<qvByteBuffer> reply = m_task->getReplyBuffer();
      m_task.release();
      if (finalize)
        handleFinalizeReply(reply);
      else
        handleRequestReply(reply);
      break;
    }
    case QV_TIMEDOUT:
      QV_LOG_WARN(kChannel, finalize ? "qvBandwidthTestClient finalize request timed out."
                                     : "qvBandwidthTestClient test request timed out.");
      break;
    case QV_MAX_STATUS:
      QV_LOG_ERROR(kChannel, finalize ? "qvBandwidthTestClient finalize request invalid remote task state (qvRemoteTask::QV_MAX_STATUS)."
                                      : "qvBandwidthTestClient test request invalid remote task state (qvRemoteTask::QV_MAX_STATUS).");
      break;
    default:
      break;
  }
}

// Leaves m_status as the caller set it when the code cannot be read, so the general failure
// stands.
bool qvBandwidthTestClient::readErrorCode(qvByteBuffer& reply) {
  uint16_t code = 0;
  if (!readLE(reply, &code, 2)) {
    QV_LOG_ERROR(kChannel, "Failed to parse bandwidth test error code.");
    return false;
  }
  m_status = code;
  return true;
}

void qvBandwidthTestClient::handleRequestReply(qvReference<qvByteBuffer> reply) {
  // Set again because taskStep has just cleared it; any early return below then reports a failure.
  m_status = QV_HANDLE_TASK_FAILED;
  uint8_t result = 0;
  if (!reply || !readLE(*reply, &result, 1)) return;
  // The first byte is 0 for a grant and 1 for a rejection followed by a 16-bit code. Any other
  // value keeps the general failure.
  if (result == 1) {
    readErrorCode(*reply);
    QV_LOG_INFO(kChannel, "Request for bandwidth test rejected (%u).", m_status);
    return;
  }
  if (result != 0) return;
  // Reads follow the wire order: seven 32-bit values, the 16-bit port, the 32-bit address and the
  // test id. They go straight into the members, so after a short reply some hold new values and
  // the rest old ones; the state does not advance in that case.
  bool ok = readLE(*reply, &m_packetSize, 4) && readLE(*reply, &m_numPackets, 4) &&
            readLE(*reply, &m_senderInitialWait, 4) && readLE(*reply, &m_sendDuration, 4) &&
            readLE(*reply, &m_receiverInitialWait, 4) && readLE(*reply, &m_receiveDuration, 4) &&
            readLE(*reply, &m_lingerDuration, 4) && readLE(*reply, &m_lsgPort, 2) && readLE(*reply, &m_lsgAddr, 4) &&
            reply->read(m_testID, sizeof(m_testID));
  if (!ok) {
    QV_LOG_ERROR(kChannel, "Failed to parse bandwidth test reply.");
    return;
  }
  // The grant comes from outside: bound what it makes us send and where.
  if (m_packetSize < QV_BANDWIDTH_MIN_PACKET_SIZE || m_packetSize > QV_BANDWIDTH_MAX_PACKET_SIZE ||
      m_numPackets > QV_BANDWIDTH_MAX_PACKETS || m_senderInitialWait > QV_BANDWIDTH_MAX_DURATION_MS ||
      m_sendDuration > QV_BANDWIDTH_MAX_DURATION_MS || m_receiverInitialWait > QV_BANDWIDTH_MAX_DURATION_MS ||
      m_receiveDuration > QV_BANDWIDTH_MAX_DURATION_MS || m_lingerDuration > QV_BANDWIDTH_MAX_DURATION_MS) {
    QV_LOG_ERROR(kChannel, "Bandwidth test reply out of bounds (packet size %u, %u packets).", m_packetSize,
                 m_numPackets);
    return;
  }
  if (m_lsgPort == 0 || (!m_allowAnyTargetForTest && !isAllowedTarget(qvInAddr(m_lsgAddr)))) {
    QV_LOG_ERROR(kChannel, "Bandwidth test target refused (%u:%u).", m_lsgAddr, m_lsgPort);
    return;
  }
  if (m_packetBuffer != nullptr) qvMemory::deallocate(m_packetBuffer);
  // One buffer of the granted size serves the whole upload; buildPacket refills it for each
  // packet, and stop frees it.
  m_packetBuffer = static_cast<uint8_t*>(qvMemory::allocate(m_packetSize));
  if (m_packetBuffer == nullptr) {
    QV_LOG_ERROR(kChannel, "Failed to parse bandwidth test reply.");
    return;
  }
  // Cleared only after the limits, the target and the allocation have all passed.
  m_status = 0;
  startUpload();
}

void qvBandwidthTestClient::startUpload() {
  QV_LOG_INFO(kChannel,
              "Starting upload test: m_packetSize:%u m_numPackets:%u m_senderInitialWait:%u m_sendDuration:%u "
              "m_receiverInitialWait:%u m_receiveDuration:%u m_lingerDuration:%u m_lsgPort:%u m_lsgAddr:%u ",
              m_packetSize, m_numPackets, m_senderInitialWait, m_sendDuration, m_receiverInitialWait,
              m_receiveDuration, m_lingerDuration, static_cast<uint32_t>(m_lsgPort), m_lsgAddr);
  // From here the timer measures the sender's initial wait.
  m_testTimer.start();
  m_state = QV_BANDWIDTH_TEST_UPLOAD_WAIT;
}

// Lays out one packet: the index in the first 4 bytes, the test id from byte 4 and random filler
// from byte 12. The minimum packet size must therefore stay at 12 or more, since the filler length
// is the size less 12.
bool qvBandwidthTestClient::buildPacket(uint32_t index) {
  if (m_packetBuffer == nullptr || m_packetSize < QV_BANDWIDTH_MIN_PACKET_SIZE) {
    QV_LOG_ERROR(kChannel, "Failed to create UDP packet.");
    return false;
  }
  putLE32(m_packetBuffer, index);
  std::memcpy(m_packetBuffer + 4, m_testID, sizeof(m_testID));
  qvRandom random;
  random.getRandomUBytes(m_packetBuffer + 12, static_cast<int32_t>(m_packetSize - 12));
  return true;
}

// Spreads the packets evenly over the send duration, sending on each pump those that have come
// due. With 100 packets in 1000 ms, a pump at 250 ms has 25 due and sends up to index 24; one at
// 255 ms has 25.5 due and also sends index 25.
void qvBandwidthTestClient::uploadSend() {
  float duration = static_cast<float>(m_sendDuration) / 1000.0f;
  // A duration of 0 makes the whole upload due at once instead of dividing by zero.
  float fraction = duration > 0.0f ? seconds(m_testTimer) / duration : 1.0f;
  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
  // A packet is due once any part of its slot has begun.
  float dueExact = static_cast<float>(m_numPackets) * fraction;
  uint32_t before = m_packetsSent;
  qvAddr target(qvInAddr(m_lsgAddr), m_lsgPort);
  while (m_packetsSent < m_numPackets && static_cast<float>(m_packetsSent) < dueExact) {
    if (!buildPacket(m_packetsSent)) break;
    qvNetResult sent = sendTo(target, m_packetBuffer, m_packetSize);
    // A failed or short send ends the round without moving the index, so the same packet is
    // normally tried again on the next pump.
    if (static_cast<int32_t>(sent) != static_cast<int32_t>(m_packetSize)) break;
    ++m_packetsSent;
    ++m_packetsSentOK;
  }
  // Far behind: skip ahead rather than send a backlog.
  uint32_t due = static_cast<uint32_t>(dueExact);
  if (due > m_numPackets) due = m_numPackets;
  uint32_t sentNow = m_packetsSent - before;
  // Skips only if something was sent and the shortfall is larger than that. With 10 sent and 50
  // due, 10 is less than 40, so the index jumps to 50 and the packets between are never sent. With
  // 30 sent, 30 is not less than 20 and the rest waits for the next pump.
  if (sentNow > 0 && m_packetsSent < due && sentNow < due - m_packetsSent) m_packetsSent = due;
  // Reached by sending or by skipping, because m_packetsSent is the next index to send and not a
  // count of successes.
  if (m_packetsSent == m_numPackets) {
    QV_LOG_INFO(kChannel, "Upload bandwidth test took %.2fs to send %u/%u packets of %u bytes each.",
                static_cast<double>(seconds(m_testTimer)), m_packetsSentOK, m_numPackets, m_packetSize);
    // Type 0 ends with the upload, and type 1 goes on to the download.
    if (m_testType == 0)
      finalize();
    else if (m_testType == 1)
      startDownload();
  }
}

void qvBandwidthTestClient::startDownload() {
  QV_LOG_INFO(kChannel,
              "Starting download test: m_packetSize:%u m_numPackets:%u m_senderInitialWait:%u m_sendDuration:%u "
              "m_receiverInitialWait:%u m_receiveDuration:%u m_lingerDuration:%u m_lsgPort:%u m_lsgAddr:%u ",
              m_packetSize, m_numPackets, m_senderInitialWait, m_sendDuration, m_receiverInitialWait,
              m_receiveDuration, m_lingerDuration, static_cast<uint32_t>(m_lsgPort), m_lsgAddr);
  m_state = QV_BANDWIDTH_TEST_DOWNLOAD_WAIT;
  // Counts the wait for the first packet; downloadReceive restarts it when that packet arrives.
  m_testTimer.start();
  m_indexSum = 0;
}

void qvBandwidthTestClient::downloadReceive() {
  // One byte larger than the largest packet, so an oversized datagram shows a wrong length and
  // cannot pass for a full one.
  uint8_t packet[QV_BANDWIDTH_MAX_PACKET_SIZE + 1];
  qvAddr expected(qvInAddr(m_lsgAddr), m_lsgPort);
  // The limit lets pump return even if packets keep arriving as fast as they are read.
  for (int guard = 0; guard < 100000; ++guard) {
    qvAddr from;
    int32_t n = static_cast<int32_t>(receiveFrom(&from, packet, sizeof(packet)));
    if (n <= 0) break;
    uint32_t index = n >= 4 ? getLE32(packet) : 0;
    // The length is compared first, so the test id is looked at only in a packet of the full size.
    // Packets from another sender, with an index out of range or with another test's id are
    // dropped and do not affect the timers.
    if (static_cast<uint32_t>(n) != m_packetSize || !(from == expected) || index >= m_numPackets ||
        std::memcmp(packet + 4, m_testID, sizeof(m_testID)) != 0) {
      QV_LOG_WARN(kChannel, "Received malformed bandwidth test packet.");
      continue;
    }
    // The first accepted packet restarts the timer, so the duration leaves out the initial wait,
    // and it gives the index range its starting values.
    if (m_downloadResult.bytes == 0) {
      m_state = QV_BANDWIDTH_TEST_DOWNLOADING;
      m_testTimer.start();
      m_downloadResult.averageIndex = m_downloadResult.minIndex = m_downloadResult.maxIndex = index;
    }
    // A packet is counted as its size plus 8, and the division below uses the same sum to get the
    // packet count back: three packets of 1000 give 3024 / 1008 = 3. Change both together. Indexes
    // are not remembered, so a repeated packet counts again.
    m_downloadResult.bytes += static_cast<uint32_t>(n) + 8;
    m_downloadResult.durationMs = static_cast<uint32_t>(seconds(m_testTimer) * 1000.0f);
    if (index < m_downloadResult.minIndex) m_downloadResult.minIndex = index;
    if (index > m_downloadResult.maxIndex) m_downloadResult.maxIndex = index;
    m_indexSum += index;
    uint32_t count = m_downloadResult.bytes / (m_packetSize + 8);
    // Whole-number average: indexes 3, 4 and 6 add up to 13, which over 3 packets gives 4.
    m_downloadResult.averageIndex = count != 0 ? m_indexSum / count : 0;
    m_lastPacketTimer.start();
  }
  if (m_state == QV_BANDWIDTH_TEST_DOWNLOAD_WAIT) {
    // The first packet may take the initial wait plus any time by which receiving outlasts
    // sending. With a wait of 1000, receive 5000 and send 3000, the limit is 3 seconds. The
    // comparison keeps the unsigned difference from wrapping when sending is the longer.
    uint32_t excess = m_receiveDuration > m_sendDuration ? m_receiveDuration - m_sendDuration : 0;
    float limit = static_cast<float>(m_receiverInitialWait + excess) / 1000.0f;
    if (seconds(m_testTimer) >= limit) {
      QV_LOG_WARN(kChannel, "Download test timed out. Failed to receive any download packets in %.2fs.",
                  static_cast<double>(limit));
      // Still finalizes, with a download result of all zeros.
      finalize();
    }
  } else if (seconds(m_testTimer) >= static_cast<float>(m_receiveDuration) / 1000.0f &&
             seconds(m_lastPacketTimer) >= static_cast<float>(m_downloadResult.durationMs + m_lingerDuration) / 1000.0f) {
    QV_LOG_INFO(kChannel, "Download test complete. Received %u bytes in %.2fs.", m_downloadResult.bytes,
                static_cast<double>(m_downloadResult.durationMs) / 1000.0);
    // Needs the full receive duration since the first packet and also a quiet period since the
    // last one. That period is the measured duration plus the linger time: 2000 ms and 500 ms ask
    // for 2.5 seconds of silence.
    finalize();
  }
}

// Reports the download figures and asks for the server's. The failure status and the new state are
// set first, so an early return leaves the client in the finalizing state with an error.
void qvBandwidthTestClient::finalize() {
  m_status = QV_START_TASK_FAILED;
  m_state = QV_BANDWIDTH_TEST_FINALIZING;
  if (m_lobbyService == nullptr) {
    QV_LOG_WARN(kChannel, "Finalize bandwidth test failed, lobby service invalid.");
    return;
  }
  qvRemoteTaskManager* manager = m_lobbyService->getTaskManager();
  if (manager == nullptr) {
    QV_LOG_WARN(kChannel, "Failed to retreive task manager from lobby service.");
    return;
  }
  // One leading byte and five 32-bit values make 21 bytes. handleFinalizeReply reads its five
  // values in this same order. After an upload-only test they are all zero.
  uint8_t request[21];
  request[0] = 1;
  putLE32(request + 1, m_downloadResult.bytes);
  putLE32(request + 5, m_downloadResult.durationMs);
  putLE32(request + 9, m_downloadResult.averageIndex);
  putLE32(request + 13, m_downloadResult.minIndex);
  putLE32(request + 17, m_downloadResult.maxIndex);
  m_status = manager->startLSGTask(m_task, kLSGService, kFinalizeTask, request, sizeof(request));
  if (m_status == 0)
    QV_LOG_INFO(kChannel, "Finalize bandwidth test task started.");
  else
    QV_LOG_WARN(kChannel, "Failed to start task for finalize bandwidth test.");
}

// Takes the upload result from the server's reply, since only the receiving side can tell what
// arrived.
void qvBandwidthTestClient::handleFinalizeReply(qvReference<qvByteBuffer> reply) {
  m_status = QV_HANDLE_TASK_FAILED;
  uint8_t result = 0;
  if (!reply || !readLE(*reply, &result, 1)) return;
  if (result == 1) {
    readErrorCode(*reply);
    QV_LOG_INFO(kChannel, "Request for bandwidth finalize rejected (%u).", m_status);
    return;
  }
  if (result != 0) return;
  // Parsed into a local, so a reply that is too short leaves m_uploadResult empty. The done state
  // is entered only when all five values were read.
  qvBandwidthTestResult r;
  if (readLE(*reply, &r.bytes, 4) && readLE(*reply, &r.durationMs, 4) && readLE(*reply, &r.averageIndex, 4) &&
      readLE(*reply, &r.minIndex, 4) && readLE(*reply, &r.maxIndex, 4)) {
    m_uploadResult = r;
    QV_LOG_INFO(kChannel, "Bandwidth test finalize complete.");
    m_status = 0;
    m_state = QV_BANDWIDTH_TEST_DONE;
  }
}

// Ends a test in any state and makes the client idle, as startTest requires. The results stay
// readable until the next start.
void qvBandwidthTestClient::stop() {
  QV_LOG_INFO(kChannel, "Stopping bandwidth test of type: %u.", m_testType);
  m_task.release();
  if (m_packetBuffer != nullptr) qvMemory::deallocate(m_packetBuffer);
  m_packetBuffer = nullptr;
  m_status = 0;
  m_state = QV_BANDWIDTH_TEST_IDLE;
}

void qvBandwidthTestClient::quit() {
  if (m_initialised) {
    if (!close()) QV_LOG_ERROR(kChannel, "qvBandwidthTestClient failed to close UDP socket.");
    // Cleared even when the close fails, so the next startTest creates and binds a socket again.
    m_initialised = 0;
    QV_LOG_INFO(kChannel, "Quit client.");
  } else {
    QV_LOG_INFO(kChannel, "quit called on uninitialized qvBandwidthTestClient instance.");
  }
}
