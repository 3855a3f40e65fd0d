// Snapshot reading of the test client, from the message layout: header fields, the player
// state, the client table, omnvars, then the entity, client and agent lists.
#include "test_client_snapshot.h"

#include <cstring>

#include "net/delta.h"
#include "net/delta_entity.h"
#include "net/delta_player.h"
#include "net/msg.h"
#include "net/net_const_strings.h"
#include "core/omnvars.h"

namespace TestClient {

namespace {

constexpr int32_t kFlagNoDeltaList = 0x08;
constexpr int32_t kFlagConstBaselines = 0x10;

uint16_t ReadXor10(NetMsg* msg, uint16_t base) {
  if (!Msg_ReadBit(msg)) return base;
  uint32_t x = static_cast<uint32_t>(Msg_ReadBits(msg, 2));
  x |= static_cast<uint32_t>(Msg_ReadByte(msg)) << 2;
  return static_cast<uint16_t>(base ^ x);
}

uint32_t ReadXorBits(NetMsg* msg, uint32_t base, int32_t bits) {
  if (!Msg_ReadBit(msg)) return base;
  return base ^ static_cast<uint32_t>(Msg_ReadBits(msg, bits));
}

void ReadClientTable(NetMsg* msg, const SnapshotSummaryRecord& base, SnapshotSummaryRecord* out) {
  *out = base;
  if (!Msg_ReadBit(msg)) return;
  for (int32_t w = 0; w < 2; ++w)
    if (Msg_ReadBit(msg)) out->words[w] = (base.words[w] ^ (Msg_ReadShort(msg) & 0xFFFF));
  for (int32_t i = 0; i < 18; ++i) {
    if (!Msg_ReadBit(msg)) continue;
    const SnapshotSummaryEntry& b = base.entries[i];
    SnapshotSummaryEntry& n = out->entries[i];
    n.value2 = static_cast<uint8_t>(ReadXorBits(msg, b.value2, 5));
    n.values[2] = ReadXor10(msg, b.values[2]);
    if (Msg_ReadBit(msg)) n.values[0] = static_cast<uint16_t>(b.values[0] ^ Msg_ReadShort(msg));
    n.values[1] = ReadXor10(msg, b.values[1]);
    n.values[3] = ReadXor10(msg, b.values[3]);
    n.values[4] = ReadXor10(msg, b.values[4]);
    n.values[5] = static_cast<uint16_t>(ReadXorBits(msg, b.values[5], 3));
    n.values[6] = static_cast<uint16_t>(ReadXorBits(msg, b.values[6], 6));
  }
  if (!Msg_ReadBit(msg)) return;
  for (int32_t i = 0; i < 18; ++i) out->entries[i].value0 = ReadXor10(msg, base.entries[i].value0);
}

// A list of records with a more bit before each; the list ends with a 0 bit.
template <typename Record, bool (*ReadOne)(NetMsg*, int32_t, const Record*, Record*, int32_t, const float*)>
bool ReadRecordList(NetMsg* msg, int32_t time, int32_t indexBits, std::map<int32_t, Record>* list) {
  while (Msg_ReadBit(msg)) {
    int32_t index = Msg_ReadEntityIndex(msg, indexBits);
    if (msg->overflowed) return false;
    auto it = list->find(index);
    Record out{};
    bool removed = ReadOne(msg, time, it == list->end() ? nullptr : &it->second, &out, index, nullptr);
    if (removed) list->erase(index);
    else (*list)[index] = out;
  }
  return !msg->overflowed;
}

constexpr int32_t kGlassIndexBits = 11;
constexpr int32_t kGlassListEnd = 1536;

bool ReadGlassPiece(NetMsg* msg, int32_t index, std::vector<GlassChange>* out) {
  GlassChange c;
  c.index = index;
  c.state = Msg_ReadBits(msg, 2);
  if (c.state == 2 && Msg_ReadBit(msg) == 1) {
    c.impactDir = Msg_ReadBits(msg, 8);
    c.impactX = Msg_ReadBits(msg, 6);
    c.impactY = Msg_ReadBits(msg, 6);
  }
  out->push_back(c);
  return !msg->overflowed;
}

// The scriptable record: a sent bit, the count (or the base's), then changed words as an
// index and four flagged bytes each, XORed into the base's words, until a 0 bit.
bool ReadScriptables(NetMsg* msg, const Snapshot* base, Snapshot* s) {
  if (base) {
    s->scriptableSlots = base->scriptableSlots;
    s->scriptableWords = base->scriptableWords;
  }
  if (Msg_ReadBit(msg) != 1) return !msg->overflowed;
  if (Msg_ReadBit(msg) == 1) s->scriptableSlots = Msg_ReadBits(msg, 16);
  else if (!base) return false;
  if (msg->overflowed || s->scriptableSlots < 0 || s->scriptableSlots > 992) return false;
  if (s->scriptableSlots == 0) return true;
  const int32_t words = (s->scriptableSlots * 4 - 4) / 32 + 1;
  if (!base) s->scriptableWords.fill(0);
  while (Msg_ReadBit(msg) == 1) {
    const int32_t j = Msg_ReadBits(msg, 7);
    if (msg->overflowed || j < 0 || j >= words) return false;
    uint32_t x = 0;
    for (int32_t b = 0; b < 4; ++b)
      if (Msg_ReadBit(msg) == 1) x |= (static_cast<uint32_t>(Msg_ReadBits(msg, 8)) & 0xFFu) << (8 * b);
    s->scriptableWords[static_cast<size_t>(j)] ^= x;
  }
  return !msg->overflowed;
}

}  // namespace

bool ReadGlassSection(NetMsg* msg, std::vector<GlassChange>* out) {
  out->clear();
  const int32_t any = Msg_ReadBit(msg);
  if (any != 1) return any == 0;
  const int32_t list = Msg_ReadBit(msg);
  if (list == 1) {
    // Changed pieces by index until the end marker; indices rise.
    int32_t previous = -1;
    for (;;) {
      const int32_t index = Msg_ReadBits(msg, kGlassIndexBits);
      if (msg->overflowed) return false;
      if (index == kGlassListEnd) return true;
      if (index <= previous) return false;
      previous = index;
      if (!ReadGlassPiece(msg, index, out)) return false;
    }
  }
  if (list != 0) return false;
  const int32_t count = Msg_ReadBits(msg, kGlassIndexBits);
  if (msg->overflowed) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!ReadGlassPiece(msg, i, out)) return false;
  return true;
}

bool SnapshotReader::Read(NetMsg* msg, int32_t sequence) {
  Snapshot s;
  s.sequence = sequence;
  s.serverTime = Msg_ReadLong(msg);
  s.deltaDistance = Msg_ReadByte(msg);
  s.flags = Msg_ReadByte(msg);
  const Snapshot* base = nullptr;
  if (s.deltaDistance > 0) {
    const Snapshot& b = ring_[(sequence - s.deltaDistance) & (kKept - 1)];
    if (!b.valid || b.sequence != sequence - s.deltaDistance) {
      ++failures_;
      return false;
    }
    base = &b;
  }
  s.playerStateFromBase = Msg_ReadBit(msg) != 0;
  if (s.playerStateFromBase && !base) {
    ++failures_;
    return false;
  }
  Msg_ReadPlayerStateDelta(msg, s.serverTime, s.playerStateFromBase ? &base->playerState : nullptr, &s.playerState,
                           true, nullptr);
  static const SnapshotSummaryRecord kZeroTable{};
  ReadClientTable(msg, base ? base->clientTable : kZeroTable, &s.clientTable);
  // Omnvars against the base's values, or the definitions' defaults. Without a table of its
  // own the reader is in the server's process and shares its definitions.
  const int32_t omnvarCount = omnvars_ ? omnvars_->listCount() : Omnvar_GetTotalCount();
  std::vector<uint8_t> from(static_cast<size_t>(omnvarCount) * 8, 0);
  if (base && base->omnvars.size() == from.size()) from = base->omnvars;
  else if (omnvars_) from = omnvars_->ListDefaults();
  else if (omnvarCount > 0) std::memcpy(from.data(), Omnvar_GetDefaultValues(), from.size());
  s.omnvars.assign(from.size() + 8, 0);
  Msg_ReadOmnvarDelta(msg, s.serverTime, omnvarCount, omnvars_ ? omnvars_->listIndexBits() : Omnvar_GetIndexBits(),
                      from.data(), s.omnvars.data(), omnvars_ ? omnvars_->deltaDefs() : Omnvar_GetDeltaDefs());
  s.omnvars.resize(from.size());
  // The old entity list: none for a no-delta list, else the base's, else the no-delta view.
  if (s.flags & kFlagNoDeltaList) s.entities.clear();
  else if (base) s.entities = base->entities;
  else s.entities = noDeltaView_;
  // New entities of a no-delta list with the constant baselines start from the n-th baseline.
  int32_t fresh = 0;
  for (;;) {
    int32_t index = Msg_ReadEntityIndex(msg, ENTITY_INDEX_BITS);
    if (msg->overflowed) break;
    if (index == 2047) break;
    auto it = s.entities.find(index);
    EntityState out{};
    EntityState baseline{};
    const EntityState* from = it == s.entities.end() ? nullptr : &it->second;
    if (!from && (s.flags & kFlagConstBaselines) && (s.flags & kFlagNoDeltaList)) {
      const uint8_t* record = NCS_GetConstBaseline(fresh);
      if (record) std::memcpy(&baseline, record, sizeof(baseline));
      baseline.entityNum = index;
      from = &baseline;
    }
    if (it == s.entities.end()) ++fresh;
    bool removed = Msg_ReadEntityStateDelta(msg, s.serverTime, from, &out, index, nullptr);
    if (removed) s.entities.erase(index);
    else s.entities[index] = out;
  }
  if (base) {
    s.clients = base->clients;
    s.agents = base->agents;
  }
  bool ok = !msg->overflowed && ReadRecordList<ClientState, Msg_ReadClientStateDelta>(msg, s.serverTime,
                                                                                      CLIENT_INDEX_BITS, &s.clients) &&
            ReadRecordList<AgentState, Msg_ReadAgentStateDelta>(msg, s.serverTime, AGENT_INDEX_BITS, &s.agents);
  Msg_ResetEntityIndexBase(msg);
  // Glass, then the scriptable part states.
  // Scriptables: against the base, none for a no-delta list, else the kept no-delta states.
  const Snapshot* scriptablesFrom = base ? base : (s.flags & kFlagNoDeltaList) ? nullptr : &noDeltaScriptables_;
  if (!ok || !ReadGlassSection(msg, &s.glass) || msg->overflowed || !ReadScriptables(msg, scriptablesFrom, &s)) {
    ++failures_;
    return false;
  }
  s.valid = true;
  if (s.flags & kFlagNoDeltaList) {
    noDeltaView_ = s.entities;
    noDeltaScriptables_.scriptableSlots = s.scriptableSlots;
    noDeltaScriptables_.scriptableWords = s.scriptableWords;
  }
  ring_[sequence & (kKept - 1)] = s;
  latest_ = s;
  ++read_;
  return true;
}

}  // namespace TestClient
