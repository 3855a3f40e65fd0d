#pragma once
// Holder of one reference to a qvRefCountedObject (null allowed).
#include "online/qvCore/qvRefCountedObject.h"

template <class T>
class qvReference {
 public:
  qvReference() : m_object(nullptr) {}
  qvReference(T* object) : m_object(object) {  // NOLINT: implicit on purpose, as a raw pointer
    if (m_object) {
      m_object->addRef();
    }
  }
  qvReference(const qvReference& other) : m_object(other.m_object) {
    if (m_object) {
      m_object->addRef();
    }
  }
  template <class U>
  qvReference(const qvReference<U>& other) : m_object(other.get()) {
    if (m_object) {
      m_object->addRef();
    }
  }
  qvReference(qvReference&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  ~qvReference() { release(); }

  qvReference& operator=(const qvReference& other) { return assign(other.m_object); }
  qvReference& operator=(T* object) { return assign(object); }
  template <class U>
  qvReference& operator=(const qvReference<U>& other) {
    return assign(other.get());
  }
  qvReference& operator=(qvReference&& other) noexcept {
    if (this != &other) {
      T* old = m_object;
      m_object = other.m_object;
      other.m_object = nullptr;
      if (old) {
        old->releaseRef();
      }
    }
    return *this;
  }

  // Drops the held reference (deleting the object when it was the last) and holds null.
  void release() {
    T* old = m_object;
    m_object = nullptr;
    if (old) {
      old->releaseRef();
    }
  }

  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  bool isNull() const { return m_object == nullptr; }
  bool isValid() const { return m_object != nullptr; }
  explicit operator bool() const { return m_object != nullptr; }
  bool operator==(const qvReference& other) const { return m_object == other.m_object; }
  bool operator!=(const qvReference& other) const { return m_object != other.m_object; }

 private:
  qvReference& assign(T* object) {
    if (object == m_object) {
      return *this;
    }
    // The new reference is taken before the old one goes, so assigning an object that is
    // only kept alive by the old one stays safe.
    if (object) {
      object->addRef();
    }
    T* old = m_object;
    m_object = object;
    if (old) {
      old->releaseRef();
    }
    return *this;
  }

  T* m_object;
};
