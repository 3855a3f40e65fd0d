// The hash map under insert/remove churn, the security key map and the address map.
#include <map>
#include <random>

#include "online/qvCore/qvContainers/qvHashMap.h"
#include "online/qvSocket/qvAddrHandle.h"
#include "online/qvSocket/qvAddressMap.h"
#include "online/qvSocket/qvSecurityKeyMap.h"
#include "online_support.h"

namespace {

class MapsTest : public QvTest {};

struct IntHash {
  static uint32_t getHash(uint32_t k) { return k * 2654435761u; }
};
// Every key in one chain: collisions must not lose entries.
struct OneBucket {
  static uint32_t getHash(uint32_t) { return 12345; }
};

template <class H>
void Churn(uint32_t seed) {
  qvHashMap<uint32_t, uint32_t, H> map(4, 0.75f);
  std::map<uint32_t, uint32_t> model;
  std::mt19937 rng(seed);
  for (int step = 0; step < 20000; ++step) {
    uint32_t key = rng() % 512;
    if (rng() % 3) {
      bool inserted = map.insert(key, key * 7);
      EXPECT_EQ(inserted, model.find(key) == model.end());
      model.emplace(key, key * 7);
    } else {
      EXPECT_EQ(map.remove(key), model.erase(key) == 1);
    }
    ASSERT_EQ(map.getCount(), model.size());
  }
  for (const auto& kv : model) {
    uint32_t* v = map.find(kv.first);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(*v, kv.second);
  }
  uint32_t visited = 0;
  for (auto it = map.begin(); it.isValid(); it.next()) {
    ++visited;
    EXPECT_EQ(model.count(it.getKey()), 1u);
  }
  EXPECT_EQ(visited, model.size());
  EXPECT_LE(map.getCount(), map.getThreshold());
  // Erasing under the iterator visits and removes everything.
  for (auto it = map.begin(); it.isValid();) {
    map.erase(it);
  }
  EXPECT_EQ(map.getCount(), 0u);
}

TEST_F(MapsTest, HashMapChurnAgainstAModel) {
  Churn<IntHash>(1);
  Churn<OneBucket>(2);
}

TEST_F(MapsTest, HashMapGrowthAndLoadFactor) {
  qvHashMap<uint32_t, uint32_t, IntHash> map(4, 0.75f);
  EXPECT_EQ(map.getBucketCount(), 4u);
  EXPECT_EQ(map.getThreshold(), 3u);
  for (uint32_t k = 0; k < 3; ++k) {
    ASSERT_TRUE(map.insert(k, k));
  }
  EXPECT_EQ(map.getBucketCount(), 4u);
  ASSERT_TRUE(map.insert(3, 3));  // the 4th entry doubles the buckets
  EXPECT_EQ(map.getBucketCount(), 8u);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_NE(map.find(k), nullptr);
  }
  EXPECT_FALSE(map.insert(2, 99));
  EXPECT_EQ(*map.find(2), 2u);

  QvLogCapture log;
  qvHashMap<uint32_t, uint32_t, IntHash> odd(5, 1.5f);
  EXPECT_EQ(odd.getBucketCount(), 8u);
  EXPECT_EQ(odd.getLoadFactor(), 0.75f);
  EXPECT_EQ(odd.getThreshold(), 6u);
  const QvLogLine* line = log.find("Illegal loadFactor. Using default value.");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->channel, "warn/hashmap");
  EXPECT_NE(line->function.find("qvHashMap<"), std::string::npos);
  EXPECT_NE(line->function.find("::createMap"), std::string::npos);
}

struct RecordingListener : qvSecurityKeyMapListener {
  void onSecurityKeyRemoved(const qvSecurityID& id) override { removed.push_back(id); }
  std::vector<qvSecurityID> removed;
};

qvSecurityID Id(uint8_t first) {
  uint8_t b[8] = {first, 0, 0, 0, 0, 0, 0, 0};
  return qvSecurityID(b);
}

qvSecurityKey Key(uint8_t fill) {
  uint8_t b[16];
  memset(b, fill, sizeof(b));
  return qvSecurityKey(b);
}

TEST_F(MapsTest, SecurityKeyMap) {
  qvSecurityKeyMap map;
  qvSecurityID id;
  qvSecurityKey key;
  QvLogCapture log;
  ASSERT_TRUE(map.initKey(&id, &key));
  EXPECT_NE(id, qvSecurityID());  // fresh random bytes, not the default
  EXPECT_NE(key, qvSecurityKey());
  EXPECT_TRUE(log.has("Created qvSecurityID: "));
  EXPECT_EQ(map.getCount(), 0u);  // not registered by initKey
  qvSecurityID id2;
  qvSecurityKey key2;
  ASSERT_TRUE(map.initKey(&id2, &key2));
  EXPECT_NE(id, id2);

  ASSERT_TRUE(map.registerKey(id, key));
  EXPECT_FALSE(map.registerKey(id, Key(9)));
  EXPECT_TRUE(log.has("qvSecurityID already present."));
  qvSecurityKey got;
  ASSERT_TRUE(map.get(id, &got));
  EXPECT_EQ(got, key);  // the first key stays
  EXPECT_FALSE(map.get(id2, &got));
  EXPECT_TRUE(log.has("qvSecurityID not present"));
  EXPECT_TRUE(map.contains(id));
  EXPECT_FALSE(map.contains(id2));

  RecordingListener listener;
  map.setListener(&listener);
  for (uint8_t i = 1; i <= 10; ++i) {
    ASSERT_TRUE(map.registerKey(Id(i), Key(i)));
  }
  ASSERT_TRUE(map.unregisterKey(Id(3)));
  ASSERT_EQ(listener.removed.size(), 1u);
  EXPECT_EQ(listener.removed[0], Id(3));
  EXPECT_FALSE(map.contains(Id(3)));
  EXPECT_FALSE(map.unregisterKey(Id(3)));
  EXPECT_TRUE(log.has("qvSecurityID not present."));
  for (uint8_t i = 1; i <= 10; ++i) {
    if (i != 3) {
      ASSERT_TRUE(map.get(Id(i), &got));
      EXPECT_EQ(got, Key(i));
    }
  }
  listener.removed.clear();
  map.clear();
  EXPECT_EQ(listener.removed.size(), 10u);  // 9 numbered ids and the random one
  EXPECT_EQ(map.getCount(), 0u);
  map.setListener(nullptr);
  ASSERT_TRUE(map.registerKey(Id(1), Key(1)));
  map.clear();
  EXPECT_EQ(listener.removed.size(), 10u);
}

qvReference<qvCommonAddr> Peer(const char* text) { return qvReference<qvCommonAddr>(new qvCommonAddr(qvAddr(text))); }

TEST_F(MapsTest, AddressMapFindsRegistersAndUnregisters) {
  qvAddressMap map;
  qvReference<qvAddrHandle> a;
  ASSERT_TRUE(map.registerAddr(Peer("10.0.0.1:3074"), Id(1), &a));
  EXPECT_EQ(a->getStatus(), QV_ADDR_NOT_RESOLVED);
  qvReference<qvAddrHandle> again;
  ASSERT_TRUE(map.registerAddr(Peer("10.0.0.1:3074"), Id(1), &again));  // the same peer
  EXPECT_EQ(again.get(), a.get());
  qvReference<qvAddrHandle> b;
  ASSERT_TRUE(map.registerAddr(Peer("10.0.0.1:3074"), Id(2), &b));  // another id: another handle
  EXPECT_NE(b.get(), a.get());
  EXPECT_EQ(map.getCount(), 2u);

  QvLogCapture log;
  qvReference<qvAddrHandle> found;
  EXPECT_FALSE(map.findAddrHandle(qvReference<qvCommonAddr>(), Id(1), &found));
  EXPECT_TRUE(log.has("Invalid common addr reference."));

  qvReference<qvCommonAddr> addr;
  qvSecurityID id;
  ASSERT_TRUE(map.addrToCommonAddr(b, &addr, &id));
  EXPECT_EQ(id, Id(2));
  EXPECT_EQ(addr->getHash(), Peer("10.0.0.1:3074")->getHash());
  EXPECT_FALSE(map.addrToCommonAddr(qvReference<qvAddrHandle>(), &addr, &id));
  EXPECT_TRUE(log.has("A invalid addr handle ref cannot be used."));

  // Resolution and the printed forms.
  char text[32];
  EXPECT_EQ(qvAddrHandleRefToString(a, text, sizeof(text)), 12);
  EXPECT_STREQ(text, "not resolved");
  a->setRealAddr(qvAddr("10.0.0.1:4000"));
  EXPECT_EQ(a->getStatus(), QV_ADDR_RESOLVED);
  EXPECT_EQ(qvAddrHandleRefToString(a, text, sizeof(text)), 13);
  EXPECT_STREQ(text, "10.0.0.1:4000");
  char five[5];
  EXPECT_EQ(qvAddrHandleRefToString(qvReference<qvAddrHandle>(), five, sizeof(five)), 20);
  EXPECT_STREQ(five, "Null");
  qvArray<qvAddr> mine;
  mine.pushBack(qvAddr("192.168.0.2:3074"));
  qvReference<qvCommonAddr> self(new qvCommonAddr(mine, qvAddr(), QV_NAT_OPEN));
  qvReference<qvAddrHandle> loop(new qvAddrHandle(self, Id(1)));
  EXPECT_EQ(qvAddrHandleRefToString(loop, text, sizeof(text)), 8);
  EXPECT_STREQ(text, "loopback");

  // A reset from a real address marks its handles and keeps them.
  b->setRealAddr(qvAddr("10.0.0.1:4000"));
  EXPECT_TRUE(map.unregisterRealAddr(qvAddr("10.0.0.1:4000")));
  EXPECT_EQ(a->getStatus(), QV_ADDR_UNREGISTERED);
  EXPECT_EQ(b->getStatus(), QV_ADDR_UNREGISTERED);
  EXPECT_EQ(map.getCount(), 2u);
  EXPECT_FALSE(map.unregisterRealAddr(qvAddr("10.9.9.9:1")));
  EXPECT_TRUE(log.has("No address handles found matching the real address 10.9.9.9:1."));

  EXPECT_TRUE(map.unregisterAddr(a));
  EXPECT_EQ(map.getCount(), 1u);
  EXPECT_FALSE(map.findAddrHandle(Peer("10.0.0.1:3074"), Id(1), &found));
  EXPECT_FALSE(map.unregisterAddr(qvReference<qvAddrHandle>()));
  EXPECT_TRUE(log.has("A invalid addr handle ref cannot be unregistered."));

  qvAddressMap empty;
  qvReference<qvAddrHandle> loose(new qvAddrHandle(Peer("1.1.1.1:1"), Id(1)));
  EXPECT_FALSE(empty.unregisterAddr(loose));
  EXPECT_TRUE(log.has("Failed to remove addr handle from address map."));
  EXPECT_EQ(loose->getStatus(), QV_ADDR_UNREGISTERED);
}

TEST_F(MapsTest, AddressMapDuplicatesAndWrapperKeys) {
  // Two handles become equal when a peer's common address is re-read with another peer's
  // bytes (its hash changes under the handle).
  qvAddressMap map;
  qvReference<qvCommonAddr> x = Peer("10.0.0.9:1");
  qvReference<qvCommonAddr> y = Peer("10.0.0.8:1");
  qvReference<qvAddrHandle> first;
  qvReference<qvAddrHandle> second;
  ASSERT_TRUE(map.registerAddr(x, Id(5), &first));
  ASSERT_TRUE(map.registerAddr(y, Id(5), &second));
  ASSERT_NE(first.get(), second.get());
  uint8_t bytes[QV_COMMON_ADDR_SERIALIZED_SIZE];
  ASSERT_TRUE(x->serialize(bytes, sizeof(bytes)));
  ASSERT_TRUE(y->deserialize(qvReference<qvCommonAddr>(), bytes, sizeof(bytes)));
  {
    QvLogCapture log;
    qvReference<qvAddrHandle> found;
    ASSERT_TRUE(map.findAddrHandle(x, Id(5), &found));
    EXPECT_EQ(found.get(), first.get());
    EXPECT_TRUE(log.has("Found 2 matching address handles, expected 0 or 1."));
    log.lines.clear();
    EXPECT_TRUE(map.unregisterAddr(second));
    EXPECT_TRUE(log.has("Found 2 matching address handles, expected 0 or 1."));
    EXPECT_EQ(map.getCount(), 0u);
    EXPECT_EQ(second->getStatus(), QV_ADDR_UNREGISTERED);
  }

  // The wrapper keys a hash map by endpoint.
  qvHashMap<qvAddrHandleRefWrapper, int, qvAddrHandleRefWrapperHashingClass> byHandle(4, 0.75f);
  qvReference<qvAddrHandle> h1(new qvAddrHandle(Peer("10.0.0.1:1"), Id(1)));
  qvReference<qvAddrHandle> h1b(new qvAddrHandle(Peer("10.0.0.1:1"), Id(1)));
  qvReference<qvAddrHandle> h2(new qvAddrHandle(Peer("10.0.0.2:1"), Id(1)));
  ASSERT_TRUE(byHandle.insert(qvAddrHandleRefWrapper(h1), 1));
  EXPECT_FALSE(byHandle.insert(qvAddrHandleRefWrapper(h1b), 2));  // equal endpoint
  ASSERT_TRUE(byHandle.insert(qvAddrHandleRefWrapper(h2), 3));
  EXPECT_EQ(*byHandle.find(qvAddrHandleRefWrapper(h1b)), 1);
  QvLogCapture log;
  EXPECT_FALSE(qvAddrHandleRefWrapper(h1) == qvAddrHandleRefWrapper());
  EXPECT_TRUE(log.has("Unexpected Null addrHandle."));
  // The map holds its own references.
  int32_t before = h2->getRefCount();
  EXPECT_TRUE(byHandle.remove(qvAddrHandleRefWrapper(h2)));
  EXPECT_EQ(h2->getRefCount(), before - 1);
}

}  // namespace
