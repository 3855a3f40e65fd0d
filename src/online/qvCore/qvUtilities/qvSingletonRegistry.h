#pragma once
// The library's singleton registry: lazily created singletons hand it their destroy
// callback; the host destroys them all once at shutdown, newest first. While that runs,
// registration is refused and the caller deletes its new object.

#include <cstdint>

using qvSingletonDestroy = void (*)(void* object);

class qvSingletonRegistry {
 public:
  static bool registerSingleton(void* object, qvSingletonDestroy destroy);
  static void destroyAll();
  static bool isDestroying();
  static int32_t getCount();
};
