// The script fields of a player that live in its game client record: the 29-row client table,
// registered on the entity class with the client class bits, and its own setters and getters.
#include <cstddef>
#include <cstring>

#include "game/players/p_client_field_services.h"
#include "game/players/p_game_client.h"
#include "game/players/p_player_words.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_object_helpers.h"
#include "script/scr_vm.h"
#include "server/sv_local.h"

namespace {

using Setter = void (*)(GameClient* client, const ScrValue* value);
using Getter = void (*)(const GameClient* client, ScrValue* out);

// One row of the script field table. G_RegisterClientFields hands the row's index to the script
// system, and G_ReadClientField and G_WriteClientField look the row up by such an index, so a
// row's position is its identity. A setter or getter takes full charge of its access. Where one is
// null, the type and offset drive the shared typed read or write, so both must match the member
// they name.
struct ClientField {
  const char* name;
  size_t offset;
  uint32_t type;
  Setter setter;  // null: the typed write
  Getter getter;  // null: the typed read
  bool registered;
};

// Offsets count from the start of GameClient, because the typed read and write are given the
// client record as their base. NetInfo goes one level deeper: record, session, then net info.
constexpr size_t Session(size_t at) { return offsetof(GameClient, session) + at; }
constexpr size_t NetInfo(size_t at) { return Session(offsetof(ClientSession, netInfo) + at); }

// A name's position is the number stored in the field, so "allies" is stored as 2. Reordering the
// names would change what stored teams mean, for the player's own team and for the head icon's
// team alike.
const char* const kTeamNames[4] = {"none", "axis", "allies", "spectator"};
// The order has to agree with the SESS_ values that the think code compares sessionState with.
const char* const kStateNames[4] = {"playing", "dead", "spectator", "intermission"};
const char* const kRadarModes[2] = {"normal_radar", "fast_radar"};

// The client number is the record's index in g_clients. A record outside that array gives -1,
// which callers must test before they use the number as an entity index.
int32_t ClientNumber(const GameClient* client) {
  const ptrdiff_t n = client - g_clients;
  return n >= 0 && n < GAME_CLIENT_COUNT ? static_cast<int32_t>(n) : -1;
}

ScrValue TextValue(const char* text) { return Scr_MakeString(ScrStr_FromText(text, 0)); }

// Takes integers only: a float raises a script error and is not rounded. On false, out is left
// unwritten, so callers return at once without reading it.
bool IntArg(const ScrValue* v, int32_t* out) {
  if (v->type != SCR_INTEGER) {
    Scr_RaiseError();
    return false;
  }
  *out = v->u.intValue;
  return true;
}

// The position of the argument's text among the names; -1 (after a script error) for none.
int32_t NameArg(const ScrValue* v, const char* const* names, int32_t count) {
  if (v->type == SCR_STRING) {
    const char* text = ScrStr_ToText(v->u.stringValue);
    // The comparison is exact, case included. A null text matches nothing and falls through to the
    // error.
    for (int32_t i = 0; i < count; ++i)
      if (text && std::strcmp(text, names[i]) == 0) return i;
  }
  Scr_RaiseError();
  return -1;
}

// A stored number outside the names writes nothing, so the script gets the undefined value that
// G_ReadClientField put in out beforehand.
void PushName(int32_t value, const char* const* names, int32_t count, ScrValue* out) {
  if (value >= 0 && value < count) *out = TextValue(names[value]);
}

// Stands in the setter column because a null there would mean the typed write, not a refusal.
void ReadOnly(GameClient*, const ScrValue*) { Scr_RaiseError(); }

void SetTeam(GameClient* client, const ScrValue* v) {
  const int32_t team = NameArg(v, kTeamNames, 4);
  if (team < 0) return;
  const int32_t n = ClientNumber(client);
  // A team the lobby assigned is not the script's to change.
  if (n < 0 || SV_ClientTeamFromLobby(n)) {
    Scr_RaiseError();
    return;
  }
  // The team is stored before the two calls. They are given no team value, so they can only work
  // from what the record already holds.
  client->session.netInfo.team = team;
  G_UpdateClientTeamInfo(n);
  G_RebuildClientOrder();
}
void GetTeam(const GameClient* client, ScrValue* out) { PushName(client->session.netInfo.team, kTeamNames, 4, out); }

// The name is checked first, so a bad one changes neither the state nor the toggle. The flag is
// flipped, not set: the change of the bit is the signal, and writing the same state twice flips it
// twice.
void SetState(GameClient* client, const ScrValue* v) {
  const int32_t state = NameArg(v, kStateNames, 4);
  if (state < 0) return;
  client->playerState.entityFlags ^= 2u;  // the teleport toggle: clients do not lerp across the change
  client->session.sessionState = state;
}
void GetState(const GameClient* client, ScrValue* out) { PushName(client->session.sessionState, kStateNames, 4, out); }

void SetMaxHealth(GameClient* client, const ScrValue* v) {
  int32_t value;
  if (!IntArg(v, &value)) return;
  // The maximum is at least 1: a script that writes 0 or -5 gets 1.
  const int32_t maxHealth = value < 1 ? 1 : value;
  client->session.maxHealth = maxHealth;
  // The client shows its health against the player state's maximum, and falls hurt by it.
  PlayerState* ps = &client->playerState;
  PS_SetWord(ps, PS_MAX_HEALTH_OFFSET, maxHealth);
  // Health is only ever lowered here. With health 80, a new maximum of 50 gives 50, while a new
  // maximum of 200 leaves it at 80.
  if (PS_Word(ps, PS_HEALTH_OFFSET) > maxHealth) PS_SetWord(ps, PS_HEALTH_OFFSET, maxHealth);
  const int32_t n = ClientNumber(client);
  if (n < 0) return;
  // The entity's health leads (the end of frame copies it into the player state), so it is
  // lowered the same way rather than taken from the state's copy, which may lag a script's write.
  gentity* ent = &g_entities[n];
  if (ent->health > maxHealth) ent->health = maxHealth;
}

void SetScore(GameClient* client, const ScrValue* v) {
  int32_t value;
  if (!IntArg(v, &value)) return;
  // The score is kept in 16 bits. Without this check a write of 70000 would wrap to 4464, so it is
  // refused instead.
  if (value < 0 || value > 0xFFFF) {
    Scr_RaiseError();
    return;
  }
  client->session.score = static_cast<uint16_t>(value);
  // The client order follows scores, so it is rebuilt after the store. Kills, deaths and the other
  // plain counters use the typed write and cause no rebuild.
  G_RebuildClientOrder();
}

void SetStatusIcon(GameClient* client, const ScrValue* v) {
  if (v->type != SCR_STRING) {
    Scr_RaiseError();
    return;
  }
  client->session.statusIcon = static_cast<uint8_t>(G_StatusIconIndex(ScrStr_ToText(v->u.stringValue)));
}
void GetStatusIcon(const GameClient* client, ScrValue* out) {
  const int32_t index = client->session.statusIcon;
  // Index 0 means no icon and skips the lookup. Other indices count from the start of the status
  // icon configstrings.
  const ScrStringId text = index ? SV_GetConfigstringId(CS_FAMILY_STATUS_ICON + index) : 0;
  if (!text) {
    *out = TextValue("");
    return;
  }
  // The id belongs to the configstring, so the value given to the script needs a reference of its
  // own. Without it, releasing that value would drop the configstring's reference.
  ScrStr_AddRef(text);
  *out = Scr_MakeString(text);
}

void SetRadarMode(GameClient* client, const ScrValue* v) {
  const int32_t mode = NameArg(v, kRadarModes, 2);
  if (mode >= 0) client->session.radarMode = mode;
}
void GetRadarMode(const GameClient* client, ScrValue* out) { PushName(client->session.radarMode, kRadarModes, 2, out); }

// One setter for several bounded integers. Both limits are inclusive, and kField is the member's
// byte offset from the start of GameClient, so the member must be an int32_t. The table passes the
// same offset here as in the row's offset column, and the two must stay equal or reads and writes
// would reach different members.
template <int32_t kLow, int32_t kHigh, size_t kField>
void SetInRange(GameClient* client, const ScrValue* v) {
  int32_t value;
  if (!IntArg(v, &value)) return;
  if (value < kLow || value > kHigh) {
    Scr_RaiseError();
    return;
  }
  *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(client) + kField) = value;
}

// Accepts seconds as a float or an integer, so a script may write 2 as well as 2.0.
void SetArchiveTime(GameClient* client, const ScrValue* v) {
  float seconds;
  if (v->type == SCR_FLOAT) seconds = v->u.floatValue;
  else if (v->type == SCR_INTEGER) seconds = static_cast<float>(v->u.intValue);
  else {
    Scr_RaiseError();
    return;
  }
  // Stored as whole milliseconds, with the rest cut off: 1.5 becomes 1500.
  client->session.archiveTime = static_cast<int32_t>(seconds * 1000.0f);
}
void GetArchiveTime(const GameClient* client, ScrValue* out) {
  // In double, so whole milliseconds come back as the seconds that were written (1500 as 1.5).
  *out = Scr_MakeFloat(static_cast<float>(client->session.archiveTime * 0.001));
}

void SetPsOffsetTime(GameClient* client, const ScrValue* v) {
  int32_t value;
  if (IntArg(v, &value)) client->session.psOffsetTime = value + 25;
}
// The spectator code adds the stored offset to the archive time; a read gives that time.
void GetPsOffsetTime(const GameClient* client, ScrValue* out) { *out = Scr_MakeInt(client->session.archiveTime); }

// The head icon and its team share one word of the entity state: bits 0 to 3 hold the icon index,
// bits 4 and 5 the team. The client number is used as an index unchecked, so callers must first
// make sure that it is not negative.
uint32_t& HeadIconWord(const GameClient* client) {
  return reinterpret_cast<uint32_t*>(&g_entities[ClientNumber(client)].entityState)[ES_WORD_HEAD_ICON];
}

void SetHeadIcon(GameClient* client, const ScrValue* v) {
  if (v->type != SCR_STRING || ClientNumber(client) < 0) {
    Scr_RaiseError();
    return;
  }
  // The mask keeps the index within its four bits, so it cannot spill into the team bits above.
  const uint32_t index = static_cast<uint32_t>(G_HeadIconIndex(ScrStr_ToText(v->u.stringValue))) & 0xFu;
  uint32_t& word = HeadIconWord(client);
  word = (word & ~0xFu) | index;
}
// Only 1..14 name a head icon configstring; index 15 would be the first weapon's.
void GetHeadIcon(const GameClient* client, ScrValue* out) {
  // A record without a client number is treated as having no icon, which also keeps HeadIconWord
  // from being called with -1.
  const int32_t index = ClientNumber(client) < 0 ? 0 : static_cast<int32_t>(HeadIconWord(client) & 0xFu);
  const ScrStringId text = index >= 1 && index <= 14 ? SV_GetConfigstringId(CS_FAMILY_HEAD_ICON + index) : 0;
  if (!text) {
    *out = TextValue("");
    return;
  }
  ScrStr_AddRef(text);
  *out = Scr_MakeString(text);
}

void SetHeadIconTeam(GameClient* client, const ScrValue* v) {
  const int32_t team = NameArg(v, kTeamNames, 4);
  if (team < 0) return;
  if (ClientNumber(client) < 0) {
    Scr_RaiseError();
    return;
  }
  uint32_t& word = HeadIconWord(client);
  // Replaces the two team bits and keeps the rest. Word 0x13 with team 2 becomes 0x03 | 0x20, or
  // 0x23: the icon index 3 survives.
  word = (word & ~0x30u) | (static_cast<uint32_t>(team) << 4);
}
void GetHeadIconTeam(const GameClient* client, ScrValue* out) {
  if (ClientNumber(client) >= 0) PushName(static_cast<int32_t>((HeadIconWord(client) >> 4) & 3u), kTeamNames, 4, out);
}

// Rows may have a null setter, a null getter, both or neither. The two head icon rows have offset
// 0 because their data lives in the entity, and with both accessors present the offset is not
// read. A new bounded field needs its offset in both places.
const ClientField kClientFields[] = {
    {"name", NetInfo(offsetof(ClientNetInfo, name)), SF_INLINE_TEXT, ReadOnly, nullptr, true},
    {"sessionteam", NetInfo(offsetof(ClientNetInfo, team)), SF_SCRIPT_STRING, SetTeam, GetTeam, true},
    {"sessionstate", Session(offsetof(ClientSession, sessionState)), SF_SCRIPT_STRING, SetState, GetState, true},
    {"maxhealth", Session(offsetof(ClientSession, maxHealth)), SF_INT, SetMaxHealth, nullptr, true},
    {"score", Session(offsetof(ClientSession, score)), SF_USHORT, SetScore, nullptr, true},
    {"kills", Session(offsetof(ClientSession, kills)), SF_USHORT, nullptr, nullptr, true},
    {"assists", Session(offsetof(ClientSession, assists)), SF_USHORT, nullptr, nullptr, true},
    {"deaths", Session(offsetof(ClientSession, deaths)), SF_USHORT, nullptr, nullptr, true},
    {"extrascore0", Session(offsetof(ClientSession, extrascore0)), SF_USHORT, nullptr, nullptr, true},
    {"extrascore1", Session(offsetof(ClientSession, extrascore1)), SF_USHORT, nullptr, nullptr, true},
    {"adrenaline", Session(offsetof(ClientSession, adrenaline)), SF_USHORT, nullptr, nullptr, true},
    {"statusicon", Session(offsetof(ClientSession, statusIcon)), SF_SCRIPT_STRING, SetStatusIcon, GetStatusIcon, true},
    {"headicon", 0, SF_SCRIPT_STRING, SetHeadIcon, GetHeadIcon, true},
    {"headiconteam", 0, SF_SCRIPT_STRING, SetHeadIconTeam, GetHeadIconTeam, true},
    {"hasradar", Session(offsetof(ClientSession, hasRadar)), SF_INT, nullptr, nullptr, true},
    {"isradarblocked", Session(offsetof(ClientSession, isRadarBlocked)), SF_INT, nullptr, nullptr, true},
    {"radarstrength", Session(offsetof(ClientSession, radarStrength)), SF_INT, nullptr, nullptr, true},
    {"radarshowenemydirection", Session(offsetof(ClientSession, radarShowEnemyDirection)), SF_INT, nullptr, nullptr,
     true},
    {"radarmode", Session(offsetof(ClientSession, radarMode)), SF_SCRIPT_STRING, SetRadarMode, GetRadarMode, true},
    {"forcespectatorclient", Session(offsetof(ClientSession, forceSpectatorClient)), SF_INT,
     SetInRange<-1, GAME_CLIENT_COUNT - 1, Session(offsetof(ClientSession, forceSpectatorClient))>, nullptr, true},
    {"killcamentity", Session(offsetof(ClientSession, killCamEntity)), SF_INT,
     SetInRange<-1, NoEntityNumber, Session(offsetof(ClientSession, killCamEntity))>, nullptr, true},
    {"killcamentitylookat", Session(offsetof(ClientSession, killCamEntityLookAt)), SF_INT,
     SetInRange<0, NoEntityNumber, Session(offsetof(ClientSession, killCamEntityLookAt))>, nullptr, true},
    {"spectatekillcam", Session(offsetof(ClientSession, spectateKillcam)), SF_INT, nullptr, nullptr, true},
    {"archivetime", Session(offsetof(ClientSession, archiveTime)), SF_FLOAT, SetArchiveTime, GetArchiveTime, true},
    {"psoffsettime", Session(offsetof(ClientSession, psOffsetTime)), SF_INT, SetPsOffsetTime, GetPsOffsetTime, true},
    {"pers", Session(offsetof(ClientSession, persObject)), SF_SCRIPT_OBJECT, ReadOnly, nullptr, true},
    {"game_extrainfo", NetInfo(offsetof(ClientNetInfo, gameExtraInfo)), SF_INT, nullptr, nullptr, true},
    {"playercardpatch", NetInfo(offsetof(ClientNetInfo, playerCardPatch)), SF_INT, nullptr, nullptr, true},
    {"playercardbackground", NetInfo(offsetof(ClientNetInfo, playerCardBackground)), SF_INT, nullptr, nullptr, true},
};
constexpr int32_t kClientFieldCount = sizeof(kClientFields) / sizeof(kClientFields[0]);
// Catches a row added or dropped by accident, which would shift the index of the rows after it.
static_assert(kClientFieldCount == 29);

}  // namespace

// The registered id is the row index combined with the client class bits, so the class can be told
// from the id and the row recovered from it. A row not marked as registered is skipped but still
// takes up its index.
void G_RegisterClientFields() {
  for (int32_t row = 0; row < kClientFieldCount; ++row) {
    if (!kClientFields[row].registered) continue;
    const char* name = kClientFields[row].name;
    Scr_AddClassField(SOC_ENTITY, ScrStr_FromTextUser1(name), ScrStr_Canonical(name),
                      static_cast<int32_t>(static_cast<uint32_t>(row) | FIELD_CLASS_CLIENT));
  }
}

// The result starts as undefined, so an unknown row, an unregistered one or a getter that writes
// nothing still leaves a valid value.
void G_ReadClientField(GameClient* client, int32_t row, ScrValue* out) {
  *out = Scr_MakeUndefined();
  if (row < 0 || row >= kClientFieldCount || !kClientFields[row].registered) return;
  const ClientField& f = kClientFields[row];
  if (f.getter) f.getter(client, out);
  else G_ScriptPushTypedField(client, f.type, f.offset, out);
}

void G_WriteClientField(GameClient* client, int32_t row, const ScrValue* value) {
  // An unknown or unregistered row is ignored without a script error, and the field stays as it
  // is.
  if (row < 0 || row >= kClientFieldCount || !kClientFields[row].registered) return;
  const ClientField& f = kClientFields[row];
  if (f.setter) f.setter(client, value);
  else G_WriteTypedFieldFromScript(client, f.type, f.offset, value);
}
