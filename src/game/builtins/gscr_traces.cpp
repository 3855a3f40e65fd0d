// Sight and line tests, traces to a point, ground drops and contact tests for scripts: each
// builds its trace shape and content mask and asks the game's and server's trace services.
#include <algorithm>
#include <cmath>

#include "ai/nav/ai_services.h"
#include "collision/cm_trace.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_trace.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_game_services.h"

// From core/surface_types.h, whose surface-flag constants repeat the collision header's.
const char* Com_SurfaceTypeName(int32_t type);

namespace {

constexpr int32_t kMaskTraceToPoint = 0x820015;
constexpr int32_t kMaskSkipCharacters = 0x2000000;
constexpr int32_t kMaskPlayerBox = 0x810011;
constexpr int32_t kMaskSight = 0x80A831;
// Both Characters masks are their plain partner plus the same two bits, 0x2004000: 0x80A831
// becomes 0x280E831 here, and 0x801803 becomes 0x2805803 below. A change to one mask of a pair
// belongs in the other too.
constexpr int32_t kMaskSightCharacters = 0x280E831;
constexpr int32_t kMaskLine = 0x801803;
constexpr int32_t kMaskLineCharacters = 0x2805803;
constexpr int32_t kMaxTouchCandidates = 128;
// The surface type sits in bits 20 to 24 of a trace's surface flags. Flags of 0x700200 give 0x7
// after the shift and mask, and also carry the stairs bit.
constexpr int32_t kSurfaceTypeShift = 20;
constexpr int32_t kSurfaceTypeMask = 0x1F;
constexpr int32_t kSurfaceStairs = 0x200;

// With no extent in any direction the trace is a plain line, so the fraction it reports is that of
// the line itself.
const Bounds kZeroShape = {{0, 0, 0}, {0, 0, 0}};
// Bounds hold a midpoint and half sizes, so this box is 30 wide and reaches from 0 to 70 above the
// traced point. That point is therefore at the feet, not at the middle.
const Bounds kPlayerBox = {{0, 0, 35}, {15, 15, 35}};

// The midpoint is raised by half the height to put the bottom at the traced point. A height of 72
// gives a midpoint and a half height of 36, so the shape spans 0 to 72.
Bounds Capsule(float radius, float height) { return {{0, 0, height * 0.5f}, {radius, radius, height * 0.5f}}; }

// Turns a trace fraction back into a position: 0.25 of the way from 0 to 200 is 50. A trace that
// hits nothing has fraction 1 and so yields the end point.
void Lerp(const float* start, const float* end, float fraction, float* out) {
  for (int32_t k = 0; k < 3; ++k) out[k] = start[k] + (end[k] - start[k]) * fraction;
}

// The entity number of an ignore argument: an entity object, else none.
int32_t IgnoreArg(int32_t i) {
  const ScrValue* v = Scr_ArgValue(i);
  // The type must be known to be an object before the union is read as one. A missing, undefined
  // or unsuitable argument is no error here and simply means that nothing is ignored.
  if (!v || v->type != SCR_OBJECT || Scr_GetObjectKind(v->u.objectValue) != SCR_KIND_ENTITY) return NoEntityNumber;
  // The entity number is the low 16 bits of the reference; the trace services take only that.
  return static_cast<int32_t>(Scr_ObjectToEntityRef(v->u.objectValue) & 0xFFFF);
}

// Lets a script pass undefined for a shape argument to keep the default while still giving the
// arguments after it.
bool IsNumber(int32_t i) {
  const int32_t type = Scr_ArgType(i);
  return type == SCR_FLOAT || type == SCR_INTEGER;
}

// Stores the pushed value under a string key of the returned record.
void SetRecordField(const char* key) {
  // The value has to be pushed before this call, because the store takes whatever was returned
  // last. The reference obtained for the key is given back afterwards, or every stored field would
  // leave one behind.
  const ScrStringId id = ScrStr_FromText(key, 0);
  Scr_SetReturnedArrayField(id);
  ScrStr_ReleaseReference(id);
}

// The contact test: the box entity as an upright cylinder against the other's shape.
bool EntitiesTouch(const gentity* a, const gentity* b) {
  // One of the two must be a box, since the cylinder is built from it. If neither is, the false
  // returned is not an answer, so callers compare the script error count around this call.
  if (a->world.shape != WORLD_SHAPE_BOX) {
    if (b->world.shape != WORLD_SHAPE_BOX) {
      Scr_RaiseError();
      return false;
    }
    // Only the local pointers change places. When both entities are boxes no swap happens, and the
    // first one becomes the cylinder.
    std::swap(a, b);
  }
  const Bounds& box = a->world.box;
  // The wider horizontal half size is used, so the cylinder covers the box's larger side. Half
  // sizes of 20, 10 and 8 give a radius of 20 and, through the maximum below, a half height of 20
  // as well.
  const float radius = std::max(box.halfSize[0], box.halfSize[1]);
  Bounds cylinder;
  for (int32_t k = 0; k < 3; ++k) cylinder.midPoint[k] = a->world.origin[k] + box.midPoint[k];
  cylinder.halfSize[0] = radius;
  cylinder.halfSize[1] = radius;
  cylinder.halfSize[2] = std::max(radius, box.halfSize[2]);
  return SV_CylinderTouchesEntity(&cylinder, &b->world);
}

}  // namespace

void GScr_SightTracePassed() {
  float start[3], end[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  const int32_t characters = Scr_ArgInt(2);
  const int32_t ignore = IgnoreArg(3);
  // A non-zero third argument chooses the mask with the extra character bits.
  const int32_t mask = characters ? kMaskSightCharacters : kMaskSight;
  Scr_ReturnInt(G_SightTraceClear(start, end, ignore, NoEntityNumber, mask, 0) ? 1 : 0);
}

void GScr_LineTracePassed() {
  float start[3], end[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  const int32_t characters = Scr_ArgInt(2);
  const int32_t ignore = IgnoreArg(3);
  // The second ignored entity is optional, so the argument count is checked before it is looked
  // at.
  const int32_t ignore2 = Scr_ArgCount() > 4 ? IgnoreArg(4) : NoEntityNumber;
  bool blocked = false;
  G_TraceBlocked(&blocked, start, end, ignore, ignore2, characters ? kMaskLineCharacters : kMaskLine);
  // The service reports a blocked line while the script asks whether it passed, hence the reversed
  // result.
  Scr_ReturnInt(blocked ? 0 : 1);
}

void GScr_TraceToPoint() {
  float start[3], end[3], at[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  TraceResult trace;
  G_TraceWorld(&trace, start, end, &kZeroShape, NoEntityNumber, kMaskTraceToPoint);
  // The script gets the point reached, with no sign of whether anything was hit; an unobstructed
  // trace returns the end point.
  Lerp(start, end, trace.fraction, at);
  Scr_ReturnVector(at);
}

void GScr_TracePlayerBoxToPoint() {
  float start[3], end[3], at[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  TraceResult trace;
  G_TraceWorld(&trace, start, end, &kPlayerBox, NoEntityNumber, kMaskPlayerBox);
  // The result is where the box's bottom centre stops, not the point of contact on its surface.
  Lerp(start, end, trace.fraction, at);
  Scr_ReturnVector(at);
}

void GScr_GetGroundPosition() {
  float origin[3];
  Scr_ArgVector(0, origin);
  const float radius = Scr_ArgFloat(1);
  const int32_t count = Scr_ArgCount();
  const float down = count >= 3 ? Scr_ArgFloat(2) : 1000.0f;
  // The trace starts above the origin by at least the radius, and by 64 for small radii. With
  // radius 16 and the defaults it runs from 64 above to 1000 below, so a fraction of 0.25 lands
  // 202 below the origin.
  const float up = count >= 4 ? Scr_ArgFloat(3) : std::max(radius, 64.0f);
  const float start[3] = {origin[0], origin[1], origin[2] + up};
  const float end[3] = {origin[0], origin[1], origin[2] - down};
  // A cube whose bottom face is at the traced point.
  const Bounds cube = {{0, 0, radius}, {radius, radius, radius}};
  TraceResult trace;
  G_TraceWorld(&trace, start, end, &cube, NoEntityNumber, kMaskTraceToPoint);
  // A start inside something solid gives no usable drop, so the origin comes back unchanged.
  // Finding no ground is different: the fraction stays 1 and the lowest point of the trace is
  // returned.
  if (trace.startSolid) {
    Scr_ReturnVector(origin);
    return;
  }
  float at[3];
  Lerp(start, end, trace.fraction, at);
  Scr_ReturnVector(at);
}

void GScr_IsPointInEntity() {
  float point[3];
  Scr_ArgVector(0, point);
  const gentity* ent = G_ScriptArgEntity(1);
  // Without a valid entity nothing is returned, not even 0.
  if (!ent) return;
  Scr_ReturnInt(SV_PointTouchesEntity(point, &ent->world) ? 1 : 0);
}

void GScr_IsBallisticArcClear() {
  // None of the six arguments has a default, so the count is checked before any of them is read.
  if (Scr_ArgCount() != 6) {
    Scr_RaiseError();
    return;
  }
  float start[3], startDir[3], end[3], endDir[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, startDir);
  Scr_ArgVector(2, end);
  Scr_ArgVector(3, endDir);
  const float gravity = Scr_ArgFloat(4);
  const float speedScale = Scr_ArgFloat(5);
  Scr_ReturnInt(AI_BallisticArcClear(start, startDir, end, endDir, gravity, speedScale) ? 1 : 0);
}

void GScr_EntityTrace(uint32_t self) {
  gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  float start[3], end[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  const int32_t count = Scr_ArgCount();
  Bounds shape = ent->world.box;
  // The entity's own box is kept unless radius and height are both numbers; one of them alone
  // changes nothing.
  if (count >= 4 && IsNumber(2) && IsNumber(3)) shape = Capsule(Scr_ArgFloat(2), Scr_ArgFloat(3));
  const int32_t characters = count >= 5 ? Scr_ArgInt(4) : 1;
  const int32_t details = count >= 6 ? Scr_ArgInt(5) : 0;
  TraceResult trace;
  // The entity's own number is passed as the one to ignore, as the trace would otherwise meet the
  // entity itself.
  G_TraceWorld(&trace, start, end, &shape, G_EntityNumber(ent),
               characters ? kMaskTraceToPoint : kMaskTraceToPoint | kMaskSkipCharacters);
  float at[3];
  Lerp(start, end, trace.fraction, at);
  if (!details) {
    Scr_ReturnVector(at);
    return;
  }
  const uint16_t hit = CM_TraceHitEntityNum(&trace);
  // The array must exist before any field is stored, and each value is pushed just before its key
  // is set. Keeping those pairs together is what puts a value under the right key.
  Scr_ReturnNewArray();
  Scr_ReturnFloat(trace.fraction);
  SetRecordField("fraction");
  Scr_ReturnVector(at);
  SetRecordField("position");
  // Only numbers below WorldEntityNumber stand for an entity a script can be given. For the rest
  // the key is stored with undefined.
  if (hit < WorldEntityNumber) G_ScriptPushEntity(&g_entities[hit]);
  else Scr_ReturnUndefined();
  SetRecordField("entity");
  if (trace.fraction < 1.0f) {
    Scr_ReturnVector(trace.normal);
    SetRecordField("normal");
    Scr_ReturnText(Com_SurfaceTypeName((trace.surfaceFlags >> kSurfaceTypeShift) & kSurfaceTypeMask));
    SetRecordField("surfacetype");
    if (trace.surfaceFlags & kSurfaceStairs) {
      Scr_ReturnInt(1);
      SetRecordField("stairs");
    }
    return;
  }
  // With no hit there is no surface, so "normal" carries the unit direction of the trace instead:
  // from the origin to (30, 40, 0) the length is 50 and the result (0.6, 0.8, 0). Equal end points
  // leave a zero vector, because the division is skipped.
  float direction[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float length = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  if (length > 0.0f)
    for (float& d : direction) d /= length;
  Scr_ReturnVector(direction);
  SetRecordField("normal");
  Scr_ReturnText("none");
  SetRecordField("surfacetype");
}

void GScr_EntityCapsuleTracePassed(uint32_t self) {
  float start[3], end[3];
  Scr_ArgVector(0, start);
  Scr_ArgVector(1, end);
  const Bounds capsule = Capsule(Scr_ArgFloat(2), Scr_ArgFloat(3));
  const int32_t characters = Scr_ArgCount() >= 5 ? Scr_ArgInt(4) : 1;
  TraceResult trace;
  // Only the number to ignore is needed, so it is taken straight from the reference without
  // looking up the entity.
  G_TraceWorld(&trace, start, end, &capsule, static_cast<int32_t>(self & 0xFFFF),
               characters ? kMaskTraceToPoint : kMaskTraceToPoint | kMaskSkipCharacters);
  // Only a fraction of exactly 1 passes; being stopped just short of the end still counts as
  // blocked.
  Scr_ReturnInt(trace.fraction == 1.0f ? 1 : 0);
}

void GScr_EntityIsTouching(uint32_t self) {
  const gentity* ent = G_EntityByNumberChecked(self);
  const gentity* other = ent ? G_ScriptArgEntity(0) : nullptr;
  if (!other) return;
  // EntitiesTouch returns false both for no contact and after an error. An unchanged error count
  // shows that the answer is real and may be returned.
  const uint32_t before = Scr_GetScriptErrorCount();
  const bool touching = EntitiesTouch(ent, other);
  if (Scr_GetScriptErrorCount() == before) Scr_ReturnInt(touching ? 1 : 0);
}

void GScr_EntityGetTouchingEntities(uint32_t self) {
  const gentity* ent = G_EntityByNumberChecked(self);
  if (!ent) return;
  const ScrVariableId array = GScr_ArgArray(0);
  // The limit matches the fixed array below, so found can never run past its end, even if every
  // candidate touches.
  if (Scr_GetArraySize(array) > static_cast<uint32_t>(kMaxTouchCandidates)) {
    Scr_RaiseError();
    return;
  }
  // Oldest element first: the array's own order. Checked before anything is returned.
  const gentity* touching[kMaxTouchCandidates];
  int32_t found = 0;
  const uint32_t pool = Scr_PoolOf(array);
  for (uint32_t c = Scr_LastChild(array); c; c = Scr_PrevSibling(pool, c)) {
    const ScrValue element = Scr_GetChildScrValue(pool, c);
    const gentity* candidate = G_EntityFromScriptValue(&element);
    if (!candidate) {
      Scr_RaiseError();
      return;
    }
    const uint32_t before = Scr_GetScriptErrorCount();
    const bool touch = EntitiesTouch(ent, candidate);
    // One failed test abandons the whole call. As hits are only collected so far, the script is
    // not left with a partly filled array.
    if (Scr_GetScriptErrorCount() != before) return;
    if (touch) touching[found++] = candidate;
  }
  Scr_ReturnNewArray();
  for (int32_t i = 0; i < found; ++i) {
    G_ScriptPushEntity(const_cast<gentity*>(touching[i]));
    Scr_AppendToReturnedArray();
  }
}
