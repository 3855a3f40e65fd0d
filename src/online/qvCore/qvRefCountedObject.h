#pragma once
// Base of every reference-counted online-library object. Objects start with a count of 0;
// the first holder brings it to 1 and the holder that drops it to 0 deletes the object.
// Storage comes from qvMemory; a failed allocation makes `new` yield null.
#include <cstddef>
#include <cstdint>

#include "online/qvCore/qvMemory/qvMemory.h"
#include "platform/atomic.h"

class qvRefCountedObject {
 public:
  qvRefCountedObject() : m_refCount(0) {}
  // A copy is a new object: it never inherits the other's holders.
  qvRefCountedObject(const qvRefCountedObject&) : m_refCount(0) {}
  qvRefCountedObject& operator=(const qvRefCountedObject&) { return *this; }
  virtual ~qvRefCountedObject() {}

  void addRef() { Plat_AtomicIncrement32(&m_refCount); }
  // True when this call dropped the last reference and deleted the object.
  bool releaseRef() {
    if (Plat_AtomicDecrement32(&m_refCount) == 0) {
      delete this;
      return true;
    }
    return false;
  }
  int32_t getRefCount() const { return Plat_AtomicLoad32(&m_refCount); }

  static void* operator new(size_t size) noexcept { return qvMemory::allocate(size); }
  static void operator delete(void* p) noexcept { qvMemory::deallocate(p); }

 private:
  volatile int32_t m_refCount;
};
