#include "online/qvLobby/qvStats/qvStatsInfo.h"

#include <cstring>

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvStats/qvStatsInfo"

qvStatsInfo::qvStatsInfo() : leaderboardID(0), entityID(0), writeType(1), rating(0), rank(0), value(0) {
  memset(entityName, 0, sizeof(entityName));
}

bool qvStatsInfo::readRow(qvByteBuffer& buffer) {
  return buffer.readUInt64(&entityID) && buffer.readInt64(&rating) && buffer.readUInt64(&rank) &&
         buffer.readString(entityName, 64) && buffer.readUInt32(&value);
}

bool qvStatsInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  bool ok = buffer && readRow(*buffer);
  if (!ok) {
    QV_LOG_ERROR("statsInfo", "Deserialization failed");
  }
  return ok;
}

bool qvStatsInfo::serialize(qvByteBuffer& buffer) const {
  return buffer.writeUInt32(leaderboardID) && buffer.writeUInt64(entityID) && buffer.writeUInt8(writeType) &&
         buffer.writeInt64(rating);
}

#undef QV_LOG_FILE
#define QV_LOG_FILE "qvStats/qvLegacyStatsInfo"

bool qvLegacyStatsInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  bool ok = buffer && readRow(*buffer);
  if (!ok) {
    QV_LOG_ERROR("qvLegacyStatsInfo", "Deserialization failed");
  }
  return ok;
}
