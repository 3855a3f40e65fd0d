#include "online/qvLobby/qvProfiles/qvProfileInfo.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvProfiles/qvProfileInfo"

bool qvProfileInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  bool ok = buffer && buffer->readUInt64(&userID);
  if (!ok) {
    QV_LOG_ERROR("profilesInfo", "Deserialization failed");
  }
  return ok;
}
