/*
 * Keeps a fixed array of objects with their destroy callbacks and runs it from the end backwards,
 * so an object goes before those registered ahead of it.
 */
#include "online/qvCore/qvUtilities/qvSingletonRegistry.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvCore/qvUtilities/qvSingletonRegistry"

namespace {
// Fixed room: the library has only a handful of singletons.
constexpr int32_t kMaxSingletons = 32;
struct Entry {
  void* object;
  qvSingletonDestroy destroy;
};
Entry s_entries[kMaxSingletons];
int32_t s_count = 0;
bool s_destroying = false;
}  // namespace

bool qvSingletonRegistry::registerSingleton(void* object, qvSingletonDestroy destroy) {
  if (s_destroying || !object || !destroy) {
    return false;
  }
  if (s_count >= kMaxSingletons) {
    QV_LOG_ERROR("core", "Singleton registry is full.");
    return false;
  }
  s_entries[s_count].object = object;
  s_entries[s_count].destroy = destroy;
  ++s_count;
  return true;
}

void qvSingletonRegistry::destroyAll() {
  s_destroying = true;
  while (s_count > 0) {
    // The entry leaves the count before its callback runs, so getCount no longer includes it and a
    // nested destroyAll would not destroy it twice.
    --s_count;
    s_entries[s_count].destroy(s_entries[s_count].object);
  }
  // Registration is open again from here.
  s_destroying = false;
}

bool qvSingletonRegistry::isDestroying() { return s_destroying; }
int32_t qvSingletonRegistry::getCount() { return s_count; }
