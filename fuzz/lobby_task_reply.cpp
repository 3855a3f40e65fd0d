// Reads arbitrary bytes as a task reply, an asynchronous result and a push message.
// Byte 0 picks the result records (and bit 7 the reply form); the rest is the message
// after its type byte.
#include <cstdint>
#include <cstdlib>

#include "online/qvCore/qvCore.h"
#include "online/qvLobby/qvDML/qvDMLInfo.h"
#include "online/qvLobby/qvLobbyService.h"
#include "online/qvLobby/qvMatchMaking/qvMatchMakingInfo.h"
#include "online/qvLobby/qvRemoteTask.h"
#include "online/qvLobby/qvStats/qvStatsInfo.h"
#include "online/qvLobby/qvStorage/qvStreamRecords.h"
#include "fuzz_support.h"

namespace {

// Feeds one input to the online library's reply parsing and aborts when the outcome breaks a rule.
// The entry point takes the record type from the first byte and passes the rest to Run, which
// starts a fresh remote task with room for three records and checks its state after the reply. One
// choice instead hands the bytes to a lobby service as a push message, and Handler reads through
// whatever its callbacks deliver.
template <class T>
void Run(const uint8_t* data, size_t size, bool async) {
  // One array per record type, kept between inputs, so records still hold what an earlier reply
  // wrote.
  static T records[3];
  qvReference<qvRemoteTask> task = new qvRemoteTask();
  task->setTaskResult(records, 3);
  task->start(0.0f);
  qvReference<qvByteBuffer> message = new qvByteBuffer(data, static_cast<uint32_t>(size), true);
  if (async) {
    task->handleAsyncTaskReply(message);
  } else {
    task->handleTaskReply(message);
  }
  qvRemoteTaskStatus status = task->getStatus();
  if (status != QV_DONE && status != QV_FAILED && status != QV_PENDING) abort();
  if (task->getNumResults() > 3) abort();
  if (status == QV_DONE && task->getErrorCode() != QV_NO_ERROR) abort();
}

// Counts calls; the bodies only touch what they are given.
class Handler : public qvLobbyEventHandler {
 public:
  void onTextMessage(uint64_t, const char* name, const uint8_t* d, uint32_t n) override { touch(name, d, n, 4096); }
  void onPushKind13(uint64_t, const char* name, const uint8_t* d, uint32_t n, uint64_t) override {
    touch(name, d, n, 1024);
  }
  void onPushKind15(uint64_t, const char* name, const uint8_t* d, uint32_t n, uint64_t) override {
    touch(name, d, n, 1024);
  }
  void onPushKind7(uint64_t, uint64_t, const char* name, uint32_t, const uint8_t* d, uint32_t n) override {
    touch(name, d, n, 1024);
  }
  void onSessionInvite(const qvSessionInvite& i) override {
    // A zero at index 63 limits the name to 63 characters.
    if (i.senderName[63] != 0) abort();
  }
  uint32_t sum = 0;

 private:
  void touch(const char* name, const uint8_t* d, uint32_t n, uint32_t capacity) {
    // The length is checked before the loop, which then reads each byte, so a length beyond the
    // real data shows under a memory checker.
    if (n > capacity || !name) abort();
    for (uint32_t i = 0; i < n; ++i) sum += d[i];
    while (*name) sum += static_cast<uint8_t>(*name++);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size < 1) return 0;
  bool async = (data[0] & 0x80) != 0;
  const uint8_t* body = data + 1;
  size_t n = size - 1;
  // 0x83 gives 3 with bit 7 set: qvMatchMakingInfo as an asynchronous result. Bits 3 to 6 are
  // ignored.
  switch (data[0] & 7) {
    case 0: Run<qvStatsInfo>(body, n, async); break;
    case 1: Run<qvStreamFileInfo>(body, n, async); break;
    case 2: Run<qvStreamSlotRecord>(body, n, async); break;
    case 3: Run<qvMatchMakingInfo>(body, n, async); break;
    case 4: Run<qvSessionInvite>(body, n, async); break;
    case 5: Run<qvDMLInfo>(body, n, async); break;
    case 6: Run<qvStreamFileRecord>(body, n, async); break;
    default: {
      // Both are static, so the registered handler stays valid while later inputs reuse the
      // service.
      static qvLobbyService service;
      static Handler handler;
      service.setEventHandler(&handler);
      service.handlePushMessage(new qvByteBuffer(body, static_cast<uint32_t>(n), true));
      break;
    }
  }
  return 0;
}
