#pragma once
// Zone requests and the database thread as start-up, the frame and recovery use them.
#include <cstdint>

struct XZoneInfo {
  const char* name;
  uint32_t allocFlags;
  uint32_t freeFlags;
};

void DB_StartDatabaseThread();
// mode 0 queues without waiting; mode 1 waits until the database is idle.
void DB_ChangeZones(const XZoneInfo* zones, int32_t count, int32_t mode);
void DB_SyncIfIdle();
void DB_WaitForDatabaseIdle();
void DB_ShutdownXAssets();
void DB_ResetZoneFileTable();
