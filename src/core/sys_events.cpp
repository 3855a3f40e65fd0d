/*
 * Passes timed events between threads through a ring of 256 slots guarded by one critical section.
 * When the ring is empty, taking an event first polls the console and posts an entered line.
 */
#include "core/sys_events.h"

#include <cstdlib>
#include <cstring>

#include "core/threads.h"
#include "core/win/console.h"

namespace {
SysEvent s_events[SYS_EVENT_QUEUE_SIZE];
// Both counters only rise until the queue is freed; their difference is the fill level, and modulo
// 256 gives the slot.
uint32_t s_eventHead;
uint32_t s_eventCount;
}  // namespace

// Takes ownership of data, which must come from malloc. A time of 0 means now.
void Sys_PostEvent(int32_t time, int32_t kind, int32_t value, int32_t value2, int32_t dataSize, void* data) {
  Sys_EnterCritSect(CRITSECT_SYS_EVENTS);
  if (s_eventCount - s_eventHead >= SYS_EVENT_QUEUE_SIZE) {
    // The queue is full: the oldest event and its data are dropped.
    SysEvent& oldest = s_events[s_eventHead % SYS_EVENT_QUEUE_SIZE];
    std::free(oldest.data);
    oldest.data = nullptr;
    ++s_eventHead;
  }
  SysEvent& e = s_events[s_eventCount % SYS_EVENT_QUEUE_SIZE];
  e.time = time ? time : Sys_Milliseconds();
  e.kind = kind;
  e.value = value;
  e.value2 = value2;
  e.dataSize = dataSize;
  e.data = data;
  ++s_eventCount;
  Sys_LeaveCritSect(CRITSECT_SYS_EVENTS);
}

SysEvent Sys_NextEvent() {
  Sys_EnterCritSect(CRITSECT_SYS_EVENTS);
  if (s_eventHead == s_eventCount) {
    Sys_CheckConsoleClose();
    const char* input = Sys_TakeConsoleInput();
    if (input) {
      size_t length = std::strlen(input);
      char* copy = static_cast<char*>(std::malloc(length + 1));
      std::memcpy(copy, input, length);
      // Entered text ends in a line feed; the event loop appends its own.
      copy[length ? length - 1 : 0] = 0;
      // Enters the held section again, which needs it to be recursive. For "quit\n" the size is 6,
      // the whole allocation.
      Sys_PostEvent(0, SE_CONSOLE, 0, 0, static_cast<int32_t>(length + 1), copy);
    }
  }
  SysEvent e{};
  if (s_eventHead != s_eventCount) {
    e = s_events[s_eventHead % SYS_EVENT_QUEUE_SIZE];
    // The caller now owns the data; clearing the slot keeps Sys_FreeEvents from freeing it again.
    s_events[s_eventHead % SYS_EVENT_QUEUE_SIZE].data = nullptr;
    ++s_eventHead;
  } else {
    e.time = Sys_Milliseconds();
  }
  Sys_LeaveCritSect(CRITSECT_SYS_EVENTS);
  return e;
}

void Sys_FreeEvents() {
  Sys_EnterCritSect(CRITSECT_SYS_EVENTS);
  for (SysEvent& e : s_events) {
    std::free(e.data);
    e.data = nullptr;
  }
  s_eventHead = s_eventCount = 0;
  Sys_LeaveCritSect(CRITSECT_SYS_EVENTS);
}
