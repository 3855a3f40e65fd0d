/*
 * Keeps security keys by id and tells one listener when an id goes away. A pair made by initKey()
 * is not in the map until registerKey() puts it there. Removal informs the listener before the
 * entry is erased, so the listener can close whatever depends on that id while the key can still
 * be found.
 */
#include "online/qvSocket/qvSecurityKeyMap.h"

#include "online/qvCore/qvUtilities/qvRandom.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvSocket/qvSecurityKeyMap"

namespace {
constexpr const char* kChannel = "qvSocket/qvSecurityKeyMap";
}

qvSecurityKeyMap::qvSecurityKeyMap() : m_listener(nullptr), m_keys(4, 0.75f) {}

bool qvSecurityKeyMap::initKey(qvSecurityID* id, qvSecurityKey* key) {
  if (!id || !key) {
    return false;
  }
  qvRandomSource* source = qvGetRandomSourceInstance();
  // The id is filled before the key, so a failure may leave the outputs partly written; they must
  // not be used after false.
  if (!source || !source->getRandomUBytes(id->getBytes(), QV_SECURITY_ID_SIZE) ||
      !source->getRandomUBytes(key->getBytes(), QV_SECURITY_KEY_SIZE)) {
    QV_LOG_ERROR(kChannel, "Unable to create a qvSecurityID: no random source.");
    return false;
  }
  char text[32];
  id->toString(text, sizeof(text));
  QV_LOG_INFO(kChannel, "Created qvSecurityID: %s", text);
  return true;
}

bool qvSecurityKeyMap::registerKey(const qvSecurityID& id, const qvSecurityKey& key) {
  char text[32];
  id.toString(text, sizeof(text));
  QV_LOG_INFO(kChannel, "Putting qvSecurityID: %s", text);
  if (m_keys.contains(id)) {
    QV_LOG_INFO(kChannel, "qvSecurityID already present.");
    return false;
  }
  return m_keys.insert(id, key);
}

bool qvSecurityKeyMap::unregisterKey(const qvSecurityID& id) {
  char text[32];
  id.toString(text, sizeof(text));
  if (!m_keys.contains(id)) {
    QV_LOG_INFO(kChannel, "qvSecurityID not present.");
    return false;
  }
  if (m_listener) {
    m_listener->onSecurityKeyRemoved(id);
  }
  QV_LOG_INFO(kChannel, "Removing qvSecurityID: %s", text);
  return m_keys.remove(id);
}

bool qvSecurityKeyMap::get(const qvSecurityID& id, qvSecurityKey* key) const {
  char text[32];
  id.toString(text, sizeof(text));
  QV_LOG_INFO(kChannel, "Searching for qvSecurityID: %s", text);
  const qvSecurityKey* found = m_keys.find(id);
  if (!found) {
    QV_LOG_INFO(kChannel, "qvSecurityID not present");
    return false;
  }
  // A null key turns the call into a plain presence test.
  if (key) {
    *key = *found;
  }
  return true;
}

bool qvSecurityKeyMap::contains(const qvSecurityID& id) const {
  if (m_keys.contains(id)) {
    return true;
  }
  char text[32];
  id.toString(text, sizeof(text));
  QV_LOG_INFO(kChannel, "qvSecurityID: [%s] not present", text);
  return false;
}

// Ids are announced while the map is still full and being iterated, so the listener must not add
// or remove keys from its callback.
void qvSecurityKeyMap::clear() {
  if (m_listener) {
    for (auto it = m_keys.begin(); it.isValid(); it.next()) {
      m_listener->onSecurityKeyRemoved(it.getKey());
    }
  }
  m_keys.clear();
}
