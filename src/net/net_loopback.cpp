// Loopback and forwarding rings: slots with write and read counters that only grow.
#include "net/net_loopback.h"

#include <cstring>

#include "net/msg.h"
#include "platform/atomic.h"
#include "platform/main_wait.h"

namespace {

// Passes packets through three fixed rings: to the server, to local client 0, and from the server
// thread to the main thread. A writer fills the slot at its write counter modulo the capacity and
// then raises the counter, which publishes the slot; a reader finds its slot with NextReadSlot,
// copies it into a NetMsg and raises the read counter. The loopback writers do not look for a full
// ring, so a late reader skips ahead, while the forwarding writer refuses the packet instead.
struct LoopbackSlot {
  uint8_t data[NET_LOOPBACK_SLOT_BYTES];
  int32_t length;
  int32_t id;  // source id (server ring) or client index (client ring)
};

// Carries the full sender address, which a loopback slot does not need: there the reader rebuilds
// it from the id.
struct ForwardSlot {
  NetAddress from;
  uint8_t data[NET_LOOPBACK_SLOT_BYTES];
  int32_t length;
  int32_t targetLocalId;
};

// The counters are compared and indexed as unsigned values so that they stay usable when
// they pass 2^31.
struct RingCounters {
  volatile int32_t readCount;
  volatile int32_t writeCount;
};

LoopbackSlot s_serverSlots[NET_SERVER_LOOPBACK_SLOTS];
RingCounters s_serverRing;
LoopbackSlot s_clientSlots[NET_CLIENT_LOOPBACK_SLOTS];
RingCounters s_clientRing;
ForwardSlot s_forwardSlots[NET_FORWARD_SLOTS];
RingCounters s_forwardRing;

uint32_t Load(const volatile int32_t* word) { return static_cast<uint32_t>(Plat_AtomicLoad32(word)); }

// The slot index of the next packet to read, or -1 when the ring is empty.
int32_t NextReadSlot(RingCounters* ring, uint32_t capacity) {
  uint32_t write = Load(&ring->writeCount);
  uint32_t read = Load(&ring->readCount);
  // The writer has lapped the reader, so reading resumes at the oldest packet still held. With
  // capacity 12, write 20 and read 5, read becomes 8 and packets 5 to 7 are lost.
  if (write - read > capacity && static_cast<int32_t>(write - read) > 0) {
    read = write - capacity;
    Plat_AtomicStore32(&ring->readCount, static_cast<int32_t>(read));
  }
  if (static_cast<int32_t>(write - read) <= 0) return -1;
  return static_cast<int32_t>(read % capacity);
}

// Does not check for room and reserves nothing; the slot stays unpublished until the caller raises
// writeCount.
int32_t NextWriteSlot(const RingCounters* ring, uint32_t capacity) {
  return static_cast<int32_t>(Load(&ring->writeCount) % capacity);
}

bool CopyIntoMessage(NetMsg* msg, const uint8_t* data, int32_t length) {
  // Refuses before touching the message. The lengths are never negative, since the writers check
  // them.
  if (length > msg->maxSize) return false;
  std::memcpy(msg->data, data, static_cast<size_t>(length));
  msg->curSize = length;
  return true;
}

}  // namespace

bool NET_QueueLoopbackPacket(int32_t source, int32_t length, const uint8_t* bytes, const NetAddress* to) {
  if (length < 0 || length > NET_LOOPBACK_SLOT_BYTES) return false;
  if (to->localId == NET_ANY_LOCAL_ID && source <= 0) {
    LoopbackSlot* slot = &s_serverSlots[NextWriteSlot(&s_serverRing, NET_SERVER_LOOPBACK_SLOTS)];
    if (length > 0) std::memcpy(slot->data, bytes, static_cast<size_t>(length));
    slot->length = length;
    slot->id = source;
    // Comes after the slot is filled, because the reader may take the slot as soon as the count
    // rises.
    Plat_AtomicIncrement32(&s_serverRing.writeCount);
    return true;
  }
  // Only local client 0 has a ring.
  if (to->port != 0) return false;
  LoopbackSlot* slot = &s_clientSlots[NextWriteSlot(&s_clientRing, NET_CLIENT_LOOPBACK_SLOTS)];
  if (length > 0) std::memcpy(slot->data, bytes, static_cast<size_t>(length));
  slot->length = length;
  slot->id = 0;
  Plat_AtomicIncrement32(&s_clientRing.writeCount);
  return true;
}

bool NET_GetServerLoopbackPacket(NetAddress* from, NetMsg* msg) {
  int32_t index = NextReadSlot(&s_serverRing, NET_SERVER_LOOPBACK_SLOTS);
  if (index < 0) return false;
  // Raised before the copy can fail, so a packet too long for the message is dropped and cannot
  // block the ring. A false return therefore does not prove that the ring is empty.
  Plat_AtomicIncrement32(&s_serverRing.readCount);
  const LoopbackSlot* slot = &s_serverSlots[index];
  if (!CopyIntoMessage(msg, slot->data, slot->length)) return false;
  std::memset(from, 0, sizeof(*from));
  NET_SetAddressKind(from, NA_LOOPBACK);
  from->port = static_cast<uint16_t>(slot->id);
  // A reply to this address goes back to the sender: for source 0, localId 0 is not the server's
  // id and port 0 names client ring 0.
  from->localId = slot->id;
  msg->targetLocalId = NET_ANY_LOCAL_ID;
  return true;
}

bool NET_GetClientLoopbackPacket(int32_t client, NetAddress* from, NetMsg* msg) {
  if (client != 0) return false;
  int32_t index = NextReadSlot(&s_clientRing, NET_CLIENT_LOOPBACK_SLOTS);
  if (index < 0) return false;
  Plat_AtomicIncrement32(&s_clientRing.readCount);
  const LoopbackSlot* slot = &s_clientSlots[index];
  if (!CopyIntoMessage(msg, slot->data, slot->length)) return false;
  std::memset(from, 0, sizeof(*from));
  NET_SetAddressKind(from, NA_LOOPBACK);
  from->port = static_cast<uint16_t>(slot->id);
  // Marks the server as sender, so that a reply from source 0 lands in the server ring.
  from->localId = NET_ANY_LOCAL_ID;
  msg->targetLocalId = slot->id;
  return true;
}

bool NET_GetLoopbackPacket(int32_t source, NetAddress* from, NetMsg* msg) {
  if (source == 2) return NET_GetServerLoopbackPacket(from, msg);
  return NET_GetClientLoopbackPacket(source, from, msg);
}

bool SV_ForwardPacketToMain(const NetAddress* from, const NetMsg* msg) {
  if (msg->curSize < 0 || msg->curSize > NET_LOOPBACK_SLOT_BYTES) return false;
  // A full ring refuses the newest packet: overwriting the oldest would write a slot that the
  // main thread may be copying at that moment (a flood of connectionless packets does this).
  if (Load(&s_forwardRing.writeCount) - Load(&s_forwardRing.readCount) >= NET_FORWARD_SLOTS) return false;
  ForwardSlot* slot = &s_forwardSlots[NextWriteSlot(&s_forwardRing, NET_FORWARD_SLOTS)];
  slot->from = *from;
  if (msg->curSize > 0) std::memcpy(slot->data, msg->data, static_cast<size_t>(msg->curSize));
  slot->length = msg->curSize;
  slot->targetLocalId = msg->targetLocalId;
  Plat_AtomicIncrement32(&s_forwardRing.writeCount);
  // Wakes the main thread only after the packet is published, so that it finds the packet when it
  // looks.
  Plat_WakeMainWait();
  return true;
}

bool Com_GetForwardedPacket(NetAddress* from, NetMsg* msg) {
  int32_t index = NextReadSlot(&s_forwardRing, NET_FORWARD_SLOTS);
  if (index < 0) return false;
  const ForwardSlot* slot = &s_forwardSlots[index];
  bool copied = CopyIntoMessage(msg, slot->data, slot->length);
  if (copied) {
    *from = slot->from;
    msg->targetLocalId = slot->targetLocalId;
  }
  // Raised only after the copy, because SV_ForwardPacketToMain takes a raised count as a free slot
  // and could overwrite it during the copy. It is raised after a failed copy too, or that packet
  // would come up again on each call.
  Plat_AtomicIncrement32(&s_forwardRing.readCount);
  return copied;
}
