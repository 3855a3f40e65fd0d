// The history state's game block: written on the old host, read on the new one into a
// released level, in the same order. Everything read is outside input: every number is
// checked at both ends before it indexes an array.
#include "game/world/g_history_state.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_data.h"
#include "ai/nav/path_node.h"
#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "anim/dobj.h"
#include "anim/xanim.h"
#include "core/cmd_notify.h"
#include "core/error.h"
#include "core/info_string.h"
#include "core/omnvars.h"
#include "game/players/p_client.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/bg_trajectory.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_models.h"
#include "game/world/g_level.h"
#include "game/world/g_omnvar_storage.h"
#include "game/world/g_save.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_turret.h"
#include "game/world/items/g_anim_class.h"
#include "game/world/items/g_hudelem.h"
#include "net/net_const_strings.h"
#include "physics/phys_object.h"
#include "physics/phys_save.h"
#include "server/sv_client.h"
#include "server/sv_history_block.h"
#include "server/sv_local.h"
#include "vehicles/veh_instance.h"

// Pairs a member's offset with the way it is archived. A table ends at the SF_END type, not at
// offset 0, because 0 is also a real offset: kAIRecordVolumeFields has its entity there.
#define FIELD(record, member, type) {offsetof(record, member), type}

namespace {

// Sentient members that refer to something in this process and cannot travel as plain bytes.
// Writing, reading and releasing all use this one table, so a new handle, node or string member
// has to be added here.
const SaveField kSentientFields[] = {
    FIELD(Sentient, ent, SF_ENTITY),
    FIELD(Sentient, lastAttacker, SF_ENTHANDLE),
    FIELD(Sentient, synchedMeleeEnt, SF_ENTHANDLE),
    FIELD(Sentient, claimedNode, SF_PATHNODE),
    FIELD(Sentient, prevClaimedNode, SF_PATHNODE),
    FIELD(Sentient, nearestNode, SF_PATHNODE),
    FIELD(Sentient, targetEnt, SF_ENTHANDLE),
    FIELD(Sentient, scriptTargetEnt, SF_ENTHANDLE),
    {0, SF_END},
};

// The one table serves WriteAgents, StageAgents and the releases of both staged and live agents,
// so whatever a read acquires is also what gets released.
const SaveField kAgentFields[] = {
    FIELD(Agent, riotShieldTag, SF_STRING),
    FIELD(Agent, useEntity, SF_ENTHANDLE),
    {0, SF_END},
};

// Each entry describes a single offset, so the sixteen names are listed one by one.
const SaveField kThreatBiasFields[] = {
    FIELD(ThreatBiasGroups, names[0], SF_STRING),  FIELD(ThreatBiasGroups, names[1], SF_STRING),
    FIELD(ThreatBiasGroups, names[2], SF_STRING),  FIELD(ThreatBiasGroups, names[3], SF_STRING),
    FIELD(ThreatBiasGroups, names[4], SF_STRING),  FIELD(ThreatBiasGroups, names[5], SF_STRING),
    FIELD(ThreatBiasGroups, names[6], SF_STRING),  FIELD(ThreatBiasGroups, names[7], SF_STRING),
    FIELD(ThreatBiasGroups, names[8], SF_STRING),  FIELD(ThreatBiasGroups, names[9], SF_STRING),
    FIELD(ThreatBiasGroups, names[10], SF_STRING), FIELD(ThreatBiasGroups, names[11], SF_STRING),
    FIELD(ThreatBiasGroups, names[12], SF_STRING), FIELD(ThreatBiasGroups, names[13], SF_STRING),
    FIELD(ThreatBiasGroups, names[14], SF_STRING), FIELD(ThreatBiasGroups, names[15], SF_STRING),
    {0, SF_END},
};

#undef FIELD

constexpr int32_t kListEnd = -1;
constexpr int32_t kAIRecordCount = 32;
constexpr int32_t kAIRecordHeadSize = 16;
constexpr int32_t kAIRecordBodySize = 32;
// The bot list stores its client numbers in one byte, so its end marker has to fit a byte as well.
constexpr uint8_t kBotListEnd = 255;
constexpr int32_t kHiddenPartWords = 8;
// The userinfo keys that survive a migration. G_HistoryUserinfo drops every other key, both when
// writing and when reading.
const char* const kUserinfoKeys[] = {"name", "ctzBody", "ctzHead", "qport", "clanAbbrev"};
constexpr const char* kCorrupted = "The save file has become corrupted.\n";

// A bad place as the archive carries it: a 16-byte head with its name at 8, then a 32-byte
// body laid out by kind (an arc's seven floats; a volume's entity at 0 and its radius at 8).
struct AIRecordHead {
  // Three 4-byte members and four single bytes make the 16 bytes of the head, with no hidden
  // padding.
  int32_t expireTime;
  int32_t lastEventTime;
  uint32_t name;
  uint8_t kind;
  uint8_t teams;
  uint8_t filter;
  uint8_t pad;
};
static_assert(sizeof(AIRecordHead) == kAIRecordHeadSize);
static_assert(offsetof(AIRecordHead, name) == 8);

struct AIRecordBody {
  // The kind in the head decides which member is meant. A kind that is neither arc nor volume
  // leaves the body as 32 zero bytes.
  union {
    BadPlaceArc arc;
    struct {
      gentity* ent;
      float radius;
    } volume;
    uint8_t bytes[kAIRecordBodySize];
  };
};
static_assert(sizeof(AIRecordBody) == kAIRecordBodySize);
static_assert(offsetof(AIRecordBody, volume.ent) == 0);

// A path node's run-time use as the archive carries it: its claim (the owning sentient),
// bans, users and the bots' path marks. The node table itself comes from the map.
struct NodeUseRecord {
  uint32_t owner;  // sentient index + 1, 0 none
  int32_t freeTime;
  int32_t teamBanTime[2];
  int32_t teamPathTime[2];
  int16_t claimGroupUsers;
  uint8_t pathUseCount;
  uint8_t pad;
  uint16_t botFlags;
  int16_t markCount;
};
// The members add up without hidden padding: 4 + 4 + 8 + 8 + 2 + 1 + 1 + 2 + 2 = 32.
static_assert(sizeof(NodeUseRecord) == 32);

// The literal offset 8 is the head's name; the static_assert on AIRecordHead keeps the two in
// agreement.
const SaveField kAIRecordHeadFields[] = {{8, SF_STRING}, {0, SF_END}};
const SaveField kAIRecordVolumeFields[] = {{0, SF_ENTITY}, {0, SF_END}};
// An empty table for records whose bytes need no conversion, so that they can still go through
// WriteField1 and ReadField.
const SaveField kNoFields[] = {{0, SF_END}};


void Put(MemFile* file, int32_t size, const void* data) { MemFile_WriteData(file, size, data); }
void PutInt(MemFile* file, int32_t value) { Put(file, 4, &value); }
void PutByte(MemFile* file, uint8_t value) { Put(file, 1, &value); }

// The order of size and destination is the reverse of G_SaveReadBytes, to match Put.
void Get(MemFile* file, int32_t size, void* out) { G_SaveReadBytes(out, size, file); }
int32_t GetInt(MemFile* file) {
  int32_t value = 0;
  Get(file, 4, &value);
  return value;
}
uint8_t GetByte(MemFile* file) {
  uint8_t value = 0;
  Get(file, 1, &value);
  return value;
}

// The next number of a terminated list: false at its end; anything else outside 0..count-1
// is a corrupted archive.
bool NextListNumber(MemFile* file, int32_t count, int32_t* out, const char* error) {
  // With a count of 32, the numbers 0 to 31 pass, -1 ends the list and 32 is refused. The error
  // format must take two integers, the number and the count; at the end of the list the output is
  // left alone.
  const int32_t n = GetInt(file);
  if (n == kListEnd) return false;
  if (n < 0 || n >= count) G_RefuseHistoryState(error, n, count);
  *out = n;
  return true;
}

// --- Level values -------------------------------------------------------------------------

void WriteLevelValues(MemFile* file) {
  // The entity count opens the block because later readers depend on it: ReadSightLines and
  // ReadAIRecords hold their entity numbers against level.numEntities.
  PutInt(file, level.numEntities);
  PutInt(file, level.frameNum);
  PutInt(file, level.startTime);
  PutInt(file, level.restartKind);
  Put(file, sizeof(level.teamScores), level.teamScores);
  Put(file, sizeof(level.teamFlags), level.teamFlags);
  PutInt(file, level.clientOrderCount);
  // The whole array is written whatever the count, so the block has a fixed size.
  Put(file, sizeof(level.clientOrder), level.clientOrder);
}

void ReadLevelValues(MemFile* file) {
  const int32_t numEntities = GetInt(file);
  // ENTITY_COUNT itself is accepted, since this is a count and not an index.
  if (numEntities < 0 || numEntities > ENTITY_COUNT)
    G_RefuseHistoryState("SV_LoadHistoryState: numEntities out of range (%i, MAX = %i)", numEntities, ENTITY_COUNT);
  level.numEntities = numEntities;
  level.frameNum = GetInt(file);
  level.startTime = GetInt(file);
  level.restartKind = GetInt(file);
  Get(file, sizeof(level.teamScores), level.teamScores);
  Get(file, sizeof(level.teamFlags), level.teamFlags);
  const int32_t orderCount = GetInt(file);
  // The order is read into a local, so that level.clientOrder changes after the count and the
  // entries in use have passed their checks.
  int32_t order[GAME_CLIENT_COUNT];
  Get(file, sizeof(order), order);
  if (orderCount < 0 || orderCount > GAME_CLIENT_COUNT)
    G_RefuseHistoryState("SV_LoadHistoryState: client order count out of range (%i, MAX = %i)", orderCount, GAME_CLIENT_COUNT);
  for (int32_t i = 0; i < orderCount; ++i)
    if (order[i] < 0 || order[i] >= GAME_CLIENT_COUNT)
      G_RefuseHistoryState("SV_LoadHistoryState: client order entry out of range (%i, MAX = %i)", order[i], GAME_CLIENT_COUNT);
  level.clientOrderCount = orderCount;
  std::memcpy(level.clientOrder, order, sizeof(order));
}

// The three 8-byte level values: the spare level word, the north direction (from the
// worldspawn entity) and the fog values; then the HUD pulse counter.
void ArchiveLevelWords(MemFile* file, bool writing) {
  // One struct serves both directions, so the order of the values cannot differ between writer and
  // reader. Its size is fixed at 8 + 8 + 8 = 24 bytes.
  struct Words {
    uint64_t word72;
    float north[2];
    float fog[2];
  } words{};
  static_assert(sizeof(Words) == 24);
  if (writing) {
    words.word72 = level.word72;
    words.north[0] = level.northCos;
    words.north[1] = level.northSin;
    words.fog[0] = level.fogValues[0];
    words.fog[1] = level.fogValues[1];
    Put(file, sizeof(words), &words);
    PutInt(file, level.hudPulseCounter);
    return;
  }
  Get(file, sizeof(words), &words);
  level.word72 = words.word72;
  level.northCos = words.north[0];
  level.northSin = words.north[1];
  level.fogValues[0] = words.fog[0];
  level.fogValues[1] = words.fog[1];
  level.hudPulseCounter = GetInt(file);
}

void WriteTriggers(MemFile* file) {
  PutInt(file, level.pendingTriggerCount);
  Put(file, static_cast<int32_t>(sizeof(TriggerActivation)) * level.pendingTriggerCount, level.pendingTriggers);
}

void ReadTriggers(MemFile* file) {
  const int32_t count = GetInt(file);
  // The count sizes the read into level.pendingTriggers, so it is checked before the
  // multiplication. The level's own count is set after the activations are in.
  if (count < 0 || count > LEVEL_TRIGGER_ACTIVATIONS)
    G_RefuseHistoryState("SV_LoadHistoryState: trigger count out of range (%i, MAX = %i)", count, LEVEL_TRIGGER_ACTIVATIONS);
  Get(file, static_cast<int32_t>(sizeof(TriggerActivation)) * count, level.pendingTriggers);
  level.pendingTriggerCount = count;
}

// The size comes from this host's definitions and is not stored in the stream. G_PreLoadGame has
// already compared the global count with the old host's.
int32_t LevelOmnvarBytes() { return Omnvar_GetGlobalCount() * static_cast<int32_t>(sizeof(OmnvarEntry)); }

void ArchiveLevelOmnvars(MemFile* file, bool writing) {
  OmnvarEntry* values = G_GetGlobalOmnvarValues();
  const int32_t bytes = LevelOmnvarBytes();
  if (!values) {
    // No game runs: the block keeps its size so that the reader stays in step.
    static uint8_t zeros[OMNVAR_MAX_DEFS * sizeof(OmnvarEntry)];
    if (writing) Put(file, bytes, zeros);
    else Get(file, bytes, zeros);
    return;
  }
  if (writing) Put(file, bytes, values);
  else Get(file, bytes, values);
}

void WriteGameConfigstrings(MemFile* file) {
  char text[HISTORY_CONFIGSTRING_MAX];
  for (int32_t index : HISTORY_GAME_CONFIGSTRINGS) {
    // The reader skips the same indices, and no number is written beside a string. Both loops must
    // keep the same list and the same test.
    if (NCS_IsConstStringIndex(index)) continue;
    SV_GetConfigstring(index, text, sizeof(text));
    G_SaveWriteString(text, HISTORY_CONFIGSTRING_MAX, file);
  }
}

void ReadGameConfigstrings(MemFile* file) {
  char text[HISTORY_CONFIGSTRING_MAX];
  for (int32_t index : HISTORY_GAME_CONFIGSTRINGS) {
    if (NCS_IsConstStringIndex(index)) continue;
    G_SaveReadString(text, HISTORY_CONFIGSTRING_MAX, file);
    SV_SetConfigstring(index, text);
  }
}

// --- Sentients, threat bias, sight lines, turrets -----------------------------------------

void WriteSentients(MemFile* file) {
  // Every slot is visited and writes one byte, so position identifies the sentient and no index is
  // needed. An unused slot costs that byte alone.
  for (Sentient& s : g_sentients) {
    PutByte(file, s.inUse);
    if (!s.inUse) continue;
    Sentient copy = s;
    copy.ai = nullptr;  // no address leaves the process
    WriteField1(kSentientFields, &s, &copy, sizeof(Sentient), file);
  }
}

void ReadSentients(MemFile* file) {
  for (Sentient& s : g_sentients) {
    const uint8_t inUse = GetByte(file);
    if (inUse) {
      ReadField(kSentientFields, &s, sizeof(Sentient), file);
      s.ai = nullptr;  // bound again by its owner's AI state
    }
    // Set after ReadField, which has just overwritten the whole record, this member included. An
    // unused slot has its flag cleared without its record being read.
    s.inUse = inUse;
  }
}

void WriteThreatBias(MemFile* file) {
  ThreatBiasGroups copy = g_threatBiasGroups;
  WriteField1(kThreatBiasFields, &g_threatBiasGroups, &copy, sizeof(ThreatBiasGroups), file);
}

void ReadThreatBias(MemFile* file) {
  static ThreatBiasGroups loaded;
  // The staging table is static, so it may still hold strings from an earlier read that was cut
  // off. They are released before the bytes are reset; clearing first would lose the references.
  G_ReleaseSaveFields(kThreatBiasFields, &loaded);
  loaded = {};
  ReadField(kThreatBiasFields, &loaded, sizeof(ThreatBiasGroups), file);
  // 0 before the groups were ever reset (a level without sentients).
  if (loaded.count < 0 || loaded.count > THREAT_BIAS_GROUP_MAX) {
    const int32_t count = loaded.count;
    G_ReleaseSaveFields(kThreatBiasFields, &loaded);
    G_RefuseHistoryState("SV_LoadHistoryState: threat bias group count out of range (%i, MAX = %i)", count, THREAT_BIAS_GROUP_MAX);
  }
  // The live strings are released before the copy overwrites them. The staged table is then zeroed
  // without a release, because its references have moved to the live one and the next load would
  // otherwise release them again.
  G_ReleaseSaveFields(kThreatBiasFields, &g_threatBiasGroups);
  std::memcpy(&g_threatBiasGroups, &loaded, sizeof(loaded));
  std::memset(&loaded, 0, sizeof(loaded));  // the strings now belong to the live table
}

void WriteSightLines(MemFile* file) {
  const AISightLines* lines = AISightLines_Get();
  // Without a list the count goes out as 0, but the state word still follows, so the block keeps
  // its shape.
  const int32_t count = lines ? lines->count : 0;
  PutInt(file, count);
  for (int32_t i = 0; i < count; ++i) PutInt(file, lines->entities[i]);
  PutInt(file, static_cast<int32_t>(AISightLines_GetState()));
}

// Read whole and checked before the list changes: the entities must be the level's.
void ReadSightLines(MemFile* file) {
  const int32_t count = GetInt(file);
  if (count < 0 || count > AI_SIGHT_LINE_MAX) G_RefuseHistoryState("%s", kCorrupted);
  int32_t entities[AI_SIGHT_LINE_MAX] = {};
  for (int32_t i = 0; i < count; ++i) {
    entities[i] = GetInt(file);
    // This test relies on ReadLevelValues having restored level.numEntities earlier in the load.
    if (entities[i] < 0 || entities[i] >= level.numEntities) G_RefuseHistoryState("%s", kCorrupted);
  }
  const uint32_t state = static_cast<uint32_t>(GetInt(file));
  if (file->error) G_RefuseHistoryState("%s", kCorrupted);
  AISightLines_Restore(count, entities, state);
}

void WriteTurrets(MemFile* file) {
  for (TurretInfo& t : g_turrets) {
    // The slot flag takes four bytes here, not one as for sentients, and the reader accepts
    // nothing but 0 and 1.
    PutInt(file, t.inUse ? 1 : 0);
    if (!t.inUse) continue;
    TurretInfo copy = t;
    WriteField1(g_turretSaveFields, &t, &copy, sizeof(TurretInfo), file);
  }
}

void ReadTurrets(MemFile* file) {
  for (TurretInfo& t : g_turrets) {
    const int32_t inUse = GetInt(file);
    if (inUse != 0 && inUse != 1) G_RefuseHistoryState("SV_LoadHistoryState: bad turret slot word (%i)", inUse);
    if (inUse) ReadField(g_turretSaveFields, &t, sizeof(TurretInfo), file);
    // The read has just replaced the whole record, so the checked slot word is stored last and is
    // what decides whether the slot is in use.
    t.inUse = static_cast<uint8_t>(inUse);
  }
}

// --- Marks and objectives -----------------------------------------------------------------

void WriteMarkSets(MemFile* file) {
  for (const EntityMarkSet& set : level.entityMarkSets) {
    // A set needs both a client and a positive reference count to be written. With either missing
    // it comes back as an empty set.
    const bool used = set.clientMask != 0 && set.refCount > 0;
    PutByte(file, used ? 1 : 0);
    if (!used) continue;
    PutInt(file, set.refCount);
    PutInt(file, static_cast<int32_t>(set.clientMask));
    Put(file, sizeof(set.values), set.values);
    Put(file, sizeof(set.flags), set.flags);
  }
}

void ReadMarkSets(MemFile* file) {
  for (EntityMarkSet& set : level.entityMarkSets) {
    // The set is cleared before its flag is read, so a set the archive marks unused ends up empty
    // whatever it held before.
    set = {};
    if (!GetByte(file)) continue;
    set.refCount = GetInt(file);
    set.clientMask = static_cast<uint32_t>(GetInt(file));
    Get(file, sizeof(set.values), set.values);
    Get(file, sizeof(set.flags), set.flags);
  }
}

void WriteObjectives(MemFile* file) {
  // A sparse list: the number, then the record, for each objective with a nonzero state.
  for (int32_t i = 0; i < LEVEL_OBJECTIVE_COUNT; ++i) {
    if (!level.objectives[i].state) continue;
    PutInt(file, i);
    Put(file, sizeof(Objective), &level.objectives[i]);
  }
  PutInt(file, kListEnd);
}

void ReadObjectives(MemFile* file) {
  int32_t n = 0;
  // Slots the list does not name are left as they are. G_LoadHistoryState zeroes the objectives
  // beforehand when it releases the level.
  while (NextListNumber(file, LEVEL_OBJECTIVE_COUNT, &n, "SV_LoadHistoryState: objectivenum out of range (%i, MAX = %i)"))
    Get(file, sizeof(Objective), &level.objectives[n]);
}

// --- Entities -----------------------------------------------------------------------------

void WriteEntity(const gentity* ent, MemFile* file) {
  static gentity copy;
  std::memcpy(static_cast<void*>(&copy), ent, sizeof(gentity));
  // The link is an address in this process and is cleared in the copy, so the live entity keeps
  // its own. ReadEntities sets it to null as well.
  copy.nextReleased = nullptr;
  WriteField1(g_entitySaveFields, ent, &copy, sizeof(gentity), file);
}

void WriteEntities(MemFile* file) {
  // Walks the full table instead of stopping at level.numEntities. Each record carries its number,
  // so gaps between live entities cost nothing.
  for (int32_t n = 0; n < ENTITY_COUNT; ++n) {
    if (!g_entities[n].isLive) continue;
    PutInt(file, n);
    WriteEntity(&g_entities[n], file);
  }
  PutInt(file, kListEnd);
}

// The world's sectors were cleared with the level: a loaded entity is linked again at the end.
void ReadEntities(MemFile* file, bool* linked) {
  int32_t n = 0;
  while (NextListNumber(file, ENTITY_COUNT, &n, "SV_LoadHistoryState: entitynum out of range (%i, MAX = %i)")) {
    gentity* ent = &g_entities[n];
    ReadField(g_entitySaveFields, ent, sizeof(gentity), file);
    ent->nextReleased = nullptr;
    // The saved flag is noted and then cleared, since the entity is in no sector yet and must not
    // claim to be. SV_LoadHistoryState links the noted ones after the models are restored.
    linked[n] = ent->world.linked != 0;
    ent->world.linked = 0;
  }
}

// The 32 AI records are the bad places.
void WriteAIRecords(MemFile* file) {
  // All 32 slots are written, a missing bad place as zeros, so position identifies the slot and
  // the block has a fixed size.
  for (int32_t i = 0; i < kAIRecordCount; ++i) {
    AIRecordHead head{};
    AIRecordBody body{};
    if (const BadPlace* b = BadPlace_Get(i)) {
      head = {b->expireTime, b->lastEventTime, b->name, b->kind, b->teams, b->filter, 0};
      if (b->kind == BAD_PLACE_ARC) body.arc = b->arc;
      if (b->kind == BAD_PLACE_VOLUME) {
        body.volume.ent = b->volume.ent;
        body.volume.radius = b->volume.radius;
      }
    }
    AIRecordHead headCopy = head;
    WriteField1(kAIRecordHeadFields, &head, &headCopy, sizeof(head), file);
    AIRecordBody bodyCopy = body;
    // The table must follow the kind. Offset 0 holds an entity pointer for a volume but a float
    // for an arc, and converting the float as an entity would ruin it.
    WriteField1(head.kind == BAD_PLACE_VOLUME ? kAIRecordVolumeFields : kNoFields, &body, &bodyCopy, sizeof(body), file);
  }
}

bool ArcIsSound(const BadPlaceArc& arc) {
  // A NaN or infinity in any of the seven floats rejects the arc. The radius and half height must
  // also not be negative, while the yaw angles may be any finite number.
  const float values[] = {arc.origin[0], arc.origin[1], arc.origin[2], arc.radius, arc.halfHeight, arc.yawStart, arc.yawEnd};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return arc.radius >= 0.0f && arc.halfHeight >= 0.0f;
}

// All 32 are read and checked before any bad place changes; then the level's bad places are
// replaced and every used one marks its links again.
void ReadAIRecords(MemFile* file) {
  static BadPlace loaded[kAIRecordCount];
  std::memset(static_cast<void*>(loaded), 0, sizeof(loaded));
  // Staged names hold string references, so every way out through an error has to pass here before
  // the staging array is cleared.
  auto releaseLoaded = [] {
    for (BadPlace& b : loaded)
      if (b.name) ScrStr_Release(b.name);
    std::memset(static_cast<void*>(loaded), 0, sizeof(loaded));
  };
  for (int32_t i = 0; i < kAIRecordCount; ++i) {
    AIRecordHead head{};
    AIRecordBody body{};
    try {
      ReadField(kAIRecordHeadFields, &head, sizeof(head), file);
      // The name is handed to the staging array at once, so that the catch below can release it if
      // the kind check or the body read throws.
      loaded[i].name = head.name;
      // The kind picks the field table for the body, so it is checked before that read.
      if (head.kind > BAD_PLACE_GLOBAL) G_RefuseHistoryState("%s", kCorrupted);
      ReadField(head.kind == BAD_PLACE_VOLUME ? kAIRecordVolumeFields : kNoFields, &body, sizeof(body), file);
    } catch (...) {
      releaseLoaded();
      throw;
    }
    BadPlace& b = loaded[i];
    b.expireTime = head.expireTime;
    b.lastEventTime = head.lastEventTime;
    b.kind = head.kind;
    b.teams = head.teams;
    b.filter = head.filter;
    bool sound = true;
    if (head.kind == BAD_PLACE_FREE) {
      // A free entry carries nothing.
      if (b.name) ScrStr_Release(b.name);
      // Resetting the entry also clears the name just released, so releaseLoaded cannot release it
      // a second time after a later failure.
      b = {};
    } else if (head.kind == BAD_PLACE_ARC) {
      b.arc = body.arc;
      sound = ArcIsSound(body.arc);
    } else if (head.kind == BAD_PLACE_VOLUME) {
      gentity* ent = body.volume.ent;
      // The pointer is turned back into a number, a null one into -1, which fails the range test.
      // The volume's entity must be live by now, so ReadEntities has to run before this.
      const int32_t n = ent ? static_cast<int32_t>(ent - g_entities) : -1;
      sound = n >= 0 && n < level.numEntities && ent->isLive && std::isfinite(body.volume.radius) &&
              body.volume.radius >= 0.0f;
      b.volume.ent = ent;
      b.volume.radius = body.volume.radius;
    }
    if (!sound || file->error) {
      // Release comes first because the refusal does not return.
      releaseLoaded();
      G_RefuseHistoryState("%s", kCorrupted);
    }
  }
  // Everything has been checked by this point. The old bad places go first; each new one is stored
  // before it is marked, because the marking is given just the slot number.
  BadPlace_RemoveAll();
  for (int32_t i = 0; i < kAIRecordCount; ++i) {
    BadPlace_Store(i, &loaded[i]);
    if (loaded[i].kind != BAD_PLACE_FREE) BadPlace_Mark(i, 1);
  }
  // The names now belong to the live entries.
  std::memset(static_cast<void*>(loaded), 0, sizeof(loaded));
}

// --- Path-node state ----------------------------------------------------------------------

void WritePathNodeState(MemFile* file) {
  // A map without path data writes a count of 0 and no records.
  const int32_t count = PathNode_GetData() ? PathNode_GetSpawnedCount() : 0;
  PutInt(file, count);
  for (int32_t i = 0; i < count; ++i) {
    const pathnode* node = PathNode_FromIndex(i);
    NodeUseRecord use{};
    // The shift by one frees 0 for an unclaimed node: sentient 4 is stored as 5, and an index of
    // -1 as 0.
    use.owner = static_cast<uint32_t>(EntHandle_GetSentientIndex(&node->owner) + 1);
    use.freeTime = node->freeTime;
    use.teamBanTime[0] = node->teamBanTime[0];
    use.teamBanTime[1] = node->teamBanTime[1];
    use.teamPathTime[0] = node->teamPathTime[0];
    use.teamPathTime[1] = node->teamPathTime[1];
    use.claimGroupUsers = node->claimGroupUsers;
    use.pathUseCount = node->pathUseCount;
    use.botFlags = node->botFlags;
    use.markCount = node->markCount;
    // The handle's place in the handle table stays behind: the record carries the index.
    NodeUseRecord copy = use;
    WriteField1(kNoFields, &use, &copy, sizeof(use), file);
  }
}

// Read whole and checked (the same map's node count, owners among the sentients) before any
// node changes.
void ReadPathNodeState(MemFile* file) {
  const int32_t count = GetInt(file);
  const int32_t own = PathNode_GetData() ? PathNode_GetSpawnedCount() : 0;
  // Records carry no node number and are matched by position, so the count must equal this map's
  // exactly.
  if (count != own || count < 0) G_RefuseHistoryState("%s", kCorrupted);
  static NodeUseRecord loaded[PATH_NODE_MAX];
  if (count > PATH_NODE_MAX) G_RefuseHistoryState("%s", kCorrupted);
  for (int32_t i = 0; i < count; ++i) {
    ReadField(kNoFields, &loaded[i], sizeof(NodeUseRecord), file);
    // The stored owner is one above the index, so SENTIENT_COUNT itself is still a valid value
    // here and names the last sentient.
    if (loaded[i].owner > static_cast<uint32_t>(SENTIENT_COUNT) || file->error) G_RefuseHistoryState("%s", kCorrupted);
  }
  for (int32_t i = 0; i < count; ++i) {
    pathnode* node = PathNode_FromIndex(i);
    const NodeUseRecord& use = loaded[i];
    // The owner is set through the handle function rather than by copying bytes. A stored 5 claims
    // the node for sentient 4, and a stored 0 passes -1. The sentients have been read before this.
    EntHandle_SetSentient(&node->owner, static_cast<int32_t>(use.owner) - 1);
    node->freeTime = use.freeTime;
    node->teamBanTime[0] = use.teamBanTime[0];
    node->teamBanTime[1] = use.teamBanTime[1];
    node->teamPathTime[0] = use.teamPathTime[0];
    node->teamPathTime[1] = use.teamPathTime[1];
    node->claimGroupUsers = use.claimGroupUsers;
    node->pathUseCount = use.pathUseCount;
    node->botFlags = use.botFlags;
    node->markCount = use.markCount;
  }
}

// --- Animation records of clients and agents ----------------------------------------------

struct SavedChannel {
  AnimChannel channel;  // animInfo holds the row index + 1
};

ClientAnimInfo* AnimRecordOf(int32_t number) {
  // Answers null without an animation context or for a number outside the table. The writer then
  // sends an empty record, and ApplyActorAnimRecord drops what was read.
  if (!BG_GetContext() || number < 0 || number >= MAX_CLIENT_ANIM_INFOS) return nullptr;
  return BG_GetClientAnimInfo(number);
}

// Everything from victimSwitch to the end of the record travels as plain bytes. Members before it,
// apart from legs and torso, are not in the stream and read back as zero, so the order of the
// members in ClientAnimInfo matters here.
constexpr size_t kAnimPlainStart = offsetof(ClientAnimInfo, victimSwitch);
constexpr size_t kAnimPlainSize = sizeof(ClientAnimInfo) - kAnimPlainStart;

void WriteAnimChannel(const AnimChannel& channel, MemFile* file) {
  AnimChannel copy = channel;
  uint64_t row = 0;
  const AnimScriptData* data = BG_GetContext() ? BG_GetAnimScriptData() : nullptr;
  // The pointer into the animation table becomes a row number plus one: row 7 is stored as 8. A
  // null pointer, or one outside the table, becomes 0.
  if (channel.animInfo && data) {
    const ptrdiff_t index = channel.animInfo - data->animations;
    if (index >= 0 && index < static_cast<ptrdiff_t>(data->numAnimations)) row = static_cast<uint64_t>(index) + 1;
  }
  // The 8-byte row number takes the pointer's place in the copy, so no address is written and the
  // channel keeps its size.
  std::memcpy(&copy.animInfo, &row, sizeof(row));
  Put(file, sizeof(copy), &copy);
}

void ReadAnimChannel(AnimChannel* channel, MemFile* file) {
  Get(file, sizeof(AnimChannel), channel);
  uint64_t row = 0;
  std::memcpy(&row, &channel->animInfo, sizeof(row));
  // After the read this member holds a row number, not an address. It is cleared before the
  // checks, so a refusal leaves no false pointer behind.
  channel->animInfo = nullptr;
  const AnimScriptData* data = BG_GetContext() ? BG_GetAnimScriptData() : nullptr;
  if (!row) return;
  // A row equal to numAnimations is valid, because the stored number is one above the index: 8
  // leads to animations[7].
  if (!data || row > data->numAnimations) G_RefuseHistoryState("SV_LoadHistoryState: animation out of range (%llu)", static_cast<unsigned long long>(row));
  channel->animInfo = &data->animations[row - 1];
}

void WriteActorAnimRecord(int32_t number, MemFile* file) {
  static ClientAnimInfo none;
  const ClientAnimInfo* ci = AnimRecordOf(number);
  // Without a record, zeros of the same size are written, so the stream has the same shape for
  // every actor.
  if (!ci) ci = &none;
  WriteAnimChannel(ci->legs, file);
  WriteAnimChannel(ci->torso, file);
  Put(file, kAnimPlainSize, reinterpret_cast<const uint8_t*>(ci) + kAnimPlainStart);
}

// The record's parts and plain bytes read aside, without a tree.
void ReadActorAnimRecordAside(MemFile* file, ClientAnimInfo* out) {
  // The record is cleared first, so the members that are not in the stream, the tree among them,
  // have a known value of zero.
  std::memset(static_cast<void*>(out), 0, sizeof(ClientAnimInfo));
  ReadAnimChannel(&out->legs, file);
  ReadAnimChannel(&out->torso, file);
  Get(file, kAnimPlainSize, reinterpret_cast<uint8_t*>(out) + kAnimPlainStart);
}

void ApplyActorAnimRecord(int32_t number, const ClientAnimInfo& read) {
  ClientAnimInfo* ci = AnimRecordOf(number);
  if (!ci) return;
  // The live tree is kept across the copy, since the record read aside has none. The flags set
  // after it ask for the model to be rebuilt and the tree cleared, so the old tree's state is not
  // carried into the restored record.
  XAnimTree* tree = ci->animTree;
  std::memcpy(static_cast<void*>(ci), &read, sizeof(ClientAnimInfo));
  ci->animTree = tree;
  ci->clientNumber = number;
  ci->modelValid = 1;
  ci->rebuildModel = 1;
  ci->clearTree = 1;
  // The mode flag follows the entity's anim word; an agent's tree is its anim set's again.
  G_RestoreAnimClassRecord(&g_entities[number]);
}

void ReadActorAnimRecord(int32_t number, MemFile* file) {
  static ClientAnimInfo read;
  // A client's record is applied as soon as it is read. Agents use the two steps separately,
  // because theirs must wait until every AI block has been checked.
  ReadActorAnimRecordAside(file, &read);
  ApplyActorAnimRecord(number, read);
}

// --- Clients ------------------------------------------------------------------------------

int32_t ClientOmnvarBytes() {
  // The block never exceeds the room one client has in level.clientOmnvars. Both ends reach the
  // same size, because the header check compares the client omnvar counts.
  const int32_t bytes = Omnvar_GetClientCount() * static_cast<int32_t>(sizeof(OmnvarEntry));
  const int32_t room = CLIENT_OMNVAR_WORDS * 4;
  return bytes < room ? bytes : room;
}

void WriteClient(int32_t n, MemFile* file) {
  static GameClient copy;
  const GameClient* client = &g_clients[n];
  std::memcpy(static_cast<void*>(&copy), client, sizeof(GameClient));
  // The weapon-animation tables are rebuilt by the weapon code after loading.
  std::memset(copy.playerState.weaponAnimTables, 0, sizeof(copy.playerState.weaponAnimTables));
  // The pointer is cleared in the copy; ReadClients points it at the new host's own storage. The
  // lobby team on the next line also goes into the copy alone, so the running client is not
  // changed by saving.
  copy.session.omnvarBlock = nullptr;
  if (SV_ClientTeamFromLobby(n)) copy.session.netInfo.team = SV_GetClientLobbyTeam(n);
  WriteField1(g_clientSaveFields, client, &copy, sizeof(GameClient), file);
  static const uint8_t zeros[CLIENT_OMNVAR_WORDS * 4] = {};
  const void* omnvars = level.clientOmnvars ? static_cast<const void*>(level.clientOmnvars + n * CLIENT_OMNVAR_WORDS)
                                            : static_cast<const void*>(zeros);
  // Without omnvar storage the same number of zero bytes is written, so the reader stays in step.
  Put(file, ClientOmnvarBytes(), omnvars);
}

void WriteClients(MemFile* file) {
  char userinfo[SV_USERINFO_SIZE];
  char kept[HISTORY_USERINFO_MAX];
  for (int32_t n = 0; n < GAME_CLIENT_COUNT; ++n) {
    // Only clients with a nonzero connect state are listed. An entry is the number, the record,
    // the omnvars, a byte telling whether userinfo follows, that text if so, and the animation
    // record.
    if (!g_clients[n].session.connectState) continue;
    PutInt(file, n);
    WriteClient(n, file);
    userinfo[0] = 0;
    // The game may hold more clients than the server has slots, so the server is asked only for
    // slots it has. Otherwise the string stays empty and the flag byte is 0.
    if (n < SV_GetClientCount()) SV_GetUserinfo(n, userinfo, sizeof(userinfo));
    PutByte(file, userinfo[0] ? 1 : 0);
    if (userinfo[0]) {
      G_HistoryUserinfo(userinfo, kept, sizeof(kept));
      const int32_t length = static_cast<int32_t>(std::strlen(kept));
      PutInt(file, length);
      Put(file, length, kept);
    }
    WriteActorAnimRecord(n, file);
  }
  PutInt(file, kListEnd);
}

void ReadClients(MemFile* file, uint8_t flagByte) {
  // Client numbers from the archive index both the game's clients and the server's slots, so the
  // smaller of the two counts is the limit.
  const int32_t serverClients = SV_GetClientCount() < GAME_CLIENT_COUNT ? SV_GetClientCount() : GAME_CLIENT_COUNT;
  for (;;) {
    const int32_t n = GetInt(file);
    if (n == kListEnd) break;
    if (n < 0 || n >= serverClients) G_RefuseHistoryState("SV_LoadHistoryState: clientnum out of range");
    GameClient* client = &g_clients[n];
    ReadField(g_clientSaveFields, client, sizeof(GameClient), file);
    // ReadField has just overwritten the session, so its pointer is set again before the omnvars
    // are read through it.
    client->session.omnvarBlock = level.clientOmnvars ? level.clientOmnvars + n * CLIENT_OMNVAR_WORDS : nullptr;
    static uint8_t discard[CLIENT_OMNVAR_WORDS * 4];
    // Without storage the bytes are read into a scratch buffer, because the entry's next parts can
    // be reached only by passing them.
    Get(file, ClientOmnvarBytes(), client->session.omnvarBlock ? client->session.omnvarBlock : discard);
    if (ServerClient* slot = SV_GetClient(n)) slot->entity = &g_entities[n];
    if (GetByte(file)) {
      const int32_t length = GetInt(file);
      // A length equal to HISTORY_USERINFO_MAX is refused, since the terminator written at
      // text[length] needs the last byte.
      if (length < 0 || length >= HISTORY_USERINFO_MAX)
        G_RefuseHistoryState("SV_LoadHistoryState: userinfo length out of range (%i, MAX = %i)", length, HISTORY_USERINFO_MAX);
      char text[HISTORY_USERINFO_MAX];
      Get(file, length, text);
      text[length] = 0;
      char kept[HISTORY_USERINFO_MAX];
      // The text is filtered again on this side, so a key outside the list cannot reach the
      // server's userinfo even if the archive holds it.
      G_HistoryUserinfo(text, kept, sizeof(kept));
      SV_SetUserinfo(n, kept);
    }
    std::memset(&g_clientNames[n], 0, sizeof(ClientNameRecord));
    g_clientNames[n].clientNum = n;
    ReadActorAnimRecord(n, file);
    // A nonzero flag byte runs the normal userinfo update. Otherwise the view angles become the
    // offsets: with a view yaw of 90 the offset is 90, so a command yaw starting at 0 still means
    // 90.
    if (flagByte) {
      G_UserinfoChanged(n);
    } else {
      // The client's commands start again from the new host: its view stays where it was.
      PlayerState* ps = &client->playerState;
      for (int32_t i = 0; i < 3; ++i) ps->angleOffsets[i] = ps->viewAngles[i];
    }
  }
}

// --- AI states of agents and bots ---------------------------------------------------------

// The two blocks of an AI state: the brain (or the agent AI's shorter one) and the profile.
void WriteAIStateBlocks(const AIState* ai, MemFile* file) {
  static uint8_t brain[AI_BRAIN_BLOCK];
  static uint8_t profile[AI_PROFILE_BLOCK];
  Bot_WriteArchive(ai, brain, profile);
  // The brain's size depends on the kind of AI and is not written here. The reader has to know the
  // kind beforehand, which is why WriteAgents sends its flag byte first; client bots are read with
  // the full brain size.
  Put(file, Bot_ArchiveBrainSize(ai), brain);
  Put(file, static_cast<int32_t>(AI_PROFILE_BLOCK), profile);
}

struct AIStateBlocks {
  // Both buffers have the largest size they may need; brainSize tells how much of the brain is
  // filled, and it goes to the check and to the final read.
  uint8_t brain[AI_BRAIN_BLOCK];
  uint8_t profile[AI_PROFILE_BLOCK];
  int32_t brainSize;
};

// Reads both blocks aside; a block cut short is a corrupted archive.
void ReadAIStateBlocks(MemFile* file, bool agentAI, AIStateBlocks* out) {
  out->brainSize = static_cast<int32_t>(agentAI ? AI_AGENT_AI_BLOCK : AI_BRAIN_BLOCK);
  Get(file, out->brainSize, out->brain);
  Get(file, static_cast<int32_t>(AI_PROFILE_BLOCK), out->profile);
  if (file->error) G_RefuseHistoryState("%s", kCorrupted);
}

// A block binds the AI state of its own entity and that entity's sentient, nothing else.
void CheckAIBinding(const AIStateBlocks& blocks, int32_t entityNumber) {
  int64_t entity = 0, sentient = 0;
  // The archive names both by number plus one, so entity 20 must appear as 21, and an entity
  // without a sentient needs a 0. Entities and sentients have to be restored before this
  // comparison means anything.
  std::memcpy(&entity, blocks.brain + offsetof(AIStateHead, entity), sizeof(entity));
  std::memcpy(&sentient, blocks.brain + offsetof(AIStateHead, sentient), sizeof(sentient));
  const Sentient* own = g_entities[entityNumber].sentientRec;
  const int64_t ownSentient = own ? Sentient_GetIndex(own) + 1 : 0;
  if (entity != entityNumber + 1 || sentient != ownSentient) G_RefuseHistoryState("%s", kCorrupted);
}

// The bot brain's two pointers into its player's records survive the read; an agent AI's
// handles are let go before the record takes the bot brain's layout.
void BindBotBrain(AIState* ai, PlayerState* ps, UserCmd* cmd) {
  // The agent AI and the bot brain share the record's memory, so the handles are cleared through
  // their own function while the old layout is still in force. Written over, they would stay
  // registered at an address that then holds brain data.
  if (ai->agentAIMark) {
    EntHandle_Set(&ai->agentAI.goalEntity, nullptr);
    EntHandle_Set(&ai->agentAI.lookTarget, nullptr);
    ai->agentAIMark = 0;
  }
  // Both callers do this just before Bot_ReadArchive, so the brain points at the live player state
  // and command of its own agent or client.
  ai->brain.ps = ps;
  ai->brain.cmd = cmd;
}

// --- Agents -------------------------------------------------------------------------------

void WriteAgents(MemFile* file) {
  static Agent copy;
  for (int32_t a = 0; a < AGENT_COUNT; ++a) {
    const Agent* agent = &g_agents[a];
    // NoEntityNumber marks a slot without an agent, and such a slot is left out of the list.
    if (agent->state.entityNumber == NoEntityNumber) continue;
    PutInt(file, a);
    std::memcpy(static_cast<void*>(&copy), agent, sizeof(Agent));
    std::memset(copy.ps.weaponAnimTables, 0, sizeof(copy.ps.weaponAnimTables));
    WriteField1(kAgentFields, agent, &copy, sizeof(Agent), file);
    const AIState* ai = Agent_GetAIStateBySlot(a);
    // Tells the reader which of the two brain sizes follows.
    PutByte(file, ai->agentAIMark ? 1 : 0);
    WriteAIStateBlocks(ai, file);
    WriteActorAnimRecord(agent->state.entityNumber, file);
  }
  PutInt(file, kListEnd);
}

// What the list holds for one agent, read aside.
struct StagedAgent {
  Agent record;
  AIStateBlocks blocks;
  ClientAnimInfo anim;
  int32_t slot;
  uint8_t usesAgentAI;
};

// Every agent's record, AI state and animation record are read aside and checked, and the
// bots' AI states after them; only when every AI block holds does any agent or bot change
// (ApplyAgents, ApplyBots), so that a refusal leaves each as it was.
StagedAgent s_stagedAgents[AGENT_COUNT];
// Counts the staged entries that may hold strings or handles. ReleaseStagedAgents and ApplyAgents
// both bring it back to 0.
int32_t s_stagedAgentCount;

void ReleaseStagedAgents() {
  // Gives back what the staged records took from the script strings and handles. With the count at
  // 0 it does nothing, so it may also be called when the failure came before the first agent.
  for (int32_t k = 0; k < s_stagedAgentCount; ++k) G_ReleaseSaveFields(kAgentFields, &s_stagedAgents[k].record);
  s_stagedAgentCount = 0;
}

void StageAgents(MemFile* file) {
  const int32_t slots = level.maxAgents < AGENT_COUNT ? level.maxAgents : AGENT_COUNT;
  StagedAgent* staged = s_stagedAgents;
  // A reference to the file-level count, so that the cleanup after an exception sees how far the
  // staging got.
  int32_t& count = s_stagedAgentCount;
  count = 0;
  for (;;) {
    const int32_t a = GetInt(file);
    if (a == kListEnd) break;
    if (a < 0 || a >= slots) G_RefuseHistoryState("SV_LoadHistoryState: agentnum out of range");
    for (int32_t k = 0; k < count; ++k)
      if (staged[k].slot == a) G_RefuseHistoryState("%s", kCorrupted);  // one entry per agent
    // The entry is counted before its fields are read and its record is zeroed right after. If the
    // read throws halfway, the release covers this entry too and finds zeros in the members not
    // yet read.
    StagedAgent& in = staged[count++];
    std::memset(static_cast<void*>(&in.record), 0, sizeof(in.record));
    in.slot = a;
    ReadField(kAgentFields, &in.record, sizeof(Agent), file);
    const int32_t n = in.record.state.entityNumber;
    // An agent's slot fixes its entity: slot 2 must name ENTITY_FIRST_AGENT + 2. This equality is
    // also what makes n fit to index g_entities below.
    if (n != ENTITY_FIRST_AGENT + a) G_RefuseHistoryState("SV_LoadHistoryState: agent %i names entity %i", a, n);
    in.usesAgentAI = GetByte(file);
    if (in.usesAgentAI > 1) G_RefuseHistoryState("%s", kCorrupted);
    // The agent AI drives the agents in anim-class mode and only those: a byte that says
    // otherwise would read one layout as the other.
    if (in.usesAgentAI != (G_EntityAnimWord(&g_entities[n]) & ANIMSTATE_BY_CLASS))
      G_RefuseHistoryState("%s", kCorrupted);
    ReadAIStateBlocks(file, in.usesAgentAI == 1, &in.blocks);
    CheckAIBinding(in.blocks, n);
    Bot_CheckArchive(in.blocks.brain, in.blocks.brainSize, in.blocks.profile);
    ReadActorAnimRecordAside(file, &in.anim);
    if (file->error) G_RefuseHistoryState("%s", kCorrupted);
  }
}

void ApplyAgents() {
  for (int32_t k = 0; k < s_stagedAgentCount; ++k) {
    StagedAgent& in = s_stagedAgents[k];
    const int32_t a = in.slot;
    const int32_t n = ENTITY_FIRST_AGENT + a;
    Agent* agent = &g_agents[a];
    AIState* ai = Agent_GetAIStateBySlot(a);
    // The binding must come before Bot_ReadArchive, which fills the record in the bot brain's
    // layout. An agent AI keeps its own layout and is not bound.
    if (!in.usesAgentAI) BindBotBrain(ai, &agent->ps, &agent->cmd);
    Bot_ReadArchive(ai, in.blocks.brain, in.blocks.brainSize, in.blocks.profile);
    // The AI-event listeners are not archived: a bot-brain agent listens again.
    if (!in.usesAgentAI) Bot_SubscribeEvents(ai);
    // Handles are registered by their address: move their targets, not their bytes.
    gentity* useEntity = EntHandle_Get(&in.record.useEntity);
    // Clearing the staged handle through EntHandle_Set takes it off the books before its bytes are
    // copied to another address.
    EntHandle_Set(&in.record.useEntity, nullptr);
    // The agent's old string and handle are let go before the copy overwrites them.
    G_ReleaseSaveFields(kAgentFields, agent);
    std::memcpy(static_cast<void*>(agent), &in.record, sizeof(Agent));
    // The copied handle bytes belonged to the staged address, so they are reset, and the target is
    // set again at the agent's own address.
    agent->useEntity = {};
    EntHandle_Set(&agent->useEntity, useEntity);
    std::memset(static_cast<void*>(&in.record), 0, sizeof(in.record));  // its string is the agent's now
    // The slot entry is filled from the computed entity number, which the staging has already
    // matched with the record.
    g_agentSlots[a].entityNumber = n;
    g_agentSlots[a].entity = &g_entities[n];
    ApplyActorAnimRecord(n, in.anim);
  }
  s_stagedAgentCount = 0;
}

// --- Bots and animated models -------------------------------------------------------------

void WriteBotStates(MemFile* file) {
  const bool enabled = BG_BotsEnabled();
  PutByte(file, enabled ? 1 : 0);
  if (!enabled) return;
  const int32_t count = SV_GetClientCount() < GAME_CLIENT_COUNT ? SV_GetClientCount() : GAME_CLIENT_COUNT;
  for (int32_t n = 0; n < count; ++n) {
    const ServerClient* c = SV_GetClient(n);
    // A bot that is not yet active, and any client that is not a bot, is left out.
    if (!c || c->state != CS_ACTIVE || c->botKind != CLIENT_BOT) continue;
    PutByte(file, static_cast<uint8_t>(n));
    WriteAIStateBlocks(Bot_GetClientAIState(c), file);
  }
  PutByte(file, kBotListEnd);
}

// Unlike a staged agent, this holds only copied bytes and a number, no strings or handles. A
// refused load therefore has nothing to release here.
struct StagedBot {
  AIStateBlocks blocks;
  uint8_t number;
};
StagedBot s_stagedBots[GAME_CLIENT_COUNT];
int32_t s_stagedBotCount;

// Every bot's blocks are read aside and checked; ApplyBots binds them.
void StageBots(MemFile* file) {
  // The count is reset before the enabled byte is read, so with bots switched off on the old host
  // ApplyBots finds an empty list.
  s_stagedBotCount = 0;
  if (!GetByte(file)) return;
  const int32_t count = SV_GetClientCount() < GAME_CLIENT_COUNT ? SV_GetClientCount() : GAME_CLIENT_COUNT;
  StagedBot* staged = s_stagedBots;
  int32_t& bots = s_stagedBotCount;
  for (;;) {
    const uint8_t n = GetByte(file);
    // A failed read is caught first, so that a leftover byte is not taken for a client number or
    // for the end of the list.
    if (file->error) G_RefuseHistoryState("%s", kCorrupted);
    if (n == kBotListEnd) break;
    // The end marker 255 has already been handled; it would fail this range test. The number later
    // indexes the server's slots and the game's clients.
    if (n >= count) G_RefuseHistoryState("%s", kCorrupted);
    for (int32_t k = 0; k < bots; ++k)
      if (staged[k].number == n) G_RefuseHistoryState("%s", kCorrupted);  // one entry per bot
    StagedBot& in = staged[bots++];
    in.number = n;
    ReadAIStateBlocks(file, false, &in.blocks);
    // A client's number is also its entity's number, so it can be passed as it stands.
    CheckAIBinding(in.blocks, n);
    Bot_CheckArchive(in.blocks.brain, in.blocks.brainSize, in.blocks.profile);
  }
}

void ApplyBots() {
  const StagedBot* staged = s_stagedBots;
  for (int32_t k = 0; k < s_stagedBotCount; ++k) {
    const int32_t n = staged[k].number;
    ServerClient* c = SV_GetClient(n);
    AIState* ai = Bot_GetClientAIState(c);
    // The brain is pointed at the client's live player state and at the server slot's last command
    // before the archived bytes are read into it.
    BindBotBrain(ai, &g_clients[n].playerState, &c->lastCmd);
    Bot_ReadArchive(ai, staged[k].blocks.brain, staged[k].blocks.brainSize, staged[k].blocks.profile);
    // The AI-event listeners are not archived: the restored bot listens again.
    Bot_SubscribeEvents(ai);
    SV_NoteRestoredBot(n);
  }
  s_stagedBotCount = 0;
}

void WriteAnimatedModels(MemFile* file) {
  for (int32_t n = 0; n < ENTITY_COUNT; ++n) {
    if (!g_entities[n].isLive) continue;
    const DObj* obj = DObj_GetForEntityNum(n);
    if (!obj) continue;
    // An entry is the entity number, the animation name if the entity moves by its animation, the
    // tree flag, the animation state and the hidden parts.
    PutInt(file, n);
    // The root-motion state of a model moving by its animation: the one animation it plays.
    if (g_entities[n].entityState.positionTrajectory.type == TRAJ_ANIMATED)
      MemFile_WriteString(file, obj->tree ? XAnimTree_GetFirstAnimName(obj->tree) : nullptr);
    PutByte(file, obj->tree ? 1 : 0);
    DObj_SaveAnimTreeInfos(obj, file);
    Put(file, sizeof(obj->hiddenParts), obj->hiddenParts);
  }
  PutInt(file, kListEnd);
}

void ReadAnimatedModels(MemFile* file) {
  for (;;) {
    const int32_t n = GetInt(file);
    if (n == kListEnd) break;
    if (n < 0 || n >= ENTITY_COUNT) G_RefuseHistoryState("SV_LoadHistoryState: entnum out of range: %i\n", n);
    gentity* ent = &g_entities[n];
    // The model is built from the entity restored earlier, and its DObj is then looked up. Without
    // one there is nothing to take the saved state, so the load is refused.
    if (ent->isLive) G_InitEntityModel(ent, false);
    DObj* obj = ent->isLive ? DObj_GetForEntityNum(n) : nullptr;
    if (!obj) G_RefuseHistoryState("SV_LoadHistoryState: DObj expected for entnum %i\n", n);
    // No flag in the stream says whether a name follows. The reader decides from the entity's own
    // trajectory type, as the writer did, so the entities must be restored first.
    if (ent->entityState.positionTrajectory.type == TRAJ_ANIMATED) {
      const char* anim = MemFile_ReadString(file);
      if (file->error) G_RefuseHistoryState("%s", kCorrupted);
      if (anim && *anim) DObj_SetAnimTree(obj, XAnim_CreateSingleAnimTree(anim));
    }
    // The writer sends animation state whatever this byte says, since DObj_SaveAnimTreeInfos is
    // called in either case; the byte decides how the reader goes on.
    const uint8_t hasTree = GetByte(file);
    if (hasTree > 1) G_RefuseHistoryState("%s", kCorrupted);
    // A body built from a record this host does not keep (a corpse's) comes back without its
    // tree: the saved animation state has nothing to go to.
    if (hasTree && !obj->tree) DObj_SkipAnimTreeInfos(file);
    else if (hasTree) DObj_LoadAnimTreeInfos(obj, file);
    // The mask is eight 32-bit words, 32 bytes, which must match the size of hiddenParts that the
    // writer used.
    uint32_t hidden[kHiddenPartWords];
    Get(file, sizeof(hidden), hidden);
    std::memcpy(obj->hiddenParts, hidden, sizeof(hidden));
    // The physics world was read before the models: its body takes its shape from the model.
    if (ent->physObject) Phys_SetDObjGeom(PHYSICS_WORLD_ENTITIES, static_cast<PhysBody*>(ent->physObject), obj, true);
  }
}

}  // namespace

// Builds a new string from the listed keys, in the order of the list, instead of deleting unwanted
// ones. A missing or empty value leaves its key out, and a result longer than the output is cut to
// fit.
void G_HistoryUserinfo(const char* userinfo, char* out, int32_t size) {
  char kept[HISTORY_USERINFO_MAX];
  kept[0] = 0;
  for (const char* key : kUserinfoKeys) {
    const char* value = Info_ValueForKey(userinfo, key);
    if (value && *value) Info_SetValue(kept, key, value);
  }
  std::snprintf(out, static_cast<size_t>(size), "%s", kept);
}

// The blocks follow one another without tags or lengths to resynchronise on. Adding, removing or
// moving one here needs the same change at the same place in SV_LoadHistoryState.
void G_WriteHistoryState(MemFile* file) {
  WriteLevelValues(file);
  Put(file, sizeof(g_hudelems), g_hudelems);
  ArchiveLevelWords(file, true);
  WriteTriggers(file);
  PutInt(file, level.freeForAll);
  ArchiveLevelOmnvars(file, true);
  WriteGameConfigstrings(file);
  Cmd_SaveNotifications(file);
  Phys_ArchiveWorlds(file);
  WriteSentients(file);
  // The navigation lists: this build keeps none.
  WriteThreatBias(file);
  WriteSightLines(file);
  VEH_SaveInstances(file);
  WriteTurrets(file);
  WriteMarkSets(file);
  WriteObjectives(file);
  WriteEntities(file);
  WriteAIRecords(file);
  WritePathNodeState(file);
  WriteClients(file);
  WriteAgents(file);
  G_ArchiveScriptables(file);
  WriteBotStates(file);
  // The bot and agent module's own state: which AI may do the frame's expensive work.
  const bool botsOrAgents = BG_BotsOrAgentsEnabled();
  PutByte(file, botsOrAgents ? 1 : 0);
  // The cursor is written only when the byte before it is 1, and the reader takes the four bytes
  // on the same condition.
  if (botsOrAgents) PutInt(file, expensiveAICursor);
  WriteAnimatedModels(file);
}

void SV_LoadHistoryState(MemFile* file, uint8_t flagByte) {
  // While loading, the configstring indexers may register names.
  level.initializing = 1;
  static bool linked[ENTITY_COUNT];
  // The array is static and would otherwise still hold the flags of an earlier load.
  std::memset(linked, 0, sizeof(linked));
  ReadLevelValues(file);
  Get(file, sizeof(g_hudelems), g_hudelems);
  ArchiveLevelWords(file, false);
  ReadTriggers(file);
  // Any nonzero number becomes 1, and the AI's copy of the mode is set together with the level's
  // so that the two agree.
  aiTeamModeFFA = level.freeForAll = GetInt(file) ? 1 : 0;
  ArchiveLevelOmnvars(file, false);
  ReadGameConfigstrings(file);
  Cmd_LoadNotifications(file);
  Phys_ArchiveWorlds(file);
  ReadSentients(file);
  ReadThreatBias(file);
  ReadSightLines(file);
  VEH_LoadInstances(file);
  ReadTurrets(file);
  ReadMarkSets(file);
  ReadObjectives(file);
  // The readers after this one lean on the restored entities: bad places check that a volume's
  // entity is live, and the AI blocks are compared with each entity's sentient.
  ReadEntities(file, linked);
  ReadAIRecords(file);
  ReadPathNodeState(file);
  ReadClients(file, flagByte);
  // Agents, scriptables and bots lie in this order in the stream. The bots must pass their checks
  // before an agent changes, so the scriptables between them are restored inside the same block.
  try {
    StageAgents(file);
    G_ArchiveScriptables(file);
    StageBots(file);
  } catch (...) {
    // Frees the strings and handles of the staged agents and passes the error on; the staged bots
    // need no release.
    ReleaseStagedAgents();
    throw;
  }
  ApplyAgents();
  ApplyBots();
  const uint8_t botsOrAgents = GetByte(file);
  if (botsOrAgents > 1) G_RefuseHistoryState("%s", kCorrupted);
  if (botsOrAgents) {
    const int32_t cursor = GetInt(file);
    // The cursor is held against AI_SLOT_COUNT, and the stream's error flag is tested with it, so
    // a value from a failed read is not kept.
    if (cursor < 0 || cursor >= AI_SLOT_COUNT || file->error) G_RefuseHistoryState("%s", kCorrupted);
    expensiveAICursor = cursor;
  }
  ReadAnimatedModels(file);
  // Linking comes after the models are in place. It covers the entities whose saved flag said they
  // were linked and that are live now.
  for (int32_t n = 0; n < ENTITY_COUNT; ++n)
    if (linked[n] && g_entities[n].isLive) SV_LinkWorldEntity(&g_entities[n].world);
  level.initializing = 0;
}

// These four helpers apply the save tables to a live record, so that its strings and handles are
// released by the same list that restores them. The argument is a void pointer, so the caller must
// pass the matching record type.
void G_ReleaseClientSaveFields(void* client) { G_ReleaseSaveFields(g_clientSaveFields, client); }
void G_ReleaseEntitySaveFields(void* ent) { G_ReleaseSaveFields(g_entitySaveFields, ent); }
void G_ReleaseSentientSaveFields(void* sentient) { G_ReleaseSaveFields(kSentientFields, sentient); }
void G_ReleaseTurretSaveFields(void* turret) { G_ReleaseSaveFields(g_turretSaveFields, turret); }

// Does not return to its caller. The readers rely on this: after a failed check they go straight
// on to index an array with the value just tested.
void G_RefuseHistoryState(const char* format, ...) {
  char text[1024];
  text[0] = '\x1f';
  va_list args;
  va_start(args, format);
  // The first byte of the buffer is already taken, so the formatted message has room for 1022
  // characters and the terminator; a longer one is cut.
  std::vsnprintf(text + 1, sizeof(text) - 1, format, args);
  va_end(args);
  // The finished text is passed as an argument to "%s", so a percent sign that came in from the
  // archive is printed and not read as a format.
  Com_RaiseError(ERR_DROP, "%s", text);
  __builtin_unreachable();  // a drop error unwinds to the recovery point
}
