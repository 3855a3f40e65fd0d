// Match data of the running match and its per-client companion, read and written by path from
// script, and the current match rules (read only).
#include <cmath>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <strings.h>

#include "core/cmd.h"
#include "core/strings.h"
#include "core/structured_data_version.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_match_data.h"
#include "game/builtins/gscr_structured_data.h"
#include "game/players/p_game_client.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_match_data_writers.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_weapon_names.h"
#include "dedicated/ds_slots.h"
#include "live/live_match_data.h"
#include "live/live_storage.h"
#include "online/qvNet/qvInAddr.h"
#include "live/live_session.h"
#include "platform/clock.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_local.h"
#include "server/sv_stats.h"
#include "ui/match_rules.h"
#include "game/world/g_history_archive.h"

namespace {

// Keeps two named structured-data definitions, one for the match record held here and one for the
// per-client record held by the server, and lets scripts read and write both by path. A definition
// has to be set first, which stamps its version into the buffer, since the path accessors raise a
// script error while the name is empty. The per-life functions then fill the "lives" records
// through small typed writers that check each step of the path. One function appends a life and
// returns its index, and another fills in the death details of the record at a given index.
// Clearing zeroes the match record and forgets its definition, so that another may be set.
constexpr int32_t kDefNameCapacity = 64;
constexpr int32_t kMatchIdConfigstring = 1052;

char s_matchDataDef[kDefNameCapacity];
uint8_t s_matchData[LIVE_MATCH_DATA_SIZE];
char s_clientMatchDataDef[kDefNameCapacity];

// Raises the script error itself, so a caller only has to return on false.
bool NeedDef(const char* name) {
  if (!name[0]) Scr_RaiseError();
  return name[0] != 0;
}

// The definition is looked up by name on each call and checked against the size of the buffer it
// will describe; no pointer to it is kept here.
const StructuredDataDef* MatchDef() {
  return StructuredData_GetDefChecked(s_matchDataDef, LIVE_MATCH_DATA_SIZE);
}
const StructuredDataDef* ClientMatchDef() {
  return StructuredData_GetDefChecked(s_clientMatchDataDef, SV_SCRIPT_MATCH_DATA_SIZE);
}

// Shared by both definition setters: the same name again (any case) is accepted and changes
// nothing; a second different name is refused until the match data is cleared.
bool TakeDefName(char* current, uint8_t* buffer, uint32_t size) {
  // False means "nothing newly taken", which covers both the repeated name and the errors, so
  // callers do their one-time registration only on true.
  if (Scr_ArgCount() != 1) {
    Scr_RaiseError();
    return false;
  }
  const char* name = Scr_ArgText(0);
  if (strcasecmp(name, current) == 0) return false;
  // The terminator must fit as well: a name of 63 characters is accepted, one of 64 is refused.
  if (current[0] || std::strlen(name) >= static_cast<size_t>(kDefNameCapacity)) {
    Scr_RaiseError();
    return false;
  }
  // The lookup comes before the name is stored, and the version goes into the buffer that the
  // definition will describe from then on.
  const StructuredDataDef* def = StructuredData_GetDefChecked(name, size);
  I_CopyTerminated(current, name, kDefNameCapacity);
  StructuredData_StampVersion(def, buffer);
  return true;
}

// Highest number of lives recorded, giving indices 0 to 284. GScr_PlayerRecordMatchLife stops
// writing once the counter reaches it.
constexpr int32_t kMaxLives = 285;

// Record cursors of the per-life builtins: each step and leaf is checked, a mismatch is a
// script error (writes made before it stay).
struct Key {
  // Holds one script string reference for the lifetime of the object, so early returns release it
  // too. Copying is deleted because two owners would release the same reference twice.
  ScrStringId id;
  explicit Key(const char* text) : id(ScrStr_FromText(text, 0)) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() { ScrStr_ReleaseReference(id); }
};

// Moves the given cursor itself, also when the check fails. A caller that still needs the parent
// afterwards has to pass a copy.
bool Child(StructuredDataCursor* cursor, const char* key, int32_t node) {
  const Key k(key);
  StructuredData_StepByScriptKey(cursor, k.id);
  if (cursor->error || StructuredData_NodeKind(cursor) != node) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// The leaf under the record, which must be of that category.
bool Leaf(const StructuredDataCursor& record, const char* key, int32_t category, StructuredDataCursor* out) {
  *out = record;
  // The step is made on the copy in out, so one record cursor can serve any number of sibling
  // fields in turn.
  if (!Child(out, key, SD_NODE_LEAF)) return false;
  if (StructuredData_ValueCategory(out) != category) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// The four typed writers share this pattern: find the leaf, check its category, and write only if
// both succeed. The local pointer is there because the write call takes the address of a data
// pointer, which the array itself cannot supply.
void WriteInt(const StructuredDataCursor& record, const char* key, int32_t value) {
  StructuredDataCursor leaf;
  uint8_t* data = s_matchData;
  if (Leaf(record, key, SD_VALUE_INT, &leaf)) StructuredData_WriteInt(&leaf, &data, nullptr, value);
}
void WriteBool(const StructuredDataCursor& record, const char* key, bool value) {
  StructuredDataCursor leaf;
  uint8_t* data = s_matchData;
  if (Leaf(record, key, SD_VALUE_BOOL, &leaf)) StructuredData_WriteBool(&leaf, &data, nullptr, value);
}
void WriteFloat(const StructuredDataCursor& record, const char* key, float value) {
  StructuredDataCursor leaf;
  uint8_t* data = s_matchData;
  if (Leaf(record, key, SD_VALUE_FLOAT, &leaf)) StructuredData_WriteFloat(&leaf, &data, nullptr, value);
}
void WriteText(const StructuredDataCursor& record, const char* key, const char* value) {
  StructuredDataCursor leaf;
  uint8_t* data = s_matchData;
  if (Leaf(record, key, SD_VALUE_TEXT, &leaf)) StructuredData_WriteString(&leaf, &data, nullptr, value);
}
// Does not go through Leaf; the parent cursor and the key are handed to the helper that writes the
// vector. The named Key keeps the string id referenced until that call has returned.
void WriteShorts(const StructuredDataCursor& record, const char* key, const float* values) {
  StructuredDataCursor at = record;
  uint8_t* data = s_matchData;
  const Key k(key);
  G_WriteMatchDataShortVector(&at, &data, k.id, values);
}
void WritePair(const StructuredDataCursor& record, const char* key, const char* first, const char* second) {
  StructuredDataCursor at = record;
  uint8_t* data = s_matchData;
  const Key k(key);
  G_WriteMatchDataStringPair(&at, &data, k.id, first, second);
}

// The record "lives"[index] of the match data, or false after a script error.
bool LifeRecord(int32_t index, StructuredDataCursor* record) {
  // Starts from the root each time, so the result does not depend on where another cursor stands.
  // The index is not range-checked here: one that does not lead to a container is caught by the
  // test after the step.
  StructuredData_BeginPath(MatchDef(), record);
  if (!Child(record, "lives", SD_NODE_CONTAINER)) return false;
  StructuredData_StepByIndex(record, index);
  if (record->error || StructuredData_NodeKind(record) != SD_NODE_CONTAINER) {
    Scr_RaiseError();
    return false;
  }
  return true;
}

// The prefix is matched in lower case only and needs something after it: "alt_x" counts, while
// "alt_" and "ALT_x" do not.
bool IsAltWeaponName(const char* name) {
  return strncasecmp(name, "none", 4) != 0 && std::strlen(name) > 4 && std::strncmp(name, "alt_", 4) == 0;
}

// Writes the weapon name in the form the record keeps, then, for ordinary carried weapons only,
// the alternate-mode flag and up to two attachments. A name that leads to no weapon is stored as
// "none" and ends the work there.
void WriteDeathWeapon(const StructuredDataCursor& record, const char* name) {
  // A prefix test made before any weapon lookup, so a longer name such as "destructible_x" is
  // stored as plain "destructible".
  if (std::strncmp(name, "destructible", 11) == 0) {
    WriteText(record, "weapon", "destructible");
    return;
  }
  const uint32_t weapon = G_WeaponIndexFromName(name);
  const bool alt = IsAltWeaponName(name);
  const WeaponDef* def = BG_PackedWeaponIndex(weapon) ? BG_GetWeaponDef(weapon, alt) : nullptr;
  const char* base = def ? BG_GetWeaponInternalName(weapon, alt) : nullptr;
  if (!def || !base) {
    WriteText(record, "weapon", "none");
    return;
  }
  // An alternate-mode name counts as ALTMODE inventory whatever the definition says, which lets it
  // pass both inventory tests below.
  const int32_t inventory = alt ? WEAPINVENTORY_ALTMODE : BG_RecordValue<int32_t>(def, wd::kInventoryType);
  char text[256];
  I_CopyTerminated(text, base, sizeof(text));
  const size_t length = std::strlen(text);
  // Cuts the suffix in the local copy, leaving the registry's string alone: "abc_mp" has length 6,
  // so text[3] becomes the terminator and "abc" is stored. The length test keeps the comparison
  // from starting before the buffer for names of one or two characters.
  if (inventory <= WEAPINVENTORY_ALTMODE && length >= 3 && std::strcmp(text + length - 3, "_mp") == 0)
    text[length - 3] = 0;
  WriteText(record, "weapon", text);
  const int32_t weaponClass = BG_RecordValue<int32_t>(def, wd::kWeaponClass);
  // For other inventory types and classes the fields "altmode" and "attachments" keep whatever the
  // record already held.
  if ((inventory != WEAPINVENTORY_PRIMARY && inventory != WEAPINVENTORY_ALTMODE) || weaponClass < WEAPCLASS_RIFLE ||
      weaponClass > WEAPCLASS_ROCKETLAUNCHER)
    return;
  WriteBool(record, "altmode", alt);
  WeaponOverrideList list;
  BG_CollectWeaponAttachments(weapon, &list);
  StructuredDataCursor attachments = record;
  if (!Child(&attachments, "attachments", SD_NODE_CONTAINER)) return;
  int32_t written = 0;
  for (const AttachmentDef* a : list.places) {
    // Empty places are skipped without using up a slot, so the names are packed from index 0: if
    // only the second and fourth places are filled, they land in slots 0 and 1. After two names
    // the rest are ignored.
    if (!a || !a->name || written == 2) continue;
    // A fresh copy for each slot, because stepping moves the cursor and the next index must again
    // start from the container.
    StructuredDataCursor slot = attachments;
    StructuredData_StepByIndex(&slot, written++);
    uint8_t* data = s_matchData;
    if (slot.error || StructuredData_NodeKind(&slot) != SD_NODE_LEAF) {
      Scr_RaiseError();
      return;
    }
    StructuredData_WriteString(&slot, &data, nullptr, a->name);
  }
}

}  // namespace

void SetMatchData() {
  if (!NeedDef(s_matchDataDef)) return;
  const StructuredDataBuffer buffer{s_matchData, LIVE_MATCH_DATA_SIZE};
  GScr_StructuredDataSetByPath(MatchDef(), &buffer, nullptr, "SetMatchData", GSCR_STATS_NONE);
}

void GetMatchData() {
  if (!NeedDef(s_matchDataDef)) return;
  const StructuredDataBuffer buffer{s_matchData, LIVE_MATCH_DATA_SIZE};
  GScr_StructuredDataReturnByPath(MatchDef(), &buffer, "GetMatchData", GSCR_STATS_NONE);
}

uint8_t* GScr_GetMatchDataRecord(const StructuredDataDef** def) {
  *def = s_matchDataDef[0] ? MatchDef() : nullptr;
  return *def ? s_matchData : nullptr;
}

// Only queues the upload. The callback captures nothing, so it works with the state found when it
// runs, not with a snapshot taken at this call.
void GScr_SendMatchData() {
  if (!NeedDef(s_matchDataDef)) return;
  // The upload carries the server's frame statistics with it.
  Cmd_QueueCallback(0, [](int32_t) { SV_UploadMatchPerformance(); });
}

// The version stamp is wiped along with the data, so a definition has to be set again before the
// record can be used. Emptying the name is what makes TakeDefName accept a different one.
void GScr_ClearMatchData() {
  std::memset(s_matchData, 0, sizeof(s_matchData));
  s_matchDataDef[0] = 0;
}

void GScr_SetMatchDataDef() {
  // The registration below happens only when a name is newly taken. The buffer is static, so the
  // address handed over stays valid after a clear.
  if (!TakeDefName(s_matchDataDef, s_matchData, LIVE_MATCH_DATA_SIZE)) return;
  // The online layer's recorder and upload write into this record from now on.
  LiveStorage_SetMatchDataRecord(s_matchData);
}

void GScr_SetMatchDataId() {
  if (!NeedDef(s_matchDataDef)) return;
  // The clock is cut to a signed 32-bit value and sign-extended before the unsigned addition, so a
  // reading above 2147483647 lowers the sum instead of raising it.
  const uint64_t x = Session_GetSlotXuid(Session_GetLobbyHostSlot()) +
                     static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(Plat_SystemMilliseconds())));
  // Room for the 20 digits of the largest 64-bit value and the terminator. The zero fill matters,
  // because the checksum below covers all 21 bytes, including those after a shorter number.
  char text[21] = {};
  std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(x));
  const int32_t id = static_cast<int32_t>(Com_Crc32(text, sizeof(text)));
  char idText[16];
  std::snprintf(idText, sizeof(idText), "%d", id);
  // Published before the record is touched, so the configstring is already set if the definition
  // turns out to have no "matchID" leaf.
  SV_SetConfigstring(kMatchIdConfigstring, idText);

  StructuredDataCursor cursor;
  StructuredData_BeginPath(MatchDef(), &cursor);
  const ScrStringId key = ScrStr_FromText("matchID", 0);
  StructuredData_StepByScriptKey(&cursor, key);
  // Released straight after the step, ahead of the check, so the error return cannot leak the
  // reference.
  ScrStr_ReleaseReference(key);
  if (cursor.error || StructuredData_NodeKind(&cursor) != SD_NODE_LEAF) {
    Scr_RaiseError();
    return;
  }
  uint8_t* data = s_matchData;
  StructuredData_WriteInt(&cursor, &data, nullptr, id);
}

void GScr_SetMatchDataPlayerAddress() {
  if (!NeedDef(s_matchDataDef)) return;
  if (Scr_ArgCount() != 2) {
    Scr_RaiseError();
    return;
  }
  gentity* ent = G_ScriptArgEntity(0);
  if (!ent) return;
  const int32_t index = Scr_ArgInt(1);
  char indexText[16];
  // Path elements are script strings, so the player index has to become decimal text before it can
  // take part in the path.
  std::snprintf(indexText, sizeof(indexText), "%d", index);
  const Key players("players"), number(indexText), ip("playerIP");
  // Key cannot be copied; the elements are constructed in place from these initialisers.
  const Key octets[4] = {Key("a"), Key("b"), Key("c"), Key("d")};
  // A player index outside the record is the script's mistake, not a reason to end the level.
  for (const Key& octet : octets) {
    const ScrStringId path[4] = {players.id, number.id, ip.id, octet.id};
    StructuredDataCursor cursor;
    StructuredData_BeginPath(MatchDef(), &cursor);
    int32_t consumed = 0;
    // A first pass that only walks the paths. All four must resolve completely before anything is
    // written, so a bad index cannot leave half an address behind.
    if (!StructuredData_WalkPath(&cursor, path, 4, &consumed) || consumed != 4) {
      Scr_RaiseError();
      return;
    }
  }
  // Five local addresses, then the public one, whose IPv4 bytes the record keeps.
  uint8_t record[37] = {};
  DSGame_GetSlotXnaddr(G_EntityNumber(ent), record, sizeof(record));
  qvAddr address;
  uint32_t at = 0;
  // The same object is overwritten on each round while the offset moves on, so after six rounds it
  // holds the sixth address, the public one.
  for (int32_t i = 0; i < 6; ++i) address.deserialize(record, sizeof(record), at, &at);
  const uint8_t* bytes = address.getAddress().getBytes();
  const StructuredDataBuffer buffer{s_matchData, LIVE_MATCH_DATA_SIZE};
  for (int32_t k = 0; k < 4; ++k) {
    const ScrStringId path[4] = {players.id, number.id, ip.id, octets[k].id};
    LiveStorage_SetPersistentData(path, 4, bytes[k], &buffer, nullptr, MatchDef());
  }
}

void SetClientMatchData() {
  if (!NeedDef(s_clientMatchDataDef)) return;
  // The per-client buffer belongs to the server module and is fetched on each call; only its
  // definition name is kept here.
  const StructuredDataBuffer buffer{SV_GetScriptMatchData(), SV_SCRIPT_MATCH_DATA_SIZE};
  GScr_StructuredDataSetByPath(ClientMatchDef(), &buffer, nullptr, "SetClientMatchData", GSCR_STATS_NONE);
}

void GScr_GetClientMatchData() {
  if (!NeedDef(s_clientMatchDataDef)) return;
  const StructuredDataBuffer buffer{SV_GetScriptMatchData(), SV_SCRIPT_MATCH_DATA_SIZE};
  GScr_StructuredDataReturnByPath(ClientMatchDef(), &buffer, "GetClientMatchData", GSCR_STATS_NONE);
}

void GScr_SetClientMatchDataDef() {
  // The server is told the definition once, when the name is newly taken; a repeated name does not
  // reach it again.
  if (TakeDefName(s_clientMatchDataDef, SV_GetScriptMatchData(), SV_SCRIPT_MATCH_DATA_SIZE))
    SV_SetScriptMatchDataDefinition(s_clientMatchDataDef);
}

void GScr_SendClientMatchData() {
  // Returns quietly when no definition is set, unlike GScr_SendMatchData, which raises a script
  // error.
  if (!s_clientMatchDataDef[0]) return;
  for (int32_t i = 0; i < ENTITY_CLIENT_COUNT; ++i)
    if (g_entities[i].gameClient && g_entities[i].gameClient->session.connectState == CON_CONNECTED)
      SV_RequestClientMatchDataSend(i);
}

void GetMatchRulesData() {
  MatchRulesData* rules = MatchRules_GetCurrent();
  // The rules can be read only while a recipe is in use; GScr_IsUsingMatchRules lets a script test
  // that without raising an error.
  if (!rules || !rules->usingRecipe) {
    Scr_RaiseError();
    return;
  }
  // The external data wins when the pointer is set; otherwise the buffer inside the rules is read.
  const StructuredDataBuffer buffer{rules->data ? rules->data : rules->buffer, MATCH_RULES_DATA_SIZE};
  GScr_StructuredDataReturnByPath(StructuredData_GetDefChecked(MATCH_RULES_DEF_NAME, MATCH_RULES_DATA_SIZE), &buffer,
                                  "GetMatchRulesData", GSCR_STATS_NONE);
}

void GScr_IsUsingMatchRules() {
  const MatchRulesData* rules = MatchRules_GetCurrent();
  Scr_ReturnInt(rules ? rules->usingRecipe : 0);
}

void GScr_PlayerHasOnlineStats(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  if (!ent->gameClient) {
    Scr_RaiseError();
    return;
  }
  Scr_ReturnInt(SV_GetClientOnlineStats(G_EntityNumber(ent)) ? 1 : 0);
}

// Appends one record for the life that started at the given spawn time and returns its index.
// Takes four arguments, or twelve when the loadout is included.
void GScr_PlayerRecordMatchLife(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  const int32_t argc = Scr_ArgCount();
  if (!s_matchDataDef[0] || argc < 4 || !ent->gameClient) {
    Scr_RaiseError();
    return;
  }
  StructuredDataCursor root;
  StructuredData_BeginPath(MatchDef(), &root);
  StructuredDataCursor count;
  if (!Leaf(root, "lifeCount", SD_VALUE_SHORT, &count)) return;
  const uint8_t* read = s_matchData;
  const int32_t n = StructuredData_ReadShort(&count, &read);
  // With the table full nothing is written and the return value is 285, which is not the index of
  // any record made here.
  if (n < kMaxLives) {
    uint8_t* data = s_matchData;
    // The counter goes up before the record is filled: a count of 0 becomes 1, the data goes into
    // lives[0] and 0 is returned. An error further down leaves the entry counted.
    StructuredData_WriteShort(&count, &data, nullptr, n + 1);
    StructuredDataCursor record;
    if (!LifeRecord(n, &record)) return;
    float spawn[3];
    Scr_ArgVector(1, spawn);
    const int32_t spawnTime = Scr_ArgInt(2);
    WriteInt(record, "player", Scr_ArgInt(0));
    WriteShorts(record, "spawnPos", spawn);
    WriteInt(record, "spawnTime", spawnTime);
    // Measured up to this call: a spawn at 30000 recorded at level time 75000 gives 45000
    // milliseconds.
    WriteInt(record, "duration", level.time - spawnTime);
    WriteBool(record, "wasTacticalInsertion", Scr_ArgInt(3) != 0);
    static const char* const kTeams[] = {"none", "axis", "allies", "spectator"};
    const int32_t team = G_GetEntityTeam(ent);
    WriteText(record, "team", team >= 0 && team < 4 ? kTeams[team] : "none");
    if (argc > 4) {
      // The loadout is all or nothing. This is tested late, so the count and the basic fields are
      // already stored when the error is raised.
      if (argc != 12) {
        Scr_RaiseError();
        return;
      }
      WriteText(record, "primaryWeapon", Scr_ArgText(4));
      WritePair(record, "primaryAttachments", Scr_ArgText(5), Scr_ArgText(6));
      WriteText(record, "secondaryWeapon", Scr_ArgText(7));
      WritePair(record, "secondaryAttachments", Scr_ArgText(8), Scr_ArgText(9));
      WriteText(record, "offhandWeapon", Scr_ArgText(10));
      WriteText(record, "equipment", Scr_ArgText(11));
    }
  }
  Scr_ReturnInt(n);
}

void GScr_PlayerRecordMatchDeath(uint32_t self) {
  gentity* victim = G_EntityByNumberChecked(self);
  if (!victim) return;
  if (!s_matchDataDef[0] || !victim->gameClient) {
    Scr_RaiseError();
    return;
  }
  const int32_t life = Scr_ArgInt(0);
  const int32_t player = Scr_ArgInt(1);
  // An undefined attacker is legitimate and gives null, in which case the index argument is not
  // read and stays -1.
  gentity* attacker = Scr_ArgType(2) == SCR_UNDEFINED ? nullptr : G_ScriptArgEntity(2);
  const int32_t attackerIndex = attacker ? Scr_ArgInt(3) : -1;
  const char* weaponName = Scr_ArgText(4);
  const char* mod = Scr_ArgText(5);
  const bool killstreak = Scr_ArgInt(6) != 0;
  const bool juggernaut = Scr_ArgInt(7) != 0;
  StructuredDataCursor record;
  if (!LifeRecord(life, &record)) return;
  WriteInt(record, "kill_timestamp", static_cast<int32_t>(std::time(nullptr)));
  WriteInt(record, "player", player);
  WriteShorts(record, "deathPos", victim->world.origin);
  WriteShorts(record, "deathAngles", victim->world.angles);
  // An attacker that is not a client, such as a world entity, is handled like no attacker at all.
  if (attacker && attacker->gameClient) {
    const float yaw = victim->world.angles[1] * 0.0174532925f;
    const float forward[2] = {std::cos(yaw), std::sin(yaw)};
    float d[2] = {victim->world.origin[0] - attacker->world.origin[0], victim->world.origin[1] - attacker->world.origin[1]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // With both at the same spot in the horizontal plane the direction stays zero, which avoids a
    // division by zero and yields a dot product of 0.
    if (length > 0.0f) {
      d[0] /= length;
      d[1] /= length;
    }
    WriteInt(record, "attacker", attackerIndex);
    WriteShorts(record, "attackerPos", attacker->world.origin);
    // Compares the victim's facing with the direction from attacker to victim, height ignored. An
    // attacker at (0,0) and a victim at (100,0) with yaw 0 give 1, so the victim was facing away;
    // with yaw 180 the result is -1, face to face.
    WriteFloat(record, "dotOfDeath", forward[0] * d[0] + forward[1] * d[1]);
    WriteBool(record, "attackerIsJuggernaut", juggernaut);
  } else {
    // Without a client attacker the index is 255 and the victim's own position stands in.
    // "dotOfDeath" and "attackerIsJuggernaut" are not written.
    WriteInt(record, "attacker", 255);
    WriteShorts(record, "attackerPos", victim->world.origin);
  }
  WriteText(record, "mod", mod);
  // A copy, because record itself is still needed for the weapon fields afterwards.
  StructuredDataCursor modifiers = record;
  if (!Child(&modifiers, "modifiers", SD_NODE_CONTAINER)) return;
  WriteBool(modifiers, "killstreak", killstreak);
  WriteDeathWeapon(record, weaponName);
}

// Makes no definition check, unlike the script functions: a name is an empty string while its
// definition is unset.
HistoryMatchData G_GetHistoryMatchData() { return {s_matchDataDef, s_matchData, s_clientMatchDataDef}; }
