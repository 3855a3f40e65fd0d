// Net channel: sequence numbers, stale-packet discard and fragments.
#include "net/netchan.h"

#include <cstring>

#include "core/error.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_pump.h"

namespace {

// Sends one finished channel packet over the path its address kind needs. A kind without a path
// gives false, not the fatal error NET_SendPacket would raise.
bool SendByKind(const NetChannel* channel, const NetMsg* packet) {
  const NetAddress* to = &channel->remoteAddress;
  switch (to->kind) {
    case NA_LOOPBACK:
      return NET_QueueLoopbackPacket(channel->source, packet->curSize, packet->data, to);
    case NA_BROADCAST:
    case NA_IP:
      return NET_SendPacket(channel->source, packet->curSize, packet->data, to);
    default:
      return false;
  }
}

}  // namespace

void Netchan_Init(int32_t source, NetChannel* channel, const NetAddress* address, uint8_t* sendBuffer,
                  int32_t sendBufferSize, uint8_t* reassemblyBuffer, int32_t reassemblyBufferSize) {
  std::memset(channel, 0, sizeof(*channel));
  channel->source = source;
  channel->remoteAddress = *address;
  channel->incomingSequence = 0;
  // Starts at 1 because the receiver starts at 0 and discards any sequence not above its last one;
  // a first packet numbered 0 would be lost.
  channel->outgoingSequence = 1;
  Netchan_SetBuffers(channel, sendBuffer, sendBufferSize, reassemblyBuffer, reassemblyBufferSize);
}

// Only the pointers are stored: the caller keeps ownership, and both buffers must live as long as
// the channel uses them.
void Netchan_SetBuffers(NetChannel* channel, uint8_t* sendBuffer, int32_t sendBufferSize, uint8_t* reassemblyBuffer,
                        int32_t reassemblyBufferSize) {
  channel->unsentBuffer = sendBuffer;
  channel->unsentBufferSize = sendBufferSize;
  channel->fragmentBuffer = reassemblyBuffer;
  channel->fragmentBufferSize = reassemblyBufferSize;
}

bool Netchan_Transmit(NetChannel* channel, int32_t length, const uint8_t* payload) {
  if (length > NETCHAN_MAX_PAYLOAD) Com_RaiseError(ERR_DROP, ERR_LITERAL "Netchan_Transmit: length = %i", length);
  if (length < 0) return false;
  channel->unsentFragmentStart = 0;
  // A payload of exactly 1247 bytes is fragmented too, because a full-size fragment tells the
  // receiver that more follows.
  if (length >= NETCHAN_FRAGMENT_SIZE) {
    if (!channel->unsentBuffer || length > channel->unsentBufferSize) return false;
    channel->unsentFragments = 1;
    channel->unsentLength = length;
    std::memcpy(channel->unsentBuffer, payload, static_cast<size_t>(length));
    // Only the first fragment goes out here. The caller must call Netchan_SendFragment until
    // unsentFragments is 0; another Netchan_Transmit before that restarts the offset, and a long
    // one also overwrites the buffer.
    return Netchan_SendFragment(channel);
  }
  uint8_t buffer[NETCHAN_PACKET_SIZE];
  NetMsg packet;
  Msg_Init(&packet, buffer, sizeof(buffer));
  Msg_WriteLong(&packet, channel->outgoingSequence);
  Msg_WriteData(&packet, payload, length);
  // Advances even when the send fails, so the receiver sees the gap as a dropped packet.
  channel->outgoingSequence += 1;
  return SendByKind(channel, &packet);
}

// Sends the next piece of unsentBuffer. A payload of 3000 bytes goes out as 1247, 1247 and 506
// bytes; one of 2494 goes out as 1247, 1247 and an empty closing fragment.
bool Netchan_SendFragment(NetChannel* channel) {
  int32_t fragmentLength = channel->unsentLength - channel->unsentFragmentStart;
  if (fragmentLength > NETCHAN_FRAGMENT_SIZE) fragmentLength = NETCHAN_FRAGMENT_SIZE;
  if (fragmentLength < 0) fragmentLength = 0;
  uint8_t buffer[NETCHAN_PACKET_SIZE];
  NetMsg packet;
  // The largest fragment needs 4 + 4 + 2 header bytes and 1247 of data, 1257 in all, which fits
  // the 1262-byte buffer.
  Msg_Init(&packet, buffer, sizeof(buffer));
  Msg_WriteLong(&packet, static_cast<int32_t>(static_cast<uint32_t>(channel->outgoingSequence) | NETCHAN_FRAGMENT_BIT));
  Msg_WriteLong(&packet, channel->unsentFragmentStart);
  Msg_WriteShort(&packet, fragmentLength);
  Msg_WriteData(&packet, channel->unsentBuffer + channel->unsentFragmentStart, fragmentLength);
  bool sent = SendByKind(channel, &packet);
  // The offset moves on even after a failed send; that fragment is not sent again.
  channel->unsentFragmentStart += fragmentLength;
  // All fragments of a payload share one sequence number, so it advances only after a fragment
  // shorter than full size, which closes the payload.
  if (channel->unsentFragmentStart == channel->unsentLength && fragmentLength != NETCHAN_FRAGMENT_SIZE) {
    channel->outgoingSequence += 1;
    channel->unsentFragments = 0;
  }
  return sent;
}

bool Netchan_ReceivePacket(NetChannel* channel, NetMsg* msg) {
  Msg_ResetReadPosition(msg);
  int32_t sequence = Msg_ReadLong(msg);
  bool fragmented = false;
  int32_t fragmentStart = 0;
  int32_t fragmentLength = 0;
  // The flag is the sign bit, so it must be removed before the signed comparison with
  // incomingSequence.
  if (static_cast<uint32_t>(sequence) & NETCHAN_FRAGMENT_BIT) {
    fragmented = true;
    fragmentStart = Msg_ReadLong(msg);
    fragmentLength = Msg_ReadShort(msg);
    sequence = static_cast<int32_t>(static_cast<uint32_t>(sequence) & ~NETCHAN_FRAGMENT_BIT);
  }
  // A packet too short for its own header is no packet.
  if (msg->overflowed) return false;
  // Duplicates and late packets end here.
  if (sequence <= channel->incomingSequence) return false;
  // With incomingSequence 5, a packet numbered 8 gives 8 - 5 - 1 = 2 dropped.
  channel->dropped = sequence - channel->incomingSequence - 1;
  if (fragmented) {
    // A newer sequence abandons whatever was gathered for the previous one.
    if (sequence != channel->fragmentSequence) {
      channel->fragmentSequence = sequence;
      channel->fragmentLength = 0;
    }
    // Fragments are accepted strictly in order: each must start where the last one ended, so a
    // repeated fragment or one after a gap is refused.
    if (fragmentStart != channel->fragmentLength || fragmentLength < 0) return false;
    if (msg->readCount + fragmentLength > msg->curSize) return false;
    if (!channel->fragmentBuffer || channel->fragmentLength + fragmentLength > channel->fragmentBufferSize)
      return false;
    std::memcpy(channel->fragmentBuffer + channel->fragmentLength, msg->data + msg->readCount,
                static_cast<size_t>(fragmentLength));
    channel->fragmentLength += fragmentLength;
    // More is to come. incomingSequence stays as it is, or the next fragment of this sequence
    // would be discarded as stale.
    if (fragmentLength == NETCHAN_FRAGMENT_SIZE) return false;
    // The whole payload is rebuilt over the received message: it must be writable and
    // large enough.
    if (msg->readOnly || channel->fragmentLength + 4 > msg->maxSize) return false;
    int32_t total = channel->fragmentLength;
    // Carried over Msg_Init by hand, so the rebuilt message still names the local id the packet
    // was addressed to.
    int32_t targetLocalId = msg->targetLocalId;
    Msg_Init(msg, msg->data, msg->maxSize);
    msg->targetLocalId = targetLocalId;
    Msg_WriteLong(msg, sequence);
    Msg_WriteData(msg, channel->fragmentBuffer, total);
    channel->fragmentLength = 0;
    Msg_ResetReadPosition(msg);
    // Skips the sequence, so the caller starts at the payload just as with an unfragmented packet.
    Msg_ReadLong(msg);
  }
  channel->incomingSequence = sequence;
  return true;
}
