// Lobby records from a lobby server: byte 0 picks a record type (stats of both forms,
// profiles, the content server's public key, server time, names, channels, events,
// counters, indexed values, tags), the rest is read as a run of those records; then the same
// bytes go to the task manager's reply and asynchronous-result handlers, which must drop
// replies for tasks they do not know.
#include <cstdint>
#include <cstdlib>

#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvLobby/qvLobbyConnection.h"
#include "online/qvLobby/qvLobbyRecords.h"
#include "online/qvLobby/qvProfiles/qvProfileInfo.h"
#include "online/qvLobby/qvRemoteTaskManager.h"
#include "online/qvLobby/qvStats/qvStatsInfo.h"
#include "online/qvLobby/qvUCD/qvUCD.h"
#include "online/qvNet/qvCommonAddr.h"
#include "fuzz_support.h"

namespace {
template <class T>
void ReadRun(const uint8_t* data, size_t size) {
  qvReference<qvByteBuffer> buffer = new qvByteBuffer(data, static_cast<uint32_t>(size), true);
  for (int i = 0; i < 16; ++i) {
    T record;
    if (!record.deserialize(buffer)) break;
  }
}

// The key record reports to its owner.
void ReadKey(const uint8_t* data, size_t size) {
  qvUCD ucd;
  qvReference<qvByteBuffer> buffer = new qvByteBuffer(data, static_cast<uint32_t>(size), true);
  ucd.keyInfo.deserialize(buffer);
  (void)ucd.isAvailable();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qvRemoteTaskManager* manager = [] {
    fuzzsupport::StartOnline();
    // Never connected: the handlers see replies for no task and results for no waiter.
    qvReference<qvLobbyConnection> closed =
        new qvLobbyConnection(new qvCommonAddr(qvAddr(qvInAddr("127.0.0.1"), 9)), nullptr);
    return new qvRemoteTaskManager(closed, false);
  }();
  if (size < 1 || size > 65536) return 0;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  switch (data[0] % 12) {
    case 0: ReadRun<qvStatsInfo>(body, n); break;
    case 1: ReadRun<qvLegacyStatsInfo>(body, n); break;
    case 2: ReadRun<qvProfileInfo>(body, n); break;
    case 3: ReadKey(body, n); break;
    case 4: ReadRun<qvUCDPublicKeyInfo>(body, n); break;
    case 5: ReadRun<qvServerTime>(body, n); break;
    case 6: ReadRun<qvUserNameInfo>(body, n); break;
    case 7: ReadRun<qvChannelInfo>(body, n); break;
    case 8: ReadRun<qvChannelUser>(body, n); break;
    case 9: ReadRun<qvEventID>(body, n); break;
    case 10: ReadRun<qvCounterValue>(body, n); break;
    default: ReadRun<qvIndexedValue>(body, n); break;
  }
  if (data[0] & 0x10) ReadRun<qvTagPair>(body, n);
  qvReference<qvByteBuffer> message = new qvByteBuffer(body, static_cast<uint32_t>(n), true);
  switch ((data[0] >> 5) & 3) {
    case 0: manager->handleTaskReply(message); break;
    case 1: manager->handleAsyncResult(message); break;
    case 2: manager->handleLobbyTaskReply(message); break;
    default: manager->cleanUpAsyncState(); break;
  }
  // Early results are kept for a waiter that may come; they must stay bounded.
  if (manager->getNumEarlyResults() > 4096) manager->cleanUpAsyncState();
  return 0;
}
