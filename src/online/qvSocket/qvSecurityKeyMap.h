#pragma once
// The secrets this process knows: security id -> security key.
#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvNet/qvSecurityID.h"

class qvSecurityKeyMapListener {
 public:
  virtual void onSecurityKeyRemoved(const qvSecurityID& id) = 0;
  virtual ~qvSecurityKeyMapListener() {}
};

class qvSecurityKeyMap {
 public:
  qvSecurityKeyMap();

  // Fills a fresh id and key from the system random source (the map is not touched);
  // false when the random source failed.
  bool initKey(qvSecurityID* id, qvSecurityKey* key);
  // False when the id is present already (the stored key stays).
  bool registerKey(const qvSecurityID& id, const qvSecurityKey& key);
  bool unregisterKey(const qvSecurityID& id);
  bool get(const qvSecurityID& id, qvSecurityKey* key) const;
  bool contains(const qvSecurityID& id) const;
  void clear();

  void setListener(qvSecurityKeyMapListener* listener) { m_listener = listener; }
  qvSecurityKeyMapListener* getListener() const { return m_listener; }
  uint32_t getCount() const { return m_keys.getCount(); }

 private:
  qvSecurityKeyMapListener* m_listener;
  qvHashMap<qvSecurityID, qvSecurityKey, qvHashingClass> m_keys;
};
