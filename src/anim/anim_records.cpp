// Interned byte records and small blocks of the animation code.
#include "anim/anim_records.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/alloc.h"
#include "core/threads.h"

namespace {

struct Record {
  std::string bytes;
  uint32_t refs = 0;
};

// Index 0 is never handed out: an id of 0 means none.
std::deque<Record> s_records(1);  // a deque never moves its records
std::vector<ScrStringId> s_freeIds;
std::unordered_map<std::string, ScrStringId> s_byBytes;

}  // namespace

ScrStringId Anim_InternRecord(const void* bytes, uint32_t length) {
  std::string key(static_cast<const char*>(bytes), length);
  Sys_EnterCritSect(CRITSECT_SCRIPT_STRINGS);
  ScrStringId id;
  auto it = s_byBytes.find(key);
  if (it != s_byBytes.end()) {
    id = it->second;
  } else {
    if (!s_freeIds.empty()) {
      id = s_freeIds.back();
      s_freeIds.pop_back();
    } else {
      id = static_cast<ScrStringId>(s_records.size());
      s_records.emplace_back();
    }
    s_records[id].bytes = key;
    s_byBytes.emplace(std::move(key), id);
  }
  ++s_records[id].refs;
  Sys_LeaveCritSect(CRITSECT_SCRIPT_STRINGS);
  return id;
}

void Anim_ReleaseRecord(ScrStringId id, uint32_t length) {
  Sys_EnterCritSect(CRITSECT_SCRIPT_STRINGS);
  if (id && id < s_records.size() && s_records[id].refs && s_records[id].bytes.size() == length) {
    Record& r = s_records[id];
    if (--r.refs == 0) {
      s_byBytes.erase(r.bytes);
      r.bytes.clear();
      s_freeIds.push_back(id);
    }
  }
  Sys_LeaveCritSect(CRITSECT_SCRIPT_STRINGS);
}

const uint8_t* Anim_RecordBytes(ScrStringId id) {
  // The caller holds a reference: the record neither moves nor changes meanwhile; the lock
  // only keeps the table's index steady while another thread adds a record.
  Sys_EnterCritSect(CRITSECT_SCRIPT_STRINGS);
  const uint8_t* p = id && id < s_records.size() && s_records[id].refs
                         ? reinterpret_cast<const uint8_t*>(s_records[id].bytes.data())
                         : nullptr;
  Sys_LeaveCritSect(CRITSECT_SCRIPT_STRINGS);
  return p;
}

uint32_t Anim_RecordReferences(ScrStringId id) {
  Sys_EnterCritSect(CRITSECT_SCRIPT_STRINGS);
  const uint32_t refs = id && id < s_records.size() ? s_records[id].refs : 0;
  Sys_LeaveCritSect(CRITSECT_SCRIPT_STRINGS);
  return refs;
}

namespace {
std::atomic<int64_t> s_liveBlocks{0};
}  // namespace

void* Anim_AllocBlock(size_t size) {
  s_liveBlocks.fetch_add(1, std::memory_order_relaxed);
  return Com_AllocZeroed(size);
}

void Anim_FreeBlock(void* block, size_t) {
  if (block) s_liveBlocks.fetch_sub(1, std::memory_order_relaxed);
  std::free(block);
}

int64_t Anim_LiveBlockCount() { return s_liveBlocks.load(std::memory_order_relaxed); }
