/*
 * Codes one player state, its packed omnvars and a snapshot summary as bit-level deltas against a
 * base, and decodes the first two again. The player-state writer sends two prediction flags, then
 * the changed table fields, then the fixed sections a to g; the reader takes the same steps in the
 * same order, so a change to one side needs its twin in the other. On the writing side, lazily
 * made change marks let unchanged parts be passed over without comparing their fields. The packed
 * omnvar table is file-wide state that must be set before either direction runs and must describe
 * the same omnvars at both ends.
 */
#include "net/delta_player.h"

#include <bit>
#include <cstring>

#include "game/shared/player_state.h"
#include "net/delta_internal.h"
#include "net/delta_tables.h"
#include "net/msg.h"
#include "server/snapshot_summary.h"

namespace {

// Borrowed from the caller of Msg_SetPackedOmnvarDefs, not copied, so the array must outlive each
// read and write that uses it.
const DeltaOmnvarDef* s_packedOmnvarDefs;
int32_t s_packedOmnvarCount;

// Catches the case that a byte compare misses: a NaN is unequal to itself, so OmnvarChanged
// reports such a float as changed even when base and current hold identical bytes. The test v != v
// holds for NaN alone. The float sits 4 bytes into its value, after the word that OmnvarChanged
// compares under flag 1.
bool PackedOmnvarsHoldNaN(const uint8_t* values) {
  for (int32_t i = 0; i < s_packedOmnvarCount; ++i) {
    if (s_packedOmnvarDefs[i].type != OMNVAR_TYPE_FLOAT) continue;
    float v;
    std::memcpy(&v, values + i * OMNVAR_VALUE_SIZE + 4, sizeof(v));
    if (v != v) return true;
  }
  return false;
}

// Both chunk widths are part of the stream format: the writers and the readers here pass the same
// constant for the gaps between field indices.
constexpr int32_t kPsFieldChunkWidth = 4;
constexpr int32_t kSubRecordChunkWidth = 3;
// The value that stands for no entity in the ground and link words; the prediction flags and the
// full-angle rule both test for it.
constexpr int32_t kNoEntity = 2047;

// Word offsets the player-state coder reads for its own decisions.
constexpr int32_t kPsTime = 0;
constexpr int32_t kPsMoveKind = 4;
constexpr int32_t kPsStateFlags = 16;
constexpr int32_t kPsOtherFlags = 20;
constexpr int32_t kPsOrigin = 28;
constexpr int32_t kPsViewEntity = 68;
constexpr int32_t kPsGroundEntity = 188;
constexpr int32_t kPsGroundValueB = 196;
constexpr int32_t kPsGroundVector = 200;
constexpr int32_t kPsGroundValueA = 272;
constexpr int32_t kPsLinkFlags = 292;
constexpr int32_t kPsLinkEntity = 488;
constexpr int32_t kPsEventScale = 1060;

// Fixed sections.
constexpr int32_t kSectionAOffsets[4] = {456, 460, 464, 468};
constexpr int32_t kSectionBOffset = 1328;
constexpr int32_t kSectionCIntOffset = 740;
constexpr int32_t kSectionCRecordOffset = 800;
constexpr int32_t kSectionDOffset = 1088;
constexpr int32_t kSectionRecords = 15;
constexpr int32_t kListBOffset = 10088;
constexpr int32_t kListBCount = 15;
// Four bits hold 0 to 15, so each count that can be read fits the 15 records of this list.
constexpr int32_t kListBBits = 4;
constexpr int32_t kListAOffset = PS_SUBRECORD_B_OFFSET;
constexpr int32_t kListACount = 30;
// Five bits hold 0 to 31 while the list has 30 records, so a count of 31 can arrive and has to be
// refused by Msg_ReadSubRecordList.
constexpr int32_t kListABits = 5;

const uint8_t* Bytes(const PlayerState* ps) { return reinterpret_cast<const uint8_t*>(ps); }

// The result stays squared, so limits compared with it are squared too: a limit of 0.01 means a
// distance of 0.1.
float DistanceSquared(const uint8_t* ps, int32_t offset, const float* point) {
  float d0 = DeltaGetFloat(ps, offset) - point[0];
  float d1 = DeltaGetFloat(ps, offset + 4) - point[1];
  float d2 = DeltaGetFloat(ps, offset + 8) - point[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

void WriteValueAgainst(const DeltaWriteContext* context, NetMsg* msg, int32_t time, int32_t code, const uint8_t* base,
                       const uint8_t* cur) {
  Msg_WriteDeltaValue(context, msg, time, code, base, cur);
}

struct PsReadFlags {
  bool notFullState;
  // Msg_ReadPlayerStateDelta fills this struct with a braced list that reads one bit for each
  // flag. Braces evaluate left to right, so the order of these two members is the order of the
  // bits in the stream: origin first, then ground.
  int32_t originFlag;
  int32_t groundFlag;
};

// Callback for Msg_ReadDeltaFieldList that picks the fields to decode against zero instead of the
// base. It mirrors the null base the writer passes for origin and ground fields outside the full
// state; with the full state the answer is no for each field.
bool PsAgainstZero(const DeltaField* field, const void* user) {
  const PsReadFlags* flags = static_cast<const PsReadFlags*>(user);
  if (!flags->notFullState) return false;
  return (field->hint == DH_ORIGIN && flags->originFlag == 1) || (field->hint == DH_GROUND && flags->groundFlag == 1);
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }

// ---- which words of the player state changed ----
// One pass over the two states marks each 4-byte word that differs; every section then asks
// the marks instead of comparing its bytes or its fields one by one, and unchanged parts are
// passed over whole.
constexpr int32_t kPsWords = static_cast<int32_t>(sizeof(PlayerState) / 4);
constexpr int32_t kPsMaskWords = kPsWords / 64;
static_assert(sizeof(PlayerState) % 256 == 0, "the change marks cover the state in groups of 64 words");

// Marks are made a group of 64 words (256 bytes) at a time when first asked for; a large
// section is first compared whole.
class PsWordChanges {
 public:
  // Keeps both pointers and caches what it finds, so neither state may be modified or freed while
  // the marks are in use. Both must span a whole PlayerState.
  PsWordChanges(const uint8_t* base, const uint8_t* cur) : base_(base), cur_(cur) {}

  // Groups already marked are masked out first, so asking again costs nothing. The step m &= m - 1
  // clears the lowest set bit, which visits each remaining group once.
  void MarkGroups(uint64_t groups) {
    for (uint64_t m = groups & ~marked_; m; m &= m - 1) MarkGroup(std::countr_zero(m));
  }
  // The word's mark; its group must be marked.
  bool Word(int32_t word) const { return (bits_[word >> 6] >> (word & 63)) & 1u; }
  // True when a word of [offset, offset + bytes) differs (offset and bytes whole words).
  bool Any(int32_t offset, int32_t bytes) {
    int32_t first = offset / 4;
    const int32_t end = (offset + bytes) / 4;
    while (first < end) {
      const int32_t group = first / 64;
      if (!(marked_ >> group & 1u)) MarkGroup(group);
      const int32_t from = first % 64;
      const int32_t to = end - group * 64 < 64 ? end - group * 64 : 64;
      // A full group takes the ~0 branch because shifting a 64-bit value by 64 is undefined.
      const uint64_t mask = (to - from == 64 ? ~0ull : ((1ull << (to - from)) - 1ull)) << from;
      if (bits_[group] & mask) return true;
      first = group * 64 + to;
    }
    return false;
  }
  // Any, by one compare of the bytes where the range's groups are not marked yet.
  bool Differs(int32_t offset, int32_t bytes) {
    if (bytes <= 0) return false;
    const uint64_t groups = GroupsOf(offset, bytes);
    if ((groups & marked_) == groups) return Any(offset, bytes);
    return std::memcmp(base_ + offset, cur_ + offset, static_cast<size_t>(bytes)) != 0;
  }
  // Like Word, this reads a cached entry without marking it, so the group must have been marked
  // before; until then the entry is uninitialised.
  bool GroupChanged(int32_t group) const { return bits_[group] != 0; }

  // Gives a mask of the 256-byte groups a range touches. Offset 1328 with 240 bytes runs to byte
  // 1567, so first is 5 and last is 6; 127 with the low five bits removed leaves 96, which is bits
  // 5 and 6. The range must not be empty.
  static uint64_t GroupsOf(int32_t offset, int32_t bytes) {
    const int32_t first = offset / 256;
    const int32_t last = (offset + bytes - 1) / 256;
    const uint64_t upTo = last == 63 ? ~0ull : (2ull << last) - 1ull;
    return upTo & ~((1ull << first) - 1ull);
  }

 private:
  void MarkGroup(int32_t g) {
    const uint8_t* gb = base_ + g * 256;
    const uint8_t* gn = cur_ + g * 256;
    uint64_t x[32];
    uint64_t any = 0;
    // Compares eight bytes at a time and gathers all differences in one value, so an equal group
    // skips the second loop. The memcpy loads avoid any alignment demand on the two states.
    for (int32_t k = 0; k < 32; ++k) {
      uint64_t wb, wn;
      std::memcpy(&wb, gb + 8 * k, 8);
      std::memcpy(&wn, gn + 8 * k, 8);
      x[k] = wb ^ wn;
      any |= x[k];
    }
    uint64_t bits = 0;
    if (any) {
      for (int32_t k = 0; k < 32; ++k) {
        // Each 8-byte step covers two words. The low half of the loaded value is the word at the
        // lower address, which holds on a little-endian machine; the marks of each pair would swap
        // on a big-endian one.
        bits |= static_cast<uint64_t>(static_cast<uint32_t>(x[k]) != 0) << (2 * k);
        bits |= static_cast<uint64_t>((x[k] >> 32) != 0) << (2 * k + 1);
      }
    }
    bits_[g] = bits;
    marked_ |= 1ull << g;
  }

  const uint8_t* base_;
  const uint8_t* cur_;
  uint64_t marked_ = 0;
  // Left uninitialised on purpose of cost: an entry means something only once its bit in marked_
  // is set.
  uint64_t bits_[kPsMaskWords];
};
static_assert(kPsMaskWords <= 64, "a group mask covers the state");

// The player-state field table by the 64-word groups its fields' words lie in, and the fields
// whose change rule reads more than their own words (asked always) or follows the prediction
// flags.
struct PsFieldIndex {
  // Room for 256 fields that each lie in two groups, the case of an 8-byte field that crosses a
  // group boundary.
  static constexpr int32_t kMaxEntries = 2 * 256;
  struct Entry {
    uint8_t field;
    uint8_t words;  // 1, or 2 for an event
    uint16_t word;  // the field's first word
  };
  uint64_t groups;  // the groups that hold fields
  // The entries of group g run from groupStart[g] up to groupStart[g + 1]; the extra last element
  // closes the final group.
  int16_t groupStart[kPsMaskWords + 1];
  Entry entries[kMaxEntries];  // grouped
  uint64_t always[4];          // the full-angle and event-time rules
  uint64_t origin[4];          // other DH_ORIGIN fields
  uint64_t ground[4];          // other DH_GROUND fields
  uint64_t secondPass[4];

  // Builds the table once per group so that entries end up sorted by group. A field that straddles
  // two groups is entered under both, so a change in either half finds it. Field numbers are
  // stored in a byte and in 256-bit masks, which is why the loops stop at 256.
  PsFieldIndex() {
    std::memset(this, 0, sizeof(*this));
    const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PLAYER_STATE];
    int32_t count = 0;
    for (int32_t g = 0; g < kPsMaskWords; ++g) {
      groupStart[g] = static_cast<int16_t>(count);
      for (int32_t i = 0; i < table.count && i < 256; ++i) {
        const DeltaField& f = table.fields[i];
        const uint64_t fieldGroups = PsWordChanges::GroupsOf(f.offset, DeltaFieldSize(&f));
        if (!(fieldGroups >> g & 1u) || count == kMaxEntries) continue;
        groups |= fieldGroups;
        entries[count++] = {static_cast<uint8_t>(i), static_cast<uint8_t>(DeltaFieldSize(&f) / 4),
                            static_cast<uint16_t>(f.offset / 4)};
      }
    }
    groupStart[kPsMaskWords] = static_cast<int16_t>(count);
    for (int32_t i = 0; i < table.count && i < 256; ++i) {
      const DeltaField& f = table.fields[i];
      const uint64_t bit = 1ull << (i & 63);
      // The two code rules come before the flags (the event time has the origin hint).
      const bool codeRule = f.code == DF_ANGLE_FULL || f.code == DF_EVENT_TIME;
      if (codeRule) always[i >> 6] |= bit;
      if (!codeRule && f.hint == DH_ORIGIN) origin[i >> 6] |= bit;
      if (!codeRule && f.hint == DH_GROUND) ground[i >> 6] |= bit;
      if (f.hint == DH_SECOND_PASS) secondPass[i >> 6] |= bit;
    }
  }
};

const PsFieldIndex& PlayerStateFieldIndex() {
  // Built on the first call and kept for the life of the process, so the player-state field table
  // must be in its final form by then.
  static const PsFieldIndex index;
  return index;
}

// The highest set bit of a 256-bit mask, or -1.
int32_t HighestBit(const uint64_t (&mask)[4]) {
  for (int32_t w = 3; w >= 0; --w) {
    if (mask[w]) return w * 64 + 63 - std::countl_zero(mask[w]);
  }
  return -1;
}

// One record of a sub-record list: its last changed field, then the fields up to it.
void WriteSubRecord(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* b, const uint8_t* n) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_B];
  int32_t last = Msg_LastChangedField(b, n, table.count, table.fields);
  Msg_WriteBits(msg, last + 1, 6);
  int32_t lastWritten = -1;
  for (int32_t i = 0; i <= last; ++i) {
    if (Msg_WriteDeltaField(context, msg, time, b, n, &table.fields[i], i, false, true, lastWritten,
                            kSubRecordChunkWidth, true)) {
      lastWritten = i;
    }
  }
}

// Msg_WriteSubRecordList with the change marks: a record whose words are all unchanged has no
// changed field.
void WriteSubRecordListMarked(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* baseRecords,
                              const uint8_t* newRecords, int32_t listOffset, int32_t maxCount, int32_t countBits,
                              PsWordChanges& changes) {
  // The list ends at the first record whose first word is zero, or at maxCount. Records behind
  // that point are not sent, even if they changed; the reader clears its own leftovers.
  int32_t count = 0;
  while (count < maxCount && DeltaGetWord(newRecords, count * PS_SUBRECORD_B_SIZE) != 0) ++count;
  Msg_WriteBits(msg, count, countBits);
  for (int32_t k = 0; k < count; ++k) {
    // Marks are addressed by position in the player state, so listOffset must be the offset of
    // these same records there. The six zero bits equal what WriteSubRecord sends for a record
    // without changes, so the reader sees no difference.
    if (!changes.Any(listOffset + k * PS_SUBRECORD_B_SIZE, PS_SUBRECORD_B_SIZE)) {
      Msg_WriteBits(msg, 0, 6);
      continue;
    }
    WriteSubRecord(context, msg, time, baseRecords + k * PS_SUBRECORD_B_SIZE, newRecords + k * PS_SUBRECORD_B_SIZE);
  }
}

}  // namespace

// A null table or a negative count turns the omnvar section off, and the count is capped at
// PS_PACKED_OMNVARS_MAX. The count also sets the width of the omnvar index in the stream, so
// writer and reader must be given tables of the same length and order.
void Msg_SetPackedOmnvarDefs(const DeltaOmnvarDef* defs, int32_t count) {
  if (!defs || count < 0) count = 0;
  if (count > PS_PACKED_OMNVARS_MAX) count = PS_PACKED_OMNVARS_MAX;
  s_packedOmnvarDefs = defs;
  s_packedOmnvarCount = count;
}

// Decides whether a field is sent, which is not the same as whether its bytes differ. Some rules
// send an equal value and others hold back a different one, so the caller may not replace this
// with a plain compare. The order of the tests matters: the two code rules win over the hints, and
// the hints count only outside the full state.
bool Msg_PlayerStateFieldChanged(const DeltaWriteContext* context, int32_t originFlag, int32_t groundFlag,
                                 const uint8_t* cur, const uint8_t* base, const DeltaField* field) {
  if (field->code == DF_ANGLE_FULL) {
    // A flip of this link flag sends the angle even when its own value is equal. This and the
    // tests below read words outside the field, which is why PsFieldIndex puts such fields in its
    // always mask.
    if ((DeltaGetWord(cur, kPsLinkFlags) ^ DeltaGetWord(base, kPsLinkFlags)) & 2) return true;
    if (DeltaGetWord(cur, kPsStateFlags) & 0x2000) {
      if (!(DeltaGetWord(base, kPsStateFlags) & 0x2000)) return true;
      return !Msg_FieldsEqual(base, cur, field);
    }
    if (!context->fullState) {
      int32_t link = DeltaGetWord(cur, kPsLinkEntity);
      int32_t kind = DeltaGetWord(cur, kPsMoveKind);
      // With no link, a move kind other than 1 or 6 and the other flag clear, the angle is held
      // back even if it differs from the base.
      if (link == kNoEntity && kind != 6 && kind != 1 && !(DeltaGetWord(cur, kPsOtherFlags) & 4)) return false;
      // A link to a new entity forces the angle out. With an unchanged link the choice falls to
      // the plain compare below.
      if (link != kNoEntity && link != DeltaGetWord(base, kPsLinkEntity)) return true;
    }
    return !Msg_FieldsEqual(base, cur, field);
  }
  // Depends on the event scale alone: a nonzero scale sends the time whether or not it equals the
  // base.
  if (field->code == DF_EVENT_TIME) return DeltaGetFloat(cur, kPsEventScale) != 0.0f;
  if (!context->fullState) {
    if (field->hint == DH_ORIGIN) return originFlag != 0;
    if (field->hint == DH_GROUND) return groundFlag != 0;
  }
  return !Msg_FieldsEqual(base, cur, field);
}

// For records that need not lie inside a player state: without change marks, each record is
// searched field by field. The bits produced are those of WriteSubRecordListMarked, and
// Msg_ReadSubRecordList reads both.
void Msg_WriteSubRecordList(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* baseRecords,
                            const uint8_t* newRecords, int32_t maxCount, int32_t countBits) {
  int32_t count = 0;
  while (count < maxCount && DeltaGetWord(newRecords, count * PS_SUBRECORD_B_SIZE) != 0) ++count;
  Msg_WriteBits(msg, count, countBits);
  for (int32_t k = 0; k < count; ++k) {
    WriteSubRecord(context, msg, time, baseRecords + k * PS_SUBRECORD_B_SIZE, newRecords + k * PS_SUBRECORD_B_SIZE);
  }
}

// Expects outRecords to hold the base records already, since unchanged records are skipped and not
// copied. On a bad count or field number it marks the message and returns, leaving the records
// read so far in place.
void Msg_ReadSubRecordList(NetMsg* msg, int32_t time, const uint8_t* baseRecords, uint8_t* outRecords,
                           int32_t maxCount, int32_t countBits, const float* referencePoint) {
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_B];
  int32_t count = Msg_ReadBits(msg, countBits);
  if (count < 0 || count > maxCount) {
    Msg_MarkCorrupt(msg);
    return;
  }
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t* b = baseRecords + k * PS_SUBRECORD_B_SIZE;
    uint8_t* o = outRecords + k * PS_SUBRECORD_B_SIZE;
    int32_t lastPlusOne = Msg_ReadBits(msg, 6);
    // Six bits can name more fields than the table has, so the number is checked before it is used
    // as an index.
    if (lastPlusOne < 0 || lastPlusOne > table.count) {
      Msg_MarkCorrupt(msg);
      return;
    }
    if (lastPlusOne == 0) continue;
    Msg_ReadDeltaFieldList(msg, time, b, o, table.count, table.fields, kSubRecordChunkWidth, lastPlusOne - 1, false,
                           referencePoint, nullptr, nullptr);
    if (msg->overflowed) return;
  }
  // Clears records left over from a longer base list. If the base had five records and three
  // arrived, records 3 and 4 are zeroed and the loop stops at record 5, whose first word is
  // already zero.
  for (int32_t k = count; k < maxCount; ++k) {
    uint8_t* o = outRecords + k * PS_SUBRECORD_B_SIZE;
    if (DeltaGetWord(o, 0) == 0) break;
    std::memset(o, 0, PS_SUBRECORD_B_SIZE);
  }
}

// A null base means a delta against the all-zero record, while cur is required. The bits carry no
// section lengths or tags, so one bit more or less here makes the reader misread everything after
// it.
void Msg_WritePlayerStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const PlayerState* base,
                               const PlayerState* cur) {
  const uint8_t* b = base ? Bytes(base) : g_deltaZeroRecord;
  const uint8_t* n = Bytes(cur);

  // Prediction flags: whether the client's own prediction already holds the origin and the
  // ground.
  int32_t originFlag = 1;
  int32_t groundFlag = 1;
  // In the full state both flags stay 1, but their bits are still sent because the reader takes
  // them unconditionally.
  if (!context->fullState) {
    int32_t view = DeltaGetWord(n, kPsViewEntity);
    // These limits are for squared distances: a view entity from 58 to 2045 allows a difference of
    // 0.01, any other value allows 0.1.
    float eps = view >= 58 && view <= 2045 ? 0.0001f : 0.01f;
    const DeltaClientPrediction* p = context->client;
    bool predicting = p && p->predictionEnabled;
    // The origin may be left out only if the predicted one is close enough and belongs to the same
    // time; a matching place from another time is not accepted.
    originFlag = predicting && DistanceSquared(n, kPsOrigin, p->origin) <= eps &&
                         DeltaGetWord(n, kPsTime) == p->originTime
                     ? 0
                     : 1;
    // Without a ground entity the ground fields are not sent at all, whatever the prediction says.
    // Otherwise both ground values and the time must match exactly before the distance is
    // considered.
    if (DeltaGetWord(n, kPsGroundEntity) == kNoEntity) {
      groundFlag = 0;
    } else if (!predicting || DeltaGetWord(n, kPsGroundValueA) != p->groundValues[0] ||
               DeltaGetWord(n, kPsGroundValueB) != p->groundValues[1] || p->groundTime != DeltaGetWord(n, kPsTime)) {
      groundFlag = 1;
    } else {
      groundFlag = DistanceSquared(n, kPsGroundVector, p->ground) > eps ? 1 : 0;
    }
  }
  Msg_WriteBit(msg, originFlag);
  Msg_WriteBit(msg, groundFlag);

  PsWordChanges changes(b, n);

  // The fields that may have changed: those of changed words, those whose rule reads other
  // words, and those the prediction flags decide; each is then asked its rule.
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PLAYER_STATE];
  const PsFieldIndex& index = PlayerStateFieldIndex();
  // Must come before the loop below, because GroupChanged and Word read the marks without making
  // them.
  changes.MarkGroups(index.groups);
  uint64_t candidates[4] = {index.always[0], index.always[1], index.always[2], index.always[3]};
  uint64_t changed[4] = {0, 0, 0, 0};
  for (uint64_t groups = index.groups; groups; groups &= groups - 1) {
    const int32_t g = std::countr_zero(groups);
    if (!changes.GroupChanged(g)) continue;
    for (int32_t e = index.groupStart[g]; e < index.groupStart[g + 1]; ++e) {
      const PsFieldIndex::Entry& entry = index.entries[e];
      // An event covers two words, and a change in the second alone must also make it a candidate.
      // The second word may lie in the next group, which is marked too since the index lists both
      // groups.
      if (changes.Word(entry.word) || (entry.words == 2 && changes.Word(entry.word + 1))) {
        candidates[entry.field >> 6] |= 1ull << (entry.field & 63);
      }
    }
  }
  for (int32_t w = 0; w < 4; ++w) {
    if (!context->fullState) {
      // Without the full state these fields follow the flags alone.
      const uint64_t flagged = index.origin[w] | index.ground[w];
      candidates[w] &= ~flagged;
      // A flag of 1 sends its fields even if they equal the base, and a flag of 0 holds them back
      // even if they differ. This is the answer Msg_PlayerStateFieldChanged would give, taken for
      // 64 fields at once.
      changed[w] = (originFlag ? index.origin[w] : 0) | (groundFlag ? index.ground[w] : 0);
    }
    for (uint64_t m = candidates[w]; m; m &= m - 1) {
      const int32_t i = w * 64 + std::countr_zero(m);
      if (Msg_PlayerStateFieldChanged(context, originFlag, groundFlag, n, b, &table.fields[i])) {
        changed[w] |= 1ull << (i & 63);
      }
    }
  }
  const int32_t last = HighestBit(changed);
  // Sent plus one so that 0 can mean no changed field. Eight bits reach 255, so the last index
  // must not exceed 254.
  Msg_WriteBits(msg, last + 1, 8);
  int32_t lastWritten = -1;
  for (int32_t w = 0; w < 4 && w * 64 <= last; ++w) {
    for (uint64_t m = changed[w]; m; m &= m - 1) {
      const int32_t i = w * 64 + std::countr_zero(m);
      const DeltaField* field = &table.fields[i];
      // A skipped field leaves lastWritten alone, so the next gap spans it. If 3, 5 and 7 changed
      // and 5 is a second-pass field, the gaps are 3 - (-1) = 4 and 7 - 3 = 4, and field 5 follows
      // later without a gap. The last field is written here even if it is a second-pass one,
      // because the loop below stops short of it.
      if (field->hint == DH_SECOND_PASS && i != last) continue;
      Msg_WriteFieldGap(msg, i - lastWritten, kPsFieldChunkWidth);
      // Outside the full state, origin and ground fields get a null base, so their bits do not
      // depend on what the base state holds there.
      bool zero = !context->fullState && (field->hint == DH_ORIGIN || field->hint == DH_GROUND);
      WriteValueAgainst(context, msg, time, field->code, zero ? nullptr : b + field->offset, n + field->offset);
      lastWritten = i;
    }
  }
  // Second-pass fields below the last are written whether they changed or not.
  for (int32_t w = 0; w < 4 && w * 64 < last; ++w) {
    uint64_t m = index.secondPass[w];
    // Keeps only fields below last. With last at 70, the first mask word is used whole and the
    // second keeps bits 0 to 5, fields 64 to 69. The test also keeps the shift under 64.
    if (last - w * 64 < 64) m &= (1ull << (last - w * 64)) - 1ull;
    for (; m; m &= m - 1) {
      const DeltaField* field = &table.fields[w * 64 + std::countr_zero(m)];
      WriteValueAgainst(context, msg, time, field->code, b + field->offset, n + field->offset);
    }
  }

  // a: four small values.
  int32_t mask = 0;
  for (int32_t i = 0; i < 4; ++i) {
    if (DeltaGetWord(b, kSectionAOffsets[i]) != DeltaGetWord(n, kSectionAOffsets[i])) mask |= 1 << i;
  }
  if (mask == 0) {
    Msg_WriteBit(msg, 0);
  } else {
    Msg_WriteBit(msg, 1);
    Msg_WriteBits(msg, mask, 4);
    for (int32_t i = 0; i < 4; ++i) {
      if (!(mask & (1 << i))) continue;
      int32_t v = DeltaGetWord(n, kSectionAOffsets[i]);
      // The first three values travel as shorts and the fourth as a byte, and the reader splits
      // them at the same index.
      if (i < 3) Msg_WriteShort(msg, v);
      else Msg_WriteByte(msg, v);
    }
  }

  // b: records of 16 bytes.
  if (changes.Any(kSectionBOffset, 16 * kSectionRecords)) {
    for (int32_t i = 0; i < kSectionRecords; ++i) {
      int32_t offset = kSectionBOffset + 16 * i;
      if (!changes.Any(offset, 16)) continue;
      Msg_WriteBit(msg, 1);
      Msg_WriteBits(msg, i, 4);
      Msg_WriteBits(msg, DeltaGetWord(n, offset + 4), 1);
      Msg_WriteLong(msg, DeltaGetWord(n, offset));
      for (int32_t w = 8; w <= 12; w += 4) {
        int32_t v = DeltaGetWord(n, offset + w);
        if (v == DeltaGetWord(b, offset + w)) {
          Msg_WriteBit(msg, 0);
        } else {
          Msg_WriteBit(msg, 1);
          // Capped because only eight bits are sent: 300 goes out as 255, where its low eight bits
          // alone would read as 44.
          Msg_WriteBits(msg, Min(v, 255), 8);
        }
      }
    }
  }
  Msg_WriteBit(msg, 0);

  // c: integers with a 16-byte record each.
  if (!changes.Any(kSectionCIntOffset, 4 * kSectionRecords) && !changes.Any(kSectionCRecordOffset, 16 * kSectionRecords)) {
    Msg_WriteBit(msg, 0);
  } else {
    Msg_WriteBit(msg, 1);
    for (int32_t i = 0; i < kSectionRecords; ++i) {
      int32_t intOffset = kSectionCIntOffset + 4 * i;
      int32_t recOffset = kSectionCRecordOffset + 16 * i;
      bool intSame = !changes.Any(intOffset, 4);
      if (intSame && !changes.Any(recOffset, 16)) {
        Msg_WriteBit(msg, 0);
        continue;
      }
      Msg_WriteBit(msg, 1);
      // The integer has its own changed bit, but the record behind it is sent whole whenever the
      // slot is sent, even if only the integer changed.
      if (intSame) {
        Msg_WriteBit(msg, 0);
      } else {
        Msg_WriteBit(msg, 1);
        Msg_WriteLong(msg, DeltaGetWord(n, intOffset));
      }
      // Only zero or nonzero survives for these bytes: the reader stores 0 or 1.
      for (int32_t k = 0; k < 5; ++k) Msg_WriteBit(msg, n[recOffset + k] != 0);
      Msg_WriteBits(msg, DeltaGetWord(n, recOffset + 8), 2);
      Msg_WriteBit(msg, n[recOffset + 12] != 0);
      Msg_WriteBit(msg, n[recOffset + 13] != 0);
    }
  }

  // d: records of 16 bytes with a 10-bit third word.
  if (changes.Any(kSectionDOffset, 16 * kSectionRecords)) {
    for (int32_t i = 0; i < kSectionRecords; ++i) {
      int32_t offset = kSectionDOffset + 16 * i;
      if (!changes.Any(offset, 16)) continue;
      Msg_WriteBit(msg, 1);
      Msg_WriteBits(msg, i, 4);
      Msg_WriteBits(msg, DeltaGetWord(n, offset + 4), 1);
      Msg_WriteLong(msg, DeltaGetWord(n, offset));
      // Capped to the ten bits available: 1100 goes out as 1023 instead of wrapping to 76.
      Msg_WriteBits(msg, Min(DeltaGetWord(n, offset + 8), 1023), 10);
    }
  }
  Msg_WriteBit(msg, 0);

  // e: the 32 sub-records A.
  const int32_t sizeA = PS_SUBRECORD_A_SIZE * PS_SUBRECORD_A_COUNT;
  // Tests the whole block with one compare first, so the usual unchanged case needs no marks for
  // these groups.
  if (!changes.Differs(PS_SUBRECORD_A_OFFSET, sizeA)) {
    Msg_WriteBit(msg, 0);
  } else {
    Msg_WriteBit(msg, 1);
    const DeltaFieldTable& tableA = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_A];
    for (int32_t k = 0; k < PS_SUBRECORD_A_COUNT; ++k) {
      const int32_t offset = PS_SUBRECORD_A_OFFSET + k * PS_SUBRECORD_A_SIZE;
      const uint8_t* sb = b + offset;
      const uint8_t* sn = n + offset;
      // The first word is sent for each record once the section is open, even for an unchanged
      // one, because the reader takes three bits for it before the field list.
      Msg_WriteBits(msg, DeltaGetWord(sn, 0), 3);
      int32_t lastA = changes.Any(offset, PS_SUBRECORD_A_SIZE) ? Msg_LastChangedField(sb, sn, tableA.count, tableA.fields)
                                                                : -1;
      Msg_WriteDeltaFields(context, msg, time, sb, sn, false, lastA, tableA.count, tableA.fields, 1, false, false);
    }
  }

  // f: the two lists of sub-records B.
  const int32_t sizeB = PS_SUBRECORD_B_SIZE * PS_SUBRECORD_B_COUNT;
  if (!changes.Differs(PS_SUBRECORD_B_OFFSET, sizeB)) {
    Msg_WriteBit(msg, 0);
  } else {
    Msg_WriteBit(msg, 1);
    // One change in either list sends both, and the list at the higher offset goes first. The
    // reader takes them in this order with the same count widths.
    WriteSubRecordListMarked(context, msg, time, b + kListBOffset, n + kListBOffset, kListBOffset, kListBCount,
                             kListBBits, changes);
    WriteSubRecordListMarked(context, msg, time, b + kListAOffset, n + kListAOffset, kListAOffset, kListACount,
                             kListABits, changes);
  }

  // g: the packed client omnvars (unchanged values: only the end bit). A float omnvar holding a
  // NaN counts as changed by the value compare even with its bytes the same.
  if (!changes.Differs(PS_PACKED_OMNVARS_OFFSET, OMNVAR_VALUE_SIZE * s_packedOmnvarCount) &&
      !PackedOmnvarsHoldNaN(n + PS_PACKED_OMNVARS_OFFSET)) {
    Msg_WriteBit(msg, 0);
    return;
  }
  Msg_WriteOmnvarDelta(context, msg, time, s_packedOmnvarCount,
                       Msg_GetBitWidth(static_cast<uint32_t>(s_packedOmnvarCount)), b + PS_PACKED_OMNVARS_OFFSET,
                       n + PS_PACKED_OMNVARS_OFFSET, s_packedOmnvarDefs);
}

// The base must hold the state the writer used, or the differences decode to wrong values. When
// the message is corrupt or runs out, the function returns early with out partly updated, so the
// caller must check the message before using it.
void Msg_ReadPlayerStateDelta(NetMsg* msg, int32_t time, const PlayerState* base, PlayerState* out, bool notFullState,
                              const float* referencePoint) {
  const uint8_t* b = base ? Bytes(base) : g_deltaZeroRecord;
  uint8_t* o = reinterpret_cast<uint8_t*>(out);
  // Starting from a copy of the base lets each later step write only what arrived. The test allows
  // decoding in place, where memcpy onto the same memory would be undefined.
  if (o != b) std::memcpy(o, b, sizeof(PlayerState));

  // Without a history of predicted states here, fields the prediction flags leave out keep
  // the base's values.
  PsReadFlags flags{notFullState, Msg_ReadBit(msg), Msg_ReadBit(msg)};
  const DeltaFieldTable& table = g_deltaFieldTables[DELTA_ROW_PLAYER_STATE];
  int32_t lastPlusOne = Msg_ReadBits(msg, 8);
  // Checked before use because eight bits can name a field beyond the end of the table.
  if (msg->overflowed || lastPlusOne < 0 || lastPlusOne > table.count) {
    Msg_MarkCorrupt(msg);
    return;
  }
  if (lastPlusOne > 0) {
    Msg_ReadDeltaFieldList(msg, time, b, o, table.count, table.fields, kPsFieldChunkWidth, lastPlusOne - 1, false,
                           referencePoint, PsAgainstZero, &flags);
    if (msg->overflowed) return;
  }

  // a
  if (Msg_ReadBit(msg) == 1) {
    int32_t mask = Msg_ReadBits(msg, 4);
    for (int32_t i = 0; i < 4; ++i) {
      if (!(mask & (1 << i))) continue;
      DeltaSetWord(o, kSectionAOffsets[i], i < 3 ? Msg_ReadShort(msg) : Msg_ReadByte(msg));
    }
  }

  // b
  while (!msg->overflowed && Msg_ReadBit(msg) == 1) {
    int32_t i = Msg_ReadBits(msg, 4);
    // Four bits can carry 15, while the records run from 0 to 14, so an index of 15 is refused
    // before it becomes an offset.
    if (i < 0 || i >= kSectionRecords) {
      Msg_MarkCorrupt(msg);
      return;
    }
    int32_t offset = kSectionBOffset + 16 * i;
    DeltaSetWord(o, offset + 4, Msg_ReadBits(msg, 1));
    DeltaSetWord(o, offset, Msg_ReadLong(msg));
    for (int32_t w = 8; w <= 12; w += 4) {
      // A 0 bit leaves the word as copied from the base.
      if (Msg_ReadBit(msg) == 1) DeltaSetWord(o, offset + w, Msg_ReadBits(msg, 8));
    }
  }

  // c
  if (Msg_ReadBit(msg) == 1) {
    for (int32_t i = 0; i < kSectionRecords; ++i) {
      // A skipped slot keeps both its integer and its record from the base.
      if (Msg_ReadBit(msg) != 1) continue;
      int32_t intOffset = kSectionCIntOffset + 4 * i;
      int32_t recOffset = kSectionCRecordOffset + 16 * i;
      if (Msg_ReadBit(msg) == 1) DeltaSetWord(o, intOffset, Msg_ReadLong(msg));
      for (int32_t k = 0; k < 5; ++k) o[recOffset + k] = Msg_ReadBit(msg) == 1 ? 1 : 0;
      DeltaSetWord(o, recOffset + 8, Msg_ReadBits(msg, 2) & 3);
      o[recOffset + 12] = Msg_ReadBit(msg) == 1 ? 1 : 0;
      o[recOffset + 13] = Msg_ReadBit(msg) == 1 ? 1 : 0;
    }
  }

  // d
  while (!msg->overflowed && Msg_ReadBit(msg) == 1) {
    int32_t i = Msg_ReadBits(msg, 4);
    if (i < 0 || i >= kSectionRecords) {
      Msg_MarkCorrupt(msg);
      return;
    }
    int32_t offset = kSectionDOffset + 16 * i;
    DeltaSetWord(o, offset + 4, Msg_ReadBits(msg, 1));
    DeltaSetWord(o, offset, Msg_ReadLong(msg));
    DeltaSetWord(o, offset + 8, Msg_ReadBits(msg, 10));
  }

  // e
  if (Msg_ReadBit(msg) == 1) {
    const DeltaFieldTable& tableA = g_deltaFieldTables[DELTA_ROW_PS_SUBRECORD_A];
    for (int32_t k = 0; k < PS_SUBRECORD_A_COUNT && !msg->overflowed; ++k) {
      const uint8_t* sb = b + PS_SUBRECORD_A_OFFSET + k * PS_SUBRECORD_A_SIZE;
      uint8_t* so = o + PS_SUBRECORD_A_OFFSET + k * PS_SUBRECORD_A_SIZE;
      DeltaSetWord(so, 0, Msg_ReadBits(msg, 3) & 7);
      Msg_ReadDeltaFields(msg, time, sb, so, tableA.count, tableA.fields, 1, false, referencePoint);
    }
  }
  // Stops here so that the list readers do not start on a message that has already run out.
  if (msg->overflowed) return;

  // f
  if (Msg_ReadBit(msg) == 1) {
    Msg_ReadSubRecordList(msg, time, b + kListBOffset, o + kListBOffset, kListBCount, kListBBits, referencePoint);
    if (msg->overflowed) return;
    Msg_ReadSubRecordList(msg, time, b + kListAOffset, o + kListAOffset, kListACount, kListABits, referencePoint);
    if (msg->overflowed) return;
  }

  // g
  Msg_ReadOmnvarDelta(msg, time, s_packedOmnvarCount, Msg_GetBitWidth(static_cast<uint32_t>(s_packedOmnvarCount)),
                      b + PS_PACKED_OMNVARS_OFFSET, o + PS_PACKED_OMNVARS_OFFSET, s_packedOmnvarDefs);
}

// ---- omnvars ----

namespace {

// A negative width marks a signed value, so -8 and 8 both mean eight bits on the wire;
// ReadOmnvarEntry uses the sign to extend the value. Widths over 32 are cut to 32, the size of the
// stored word.
int32_t OmnvarMagnitude(const DeltaOmnvarDef& def) {
  int32_t bits = def.bits < 0 ? -def.bits : def.bits;
  return bits > 32 ? 32 : bits;
}

// The first word counts only for omnvars with flag 1, which matches WriteOmnvarEntry: a change
// that could not be sent is not reported. An unknown type can therefore change through that word
// alone.
bool OmnvarChanged(const DeltaOmnvarDef& def, const uint8_t* base, const uint8_t* cur) {
  if ((def.flags & 1) && DeltaGetWord(base, 0) != DeltaGetWord(cur, 0)) return true;
  switch (def.type) {
    case OMNVAR_TYPE_BOOL:
      return base[4] != cur[4];
    case OMNVAR_TYPE_FLOAT:
      return DeltaGetFloat(base, 4) != DeltaGetFloat(cur, 4);
    case OMNVAR_TYPE_INT:
    case OMNVAR_TYPE_STRING:
    case OMNVAR_TYPE_TIME:
      return DeltaGetWord(base, 4) != DeltaGetWord(cur, 4);
    default:
      return false;
  }
}

void WriteOmnvarEntry(DeltaWriteContext* context, NetMsg* msg, int32_t time, const DeltaOmnvarDef& def,
                      const uint8_t* base, const uint8_t* cur) {
  if (def.flags & 1) Msg_WriteDeltaValue(context, msg, time, DF_TIME, base, cur);
  switch (def.type) {
    case OMNVAR_TYPE_BOOL:
      Msg_WriteBit(msg, cur[4] != 0);
      break;
    case OMNVAR_TYPE_FLOAT:
      Msg_WriteDeltaValue(context, msg, time, DF_FLOAT, base + 4, cur + 4);
      break;
    case OMNVAR_TYPE_INT:
    case OMNVAR_TYPE_STRING: {
      int32_t magnitude = OmnvarMagnitude(def);
      // Sends the bits that differ instead of the value: base 5 and current 7 give 2. The mask
      // drops bits beyond the declared width, since ReadOmnvarEntry restores just that many.
      uint32_t x = static_cast<uint32_t>(DeltaGetWord(base, 4) ^ DeltaGetWord(cur, 4)) & DeltaMask(magnitude);
      Msg_WriteSplitBits(msg, x, magnitude);
      break;
    }
    case OMNVAR_TYPE_TIME:
      Msg_WriteDeltaValue(context, msg, time, DF_TIME, base + 4, cur + 4);
      break;
    default:
      break;
  }
}

// Must consume the same bits as WriteOmnvarEntry for each type, so a new type needs a case in both
// and in OmnvarChanged.
void ReadOmnvarEntry(NetMsg* msg, int32_t time, const DeltaOmnvarDef& def, const uint8_t* base, uint8_t* out) {
  if (def.flags & 1) Msg_ReadDeltaValue(msg, time, DF_TIME, base, out, nullptr);
  switch (def.type) {
    case OMNVAR_TYPE_BOOL:
      DeltaSetWord(out, 4, Msg_ReadBit(msg) == 1 ? 1 : 0);
      break;
    case OMNVAR_TYPE_FLOAT:
      Msg_ReadDeltaValue(msg, time, DF_FLOAT, base + 4, out + 4, nullptr);
      break;
    case OMNVAR_TYPE_INT:
    case OMNVAR_TYPE_STRING: {
      int32_t magnitude = OmnvarMagnitude(def);
      uint32_t mask = DeltaMask(magnitude);
      uint32_t value = (Msg_ReadSplitBits(msg, magnitude) ^ static_cast<uint32_t>(DeltaGetWord(base, 4))) & mask;
      // Extends the sign of a narrow signed value. At width 8, 0xFB becomes 0x7B after the flip,
      // and taking away 0x80 leaves -5. Width 32 already fills the word, and width 0 has no sign
      // bit to shift to.
      if (def.bits < 0 && magnitude > 0 && magnitude < 32) {
        uint32_t sign = 1u << (magnitude - 1);
        value = (value ^ sign) - sign;
      }
      DeltaSetWord(out, 4, static_cast<int32_t>(value));
      break;
    }
    case OMNVAR_TYPE_TIME:
      Msg_ReadDeltaValue(msg, time, DF_TIME, base + 4, out + 4, nullptr);
      break;
    default:
      break;
  }
}

}  // namespace

// Neighbouring changes share one index. If 2, 3 and 7 changed, the bits are 1, index 2, entry 2,
// then 1, entry 3, then 0 to end the run; 1, index 7, entry 7 and 0 follow, and a last 0 ends the
// list. With a count of zero only that last bit is written.
void Msg_WriteOmnvarDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, int32_t count, int32_t indexWidth,
                          const uint8_t* baseValues, const uint8_t* newValues, const DeltaOmnvarDef* defs) {
  int32_t i = 0;
  while (i < count) {
    const uint8_t* b = baseValues + OMNVAR_VALUE_SIZE * i;
    const uint8_t* n = newValues + OMNVAR_VALUE_SIZE * i;
    if (!OmnvarChanged(defs[i], b, n)) {
      ++i;
      continue;
    }
    Msg_WriteBit(msg, 1);
    Msg_WriteBits(msg, i, indexWidth);
    for (;;) {
      WriteOmnvarEntry(context, msg, time, defs[i], baseValues + OMNVAR_VALUE_SIZE * i,
                       newValues + OMNVAR_VALUE_SIZE * i);
      ++i;
      if (i < count && OmnvarChanged(defs[i], baseValues + OMNVAR_VALUE_SIZE * i, newValues + OMNVAR_VALUE_SIZE * i)) {
        Msg_WriteBit(msg, 1);
        continue;
      }
      Msg_WriteBit(msg, 0);
      break;
    }
  }
  Msg_WriteBit(msg, 0);
}

// Copies the base values first, so omnvars that do not arrive keep them; the same buffer may serve
// as base and output.
void Msg_ReadOmnvarDelta(NetMsg* msg, int32_t time, int32_t count, int32_t indexWidth, const uint8_t* baseValues,
                         uint8_t* outValues, const DeltaOmnvarDef* defs) {
  if (count > 0 && outValues != baseValues)
    std::memcpy(outValues, baseValues, static_cast<size_t>(OMNVAR_VALUE_SIZE) * static_cast<size_t>(count));
  while (!msg->overflowed && Msg_ReadBit(msg) == 1) {
    int32_t i = Msg_ReadBits(msg, indexWidth);
    for (;;) {
      // Checked on each turn and not just after the index is read, because a run of 1 bits can
      // step past the last omnvar.
      if (i < 0 || i >= count) {
        Msg_MarkCorrupt(msg);
        return;
      }
      ReadOmnvarEntry(msg, time, defs[i], baseValues + OMNVAR_VALUE_SIZE * i, outValues + OMNVAR_VALUE_SIZE * i);
      if (msg->overflowed) return;
      if (Msg_ReadBit(msg) != 1) break;
      ++i;
    }
  }
}

// ---- snapshot summary ----

namespace {

// Sends a changed 10-bit value as its XOR with the base, low two bits first and then the upper
// eight as a byte. Base 100 and value 613 differ by 513, which goes out as 1 and then 128.
void WriteXor10(NetMsg* msg, uint16_t base, uint16_t value) {
  uint32_t x = static_cast<uint32_t>(base ^ value) & 0x3FFu;
  if (base == value) {
    Msg_WriteBit(msg, 0);
    return;
  }
  Msg_WriteBit(msg, 1);
  Msg_WriteBits(msg, static_cast<int32_t>(x & 3u), 2);
  Msg_WriteByte(msg, static_cast<int32_t>(x >> 2));
}

// The whole values are compared but only the low bits are sent, so the caller must pass a width
// that holds the field.
void WriteXorBits(NetMsg* msg, uint32_t base, uint32_t value, int32_t bits) {
  if (base == value) {
    Msg_WriteBit(msg, 0);
    return;
  }
  Msg_WriteBit(msg, 1);
  Msg_WriteBits(msg, static_cast<int32_t>((base ^ value) & DeltaMask(bits)), bits);
}

// Leaves value0 out, because Msg_WriteSummaryDelta sends it in a separate pass after the entries.
bool SummaryEntryUnchanged(const SnapshotSummaryEntry& a, const SnapshotSummaryEntry& b) {
  // The short at 16 counts too: a change of it alone would otherwise never be sent.
  return a.value2 == b.value2 && std::memcmp(a.values, b.values, sizeof(a.values)) == 0;
}

}  // namespace

// A missing base is replaced by a zeroed local record. Equal records cost one 0 bit; otherwise
// both words, all 18 entries and the value0 pass follow in a fixed order.
void Msg_WriteSummaryDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const SnapshotSummaryRecord* base,
                           const SnapshotSummaryRecord* cur) {
  SnapshotSummaryRecord zero;
  if (!base) {
    std::memset(&zero, 0, sizeof(zero));
    base = &zero;
  }
  if (std::memcmp(base, cur, sizeof(SnapshotSummaryRecord)) == 0) {
    Msg_WriteBit(msg, 0);
    return;
  }
  Msg_WriteBit(msg, 1);
  for (int32_t w = 0; w < 2; ++w) {
    if (base->words[w] == cur->words[w]) {
      Msg_WriteBit(msg, 0);
    } else {
      Msg_WriteBit(msg, 1);
      Msg_WriteShort(msg, (base->words[w] ^ cur->words[w]) & 0xFFFF);
    }
  }
  bool anyValue0 = false;
  for (int32_t i = 0; i < 18; ++i) {
    const SnapshotSummaryEntry& b = base->entries[i];
    const SnapshotSummaryEntry& n = cur->entries[i];
    // Noted before the unchanged test, since an entry that differs only in value0 is skipped by
    // the continue below.
    if (b.value0 != n.value0) anyValue0 = true;
    if (SummaryEntryUnchanged(b, n)) {
      Msg_WriteBit(msg, 0);
      continue;
    }
    Msg_WriteBit(msg, 1);
    WriteXorBits(msg, b.value2, n.value2, 5);
    // The fields go out in this fixed order, which is not their order in memory, and each has its
    // own changed bit. Moving a line changes the format.
    WriteXor10(msg, b.values[2], n.values[2]);  // the short at 8
    if (b.values[0] == n.values[0]) {          // the short at 4
      Msg_WriteBit(msg, 0);
    } else {
      Msg_WriteBit(msg, 1);
      Msg_WriteShort(msg, b.values[0] ^ n.values[0]);
    }
    WriteXor10(msg, b.values[1], n.values[1]);  // 6
    WriteXor10(msg, b.values[3], n.values[3]);  // 10
    WriteXor10(msg, b.values[4], n.values[4]);  // 12
    WriteXorBits(msg, b.values[5], n.values[5], 3);  // 14
    WriteXorBits(msg, b.values[6], n.values[6], 6);  // 16
  }
  if (!anyValue0) {
    Msg_WriteBit(msg, 0);
    return;
  }
  Msg_WriteBit(msg, 1);
  // Once one value0 differs, all 18 are visited, and equal ones cost a single 0 bit; that keeps
  // the position enough to tell which entry a value belongs to.
  for (int32_t i = 0; i < 18; ++i) WriteXor10(msg, base->entries[i].value0, cur->entries[i].value0);
}
