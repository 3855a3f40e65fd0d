#pragma once
// Player-data paths by key text: the script strings a structured-data step takes, held while
// the path is in use and released after.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/structured_data.h"
#include "script/scr_string.h"

class LiveKeyPath {
 public:
  LiveKeyPath(std::initializer_list<const char*> keys) {
    for (const char* k : keys) m_ids.push_back(ScrStr_FromText(k, 0));
  }
  ~LiveKeyPath() {
    for (ScrStringId id : m_ids) ScrStr_ReleaseReference(id);
  }
  LiveKeyPath(const LiveKeyPath&) = delete;
  LiveKeyPath& operator=(const LiveKeyPath&) = delete;
  const ScrStringId* data() const { return m_ids.data(); }
  int32_t size() const { return static_cast<int32_t>(m_ids.size()); }

 private:
  std::vector<ScrStringId> m_ids;
};

// One step of a cursor by a key given as text.
inline void Live_StepByKeyText(StructuredDataCursor* cursor, const char* key) {
  ScrStringId id = ScrStr_FromText(key, 0);
  StructuredData_StepByScriptKey(cursor, id);
  ScrStr_ReleaseReference(id);
}
