// Script fields of path nodes (read only) and sentients (a sub-table of the entity's fields).
#include <cstddef>
#include <cstring>

#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "core/strings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_variable.h"

namespace {

// Marks rows that G_ScriptPushTypedField must not be given: the read functions test for it first
// and then choose the getter by row number in a switch.
constexpr uint32_t kGetterOnly = 0xff;

// A row's position in its table is its identity. Registration hands out the row number, and the
// read and write functions index the table and pick their special cases with it.
struct NavField {
  const char* name;
  uint16_t canonicalId;
  uint32_t type;  // a typed field, or kGetterOnly for rows served by their own code
  // Byte offset from the start of the node or sentient record. It matters only for typed rows,
  // because the getters behind kGetterOnly rows find their data themselves.
  size_t offset;
  // Checked by Sentient_WriteField alone; nothing consults it for path nodes, whose rows are all
  // false.
  bool writable;
};

// Row order is fixed by PathNode_ReadField, which names rows 5, 6, 8, 10 and 11 by number, so a
// row inserted above one of them sends reads to the wrong getter. The offsets are literals and
// must follow the layout of pathnode, for example target at 20 and parent at 56.
const NavField kNodeFields[] = {
    {"targetname", 0x282, SF_SCRIPT_STRING, 8, false},
    {"target", 0x280, SF_SCRIPT_STRING, 20, false},
    {"animscript", 0x34, SF_SCRIPT_STRING, 24, false},
    {"script_linkname", 0x1f8, SF_SCRIPT_STRING, 12, false},
    {"script_noteworthy", 0x1fa, SF_SCRIPT_STRING, 16, false},
    {"origin", 0x1ae, kGetterOnly, 32, false},
    {"angles", 0x2f, kGetterOnly, 44, false},
    {"minusedistsq", 0x173, SF_FLOAT, 60, false},
    {"parentname", 0x1b6, kGetterOnly, 56, false},
    {"spawnflags", 0x21e, SF_INT, 4, false},
    {"type", 0x2a8, kGetterOnly, 0, false},
    {"owner", 0x1b1, kGetterOnly, 80, false},
};

// Rows 0, 3, 4 and 17 are named by number in Sentient_ReadField, and rows 0 and 17 again in
// Sentient_WriteField. A new kGetterOnly row needs a case in the read switch, and if it is
// writable also one in the write switch, or its marker would reach G_WriteTypedFieldFromScript as
// if it were a field type.
const NavField kSentientFields[] = {
    {"team", 0x283, kGetterOnly, offsetof(Sentient, eTeam), true},
    {"threatbias", 0x28b, SF_INT, offsetof(Sentient, iThreatBias), true},
    {"threatbiasgroup", 0x28c, SF_INT, offsetof(Sentient, iThreatBiasGroupIndex), false},
    {"node", 0x198, kGetterOnly, offsetof(Sentient, claimedNode), false},
    {"prevnode", 0x1cf, kGetterOnly, offsetof(Sentient, prevClaimedNode), false},
    {"enemy", 0xb2, SF_ENTITY_HANDLE, offsetof(Sentient, targetEnt), false},
    {"syncedmeleetarget", 0x23a, SF_ENTITY_HANDLE, offsetof(Sentient, synchedMeleeEnt), true},
    {"lastattacker", 0x14c, SF_ENTITY_HANDLE, offsetof(Sentient, lastAttacker), true},
    {"ignoreme", 0x122, SF_BYTE, offsetof(Sentient, bIgnoreMe), true},
    {"ignoreall", 0x11e, SF_BYTE, offsetof(Sentient, bIgnoreAll), true},
    {"maxvisibledist", 0x16b, SF_FLOAT, offsetof(Sentient, maxVisibleDist), true},
    {"surprisedbymedistsq", 0x238, SF_FLOAT, offsetof(Sentient, surprisedByMeDistSq), true},
    {"attackeraccuracy", 0x3a, SF_FLOAT, offsetof(Sentient, attackerAccuracy), true},
    {"ignorerandombulletdamage", 0x123, SF_BYTE, offsetof(Sentient, ignoreRandomBulletDamage), true},
    {"dodamagetoall", 0x9f, SF_BYTE, offsetof(Sentient, doDamageToAll), true},
    {"turretinvulnerability", 0x2a5, SF_BYTE, offsetof(Sentient, turrentInvulnerability), true},
    {"onlygoodnearestnodes", 0x1ab, SF_BYTE, offsetof(Sentient, bOnlyGoodNearestNodes), true},
    {"maxsightdistsqrd", 0x16a, kGetterOnly, 0, true},
};

constexpr int32_t kNodeFieldCount = sizeof(kNodeFields) / sizeof(kNodeFields[0]);
constexpr int32_t kSentientFieldCount = sizeof(kSentientFields) / sizeof(kSentientFields[0]);

// A node value is the node's script object (class 2, object id = node index).
void PushNode(const pathnode* node, ScrValue* out) {
  *out = Scr_MakeUndefined();
  // Without an entity map for the path node class there is no script object to hand out, so the
  // value stays undefined, just as for a null node.
  if (!node || !g_scrClasses[SCR_CLASS_PATHNODE].entityMap) return;
  *out = Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(PathNode_GetIndex(node), SCR_CLASS_PATHNODE)));
}

// The typed push reads from a record base plus an offset, so the bare vector is first copied into
// a small local record and read at offset 0.
void PushVector(const float* v, ScrValue* out) {
  struct {
    float v[3];
  } record;
  std::memcpy(record.v, v, sizeof(record.v));
  G_ScriptPushTypedField(&record, SF_VECTOR, 0, out);
}

void PushEntity(const gentity* ent, ScrValue* out) {
  *out = Scr_MakeUndefined();
  if (!ent) return;
  // An SF_ENTITY field is a pointer stored inside a record. The address of this local pointer is
  // therefore passed, not the entity itself, which would make the push read the entity's first
  // bytes as a pointer.
  const gentity* record = ent;
  G_ScriptPushTypedField(&record, SF_ENTITY, 0, out);
}

// Inline text is the opposite case to PushEntity: the characters themselves are the record, so the
// text pointer is passed directly.
void PushText(const char* text, ScrValue* out) { G_ScriptPushTypedField(text, SF_INLINE_TEXT, 0, out); }

}  // namespace

int32_t PathNode_FieldCount() { return kNodeFieldCount; }

// Compares canonical ids, not row numbers; 0x282 is found in the first row, while a small row
// number such as 3 matches nothing.
bool PathNode_IsNativeFieldId(uint32_t canonicalId) {
  for (const NavField& f : kNodeFields)
    if (f.canonicalId == canonicalId) return true;
  return false;
}
int32_t Sentient_FieldCount() { return kSentientFieldCount; }
const char* PathNode_FieldName(int32_t row) { return row >= 0 && row < kNodeFieldCount ? kNodeFields[row].name : nullptr; }
const char* Sentient_FieldName(int32_t row) {
  return row >= 0 && row < kSentientFieldCount ? kSentientFields[row].name : nullptr;
}

// The row number is registered as the field's last argument, and PathNode_ReadField needs that
// same number to find the row again.
void PathNode_RegisterFields() {
  for (int32_t row = 0; row < kNodeFieldCount; ++row)
    Scr_AddClassField(SOC_PATHNODE, ScrStr_FromTextUser1(kNodeFields[row].name), kNodeFields[row].canonicalId, row);
}

// Sentient fields share the entity class with the entity's own fields, so FIELD_CLASS_SENTIENT is
// merged into the row number to tell them apart. Sentient_ReadField and Sentient_WriteField index
// with the bare row, so the flag has to be gone before they are called.
void Sentient_RegisterFields() {
  for (int32_t row = 0; row < kSentientFieldCount; ++row)
    Scr_AddClassField(SOC_ENTITY, ScrStr_FromTextUser1(kSentientFields[row].name), kSentientFields[row].canonicalId,
                      static_cast<int32_t>(static_cast<uint32_t>(row) | FIELD_CLASS_SENTIENT));
}

// "origin" in world space.
void PathNode_ScriptGetOrigin(const pathnode* node, ScrValue* out) {
  float origin[3];
  PathNode_GetOrigin(node, origin);
  PushVector(origin, out);
}

// "angles": a jump node's stored angles, any other node (0, its world yaw, 0).
void PathNode_ScriptGetAngles(const pathnode* node, ScrValue* out) {
  float angles[3];
  PathNode_GetLocalAngles(node, angles);
  if (!PathNode_IsJumpType(node)) angles[1] = PathNode_GetWorldYaw(node);
  PushVector(angles, out);
}

// "type": the type's name.
void PathNode_ScriptGetType(const pathnode* node, ScrValue* out) { PushText(PathNode_TypeName(node->type), out); }

// The result is set to undefined first, so a bad index, a bad row, a node without an owner or a
// parent name that is no longer available all end as undefined, not as an error.
void PathNode_ReadField(int32_t index, int32_t row, ScrValue* out) {
  *out = Scr_MakeUndefined();
  const pathnode* node = PathNode_FromIndex(index);
  if (!node || row < 0 || row >= kNodeFieldCount) return;
  const NavField& f = kNodeFields[row];
  if (f.type != kGetterOnly) {
    G_ScriptPushTypedField(node, f.type, f.offset, out);
    return;
  }
  switch (row) {
    case 5: PathNode_ScriptGetOrigin(node, out); break;
    case 6: PathNode_ScriptGetAngles(node, out); break;
    case 8:
      // After resolution the field holds the parent's entity number, no longer its name.
      if (!PathNode_GetData()->parentsResolved) G_ScriptPushTypedField(node, SF_SCRIPT_STRING, 56, out);
      break;
    case 10: PathNode_ScriptGetType(node, out); break;
    case 11:
      // The owner is kept as a handle, not a pointer. It is resolved to a sentient first, and the
      // script receives that sentient's entity; an unclaimed node gives undefined.
      if (const Sentient* owner = Sentient_FromHandle(&node->owner)) PushEntity(owner->ent, out);
      break;
    default: break;
  }
}

// "team": 1 "axis", 2 "allies", 3 "spectator", anything else no value.
void Sentient_ScriptGetTeam(const Sentient* s, ScrValue* out) {
  // Slot 0 is a filler that lets the team number index the table directly; the range test below
  // keeps its null from being pushed.
  static const char* const kTeams[4] = {nullptr, "axis", "allies", "spectator"};
  *out = Scr_MakeUndefined();
  if (s->eTeam >= 1 && s->eTeam <= 3) PushText(kTeams[s->eTeam], out);
}

// The row is writable yet kGetterOnly because the text must be turned into a team number and
// passed through Sentient_SetTeam, not stored in eTeam as it comes.
void Sentient_ScriptSetTeam(Sentient* s, const ScrValue* value) {
  if (value->type != SCR_STRING) {
    Scr_RaiseError();
    return;
  }
  Sentient_SetTeam(s, G_TeamFromScriptString(value->u.stringValue));
}

// "maxsightdistsqrd" lives in the AI state; a sentient without one has none.
void Sentient_ScriptGetMaxSightDistSq(const Sentient* s, ScrValue* out) {
  *out = Scr_MakeUndefined();
  if (s->ai) *out = Scr_MakeFloat(Sentient_GetMaxSightDistSq(s));
}

// Without an AI state the write is dropped silently, before the value's type is even looked at.
// Otherwise an integer is accepted as well as a float, so 4096 is stored as 4096.0, and any other
// type raises a script error.
void Sentient_ScriptSetMaxSightDistSq(Sentient* s, const ScrValue* value) {
  if (!s->ai) return;
  if (value->type == SCR_FLOAT) Sentient_SetMaxSightDistSq(s, value->u.floatValue);
  else if (value->type == SCR_INTEGER) Sentient_SetMaxSightDistSq(s, static_cast<float>(value->u.intValue));
  else Scr_RaiseError();
}

// The sentient must be valid, as it is used without a null test; only the row is range checked.
void Sentient_ReadField(Sentient* s, int32_t row, ScrValue* out) {
  *out = Scr_MakeUndefined();
  if (row < 0 || row >= kSentientFieldCount) return;
  const NavField& f = kSentientFields[row];
  if (f.type != kGetterOnly) {
    G_ScriptPushTypedField(s, f.type, f.offset, out);
    return;
  }
  switch (row) {
    case 0: Sentient_ScriptGetTeam(s, out); break;
    case 3: PushNode(s->claimedNode, out); break;
    case 4: PushNode(s->prevClaimedNode, out); break;
    case 17: Sentient_ScriptGetMaxSightDistSq(s, out); break;
    default: break;
  }
}

// A row outside the table is ignored, while a row that exists but is read only raises a script
// error.
void Sentient_WriteField(Sentient* s, int32_t row, const ScrValue* value) {
  if (row < 0 || row >= kSentientFieldCount) return;
  const NavField& f = kSentientFields[row];
  // This test must come before the switch: it stops the node and prevnode rows, which are
  // kGetterOnly and have no case below, so the default branch sees only rows with a real field
  // type.
  if (!f.writable) {
    Scr_RaiseError();
    return;
  }
  switch (row) {
    case 0: Sentient_ScriptSetTeam(s, value); return;
    case 17: Sentient_ScriptSetMaxSightDistSq(s, value); return;
    default: G_WriteTypedFieldFromScript(s, f.type, f.offset, value); return;
  }
}

// Gives the byte offset of a string field, -2 for a known field of another kind and -1 for an
// unknown name, ignoring case. "target" gives 20 and "origin" gives -2, so a caller must rule out
// negative results before using the number as an offset.
int32_t PathNode_ScriptStringFieldOffset(const char* name) {
  for (const NavField& f : kNodeFields)
    if (I_CompareNoCase(f.name, name) == 0) return f.type == SF_SCRIPT_STRING ? static_cast<int32_t>(f.offset) : -2;
  return -1;
}
