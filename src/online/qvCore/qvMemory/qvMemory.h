#pragma once
// The entry points of every online-library allocation, over six hooks the host installs.
#include <cstddef>

using qvAllocateHook = void* (*)(size_t size);
using qvAlignedAllocateHook = void* (*)(size_t size, size_t alignment);
using qvDeallocateHook = void (*)(void* p);
using qvReallocateHook = void* (*)(void* p, size_t size);
using qvAlignedReallocateHook = void* (*)(void* p, size_t size, size_t alignment);
// Whether an allocation of the size would be served now (nothing is kept).
using qvCanAllocateHook = bool (*)(size_t size);

class qvMemory {
 public:
  // Without an installed hook allocate and reallocate return null, deallocate does nothing.
  static void* allocate(size_t size);
  static void deallocate(void* p);
  static void* reallocate(void* p, size_t size);
  // Asked before taking on what the host may not be able to serve (a new peer's state):
  // true without a hook, so hosts whose allocator never runs out need none.
  static bool canAllocate(size_t size);
  static void setCanAllocate(qvCanAllocateHook hook);

  static void setAllocate(qvAllocateHook hook);
  static void setAlignedAllocate(qvAlignedAllocateHook hook);
  static void setDeallocate(qvDeallocateHook hook);
  static void setAlignedDeallocate(qvDeallocateHook hook);
  static void setReallocate(qvReallocateHook hook);
  static void setAlignedReallocate(qvAlignedReallocateHook hook);

  static qvAllocateHook getAllocate();
  static qvDeallocateHook getDeallocate();
  static qvReallocateHook getReallocate();
  static qvAlignedAllocateHook getAlignedAllocate();
  static qvDeallocateHook getAlignedDeallocate();
  static qvAlignedReallocateHook getAlignedReallocate();
};
