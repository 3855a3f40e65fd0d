#include "online/qvLobby/qvLobbyRecords.h"

#include <cstring>

bool qvServerTime::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readUInt32(&serverTime); }

qvUserNameInfo::qvUserNameInfo() : userID(0) { memset(userName, 0, sizeof(userName)); }

bool qvUserNameInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(&userID) && buffer->readString(userName, sizeof(userName));
}

qvChannelInfo::qvChannelInfo() : channelID(0), value1(0), value2(0) { memset(reserved, 0, sizeof(reserved)); }

bool qvChannelInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(&channelID) && buffer->readUInt32(&value1) && buffer->readUInt32(&value2);
}

qvChannelUser::qvChannelUser() : userID(0), value(0) { memset(userName, 0, sizeof(userName)); }

bool qvChannelUser::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(&userID) && buffer->readString(userName, sizeof(userName));
}

bool qvEventID::deserialize(qvReference<qvByteBuffer> buffer) { return buffer && buffer->readUInt64(&id); }
bool qvEventID::serialize(qvByteBuffer& buffer) const { return buffer.writeUInt64(id); }

bool qvCounterValue::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt32(&counterID) && buffer->readInt64(&value);
}
bool qvCounterValue::serialize(qvByteBuffer& buffer) const {
  return buffer.writeUInt32(counterID) && buffer.writeInt64(value);
}

bool qvIndexedValue::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt16(&index) && buffer->readInt64(&value);
}

bool qvTagPair::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readUInt64(&first) && buffer->readUInt64(&second);
}
bool qvTagPair::serialize(qvByteBuffer& buffer) const { return buffer.writeUInt64(first) && buffer.writeUInt64(second); }
