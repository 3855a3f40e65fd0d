#pragma once
// The library's hash map: chained buckets (a power-of-two count), doubling when the count
// would pass bucketCount x loadFactor. H::getHash(key) gives the key's hash; keys compare
// with ==. Nodes come from qvMemory; an insert that cannot allocate returns false.
#include <cstdint>
#include <new>

#include "online/qvCore/qvMemory/qvMemory.h"
#include "online/qvPlatform/qvLog.h"

template <class K, class V, class H>
class qvHashMap {
  struct Node {
    V value;
    K key;
    Node* next;
  };

 public:
  class Iterator {
   public:
    bool isValid() const { return m_node != nullptr; }
    const K& getKey() const { return m_node->key; }
    V& getValue() const { return m_node->value; }
    void next() {
      if (!m_node) {
        return;
      }
      m_node = m_node->next;
      if (!m_node) {
        advanceBucket(m_bucket + 1);
      }
    }

   private:
    friend class qvHashMap;
    Iterator(const qvHashMap* map, uint32_t bucket) : m_map(map), m_bucket(bucket), m_node(nullptr) {
      advanceBucket(bucket);
    }
    void advanceBucket(uint32_t from) {
      m_node = nullptr;
      for (m_bucket = from; m_bucket < m_map->m_bucketCount; ++m_bucket) {
        if (m_map->m_buckets[m_bucket]) {
          m_node = m_map->m_buckets[m_bucket];
          return;
        }
      }
    }
    const qvHashMap* m_map;
    uint32_t m_bucket;
    Node* m_node;
  };

  qvHashMap() : m_count(0), m_bucketCount(0), m_loadFactor(0.75f), m_threshold(0), m_buckets(nullptr) {}
  qvHashMap(uint32_t buckets, float loadFactor) : qvHashMap() { createMap(buckets, loadFactor); }
  ~qvHashMap() { destroy(); }
  qvHashMap(const qvHashMap&) = delete;
  qvHashMap& operator=(const qvHashMap&) = delete;

  bool createMap(uint32_t requestedBuckets, float loadFactor) {
    destroy();
    if (!(loadFactor > 0.0f && loadFactor <= 1.0f)) {
      qvLogMessageFromSource(QV_LOG_LEVEL_WARNING, "warn/", "hashmap", "qvCore/qvContainers/qvHashMap",
                             __PRETTY_FUNCTION__, __LINE__, "Illegal loadFactor. Using default value.");
      loadFactor = 0.75f;
    }
    uint32_t count = 1;
    while (count < requestedBuckets && count < 0x80000000u) {
      count <<= 1;
    }
    Node** buckets = allocateBuckets(count);
    if (!buckets) {
      return false;
    }
    m_buckets = buckets;
    m_bucketCount = count;
    m_loadFactor = loadFactor;
    m_threshold = static_cast<uint32_t>(static_cast<float>(count) * loadFactor);
    m_count = 0;
    return true;
  }

  // False when the key is present (nothing changes) or memory is short.
  bool insert(const K& key, const V& value) {
    if (!m_buckets && !createMap(4, 0.75f)) {
      return false;
    }
    if (findNode(key)) {
      return false;
    }
    if (m_count + 1 > m_threshold) {
      rehash(m_bucketCount * 2);  // on failure the map keeps its buckets and grows its chains
    }
    Node* node = static_cast<Node*>(qvMemory::allocate(sizeof(Node)));
    if (!node) {
      return false;
    }
    new (node) Node{value, key, nullptr};
    uint32_t b = bucketOf(key, m_bucketCount);
    node->next = m_buckets[b];
    m_buckets[b] = node;
    ++m_count;
    return true;
  }

  bool remove(const K& key) {
    if (!m_buckets) {
      return false;
    }
    Node** link = &m_buckets[bucketOf(key, m_bucketCount)];
    for (Node* n = *link; n; link = &n->next, n = n->next) {
      if (n->key == key) {
        *link = n->next;
        n->~Node();
        qvMemory::deallocate(n);
        --m_count;
        return true;
      }
    }
    return false;
  }

  V* find(const K& key) const {
    Node* n = findNode(key);
    return n ? &n->value : nullptr;
  }
  bool contains(const K& key) const { return findNode(key) != nullptr; }

  void clear() {
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
      Node* n = m_buckets[b];
      while (n) {
        Node* next = n->next;
        n->~Node();
        qvMemory::deallocate(n);
        n = next;
      }
      m_buckets[b] = nullptr;
    }
    m_count = 0;
  }

  Iterator begin() const { return Iterator(this, 0); }
  // Advances the iterator past the entry, then removes the entry.
  void erase(Iterator& it) {
    if (!it.isValid()) {
      return;
    }
    K key = it.getKey();
    it.next();
    remove(key);
  }

  uint32_t getCount() const { return m_count; }
  uint32_t getBucketCount() const { return m_bucketCount; }
  uint32_t getThreshold() const { return m_threshold; }
  float getLoadFactor() const { return m_loadFactor; }

 private:
  static Node** allocateBuckets(uint32_t count) {
    Node** buckets = static_cast<Node**>(qvMemory::allocate(sizeof(Node*) * static_cast<size_t>(count)));
    if (buckets) {
      for (uint32_t i = 0; i < count; ++i) {
        buckets[i] = nullptr;
      }
    }
    return buckets;
  }
  static uint32_t bucketOf(const K& key, uint32_t bucketCount) { return H::getHash(key) & (bucketCount - 1); }

  Node* findNode(const K& key) const {
    if (!m_buckets) {
      return nullptr;
    }
    for (Node* n = m_buckets[bucketOf(key, m_bucketCount)]; n; n = n->next) {
      if (n->key == key) {
        return n;
      }
    }
    return nullptr;
  }

  bool rehash(uint32_t newCount) {
    if (newCount == 0 || newCount <= m_bucketCount) {
      return false;
    }
    Node** buckets = allocateBuckets(newCount);
    if (!buckets) {
      return false;
    }
    for (uint32_t b = 0; b < m_bucketCount; ++b) {
      Node* n = m_buckets[b];
      while (n) {
        Node* next = n->next;
        uint32_t nb = bucketOf(n->key, newCount);
        n->next = buckets[nb];
        buckets[nb] = n;
        n = next;
      }
    }
    qvMemory::deallocate(m_buckets);
    m_buckets = buckets;
    m_bucketCount = newCount;
    m_threshold = static_cast<uint32_t>(static_cast<float>(newCount) * m_loadFactor);
    return true;
  }

  void destroy() {
    clear();
    qvMemory::deallocate(m_buckets);
    m_buckets = nullptr;
    m_bucketCount = 0;
    m_threshold = 0;
  }

  uint32_t m_count;
  uint32_t m_bucketCount;
  float m_loadFactor;
  uint32_t m_threshold;
  Node** m_buckets;
};
