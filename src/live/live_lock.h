#pragma once
// A critical section of the core held for a scope (the sections are re-entrant).
#include <cstdint>

#include "core/threads.h"

class LiveCritSectLock {
 public:
  explicit LiveCritSectLock(int32_t index) : m_index(index) { Sys_EnterCritSect(index); }
  ~LiveCritSectLock() { Sys_LeaveCritSect(m_index); }
  LiveCritSectLock(const LiveCritSectLock&) = delete;
  LiveCritSectLock& operator=(const LiveCritSectLock&) = delete;

 private:
  int32_t m_index;
};

// Sections of the online integration.
constexpr int32_t LIVE_CRITSECT_TASK_SET = 22;
constexpr int32_t LIVE_CRITSECT_SESSION_MEMBERS = 23;
constexpr int32_t LIVE_CRITSECT_ONLINE_MEMORY = 32;
constexpr int32_t LIVE_CRITSECT_NET = 33;
