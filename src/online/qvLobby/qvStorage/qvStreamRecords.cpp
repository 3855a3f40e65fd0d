#include "online/qvLobby/qvStorage/qvStreamRecords.h"

#include <cstring>

qvStreamSlotRecord::qvStreamSlotRecord() : fileID(0), time1(0), time2(0), flag(2), ownerID(0), value(0) {
  memset(fileName, 0, sizeof(fileName));
}

bool qvStreamSlotRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) {
    return false;
  }
  qvByteBuffer& b = *buffer;
  bool flagValue = false;
  if (!b.readUInt32(&value) || !b.readUInt64(&fileID) || !b.readUInt32(&time1) || !b.readUInt32(&time2) ||
      !b.readBool(&flagValue)) {
    return false;
  }
  flag = flagValue ? 1 : 0;
  return b.readUInt64(&ownerID) && b.readString(fileName, sizeof(fileName));
}

qvStreamFileRecord::qvStreamFileRecord() : time1(0), time2(0), flag(2), value(0) { memset(fileName, 0, sizeof(fileName)); }

bool qvStreamFileRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) {
    return false;
  }
  qvByteBuffer& b = *buffer;
  bool flagValue = false;
  if (!b.readUInt32(&value) || !b.readUInt32(&time1) || !b.readUInt32(&time2) || !b.readBool(&flagValue)) {
    return false;
  }
  flag = flagValue ? 1 : 0;
  return owner.read(b) && b.readString(fileName, sizeof(fileName));
}

bool qvStreamBlobRecord::deserialize(qvReference<qvByteBuffer> buffer) {
  if (!buffer) {
    return false;
  }
  uint32_t length = 0;
  if (!qvReadBlobCut(*buffer, m_buffer, m_buffer ? size : 0, &length)) {
    return false;
  }
  size = length;
  return true;
}

qvStreamFileInfo::qvStreamFileInfo() { clear(); }

void qvStreamFileInfo::clear() {
  fileID = 0;
  time1 = time2 = fileSize = 0;
  ownerID = 0;
  memset(ownerName, 0, sizeof(ownerName));
  slot = 0;
  memset(fileName, 0, sizeof(fileName));
  memset(url, 0, sizeof(url));
  category = 0;
  numTags = 0;
  memset(metaData, 0, sizeof(metaData));
  metaDataSize = 0;
  value1 = 0;
  for (qvTagPair& t : tags) {
    t.set(0, 0);
  }
  value2 = 0;
  value3 = 0;
}

bool qvStreamFileInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  clear();
  if (!buffer) {
    return false;
  }
  qvByteBuffer& b = *buffer;
  if (!b.readUInt64(&fileID) || !b.readUInt32(&time1) || !b.readUInt32(&time2) || !b.readUInt32(&fileSize) ||
      !b.readUInt64(&ownerID) || !b.readString(ownerName, sizeof(ownerName)) || !b.readUInt16(&slot) ||
      !b.readString(fileName, sizeof(fileName)) || !b.readString(url, sizeof(url)) || !b.readUInt16(&category)) {
    return false;
  }
  metaDataSize = sizeof(metaData);
  uint32_t length = 0;
  if (!qvReadBlobCut(b, metaData, sizeof(metaData), &length)) {
    return false;
  }
  metaDataSize = length < sizeof(metaData) ? length : static_cast<uint32_t>(sizeof(metaData));
  if (!b.readUInt32(&value1)) {
    return false;
  }
  uint32_t count = 0;
  bool ok = b.readArrayStart(QV_TYPE_UINT64, &count);
  if (ok) {
    // The wire count says how many there are; no tag is stored beyond the array's end.
    uint32_t pairs = count / 2;
    numTags = pairs < QV_STREAM_MAX_TAGS ? pairs : QV_STREAM_MAX_TAGS;
    for (uint32_t i = 0; i < numTags && ok; ++i) {
      ok = tags[i].deserialize(buffer);
      if (!ok) {
        numTags = i;
      }
    }
  }
  b.readArrayEnd();
  return ok && b.readUInt32(&value2) && b.readUInt64(&value3);
}

bool qvStreamURLInfo::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readString(url, sizeof(url)) && buffer->readUInt32(&fileSize);
}

qvStreamUploadLocation::qvStreamUploadLocation() : serverIndex(0), fileID(0) {
  memset(url, 0, sizeof(url));
  memset(serverName, 0, sizeof(serverName));
}

bool qvStreamUploadLocation::deserialize(qvReference<qvByteBuffer> buffer) {
  return buffer && buffer->readString(url, sizeof(url)) && buffer->readUInt16(&serverIndex) &&
         buffer->readString(serverName, sizeof(serverName)) && buffer->readUInt64(&fileID);
}

qvStreamCopyLocation::qvStreamCopyLocation() : source(nullptr), value(0) { memset(destinationURL, 0, sizeof(destinationURL)); }

bool qvStreamCopyLocation::deserialize(qvReference<qvByteBuffer> buffer) {
  memset(destinationURL, 0, sizeof(destinationURL));
  value = 0;
  if (!source || !buffer) {
    return false;
  }
  return source->deserialize(buffer) && buffer->readString(destinationURL, sizeof(destinationURL)) &&
         buffer->readUInt32(&value);
}
