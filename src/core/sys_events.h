#pragma once
// The system event queue: console lines typed into the console reach the frame through it.
#include <cstdint>

enum SysEventKind : int32_t {
  SE_NONE = 0,
  SE_CONSOLE = 2,
};

// The value of a console event whose text runs at once instead of through command buffer 0
// (a quit signal must not wait behind a "wait" held in the buffer).
constexpr int32_t SYS_CONSOLE_RUN_AT_ONCE = 1;

struct SysEvent {
  int32_t time;
  int32_t kind;
  int32_t value;
  int32_t value2;
  int32_t dataSize;
  void* data;  // heap data owned by the event (malloc)
};

constexpr int32_t SYS_EVENT_QUEUE_SIZE = 256;

void Sys_PostEvent(int32_t time, int32_t kind, int32_t value, int32_t value2, int32_t dataSize, void* data);
SysEvent Sys_NextEvent();
void Sys_FreeEvents();
