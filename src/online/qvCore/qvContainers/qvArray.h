#pragma once
// Growable array of values over qvMemory. Elements are copy-constructed in place and
// destroyed one by one. Growth reports allocation failure: a push that cannot grow
// returns false and leaves the array as it was.
#include <cstdint>
#include <new>

#include "online/qvCore/qvMemory/qvMemory.h"

template <class T>
class qvArray {
 public:
  qvArray() : m_data(nullptr), m_capacity(0), m_size(0) {}
  qvArray(const qvArray& other) : m_data(nullptr), m_capacity(0), m_size(0) { assign(other); }
  ~qvArray() { clear(); }

  qvArray& operator=(const qvArray& other) {
    if (this != &other) {
      assign(other);
    }
    return *this;
  }

  // False when storage for the copy could not be had (the array is then empty).
  bool assign(const qvArray& other) {
    if (this == &other) {
      return true;
    }
    if (m_capacity < other.m_size) {
      clear();
      if (other.m_capacity == 0) {
        return true;
      }
      T* data = allocateStorage(other.m_capacity);
      if (!data) {
        return false;
      }
      for (uint32_t i = 0; i < other.m_size; ++i) {
        new (&data[i]) T(other.m_data[i]);
      }
      m_data = data;
      m_capacity = other.m_capacity;
      m_size = other.m_size;
      return true;
    }
    uint32_t common = m_size < other.m_size ? m_size : other.m_size;
    for (uint32_t i = 0; i < common; ++i) {
      m_data[i] = other.m_data[i];
    }
    for (uint32_t i = common; i < other.m_size; ++i) {
      new (&m_data[i]) T(other.m_data[i]);
    }
    bool shrank = m_size > other.m_size;
    for (uint32_t i = other.m_size; i < m_size; ++i) {
      m_data[i].~T();
    }
    m_size = other.m_size;
    if (shrank) {
      decreaseCapacity(0);
    }
    return true;
  }

  bool pushBack(const T& value) {
    if (m_size == m_capacity) {
      if (&value >= m_data && &value < m_data + m_size) {
        T copy(value);  // the value lives in the storage that growth replaces
        if (!increaseCapacity(1)) {
          return false;
        }
        new (&m_data[m_size]) T(copy);
        ++m_size;
        return true;
      }
      if (!increaseCapacity(1)) {
        return false;
      }
    }
    new (&m_data[m_size]) T(value);
    ++m_size;
    return true;
  }

  // Grows by max(n, capacity) elements.
  bool increaseCapacity(uint32_t n) {
    uint32_t grow = n > m_capacity ? n : m_capacity;
    if (grow == 0) {
      return true;
    }
    if (grow > UINT32_MAX - m_capacity) {
      return false;
    }
    return moveToCapacity(m_capacity + grow);
  }

  // Shrinks only while the capacity is more than 4 times the size.
  void decreaseCapacity(uint32_t n) {
    if (m_capacity <= 4u * m_size) {
      return;
    }
    uint32_t spare = m_capacity - m_size;
    uint32_t want = n < spare ? n : spare;
    uint32_t half = m_capacity / 2;
    uint32_t shrink = half > want ? half : want;
    if (shrink > 0) {
      moveToCapacity(m_capacity - shrink);
    }
  }

  // Order is not kept: the last element moves into place i.
  bool removeAt(uint32_t i) {
    if (i >= m_size) {
      return false;
    }
    if (i != m_size - 1) {
      m_data[i] = m_data[m_size - 1];
    }
    m_data[m_size - 1].~T();
    --m_size;
    decreaseCapacity(0);
    return true;
  }

  // Destroys the elements from n on; the capacity shrinks as after a removal.
  void truncate(uint32_t n) {
    if (n >= m_size) {
      return;
    }
    while (m_size > n) {
      --m_size;
      m_data[m_size].~T();
    }
    decreaseCapacity(0);
  }

  void clear() {
    for (uint32_t i = 0; i < m_size; ++i) {
      m_data[i].~T();
    }
    qvMemory::deallocate(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
  }

  T& operator[](uint32_t i) { return m_data[i]; }
  const T& operator[](uint32_t i) const { return m_data[i]; }
  uint32_t getSize() const { return m_size; }
  uint32_t getCapacity() const { return m_capacity; }
  bool isEmpty() const { return m_size == 0; }
  T* getData() { return m_data; }
  const T* getData() const { return m_data; }

 private:
  static T* allocateStorage(uint32_t count) {
    if (count > SIZE_MAX / sizeof(T)) {
      return nullptr;
    }
    return static_cast<T*>(qvMemory::allocate(static_cast<size_t>(count) * sizeof(T)));
  }

  bool moveToCapacity(uint32_t capacity) {
    T* data = nullptr;
    if (capacity > 0) {
      data = allocateStorage(capacity);
      if (!data) {
        return false;
      }
      for (uint32_t i = 0; i < m_size; ++i) {
        new (&data[i]) T(m_data[i]);
      }
    }
    for (uint32_t i = 0; i < m_size; ++i) {
      m_data[i].~T();
    }
    qvMemory::deallocate(m_data);
    m_data = data;
    m_capacity = capacity;
    return true;
  }

  T* m_data;
  uint32_t m_capacity;
  uint32_t m_size;
};
