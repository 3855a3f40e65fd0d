// The agents' native script fields: name, team and health of every agent, and the tuning and
// report fields of the animation-class driver.
#include <cmath>
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/agent_services.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "ai/bots/ai_state.h"
#include "ai/nav/ai_ent_handle.h"
#include "core/surface_types.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"
#include "server/sv_local.h"

namespace {

// Base of the configstring block holding localized names. An agent stores only an index into it,
// so a stored name of 3 is read from configstring 544.
constexpr int32_t kLocalizedConfigstrings = 541;

struct AgentField {
  const char* name;
  uint32_t canonicalId;
};
// The position in this table is the row number that the read and write code switches on: allowJump
// is row 6, insolid 15, surfacetype 19. Inserting or reordering an entry means renumbering every
// case, range and helper below.
const AgentField kAgentFields[] = {
    {"agentname", 0x15},           {"agentteam", 0x16},           {"agenthealth", 0x14},
    {"traversesoonnotifydist", 0x295}, {"stopsoonnotifydist", 0x230}, {"sharpturnnotifydist", 0x20e},
    {"allowJump", 0x25},           {"allowLadders", 0x26},        {"allowCrouch", 0xba0},
    {"allowProne", 0x2e0},         {"stateLocked", 0x22b},        {"jumpCost", 0x13c},
    {"traverseCost", 0x294},       {"runCost", 0x1f1},            {"oriented", 0x1ac},
    {"insolid", 0x129},            {"looktarget", 0x15d},         {"ignoreclosefoliage", 0x11f},
    {"hindlegstraceoffset", 0x119}, {"surfacetype", 0x237},
};
constexpr int32_t kAgentFieldCount = static_cast<int32_t>(sizeof(kAgentFields) / sizeof(kAgentFields[0]));
// Catches a changed row count, but not two rows swapped.
static_assert(kAgentFieldCount == 20);

int32_t SlotOfRecord(const Agent* a) {
  const ptrdiff_t i = a - g_agents;
  return i >= 0 && i < AGENT_COUNT ? static_cast<int32_t>(i) : -1;
}

// Agent_WriteField indexes g_clientAnimInfo by entity number; this keeps that index in range for
// every agent slot.
static_assert(AI_FIRST_AGENT_ENTITY + AGENT_COUNT <= CLIENT_ANIM_INFO_COUNT);

// Slot i must hold entity number AI_FIRST_AGENT_ENTITY + i. Accessors that go from the record to
// entity or animation data check this first, and raise a script error when it fails.
bool SlotMatches(const Agent* a) {
  const int32_t i = SlotOfRecord(a);
  return i >= 0 && a->state.entityNumber == AI_FIRST_AGENT_ENTITY + i;
}

// The driver's state, or null for a bot-brain agent (whose agent-AI fields read undefined).
AIState* DriverState(const Agent* a) {
  if (!Agent_UsesAgentAI(a->state.entityNumber)) return nullptr;
  AIState* ai = Agent_GetAIState(&g_entities[a->state.entityNumber]);
  return ai && ai->agentAIMark ? ai : nullptr;
}

void PushText(const char* text, ScrValue* out) { G_ScriptPushTypedField(text, SF_INLINE_TEXT, 0, out); }

// Accepts a float or an integer. Any other type raises a script error and leaves the output
// untouched, so callers store only on true.
bool NumberArg(const ScrValue* v, float* out) {
  if (v->type == SCR_FLOAT) {
    *out = v->u.floatValue;
    return true;
  }
  if (v->type == SCR_INTEGER) {
    *out = static_cast<float>(v->u.intValue);
    return true;
  }
  Scr_RaiseError();
  return false;
}

bool IntArg(const ScrValue* v, int32_t* out) {
  if (v->type != SCR_INTEGER) {
    Scr_RaiseError();
    return false;
  }
  *out = v->u.intValue;
  return true;
}

// Truncated towards zero; the low 16 bits are kept.
int16_t Low16(float f) {
  const double t = std::trunc(static_cast<double>(f));
  if (!std::isfinite(t)) return 0;
  // The remainder fits a 64-bit integer even for huge floats, where a direct cast would be
  // undefined. 2^32 is a multiple of 2^16, so the low 16 bits survive: 70000.9 gives 4464, 40000
  // gives -25536 and -1.5 gives -1.
  const int64_t i = static_cast<int64_t>(std::fmod(t, 4294967296.0));
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(i) & 0xffffu));
}

// Null means the row is not of this kind. The read and write chains rely on that to fall through
// to the next kind, as they do with the two helpers below.
uint8_t* ByteField(AIState* ai, int32_t row) {
  switch (row) {
    case 10: return &ai->agentAI.stateLocked;
    case 14: return &ai->agentAI.oriented;
    case 17: return &ai->head.ignoreCloseFoliage;
    default: return nullptr;
  }
}

float* FloatField(AgentAIFields* f, int32_t row) {
  switch (row) {
    case 11: return &f->jumpCost;
    case 12: return &f->traverseCost;
    case 13: return &f->runCost;
    case 18: return &f->hindLegsTraceOffset;
    default: return nullptr;
  }
}

int16_t* DistField(AgentAIFields* f, int32_t row) {
  switch (row) {
    case 3: return &f->traverseSoonDist;
    case 4: return &f->stopSoonDist;
    case 5: return &f->sharpTurnDist;
    default: return nullptr;
  }
}

}  // namespace

void Agent_RegisterFields() {
  // The row is packed into the field's id together with the agent class mark, while the canonical
  // id comes from the table.
  for (int32_t row = 0; row < kAgentFieldCount; ++row)
    Scr_AddClassField(SOC_ENTITY, ScrStr_FromTextUser1(kAgentFields[row].name), kAgentFields[row].canonicalId,
                      static_cast<int32_t>(static_cast<uint32_t>(row) | FIELD_CLASS_AGENT));
}

void Agent_ReadField(Agent* a, int32_t row, ScrValue* out) {
  *out = Scr_MakeUndefined();
  // The result is already undefined here, so each plain return below reads as undefined in script.
  if (!a || row < 0 || row >= kAgentFieldCount) return;
  if (row == 0) {
    if (!SlotMatches(a)) return Scr_RaiseError();
    if (a->state.name <= 0) return;
    char text[1024];
    SV_GetConfigstring(kLocalizedConfigstrings + a->state.name, text, sizeof(text));
    *out = Scr_MakeString(ScrStr_FromText(text, 1));
    // Retagged as a localized string, the only type besides undefined that the name's write
    // accepts.
    out->type = SCR_ISTRING;
    return;
  }
  if (row == 1) {
    static const char* const kTeams[4] = {"none", "axis", "allies", "spectator"};
    if (a->state.team >= 0 && a->state.team <= 3) PushText(kTeams[a->state.team], out);
    return;
  }
  // Reports the maximum health, not the current health.
  if (row == 2) {
    *out = Scr_MakeInt(a->maxHealth);
    return;
  }
  if (!SlotMatches(a)) return Scr_RaiseError();
  AIState* ai = DriverState(a);
  if (!ai) return;
  AgentAIFields& f = ai->agentAI;
  if (int16_t* d = DistField(&f, row)) {
    *out = Scr_MakeFloat(static_cast<float>(*d));
  } else if (row >= 6 && row <= 9) {
    *out = Scr_MakeInt((f.allowFlags >> (row - 6)) & 1);
  } else if (uint8_t* b = ByteField(ai, row)) {
    *out = Scr_MakeInt(*b);
  } else if (float* v = FloatField(&f, row)) {
    *out = Scr_MakeFloat(*v);
  } else if (row == 15) {
    *out = Scr_MakeInt(f.inSolid);
  } else if (row == 16) {
    // A target handle that no longer resolves to an entity leaves the field undefined.
    if (const gentity* e = EntHandle_Get(&f.lookTarget)) G_ScriptPushTypedField(&e, SF_ENTITY, 0, out);
  } else if (row == 19) {
    if (f.surfaceType != 0) PushText(Com_SurfaceTypeName(f.surfaceType), out);
  }
}

void Agent_WriteField(Agent* a, int32_t row, const ScrValue* value) {
  if (!a || !value || row < 0 || row >= kAgentFieldCount) return;
  switch (row) {
    case 0: {
      if (SlotOfRecord(a) < 0 || !SlotMatches(a)) return Scr_RaiseError();
      // Undefined clears the name: index 0 counts as no name when read back.
      if (value->type == SCR_UNDEFINED) {
        a->state.name = 0;
        return;
      }
      if (value->type != SCR_ISTRING) return Scr_RaiseError();
      a->state.name = G_LocalizedStringIndex(ScrStr_ToText(value->u.stringValue));
      return;
    }
    case 1: {
      if (value->type != SCR_STRING) return Scr_RaiseError();
      const char* text = ScrStr_ToText(value->u.stringValue);
      int32_t team;
      if (std::strcmp(text, "axis") == 0) team = 1;
      else if (std::strcmp(text, "allies") == 0) team = 2;
      else if (std::strcmp(text, "spectator") == 0) team = 3;
      else if (std::strcmp(text, "none") == 0) team = 0;
      else return Scr_RaiseError();
      // Must come before the store below, which uses the entity number as an array index without a
      // range check of its own.
      if (!SlotMatches(a)) return Scr_RaiseError();
      a->state.team = team;
      // The character record holds the team the players' code reads for every character.
      g_clientAnimInfo[a->state.entityNumber].team = team;
      return;
    }
    case 2: {
      int32_t v;
      if (!IntArg(value, &v)) return;
      // The maximum is never below 1, so writing 0 or -5 stores 1.
      a->maxHealth = v < 1 ? 1 : v;
      PlayerState* ps = &a->ps;
      // Current health is only ever lowered. With health 80, a new maximum of 50 cuts it to 50,
      // while 200 leaves it at 80.
      if (PS_Word(ps, PS_HEALTH_OFFSET) > a->maxHealth) PS_SetWord(ps, PS_HEALTH_OFFSET, a->maxHealth);
      // This case runs without the slot check, so the entity number is range-checked before it is
      // used.
      if (a->state.entityNumber >= 0 && a->state.entityNumber < ENTITY_COUNT)
        g_entities[a->state.entityNumber].health = PS_Word(ps, PS_HEALTH_OFFSET);
      PS_SetWord(ps, PS_MAX_HEALTH_OFFSET, a->maxHealth);
      return;
    }
    // The insolid and surfacetype fields are read-only to script.
    case 15:
    case 19:
      return Scr_RaiseError();
    default:
      break;
  }
  if (!SlotMatches(a)) return Scr_RaiseError();
  AIState* ai = DriverState(a);
  // Without driver state the write is dropped silently, before the value's type is looked at.
  if (!ai) return;
  AgentAIFields& f = ai->agentAI;
  if (int16_t* d = DistField(&f, row)) {
    float v;
    if (NumberArg(value, &v)) *d = Low16(v);
  } else if (row >= 6 && row <= 9) {
    int32_t v;
    if (!IntArg(value, &v)) return;
    // Rows 6 to 9 share one flag word, one bit each: allowCrouch, row 8, is bit 2, value 4. The
    // read shifts by the same amount.
    const uint16_t bit = static_cast<uint16_t>(1u << (row - 6));
    f.allowFlags = static_cast<uint16_t>(v ? (f.allowFlags | bit) : (f.allowFlags & ~bit));
  } else if (uint8_t* b = ByteField(ai, row)) {
    int32_t v;
    // Any nonzero integer is stored as 1.
    if (IntArg(value, &v)) *b = v ? 1 : 0;
  } else if (float* p = FloatField(&f, row)) {
    float v;
    if (NumberArg(value, &v)) *p = v;
  } else if (row == 16) {
    if (value->type == SCR_UNDEFINED) {
      EntHandle_Set(&f.lookTarget, nullptr);
      return;
    }
    gentity* e = G_EntityFromScriptValue(value);
    if (!e) return Scr_RaiseError();
    EntHandle_Set(&f.lookTarget, e);
  }
}

void Agent_GetPathCostScales(int32_t entityNum, float* out4) {
  // Neutral scales come first, so an entity outside the agent range or without driver state still
  // gets four usable values.
  for (int32_t i = 0; i < 4; ++i) out4[i] = 1.0f;
  if (entityNum < AI_FIRST_AGENT_ENTITY || entityNum >= AI_FIRST_AGENT_ENTITY + AGENT_COUNT) return;
  AIState* ai = Agent_GetAIState(&g_entities[entityNum]);
  if (!ai || !ai->agentAIMark) return;
  const AgentAIFields& f = ai->agentAI;
  // The output order is jump, run, traverse, jump pair, which differs from the field table's jump,
  // traverse, run. The fourth has no row in that table.
  out4[0] = f.jumpCost;
  out4[1] = f.runCost;
  out4[2] = f.traverseCost;
  out4[3] = f.jumpPairCost;
}
