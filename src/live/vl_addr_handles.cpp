// The address-handle table: small indices kept in online-peer addresses, each naming one of
// the router's address handles, with the keep-alive priorities and loss time-outs.
#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "core/threads.h"
#include "live/live_lock.h"
#include "live/vl_net.h"
#include "online/qvCore/qvUtilities/qvStringUtils.h"
#include "online/qvSocket/qvSocketRouter.h"

namespace {

constexpr int32_t kTextSize = 32;

// One slot of the table, free while its handle is null. Addresses store the slot's position, so a
// slot may be given another handle but must not move while addresses still name it.
struct vlAddrHandleSlot {
  qvReference<qvAddrHandle> handle;
  uint32_t priority;
  int32_t timeoutTime;  // Sys_Milliseconds, 0: no time-out running
};

struct vlAddrHandleTable {
  vlAddrHandleSlot slots[VL_ADDR_HANDLE_SLOTS];
};

vlAddrHandleTable g_addrHandles;

// Enters the same section as the network layer's start and pump, so the table cannot change under
// either. Functions here call each other while holding it, so the section has to admit the thread
// that already owns it.
class TableLock : public LiveCritSectLock {
 public:
  TableLock() : LiveCritSectLock(LIVE_CRITSECT_NET) {}
};

// The no-handle index 154 fails this test, so the functions that give it a meaning compare for it
// first.
bool ValidIndex(int32_t index) { return index >= 0 && index < VL_ADDR_HANDLE_SLOTS; }

// Looked up at each loss, so a changed dvar applies to the next time-out and not to one already
// running.
int32_t AddrHandleTimeoutMs() {
  const Dvar* dvar = Dvar_FindByName("vl_addrHandleTimeout");
  return dvar ? dvar->current.integer : 5000;
}

// Compares the handles themselves, so two references to equal handles match. A null reference
// matches nothing, not even another null one.
bool SameHandle(const qvReference<qvAddrHandle>& a, const qvReference<qvAddrHandle>& b) {
  return a.isValid() && b.isValid() && *a == *b;
}

// Status of a handle as the router reports it, -1 without a router.
int32_t RouterStatus(qvSocketRouter* router, const qvReference<qvAddrHandle>& handle) {
  return router ? router->getStatus(handle) : -1;
}

}  // namespace

int32_t vlGetAddrHandleCount() { return VL_ADDR_HANDLE_SLOTS; }

int32_t vlGetAddrHandleSlotCount() { return VL_ADDR_HANDLE_SLOTS; }

// One scan looks for the handle, the first free slot and the lowest priority together. It goes on
// past a free slot because the handle may sit further up, and stopping early would register the
// same peer twice. A null handle leaves *index untouched.
bool vlRegisterAddrHandle(const qvReference<qvAddrHandle>& handle, int32_t* index, bool* isNew) {
  TableLock lock;
  *isNew = false;
  if (handle.isNull()) return false;
  int32_t firstFree = -1;
  int32_t lowest = -1;
  int32_t found = -1;
  for (int32_t i = 0; i < VL_ADDR_HANDLE_SLOTS; ++i) {
    vlAddrHandleSlot& slot = g_addrHandles.slots[i];
    if (slot.handle.isNull()) {
      if (firstFree < 0) firstFree = i;
      continue;
    }
    if (SameHandle(slot.handle, handle)) {
      found = i;
      break;
    }
    // The strict comparison keeps the lowest index among equals: priorities 6600, 6500, 6500 in
    // slots 0 to 2 pick slot 1.
    if (lowest < 0 || slot.priority < g_addrHandles.slots[lowest].priority) lowest = i;
  }
  if (found < 0) {
    found = firstFree;
    if (found < 0) {
      found = lowest;
      Com_PrintToChannel(VL_LOG_CHANNEL,
                         "vlRegisterAddrHandle() ran out of g_addrHandles; unregistering loweset priority (%i with %i).\n",
                         found, static_cast<int32_t>(g_addrHandles.slots[found].priority));
      // The evicted peer is disconnected and the slot's priority and time-out go back to 0 before
      // the new handle moves in. From here on, addresses that carry this index name the new peer.
      vlUnregisterAddrHandle(found);
    }
    g_addrHandles.slots[found].handle = handle;
    *isNew = true;
  }
  vlAddrHandleSlot& slot = g_addrHandles.slots[found];
  // Only raises the priority: a slot at 7200 stays there when its handle registers again, while
  // one that decayed to 100 returns to 6600.
  if (slot.priority < VL_ADDR_PRIORITY_REGISTERED) slot.priority = VL_ADDR_PRIORITY_REGISTERED;
  *index = found;
  return true;
}

// Empties one slot and disconnects its peer; an index out of range is ignored, and a slot that is
// already free is just cleared again.
void vlUnregisterAddrHandle(int32_t index) {
  if (!ValidIndex(index)) return;
  TableLock lock;
  char text[kTextSize];
  // Taken before the release, since afterwards the log line could only say "unregistered address".
  vlGetAddrHandleText(index, text, sizeof(text));
  qvSocketRouter* router = vlGetSocketRouter();
  vlAddrHandleSlot& slot = g_addrHandles.slots[index];
  if (router && slot.handle.isValid()) {
    // A reference of its own keeps the handle valid through the disconnect and the pump, whatever
    // happens to the slot meanwhile.
    qvReference<qvAddrHandle> handle = slot.handle;
    router->disconnect(handle);
    router->pump();
  }
  slot.handle.release();
  slot.priority = 0;
  slot.timeoutTime = 0;
  // Counts the free slots, the one just emptied included.
  uint32_t remain = 0;
  for (const vlAddrHandleSlot& s : g_addrHandles.slots) {
    if (s.handle.isNull()) ++remain;
  }
  Com_PrintToChannel(VL_LOG_CHANNEL, "vlUnregisterAddrHandle() Unregistering address handle (%s) from slot %u of %u; %u remain\n",
                     text, static_cast<uint32_t>(index), static_cast<uint32_t>(VL_ADDR_HANDLE_SLOTS), remain);
}

// Unlike the single unregister, this does not pump the router after the disconnects. A network
// restart calls it just before stopping the layer, while the old router can still be told.
void vlUnregisterAllAddrHandles() {
  TableLock lock;
  qvSocketRouter* router = vlGetSocketRouter();
  for (vlAddrHandleSlot& slot : g_addrHandles.slots) {
    if (router && slot.handle.isValid()) {
      qvReference<qvAddrHandle> handle = slot.handle;
      router->disconnect(handle);
    }
    slot.handle.release();
    slot.priority = 0;
    slot.timeoutTime = 0;
  }
}

void vlHandleLostConnection(const qvReference<qvAddrHandle>& handle) {
  for (int32_t i = 0; i < VL_ADDR_HANDLE_SLOTS; ++i) {
    if (SameHandle(g_addrHandles.slots[i].handle, handle)) {
      Com_PrintToChannel(VL_LOG_CHANNEL_NOTABLE,
                         "vlHandleLostConnection() Unregistering the following address because of a call to "
                         "vlHandleLostConnection()\n");
      vlUnregisterAddrHandle(i);
      return;
    }
  }
}

// One hold covers lookup and removal, so the slot cannot pass to another peer in between. False
// means the address had no handle to close.
bool vlCloseConnection(const NetAddress* address) {
  TableLock lock;
  qvReference<qvAddrHandle> handle = vlGetAddrHandleForNetAdr(address);
  if (handle.isNull()) return false;
  Com_PrintToChannel(VL_LOG_CHANNEL_NOTABLE, "Calling vlHandleLostConnection() from vlCloseConnection()\n");
  vlHandleLostConnection(handle);
  return true;
}

// More than a read: a lost handle may be exchanged for a live one first, so two calls with one
// index can return different handles. An invalid index, 154 among them, gives a null reference.
qvReference<qvAddrHandle> vlGetAddrHandleByIndex(int32_t index) {
  if (!ValidIndex(index)) return qvReference<qvAddrHandle>();
  TableLock lock;
  vlSanityCheckAddressHandle(index, nullptr);
  return g_addrHandles.slots[index].handle;
}

qvReference<qvAddrHandle> vlGetAddrHandleForNetAdr(const NetAddress* address) {
  if (!address) return qvReference<qvAddrHandle>();
  return vlGetAddrHandleByIndex(address->handleIndex);
}

// Index 154 is this machine and counts as connected even without a router. A free slot, a bad
// index or a missing router reads as lost, and the handle is not exchanged here as the lookup by
// index does.
int32_t vlGetAddrHandleStatus(int32_t index) {
  if (index == VL_ADDR_HANDLE_SLOTS) return VL_ADDR_CONNECTED;
  if (!ValidIndex(index)) return VL_ADDR_LOST;
  TableLock lock;
  qvSocketRouter* router = vlGetSocketRouter();
  const qvReference<qvAddrHandle>& handle = g_addrHandles.slots[index].handle;
  if (!router || handle.isNull()) return VL_ADDR_LOST;
  switch (router->getStatus(handle)) {
    case QV_SOCKET_PENDING:
      return VL_ADDR_CONNECTING;
    case QV_SOCKET_CONNECTED:
      return VL_ADDR_CONNECTED;
    default:
      return VL_ADDR_LOST;
  }
}

int32_t vlGetConnectionStatusForNetAdr(const NetAddress* address) {
  return vlGetAddrHandleStatus(address ? address->handleIndex : -1);
}

bool vlHasAddrHandleForNetAdr(const NetAddress* address) { return vlGetAddrHandleForNetAdr(address).isValid(); }

// The buffer gets a printable text even when the result is false, so log code can use it without
// checking. Only a null or zero-sized buffer gets none.
bool vlGetAddrHandleText(int32_t index, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return false;
  buffer[0] = 0;
  if (index == VL_ADDR_HANDLE_SLOTS) {
    qvSnprintf(buffer, size, "%s", "loopback");
    return true;
  }
  TableLock lock;
  if (!ValidIndex(index) || g_addrHandles.slots[index].handle.isNull()) {
    qvSnprintf(buffer, size, "%s", "unregistered address");
    return false;
  }
  char text[QV_ADDR_STRING_SIZE + 16];
  qvAddrHandleRefToString(g_addrHandles.slots[index].handle, text, sizeof(text));
  qvSnprintf(buffer, size, "%s", text);
  return true;
}

uint32_t vlGetAddrHandlePriority(int32_t index) {
  TableLock lock;
  return ValidIndex(index) ? g_addrHandles.slots[index].priority : 0;
}

int32_t vlGetAddrHandleTimeoutTime(int32_t index) {
  TableLock lock;
  return ValidIndex(index) ? g_addrHandles.slots[index].timeoutTime : 0;
}

void vlDecayAddrHandlePriorities() {
  TableLock lock;
  for (vlAddrHandleSlot& slot : g_addrHandles.slots) {
    // The test for 0 matters because the priority is unsigned: one more decrement would wrap it to
    // the highest value. Without refreshes, a slot set to 7200 needs 600 calls to fall to 6600.
    if (slot.handle.isValid() && slot.priority != 0) --slot.priority;
  }
}

void vlKeepAddrHandleAlive(const NetAddress* address) {
  TableLock lock;
  if (address && ValidIndex(address->handleIndex)) g_addrHandles.slots[address->handleIndex].priority = VL_ADDR_PRIORITY_KEEP_ALIVE;
}

void vlClearAddrHandlePriority(const NetAddress* address) {
  TableLock lock;
  if (address && ValidIndex(address->handleIndex)) g_addrHandles.slots[address->handleIndex].priority = 0;
}

// Reconnects a slot to a peer that came back under a new handle. The index stays the same, so
// addresses that store it go on working. The caller holds the table's lock.
void vlSanityCheckAddressHandle(int32_t index, qvSocketRouter* router) {
  if (!ValidIndex(index)) return;
  if (!router) router = vlGetSocketRouter();
  if (!router) return;
  vlAddrHandleSlot& slot = g_addrHandles.slots[index];
  if (slot.handle.isNull() || router->getStatus(slot.handle) != QV_SOCKET_LOST) return;
  const qvEndpoint& endpoint = slot.handle->getEndpoint();
  qvReference<qvAddrHandle> replacement;
  // The peer is identified by its common address together with its security id. A replacement that
  // is still connecting is not taken; the slot then keeps the lost handle and its time-out goes
  // on.
  if (!router->getAddressMap()->findAddrHandle(endpoint.getCommonAddr(), endpoint.getSecurityID(), &replacement) ||
      replacement.isNull() || router->getStatus(replacement) != QV_SOCKET_CONNECTED) {
    return;
  }
  Com_PrintToChannel(VL_LOG_CHANNEL, "vlSanityCheckAddressHandle() found new addrHandle for index %i\n", index);
  slot.handle = replacement;
  slot.timeoutTime = 0;
}

void vlCheckConnections() {
  TableLock lock;
  qvSocketRouter* router = vlGetSocketRouter();
  if (!router) {
    Com_PrintToChannel(VL_LOG_CHANNEL, "vlCheckConnections():No socket router.\n");
    return;
  }
  for (int32_t i = 0; i < VL_ADDR_HANDLE_SLOTS; ++i) {
    // Runs before the status is read, so a peer that is already back under another handle does not
    // start a time-out.
    vlSanityCheckAddressHandle(i, router);
    vlAddrHandleSlot& slot = g_addrHandles.slots[i];
    int32_t now = Sys_Milliseconds();
    if (slot.handle.isValid()) {
      int32_t status = RouterStatus(router, slot.handle);
      // Any status in this range ends a running time-out, so a connection that recovers before its
      // deadline keeps its slot.
      if (status >= 0 && status <= 2) {
        if (slot.timeoutTime > 0) slot.timeoutTime = 0;
      } else if (status == QV_SOCKET_LOST && slot.timeoutTime == 0) {
        slot.timeoutTime = now + AddrHandleTimeoutMs();
        // 0 means "no time-out", so a deadline that lands on 0 moves by a millisecond.
        if (slot.timeoutTime == 0) slot.timeoutTime = 1;
        // Makes the slot a first choice for eviction while it waits. With the default 5000, a loss
        // seen at 10000 sets the deadline to 15000, and the first check at or after that
        // unregisters the handle.
        slot.priority = 0;
        Com_PrintToChannel(VL_LOG_CHANNEL, "vlCheckConnections() Secure socket timing out in 5 seconds. addrHandleIndex %i\n", i);
      }
    }
    if (slot.timeoutTime != 0 && now - slot.timeoutTime >= 0) {
      Com_PrintToChannel(VL_LOG_CHANNEL, "vlCheckConnections() Secure socket timed out. addrHandleIndex %i\n", i);
      // A copy, because unregistering releases the slot's own reference.
      qvReference<qvAddrHandle> handle = slot.handle;
      if (handle.isNull()) {
        slot.timeoutTime = 0;
      } else {
        vlHandleLostConnection(handle);
      }
    }
  }
}
