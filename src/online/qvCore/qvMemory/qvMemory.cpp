/*
 * Forwards allocation calls to hooks kept in file-wide pointers, which the setters replace and the
 * getters hand back. The pointers have no lock, so install the hooks before other threads
 * allocate. A block goes to whichever deallocate hook is installed when it is released, so the
 * hooks must be set as a matching group and not swapped while blocks are live.
 */
#include "online/qvCore/qvMemory/qvMemory.h"

namespace {
qvAllocateHook s_allocate = nullptr;
qvAlignedAllocateHook s_alignedAllocate = nullptr;
qvDeallocateHook s_deallocate = nullptr;
qvDeallocateHook s_alignedDeallocate = nullptr;
qvReallocateHook s_reallocate = nullptr;
qvAlignedReallocateHook s_alignedReallocate = nullptr;
qvCanAllocateHook s_canAllocate = nullptr;
}  // namespace

// Null here is an ordinary result that callers must handle; qvRefCountedObject's operator new
// passes it on.
void* qvMemory::allocate(size_t size) { return s_allocate ? s_allocate(size) : nullptr; }

void qvMemory::deallocate(void* p) {
  if (s_deallocate) {
    s_deallocate(p);
  }
}

void* qvMemory::reallocate(void* p, size_t size) { return s_reallocate ? s_reallocate(p, size) : nullptr; }

// True without a hook is no promise: allocate still returns null if its own hook is not set.
bool qvMemory::canAllocate(size_t size) { return s_canAllocate ? s_canAllocate(size) : true; }
void qvMemory::setCanAllocate(qvCanAllocateHook hook) { s_canAllocate = hook; }

void qvMemory::setAllocate(qvAllocateHook hook) { s_allocate = hook; }
void qvMemory::setAlignedAllocate(qvAlignedAllocateHook hook) { s_alignedAllocate = hook; }
void qvMemory::setDeallocate(qvDeallocateHook hook) { s_deallocate = hook; }
void qvMemory::setAlignedDeallocate(qvDeallocateHook hook) { s_alignedDeallocate = hook; }
void qvMemory::setReallocate(qvReallocateHook hook) { s_reallocate = hook; }
void qvMemory::setAlignedReallocate(qvAlignedReallocateHook hook) { s_alignedReallocate = hook; }

qvAllocateHook qvMemory::getAllocate() { return s_allocate; }
qvDeallocateHook qvMemory::getDeallocate() { return s_deallocate; }
qvReallocateHook qvMemory::getReallocate() { return s_reallocate; }
qvAlignedAllocateHook qvMemory::getAlignedAllocate() { return s_alignedAllocate; }
qvDeallocateHook qvMemory::getAlignedDeallocate() { return s_alignedDeallocate; }
qvAlignedReallocateHook qvMemory::getAlignedReallocate() { return s_alignedReallocate; }
