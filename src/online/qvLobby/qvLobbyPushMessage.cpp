// Push messages: asynchronous task results go to the task manager, every other kind becomes
// one call on the registered event handler. A message cut short still makes its call with
// the defaults of the fields it lacks, except where a record is the whole point.
#include <cstring>

#include "online/qvLobby/qvLobbyService.h"
#include "online/qvLobby/qvTaskResult.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvLobbyService"

namespace {
constexpr const char* kChannel = "lobby service";
constexpr uint32_t kNameSize = 64;

// Reads the fields of one push message in order; after the first failure every later
// read fails too and the fields keep their defaults.
class PushReader {
 public:
  explicit PushReader(qvReference<qvByteBuffer> message) : m_message(message), m_ok(message.isValid()) {}
  bool ok() const { return m_ok; }
  void u8(uint8_t* v) { m_ok = m_ok && m_message->readUInt8(v); }
  void u32(uint32_t* v) { m_ok = m_ok && m_message->readUInt32(v); }
  void u64(uint64_t* v) { m_ok = m_ok && m_message->readUInt64(v); }
  void i64(int64_t* v) { m_ok = m_ok && m_message->readInt64(v); }
  void boolean(bool* v) { m_ok = m_ok && m_message->readBool(v); }
  void string(char* out, uint32_t size) { m_ok = m_ok && m_message->readString(out, size); }
  // A blob field: zero-filled with its full size as the length until read.
  void blob(uint8_t* out, uint32_t capacity, uint32_t* length) {
    uint32_t n = 0;
    if (m_ok && qvReadBlobCut(*m_message, out, capacity, &n)) {
      *length = n < capacity ? n : capacity;
    } else {
      m_ok = false;
    }
  }
  void record(qvTaskResult& r) { m_ok = m_ok && r.deserialize(m_message); }
  void namedID(qvNamedID& id) { m_ok = m_ok && id.read(*m_message); }

 private:
  qvReference<qvByteBuffer> m_message;
  bool m_ok;
};
}  // namespace

void qvLobbyService::handlePushMessage(qvReference<qvByteBuffer> message) {
  uint32_t kind = 0;
  if (!message || !message->readUInt32(&kind)) {
    kind = 0;
  }
  if (kind == 20) {
    if (m_taskManager) {
      m_taskManager->handleAsyncResult(message);
    }
    return;
  }
  qvLobbyEventHandler* h = m_eventHandler;
  if (!h) {
    QV_LOG_WARN(kChannel, "A push message came in, but the event handler was not registered.");
    return;
  }
  PushReader r(message);
  uint64_t id1 = 0;
  uint64_t id2 = 0;
  char name1[kNameSize] = {};
  char name2[kNameSize] = {};
  switch (kind) {
    case 1: h->onPushKind1(); break;
    case 2: h->onPushKind2(); break;
    case 3: h->onPushKind3(); break;
    case 4:
    case 5:
      r.u64(&id1);
      r.string(name1, kNameSize);
      h->onPushKind4(id1, name1, kind == 4);
      break;
    case 6: {
      qvSessionInvite invite;
      r.record(invite);
      if (!r.ok()) {
        QV_LOG_WARN(kChannel, "Failed to read session invite.");
        break;
      }
      h->onSessionInvite(invite);
      break;
    }
    case 7:
    case 8: {
      uint8_t data[1024] = {};
      uint32_t length = sizeof(data);
      uint32_t value = 0;
      r.u64(&id1);
      r.string(name1, kNameSize);
      r.u64(&id2);
      r.blob(data, sizeof(data), &length);
      r.u32(&value);
      h->onPushKind7(id2, id1, name1, value, data, length);
      break;
    }
    case 9:
    case 10: {
      qvChannelUser user;
      qvChannelInfo channel;
      uint8_t version = 0;
      r.u64(&user.userID);
      r.string(user.userName, sizeof(user.userName));
      r.u64(&channel.channelID);
      r.u8(&version);
      if (r.ok() && version >= 2) {
        r.u32(&user.value);
        r.record(channel);
      }
      h->onChannelMembership(channel, user, kind == 9);
      break;
    }
    case 11:
    case 12:
      r.u64(&id1);
      r.string(name1, kNameSize);
      r.u64(&id2);
      r.string(name2, kNameSize);
      h->onPushKind11(id1, name1, id2, name2, kind == 11);
      break;
    case 13:
    case 15: {
      uint8_t data[1024] = {};
      uint32_t length = sizeof(data);
      r.u64(&id1);
      r.string(name1, kNameSize);
      r.blob(data, sizeof(data), &length);
      if (kind == 13) {
        h->onPushKind13(id1, name1, data, length, 0);
      } else {
        h->onPushKind15(id1, name1, data, length, 0);
      }
      break;
    }
    case 16: {
      uint8_t data[1024] = {};
      uint32_t length = sizeof(data);
      r.u64(&id1);
      r.string(name1, kNameSize);
      r.u64(&id2);
      r.string(name2, kNameSize);
      r.blob(data, sizeof(data), &length);
      h->onPushKind15(id1, name1, data, length, id2);
      break;
    }
    case 17: {
      qvSessionID session;
      r.u64(&id1);
      r.string(name1, kNameSize);
      r.record(session);
      if (!r.ok()) {
        QV_LOG_WARN(kChannel, "Failed to read sessionID for session invite.");
        break;
      }
      h->onSessionIDInvite(id1, session);
      break;
    }
    case 18: h->onPushKind18(); break;
    case 21: {
      uint8_t data[4096] = {};
      uint32_t length = sizeof(data);
      r.u64(&id1);
      r.string(name1, kNameSize);
      r.blob(data, sizeof(data), &length);
      h->onTextMessage(id1, name1, data, length);
      break;
    }
    case 29:
      r.u64(&id1);
      h->onMultipleLogons(id1);
      break;
    case 30: {
      uint32_t b = 0;
      int64_t c = -1;
      r.u64(&id1);
      r.u32(&b);
      r.i64(&c);
      h->onPushKind30(id1, b, c);
      break;
    }
    case 31: {
      uint8_t version = 0;
      qvChannelInfo channel;
      qvChannelUser first;
      qvChannelUser second;
      r.u8(&version);
      if (version < 2) {
        QV_LOG_WARN(kChannel, "Received a QV_CHANNEL_USER_PROMOTED message with invalid version field.");
        break;
      }
      r.record(channel);
      r.record(first);
      r.record(second);
      h->onChannelUserPromoted(channel, first, second);
      break;
    }
    case 32: {
      uint8_t version = 0;
      qvChannelInfo channel;
      qvChannelUser first;
      qvChannelUser second;
      uint32_t value = 0;
      bool flag = false;
      r.u8(&version);
      if (version < 2) {
        QV_LOG_WARN(kChannel, "Recieved a QV_CHANNEL_USER_KICKED message with an invalid version field.");
        break;
      }
      r.record(channel);
      r.record(first);
      r.record(second);
      r.u32(&value);
      r.boolean(&flag);
      h->onChannelUserKicked(channel, first, second, value, flag);
      h->onChannelMembership(channel, second, false);
      break;
    }
    case 38:
      r.u64(&id1);
      h->onPushKind38(id1);
      break;
    case 41:
      r.u64(&id1);
      h->onPushKind41(id1);
      break;
    case 42:
    case 43: {
      qvNamedID named;
      r.namedID(named);
      qvNamedID copy(named);
      if (kind == 42) {
        h->onMultipleLogonsNotice(copy);
      } else {
        h->onPushKind43(copy);
      }
      break;
    }
    default:
      break;
  }
}
