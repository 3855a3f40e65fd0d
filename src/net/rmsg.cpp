// Reliable out-of-band messages: queues per destination, the resend pump, "RM" and "RA".
#include "net/rmsg.h"

#include <cstring>

#include "core/line_limit.h"
#include "core/print.h"
#include "core/threads.h"
#include "net/msg.h"
#include "net/net_oob.h"
#include "net/net_pump.h"

namespace {

constexpr int32_t kChannel = 0x8019;

// Passed to Com_AllowLimitedLine to report the lines that were suppressed.
void ReportHeldBack(const char* kind, int32_t heldBack, int32_t seconds) {
  Com_PrintToChannel(kChannel, "%i more '%s' lines held back in the last %i seconds\n", heldBack, kind, seconds);
}
// Source id given with every send of this module; on the network path it travels in the low nibble
// of the trailer.
constexpr int32_t kSource = 2;
constexpr int32_t kMaxBodyLength = 1248;  // bodies this long or longer never fit a packet
constexpr int32_t kLineSize = 1024;

struct PendingMessage {
  uint8_t inUse;
  uint8_t sent;  // went out in an "RM" packet: only such a message can be acknowledged
  int32_t localId;
  int32_t sequence;
  int32_t bodyOffset;  // in the destination's data buffer
  int32_t bodyLength;
  int32_t statusIndex;  // 1-based, 0 = none
};

// One peer's send queue. Bodies lie back to back in data: those from ackedBytes up to pendingBytes
// still await acknowledgement, those before ackedBytes are finished and wait to be reclaimed.
struct ReliableMsgDestination {
  NetAddress address;  // kind 0: the slot is free
  int32_t lastSendTime;
  int32_t lastQueueTime;
  // Sequences travel as one byte, so this and oldestUnacked wrap from 255 to 0.
  int32_t nextSequence;
  int32_t oldestUnacked;
  int32_t pendingBytes;
  int32_t ackedBytes;
  uint8_t data[RMSG_DATA_BYTES];
  PendingMessage messages[RMSG_MAX_PENDING];
};

// The outcome of one message, kept apart from the queue so that the caller can still read it after
// the message is gone.
struct StatusRecord {
  NetAddress address;
  int32_t sequence;
  int32_t status;
};

ReliableMsgDestination s_destinations[RMSG_MAX_DESTINATIONS];
StatusRecord s_status[RMSG_STATUS_RECORDS];
// Replaceable through RMSG_SetClock; all resend and timeout decisions read it through Now.
int32_t (*s_clock)() = Sys_Milliseconds;

int32_t Now() { return s_clock(); }

// The tables are queued to, resent and acknowledged on the main thread and dropped for a
// member that the server thread removes from the session: every public call holds the
// section while it touches them. A received message's handler runs outside it.
class TablesLock {
 public:
  TablesLock() { Sys_EnterCritSect(CRITSECT_RELIABLE_MESSAGES); }
  ~TablesLock() { Sys_LeaveCritSect(CRITSECT_RELIABLE_MESSAGES); }
  // A copy would leave the section a second time when destroyed.
  TablesLock(const TablesLock&) = delete;
  TablesLock& operator=(const TablesLock&) = delete;
};

// Null means that the transport has no handle for the address, that it has no slot and create is
// false, or that all slots are taken. The caller must hold the lock, as the returned pointer leads
// straight into the shared table.
ReliableMsgDestination* FindDestination(const NetAddress* address, bool create) {
  if (!NET_GetOnlineTransport()->hasAddrHandle(address)) return nullptr;
  // Free slots are skipped explicitly, so their cleared address can never count as a match.
  for (ReliableMsgDestination& d : s_destinations)
    if (d.address.kind != NA_BOT && NET_AddressesEqual(&d.address, address)) return &d;
  if (!create) return nullptr;
  for (ReliableMsgDestination& d : s_destinations) {
    if (d.address.kind == NA_BOT) {
      std::memset(&d, 0, sizeof(d));
      d.address = *address;
      return &d;
    }
  }
  return nullptr;
}

// Index 0 means that no status was asked for or no record was free, and is ignored.
void SetStatus(int32_t statusIndex, int32_t status) {
  if (statusIndex >= 1 && statusIndex <= RMSG_STATUS_RECORDS) s_status[statusIndex - 1].status = status;
}

// The statuses are settled before the slot is cleared, because the clearing erases the links to
// them. It also frees the slot and puts the sequence numbers back to 0.
void DropDestination(ReliableMsgDestination* d) {
  for (PendingMessage& m : d->messages) {
    if (m.inUse && m.statusIndex) {
      SetStatus(m.statusIndex, RMSG_STATUS_DROPPED);
      m.statusIndex = 0;
    }
  }
  std::memset(d, 0, sizeof(*d));
}

// Goes by sequence and not by position, since messages take whichever entry is free.
PendingMessage* FindPending(ReliableMsgDestination* d, int32_t sequence) {
  for (PendingMessage& m : d->messages)
    if (m.inUse && m.sequence == sequence) return &m;
  return nullptr;
}

// Moves the unacknowledged bodies to the front. With 1000 pending and 300 acknowledged bytes, 700
// are kept and a body at offset 300 moves to 0. This works because messages are released oldest
// first, so none still in use starts before ackedBytes.
void Compact(ReliableMsgDestination* d) {
  int32_t keep = d->pendingBytes - d->ackedBytes;
  // Source and target can overlap, which memcpy does not allow.
  std::memmove(d->data, d->data + d->ackedBytes, static_cast<size_t>(keep));
  for (PendingMessage& m : d->messages)
    if (m.inUse) m.bodyOffset -= d->ackedBytes;
  d->pendingBytes = keep;
  d->ackedBytes = 0;
}

// "RM", then the chain of consecutive sequences from the oldest unacknowledged one while
// each message still fits; returns how many messages it holds.
int32_t BuildResendPacket(ReliableMsgDestination* d, NetMsg* packet) {
  // The 3 includes the terminator, so the command can be read as a string with the first sequence
  // byte right behind it.
  Msg_WriteData(packet, "RM", 3);
  int32_t sequence = d->oldestUnacked;
  int32_t count = 0;
  for (; count < RMSG_MAX_PENDING; ++count) {
    const PendingMessage* m = FindPending(d, sequence);
    // The 6 is one byte of sequence, one of local id and four of length. Stopping at the first
    // message that does not fit keeps the packet a gapless run, which the single acknowledgement
    // for the whole packet relies on.
    if (!m || packet->curSize + 6 + m->bodyLength > RMSG_PACKET_SIZE) break;
    Msg_WriteByte(packet, m->sequence);
    Msg_WriteByte(packet, m->localId);
    Msg_WriteLong(packet, m->bodyLength);
    Msg_WriteData(packet, d->data + m->bodyOffset, m->bodyLength);
    sequence = (sequence + 1) & 0xFF;
  }
  return count;
}

// The first count messages of the chain from the oldest unacknowledged one went out.
void MarkSent(ReliableMsgDestination* d, int32_t count) {
  int32_t sequence = d->oldestUnacked;
  for (int32_t n = 0; n < count; ++n) {
    if (PendingMessage* m = FindPending(d, sequence)) m->sent = 1;
    sequence = (sequence + 1) & 0xFF;
  }
}

}  // namespace

void RMSG_SetClock(int32_t (*clock)()) { s_clock = clock ? clock : Sys_Milliseconds; }

void RMSG_Init() {
  TablesLock lock;
  for (ReliableMsgDestination& d : s_destinations) DropDestination(&d);
}

// Copies the message into the destination's queue; nothing is sent until RMSG_ResendPending runs.
// If the queue has no room left, the whole destination is dropped, including its older messages.
void RMSG_Queue(const NetAddress* to, const uint8_t* bytes, int32_t length, int32_t localId, int32_t* statusIndex) {
  TablesLock lock;
  // Set first, so that every early return leaves the caller with "no status".
  if (statusIndex) *statusIndex = 0;
  if (length < 0) return;
  ReliableMsgDestination* d = FindDestination(to, true);
  if (!d) {
    Com_PrintToChannel(kChannel,
                       "RMSG: Unable to get slot for outbound packet - we either ran out of slots or the destination "
                       "IP is already dead\n");
    return;
  }
  if (length + d->pendingBytes > RMSG_MAX_DATA_USED) {
    // The first test counts acknowledged bytes that still occupy the buffer. If the message fits
    // without them, Compact makes the room; otherwise the peer is too far behind and is dropped.
    if (length + d->pendingBytes - d->ackedBytes > RMSG_MAX_DATA_USED) {
      Com_PrintToChannel(kChannel,
                         "RMSG: Client at %s already has %i pending reliable bytes of messages, unable to add another "
                         "%i bytes\n",
                         NET_AddressToString(&d->address), d->pendingBytes, length);
      DropDestination(d);
      return;
    }
    Compact(d);
  }
  PendingMessage* m = nullptr;
  // Any free entry will do, since the order of messages is held by their sequences.
  for (PendingMessage& candidate : d->messages) {
    if (!candidate.inUse) {
      m = &candidate;
      break;
    }
  }
  if (!m) {
    Com_PrintToChannel(kChannel,
                       "RMSG: Client at %s already has %i pending reliable messages - dropping all reliable msgs for "
                       "them\n",
                       NET_AddressToString(&d->address), RMSG_MAX_PENDING);
    DropDestination(d);
    return;
  }
  if (length > 0) std::memcpy(d->data + d->pendingBytes, bytes, static_cast<size_t>(length));
  m->bodyOffset = d->pendingBytes;
  m->bodyLength = length;
  m->sequence = d->nextSequence;
  d->nextSequence = (d->nextSequence + 1) & 0xFF;
  // Makes the resend interval count as elapsed, so the message need not wait for it, and older
  // pending messages are resent along with it.
  d->lastSendTime = 0;
  // Every new message restarts the timeout for the whole destination; acknowledgements do not
  // touch it.
  d->lastQueueTime = Now();
  d->pendingBytes += length;
  m->localId = localId;
  m->inUse = 1;
  m->sent = 0;
  m->statusIndex = 0;
  if (statusIndex) {
    // If all records are taken, the message stays queued but the caller gets index 0 and cannot
    // follow it.
    for (int32_t i = 0; i < RMSG_STATUS_RECORDS; ++i) {
      if (s_status[i].status == RMSG_STATUS_FREE) {
        s_status[i].address = *to;
        s_status[i].sequence = m->sequence;
        s_status[i].status = RMSG_STATUS_PENDING;
        m->statusIndex = i + 1;
        *statusIndex = i + 1;
        break;
      }
    }
  }
}

void RMSG_QueueMsg(const NetAddress* to, const NetMsg* msg, int32_t localId) {
  RMSG_Queue(to, msg->data, msg->curSize, localId, nullptr);
}

void RMSG_QueueMsgWithStatus(const NetAddress* to, const NetMsg* msg, int32_t* statusIndex, int32_t localId) {
  RMSG_Queue(to, msg->data, msg->curSize, localId, statusIndex);
}

// The pump, to be called regularly. For each destination that is due, it sends one packet with the
// oldest unacknowledged messages; the same ones go out again until RMSG_HandleAck releases them.
void RMSG_ResendPending() {
  TablesLock lock;
  for (ReliableMsgDestination& d : s_destinations) {
    if (d.address.kind == NA_BOT || d.pendingBytes == 0) continue;
    int32_t now = Now();
    if (now - d.lastSendTime < RMSG_RESEND_MS) continue;
    if (now - d.lastQueueTime > RMSG_TIMEOUT_MS) {
      Com_PrintToChannel(kChannel,
                         "Dropping all reliable packets for client at '%s' since they haven't ack'd a reliable "
                         "message in %ims\n",
                         NET_AddressToString(&d.address), RMSG_TIMEOUT_MS);
      DropDestination(&d);
      continue;
    }
    // Set before the outcome is known, so a peer that is still connecting is also tried only once
    // per interval.
    d.lastSendTime = now;
    uint8_t buffer[RMSG_PACKET_SIZE];
    NetMsg packet;
    Msg_Init(&packet, buffer, sizeof(buffer));
    int32_t count = BuildResendPacket(&d, &packet);
    int32_t status = NET_GetOnlineTransport()->connectionStatus(&d.address);
    if (status == 0) continue;  // still connecting: nothing this time
    // Any other connection status, or a failed send, gives up on the destination.
    if (status == 1 && NET_SendOutOfBandData(kSource, &d.address, packet.data, packet.curSize)) {
      MarkSent(&d, count);
      continue;
    }
    Com_PrintToChannel(kChannel,
                       "Dropping all reliable packets for client at '%s' since we got a packet error trying to send "
                       "to them\n",
                       NET_AddressToString(&d.address));
    DropDestination(&d);
  }
}

// Returns true for every "RM" packet, even one whose messages are dropped, meaning that the
// command needs no other receiver. Whether the handler accepted at least one message is told
// through handled.
bool RMSG_ReceivePacket(int32_t localId, const char* command, const NetAddress* from, NetMsg* msg, void* userValue,
                        RmsgHandler handler, bool* handled) {
  if (std::strcmp(command, "RM") != 0) return false;
  if (handled) *handled = false;
  // Lobby messages come only from peers of the secure transport. A datagram of the plain UDP
  // socket has no address handle: its sender is unauthenticated, so its messages are dropped
  // unread and unacknowledged.
  if (from->kind == NA_IP && !NET_HasHandleIndex(from)) return true;
  bool any = false;
  int32_t last = 0;
  int32_t sequence = Msg_ReadByte(msg);
  // The normal end of the loop: after the last message, reading the next sequence runs past the
  // packet's end and sets overflowed.
  while (!msg->overflowed) {
    int32_t messageLocalId = Msg_ReadByte(msg);
    int32_t length = Msg_ReadLong(msg);
    if (msg->overflowed) break;
    // A length that is negative, too long for any packet or past the packet's end ends
    // the read.
    if (length < 0 || length >= kMaxBodyLength) break;
    if (length > msg->curSize + msg->splitSize - msg->readCount) break;
    uint8_t body[kMaxBodyLength];
    Msg_ReadData(msg, body, length);
    if (msg->overflowed) break;
    NetMsg bodyMsg{};
    // Each body becomes a message of its own, so a handler that reads too far meets the end of its
    // body and not the next message.
    Msg_InitReadOnly(&bodyMsg, body, length);
    Msg_ResetReadPosition(&bodyMsg);
    char line[kLineSize];
    // The first line is the command; the handler reads its arguments from what remains in bodyMsg.
    Msg_ReadStringLine(&bodyMsg, line, sizeof(line));
    NetAddress sender = *from;
    // Each message carries the local id of its own sender, so one packet can hold messages from
    // several local ids.
    sender.localId = messageLocalId;
    if (handler && handler(localId, &sender, line, &bodyMsg, userValue)) any = true;
    // Advances only after a message was fully unpacked, so a packet broken off midway acknowledges
    // just the messages before the break.
    last = sequence;
    sequence = Msg_ReadByte(msg);
  }
  // One acknowledgement is enough, because RMSG_HandleAck releases everything up to this sequence.
  RMSG_SendAck(localId, from, last);
  if (handled) *handled = any;
  return true;
}

bool RMSG_ReceiveAck(const NetAddress* from, const char* command, NetMsg* msg) {
  if (std::strcmp(command, "RA") != 0) return false;
  // The order matches RMSG_SendAck: sequence first, then the local id of the acknowledging side.
  int32_t sequence = Msg_ReadByte(msg);
  int32_t localId = Msg_ReadByte(msg);
  if (msg->overflowed) return true;  // a truncated acknowledgement acknowledges nothing
  NetAddress acker = *from;
  acker.localId = localId;
  RMSG_HandleAck(&acker, sequence);
  return true;
}

void RMSG_HandleAck(const NetAddress* from, int32_t sequence) {
  TablesLock lock;
  // Does not create: an acknowledgement from an unknown peer must not take up a slot.
  ReliableMsgDestination* d = FindDestination(from, false);
  if (!d) {
    // Anyone can send an acknowledgement: these lines are limited.
    if (Com_AllowLimitedLine("RMSG_HandleAck unknown IP", ReportHeldBack))
      Com_PrintToChannel(kChannel, "Received reliable packet ack for sequence %i from unknown IP %s\n", sequence,
                         NET_AddressToString(from));
    return;
  }
  // A receiver that unpacked nothing acknowledges sequence 0: unless 0 went out, that must
  // not release the chain up to it across the wrap.
  const PendingMessage* acked = FindPending(d, sequence);
  if (!acked || !acked->sent) {
    if (Com_AllowLimitedLine("RMSG_HandleAck unknown sequence", ReportHeldBack))
      Com_PrintToChannel(kChannel,
                         "Received reliable packet ack for sequence %i which does not exist from client at %s. "
                         "LocalNetID %i Most likely already received\n",
                         sequence, NET_AddressToString(from), from->localId);
    return;
  }
  // Every pending message lies in the 32 sequences from the oldest one.
  for (int32_t n = 0; n < 256; ++n) {
    int32_t current = d->oldestUnacked;
    PendingMessage* m = FindPending(d, current);
    if (m) {
      SetStatus(m->statusIndex, RMSG_STATUS_ACKED);
      m->statusIndex = 0;
      d->ackedBytes += m->bodyLength;
      m->inUse = 0;
    }
    d->oldestUnacked = (d->oldestUnacked + 1) & 0xFF;
    // Nothing is left in the buffer, so it starts again at offset 0 without the need for Compact.
    if (d->ackedBytes == d->pendingBytes) {
      d->ackedBytes = 0;
      d->pendingBytes = 0;
    }
    if (current == sequence) break;
  }
}

// Sent once and not queued: if it is lost, the sender repeats its messages and is acknowledged
// again.
void RMSG_SendAck(int32_t localId, const NetAddress* to, int32_t sequence) {
  uint8_t buffer[RMSG_PACKET_SIZE];
  NetMsg packet;
  Msg_Init(&packet, buffer, sizeof(buffer));
  Msg_WriteData(&packet, "RA", 3);
  Msg_WriteByte(&packet, sequence);
  Msg_WriteByte(&packet, localId);
  NET_SendOutOfBandData(kSource, to, packet.data, packet.curSize);
}

// Messages still pending for the address get the dropped status, so callers that follow them learn
// of it.
void RMSG_DropAllForAddress(const NetAddress* address) {
  TablesLock lock;
  ReliableMsgDestination* d = FindDestination(address, false);
  if (d) DropDestination(d);
}

// Index 0, which RMSG_Queue leaves when it took no record, gives 0 like any other index out of
// range.
int32_t RMSG_GetStatus(int32_t statusIndex) {
  TablesLock lock;
  if (statusIndex < 1 || statusIndex > RMSG_STATUS_RECORDS) return 0;
  return s_status[statusIndex - 1].status;
}

// A caller that got an index must release it: neither acknowledging nor dropping a message frees
// the record. The index is zeroed as well, so a second call does nothing.
void RMSG_ReleaseStatus(int32_t* statusIndex) {
  TablesLock lock;
  if (*statusIndex >= 1 && *statusIndex <= RMSG_STATUS_RECORDS)
    std::memset(&s_status[*statusIndex - 1], 0, sizeof(StatusRecord));
  *statusIndex = 0;
}

int32_t RMSG_GetPendingCount(const NetAddress* address) {
  TablesLock lock;
  ReliableMsgDestination* d = FindDestination(address, false);
  if (!d) return 0;
  int32_t count = 0;
  for (const PendingMessage& m : d->messages) count += m.inUse ? 1 : 0;
  return count;
}

// Acknowledged bytes not yet reclaimed are included, so this can exceed the total length of the
// messages still waiting.
int32_t RMSG_GetPendingBytes(const NetAddress* address) {
  TablesLock lock;
  ReliableMsgDestination* d = FindDestination(address, false);
  return d ? d->pendingBytes : 0;
}
