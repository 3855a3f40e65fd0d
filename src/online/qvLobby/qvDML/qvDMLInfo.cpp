#include "online/qvLobby/qvDML/qvDMLInfo.h"

#include <cstring>

qvDMLInfo::qvDMLInfo() : value1(0.0f), value2(0.0f), value3(0) {
  memset(code, 0, sizeof(code));
  memset(text1, 0, sizeof(text1));
  memset(text2, 0, sizeof(text2));
  memset(text3, 0, sizeof(text3));
  memset(shortText, 0, sizeof(shortText));
}

bool qvDMLInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  bool ok = buffer && buffer->readString(code, sizeof(code)) && buffer->readString(text1, sizeof(text1)) &&
            buffer->readString(text2, sizeof(text2)) && buffer->readString(text3, sizeof(text3)) &&
            buffer->readFloat32(&value1) && buffer->readFloat32(&value2) && buffer->readUInt32(&value3) &&
            buffer->readString(shortText, sizeof(shortText));
  if (!ok) {
    value3 = 0;
  }
  return ok;
}
