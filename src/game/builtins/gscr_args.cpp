/*
 * Decodes script arguments into entities, masks and sums, checks names and clients, and works out
 * effect angles for the script builtins. The array readers first get the array through
 * GScr_ArgArray, then walk its children in the pool that array belongs to. The distance comparison
 * reads a point kept in this file, so GScr_SetDistanceReferencePoint must run before a sort. The
 * two angle builders differ in which vector they preserve: one keeps up, the other forward.
 */
#include "game/builtins/gscr_args.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "core/math.h"
#include "game/builtins/gscr_effects.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_fields.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_string.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// Highest entity number GScr_ArgClientMask accepts. Numbers from GAME_CLIENT_COUNT up to this one
// pass the check but set no bit.
constexpr int32_t kLastAgentNumber = 41;
float s_referencePoint[3];

}  // namespace

gentity* G_EntityByNumberChecked(uint32_t entityRef) {
  // The low 16 bits are the number and the high 16 the object class, where 0 is a game entity.
  // 0x00010005 is refused although 5 is a valid number.
  const uint32_t number = entityRef & 0xFFFF;
  // Numbers past the pool come only from damaged references; they must not index it.
  if ((entityRef >> 16) != 0 || number >= ENTITY_COUNT) {
    Scr_RaiseError();
    return nullptr;
  }
  return &g_entities[number];
}

ScrVariableId GScr_ArgArray(int32_t i) {
  ScrVariableId object = Scr_ArgObject(i);
  if (Scr_GetObjectKind(object) != SCR_KIND_ARRAY) Scr_RaiseError();
  return object;
}

int32_t GScr_ArgTeamMask(int32_t first) {
  int32_t mask = 0;
  const int32_t count = Scr_ArgCount();
  for (int32_t i = first; i < count; ++i) {
    const ScrStringId name = Scr_ArgStringId(i);
    const char* text = ScrStr_ToText(name);
    // Adds bits 1 and 2 to those already gathered and leaves the later arguments unread.
    if (text && std::strcmp(text, "all") == 0) return mask | 6;
    // Handled before the team lookup and stands for bit 1.
    if (text && std::strcmp(text, "bad_guys") == 0) {
      mask |= 2;
      continue;
    }
    mask |= 1 << G_TeamFromScriptString(name);
  }
  return mask;
}

uint32_t GScr_ArgClientMask(int32_t i) {
  const ScrVariableId array = GScr_ArgArray(i);
  uint32_t first = Scr_FirstChild(array);
  if (!first) Scr_RaiseError();
  uint32_t mask = 0;
  const uint32_t pool = Scr_PoolOf(array);
  for (uint32_t c = first; c; c = Scr_NextSibling(pool, c)) {
    const ScrValue v = Scr_GetChildScrValue(pool, c);
    if (v.type != SCR_OBJECT || Scr_GetObjectKind(v.u.objectValue) != SCR_KIND_ENTITY) Scr_RaiseError();
    const uint32_t ref = Scr_ObjectToEntityRef(v.u.objectValue);
    const uint32_t number = ref & 0xFFFF;
    if ((ref >> 16) != 0 || number > kLastAgentNumber) Scr_RaiseError();
    if (number < GAME_CLIENT_COUNT) mask |= 1u << number;
  }
  return mask;
}

// An empty array is an error, so the count is at least 1 on return and a caller can divide by it
// for the average.
void GScr_ArgVectorArraySum(ScrVectorSum* out) {
  *out = {};
  const ScrVariableId array = GScr_ArgArray(0);
  const uint32_t first = Scr_FirstChild(array);
  if (!first) Scr_RaiseError();
  const uint32_t pool = Scr_PoolOf(array);
  for (uint32_t c = first; c; c = Scr_NextSibling(pool, c)) {
    const ScrValue v = Scr_GetChildScrValue(pool, c);
    if (v.type != SCR_VECTOR) Scr_RaiseError();
    for (int32_t k = 0; k < 3; ++k) out->sum[k] += v.u.vectorValue[k];
    ++out->count;
  }
}

void GScr_CheckIdentifierText(const char* text, int32_t length) {
  // Shorter texts pass unchecked, whatever they hold.
  if (length < 2) return;
  for (int32_t i = 0; i < length; ++i) {
    // isalnum is undefined for negative values, which a plain char can have for bytes above 127.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '_') {
      Scr_RaiseError();
      return;
    }
  }
}

void GScr_CheckWeaponName(uint32_t weapon, bool alternate, const char* name) {
  if (weapon == 0) {
    if (strcasecmp(name, "none") != 0) Scr_RaiseError();
    return;
  }
  char full[1024];
  BG_GetWeaponFullName(weapon, alternate, full, sizeof(full));
  // Unlike "none", a real weapon name must match in case too.
  if (std::strcmp(full, name) != 0) Scr_RaiseError();
}

void G_CheckClientConnected(const GameClient* client) {
  if (client->session.connectState != 2) Scr_RaiseError();
}

void GScr_SetDistanceReferencePoint(const float* point) { std::memcpy(s_referencePoint, point, sizeof(s_referencePoint)); }

bool GScr_CompareDistanceToPoint(const float* a, const float* b) {
  auto distanceSq = [](const float* p) {
    float d = 0;
    for (int32_t k = 0; k < 3; ++k) d += (p[k] - s_referencePoint[k]) * (p[k] - s_referencePoint[k]);
    return d;
  };
  // Squared distances sort in the same order without a root. Equal distances give false, as a
  // sort's comparison requires.
  return distanceSq(b) > distanceSq(a);
}

void G_AnglesFromForwardUp(const float* forward, const float* up, float* angles) {
  if (!forward) {
    angles[0] = 270.0f;
    angles[1] = 0.0f;
    angles[2] = 0.0f;
    return;
  }
  if (!up) {
    Math_VecToAngles(forward, angles);
    return;
  }
  Axis3 axis;
  Math_Vec3NormalizeTo(up, axis[2]);
  // Up is kept and forward loses its part along it. With up (0, 0, 1) and forward (1, 0, 1), along
  // is 1 and the forward row becomes (1, 0, 0).
  const float along = forward[0] * axis[2][0] + forward[1] * axis[2][1] + forward[2] * axis[2][2];
  for (int32_t i = 0; i < 3; ++i) axis[0][i] = forward[i] - along * axis[2][i];
  Math_Vec3Normalize(axis[0]);
  // left = up x forward, so the rows form the frame forward, left, up.
  axis[1][0] = axis[2][1] * axis[0][2] - axis[2][2] * axis[0][1];
  axis[1][1] = axis[2][2] * axis[0][0] - axis[2][0] * axis[0][2];
  axis[1][2] = axis[2][0] * axis[0][1] - axis[2][1] * axis[0][0];
  Math_AxisToAngles(axis, angles);
}

gentity* G_SpawnEffectEventEntity(int32_t id, const float* origin, const float* forward, const float* up) {
  if (id < 1 || id > 255) {
    Scr_RaiseError();
    return nullptr;
  }
  float angles[3] = {270.0f, 0.0f, 0.0f};
  if (forward) {
    Axis3 axis;
    std::memcpy(axis[0], forward, sizeof(axis[0]));
    // Normalize returns the length from before, so 0 means there was no direction.
    if (Math_Vec3Normalize(axis[0]) == 0.0f) {
      Scr_RaiseError();
      return nullptr;
    }
    if (!up) {
      Math_VecToAngles(axis[0], angles);
    } else {
      // Here forward is kept and up gives way. Up need not be a unit vector, as the result is
      // normalised next; a length of 0 there means up ran along forward.
      Math_Vec3MA(up, -Math_Vec3Dot(axis[0], up), axis[0], axis[2]);
      if (Math_Vec3Normalize(axis[2]) == 0.0f) {
        Scr_RaiseError();
        return nullptr;
      }
      Math_Vec3Cross(axis[2], axis[0], axis[1]);
      Math_AxisToAngles(axis, angles);
    }
  }
  gentity* ev = G_SpawnEventEntity(origin, EV_PLAY_FX);
  ev->entityState.typeWords[EVENT_WORD_PARAMETER] = id;
  std::memcpy(ev->entityState.angleTrajectory.base, angles, sizeof(angles));
  return ev;
}
