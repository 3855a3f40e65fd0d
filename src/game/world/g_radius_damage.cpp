// Blasts: radius damage, damage visibility, knockback and flashbangs.
#include "game/world/g_radius_damage.h"

#include <cmath>
#include <cstring>

#include "collision/cm_world_sectors.h"
#include "core/dvar.h"
#include "core/math.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_rules.h"
#include "game/shared/player_state.h"
#include "ai/nav/sentient.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_combat_services.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "game/world/g_glass.h"
#include "game/world/g_phys_hooks.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_settings.h"
#include "game/world/g_trace.h"
#include "script/scr_vm.h"
#include "server/sv_world.h"

// Works out whom an explosion or flashbang reaches and how strongly. Both G_RadiusDamage and
// G_FlashbangEntities collect candidates from a box query, drop those that are too far, and ask
// G_DamageVisibility how much of the target the blast sees. The first then hands scaled damage to
// the combat code, the second sends a script notify with facing and falloff. Both can re-enter
// through scripts, so the candidate list lives on the stack of each call.
int32_t g_radiusDamageExcludeClients = 0;
int32_t g_radiusDamageScriptExclusion = 0;

namespace {
void NotifyEntity(gentity* ent, ScrStringId name, int32_t argCount) {
  Scr_NotifyEntity(G_EntityNumber(ent), 0, name, argCount);
}
}  // namespace
// Script arguments must already be pushed when this is called; argCount tells how many belong to
// the notify.
void (*g_flashbangNotify)(gentity* ent, ScrStringId name, int32_t argCount) = NotifyEntity;

namespace {

constexpr float kQueryScale = 1.4142135f;
constexpr int32_t kMaxCandidates = 2048;
// Entities without a client are reached only this close (256 units).
constexpr float kNonPlayerReachSq = 65536.0f;
constexpr float kSidePointOffset = 15.0f;
constexpr float kDirRaise = 24.0f;
constexpr float kMinBoxExtent = 32.0f;
constexpr uint32_t kTurretOrRemoteFlags = 0x3800;
constexpr int32_t kAIEventExplosion = 8;
constexpr int32_t kAITeamMaskAll = 6;

// The box is wider than the blast sphere: radius 100 gives a half size of about 141. It is only a
// first selection, so callers must still test the distance. At most kMaxCandidates numbers are
// written, which is the size list must have.
int32_t FindCandidates(const float* origin, float radius, uint16_t* list) {
  Bounds box;
  const float half = radius * kQueryScale;
  for (int32_t i = 0; i < 3; ++i) {
    box.midPoint[i] = origin[i];
    box.halfSize[i] = half;
  }
  return CM_FindEntitiesInBox(&box, list, kMaxCandidates, CONTENTS_ALL);
}

// Compares the cosine of the angle between coneDir and the line to the point. Only that line is
// normalized, so coneDir must have unit length. With coneDir (1,0,0), coneCos 0.5 and a point at
// offset (3,4,0), 3/5 = 0.6 is inside. A point at the origin itself gives 0, so it passes only
// when coneCos is not positive.
bool InsideCone(const float* origin, const float* point, float coneCos, const float* coneDir) {
  if (!coneDir || coneCos == -1.0f) return true;
  float v[3];
  Math_Vec3Sub(point, origin, v);
  float len = Math_Vec3Length(v);
  if (len == 0.0f) len = 1.0f;
  return Math_Vec3Dot(coneDir, v) / len >= coneCos;
}

// The target and the inflictor are handed to the trace as entities to pass over, so neither blocks
// the view of the point. A null inflictor becomes NoEntityNumber.
bool Visible(const float* origin, const float* point, gentity* targ, gentity* inflictor, int32_t mask) {
  const int32_t pass2 = inflictor ? G_EntityNumber(inflictor) : NoEntityNumber;
  return G_SightTraceClear(origin, point, G_EntityNumber(targ), pass2, mask, 0);
}

// Tests the body's centre and four corners of an upright rectangle turned towards the blast. The
// target must have a player state. With feet at height 0 and eyes at 60, the centre is at 30 and
// the corners are at 0 and 60, each 15 units to a side.
float PlayerVisibility(gentity* targ, gentity* inflictor, const float* origin, float coneCos, const float* coneDir,
                       int32_t mask) {
  const PlayerState* ps = G_EntityClientOrAgent(targ);
  const float* base = targ->world.origin;
  float top[3];
  // A vehicleEnt below ENTITY_CLIENT_COUNT does not count as riding. For a rider the player
  // state's position replaces the eye as the upper end.
  const bool riding = ps->vehicleEnt >= ENTITY_CLIENT_COUNT && ps->vehicleEnt != NoEntityNumber;
  if (!riding) G_GetPlayerEyePosition(ps, top);
  else Math_Vec3Copy(ps->position, top);
  float centre[3];
  for (int32_t i = 0; i < 3; ++i) centre[i] = (base[i] + top[i]) * 0.5f;
  const float h = (top[2] - base[2]) * 0.5f;
  float u[2] = {origin[0] - base[0], origin[1] - base[1]};
  Math_Vec2Normalize(u);
  // The blast direction turned by a quarter in the horizontal plane: for a blast along +x the
  // offset is (0, 15, 0). This keeps the corners spread across the line of sight.
  const float s[3] = {-u[1] * kSidePointOffset, u[0] * kSidePointOffset, 0.0f};
  float points[5][3];
  Math_Vec3Copy(centre, points[0]);
  const float signs[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  for (int32_t p = 0; p < 4; ++p) {
    for (int32_t i = 0; i < 3; ++i) points[p + 1][i] = centre[i] + s[i] * signs[p][0];
    points[p + 1][2] += h * signs[p][1];
  }
  int32_t count = 0;
  for (const auto& point : points)
    if (InsideCone(origin, point, coneCos, coneDir) && Visible(origin, point, targ, inflictor, mask)) ++count;
  if (count == 0) return 0.0f;
  // Dividing by 3 makes three visible points enough for full effect: one point gives 0.33, two
  // give 0.67, three or more give 1.
  return count >= 4 ? 1.0f : static_cast<float>(count) / 3.0f;
}

// The game's constant of a text, its position found once.
ScrStringId Constant(const char* text, int32_t* cache) {
  // The cache holds the position in the constant table, not the string id, so the id is read anew
  // on each call. A text that isn't found leaves the cache negative; the search is then repeated
  // next time and the result is 0.
  if (*cache < 0)
    for (int32_t i = 0; i < SCR_CONST_COUNT; ++i)
      if (const char* t = G_ScriptConstantText(i); t && std::strcmp(t, text) == 0) {
        *cache = i;
        break;
      }
  return *cache >= 0 ? g_scriptConstants[*cache] : 0;
}

ScrStringId ScriptModelName() {
  static int32_t at = -1;
  return Constant("script_model", &at);
}

// For a script_model with model bounds, the model's box is rotated and enclosed in a world-aligned
// one. Half sizes (10, 40, 5) turned 90 degrees about z become (40, 10, 5). Other entities use
// their linked box as it stands.
void EntityBox(const gentity* ent, float* centre, float* extent) {
  Bounds model;
  if (ent->code_classname && ent->code_classname == ScriptModelName() && ent->model &&
      G_GetModelBounds(ent->model, &model)) {
    Axis3 axis;
    Math_AnglesToAxis(ent->world.angles, axis);
    for (int32_t i = 0; i < 3; ++i) {
      centre[i] = ent->world.origin[i];
      extent[i] = 0.0f;
    }
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t i = 0; i < 3; ++i) {
        centre[i] += axis[j][i] * model.midPoint[j];
        extent[i] += std::fabs(axis[j][i]) * model.halfSize[j];
      }
    return;
  }
  Math_Vec3Copy(ent->world.linkedBox.midPoint, centre);
  Math_Vec3Copy(ent->world.linkedBox.halfSize, extent);
}

// The points of another entity's box as the blast sees it; the count of the used ones.
int32_t BoxPoints(const gentity* ent, const float* origin, float points[5][3], bool* whole) {
  float centre[3], e[3];
  EntityBox(ent, centre, e);
  float v[3];
  Math_Vec3Sub(origin, centre, v);
  const float len = Math_Vec3Length(v);
  // With the blast exactly at the centre there is no direction to build a plane from; the caller
  // takes *whole as full visibility.
  if (len == 0.0f) {
    *whole = true;
    return 0;
  }
  *whole = false;
  float d[3];
  Math_Vec3Scale(v, 1.0f / len, d);
  // h and w span the plane facing the blast, h being horizontal. Straight above or below, d has no
  // horizontal part, so the x axis stands in for h.
  float h[3] = {-d[1], d[0], 0.0f};
  if (Math_Vec2Normalize(h) == 0.0f) Math_Vec3Set(h, 1.0f, 0.0f, 0.0f);
  float w[3];
  Math_Vec3Cross(d, h, w);
  Math_Vec3Normalize(w);
  // Half the width of the box as seen along h, then along w. h has no z part, so its third term is
  // left out.
  float a = std::fabs(h[0] * e[0]) + std::fabs(h[1] * e[1]);
  float b = std::fabs(w[0] * e[0]) + std::fabs(w[1] * e[1]) + std::fabs(w[2] * e[2]);
  bool use[5] = {true, true, true, true, true};
  // A side under 32 units is flattened to a line, and the corners that would coincide are dropped.
  // With a = 50 and b = 10 the centre and the points at +50 and -50 remain; with both small only
  // the centre does.
  if (a < kMinBoxExtent) {
    a = 0.0f;
    use[1] = use[3] = false;
  }
  if (b < kMinBoxExtent) {
    b = 0.0f;
    use[1] = use[2] = false;
    if (a == 0.0f) use[4] = false;
  }
  const float signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
  int32_t n = 0;
  Math_Vec3Copy(centre, points[n++]);
  for (int32_t p = 0; p < 4; ++p) {
    if (!use[p + 1]) continue;
    for (int32_t i = 0; i < 3; ++i) points[n][i] = centre[i] + h[i] * a * signs[p][0] + w[i] * b * signs[p][1];
    ++n;
  }
  return n;
}

float OtherVisibility(gentity* targ, gentity* inflictor, const float* origin, float coneCos, const float* coneDir,
                      int32_t mask) {
  float points[5][3];
  bool whole = false;
  const int32_t n = BoxPoints(targ, origin, points, &whole);
  if (whole) return 1.0f;
  float result = 0.0f;
  for (int32_t p = 0; p < n; ++p)
    if (InsideCone(origin, points[p], coneCos, coneDir) && Visible(origin, points[p], targ, inflictor, mask)) {
      result = 1.0f;
      break;
    }
  if (radius_damage_debug && radius_damage_debug->current.enabled) {
    // The debug lines are drawn by the client only; the same traces run so the cost is seen.
    for (int32_t p = 0; p < n; ++p) (void)Visible(origin, points[p], targ, inflictor, mask);
  }
  return result;
}

// Agent and agent corpse slots are exempt, so a scriptable owning one of those does not shield it
// from the blast.
bool BoundToOtherScriptable(const gentity* ent) {
  const int32_t n = G_EntityNumber(ent);
  const bool agentSlot = (n >= ENTITY_FIRST_AGENT && n < ENTITY_FIRST_AGENT + ENTITY_AGENT_COUNT) ||
                         (n >= ENTITY_FIRST_AGENT_CORPSE && n < ENTITY_FIRST_AGENT_CORPSE + ENTITY_AGENT_CORPSE_COUNT);
  return !agentSlot && G_ScriptableOwnsEntity(ent);
}

// Pushes exactly one value in either case, because the flashbang notify states a fixed argument
// count.
void PushTeamName(int32_t teamKind) {
  static const char* const kNames[4] = {"free", "axis", "allies", "spectator"};
  static int32_t at[4] = {-1, -1, -1, -1};
  const ScrStringId name = teamKind >= 0 && teamKind < 4 ? Constant(kNames[teamKind], &at[teamKind]) : 0;
  if (name) Scr_ReturnStringId(name);
  else Scr_ReturnUndefined();
}

}  // namespace

// Sums only the axes on which the point lies outside the box. For a box at 0 with half size 10 and
// the point (13, 14, 0), the excesses are 3 and 4, giving 25.
float G_DistanceSqToEntityBox(const float* point, const gentity* ent) {
  const Bounds& box = ent->world.linkedBox;
  float d2 = 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    const float d = std::fabs(point[i] - box.midPoint[i]) - box.halfSize[i];
    if (d > 0.0f) d2 += d * d;
  }
  return d2;
}

float G_DistanceToEntity(const float* point, const gentity* ent) {
  if (ent->world.shape == WORLD_SHAPE_INLINE) return std::sqrt(G_DistanceSqToEntityBox(point, ent));
  return Math_Vec3Distance(point, ent->world.origin);
}

bool G_IsWithinEntityBox(const float* point, float distSq, const gentity* ent) {
  return G_DistanceSqToEntityBox(point, ent) < distSq;
}

float G_DamageVisibility(gentity* targ, gentity* inflictor, const float* origin, float coneCos,
                         const float* coneDir, int32_t contentMask) {
  if (G_EntityHasClientOrAgent(targ))
    return PlayerVisibility(targ, inflictor, origin, coneCos, coneDir, contentMask);
  return OtherVisibility(targ, inflictor, origin, coneCos, coneDir, contentMask);
}

void G_RadiusDamage(const float* origin, gentity* inflictor, gentity* attacker, float maxDamage, float minDamage,
                    float radius, float coneCos, const float* coneDir, gentity* ignore, int32_t meansOfDeath,
                    uint32_t weapon, bool alternate) {
  // Without an attacker the whole blast is skipped, glass and scriptables included.
  if (!attacker) return;
  if (BG_BotsOrAgentsEnabled()) G_AIPointEvent(attacker, kAIEventExplosion, kAITeamMaskAll, origin, "explosion");
  // Keeps the division by radius below away from zero.
  if (radius < 1.0f) radius = 1.0f;
  // Each blast keeps its own candidates: a damage callback may start another blast while this
  // one is applied.
  uint16_t list[kMaxCandidates];
  const int32_t count = FindCandidates(origin, radius, list);
  const float radiusSq = radius * radius;
  // With radius 400, an entity with a client is reached up to 400 units, others only below 256.
  const float nonPlayerReachSq = radiusSq < kNonPlayerReachSq ? radiusSq : kNonPlayerReachSq;
  for (int32_t k = 0; k < count; ++k) {
    gentity* ent = &g_entities[list[k]];
    if (ent == ignore || !ent->damageable || (ent->gameFlags & GFL_NO_RADIUS_DAMAGE)) continue;
    if (ent->gameClient && g_radiusDamageExcludeClients) continue;
    if (BoundToOtherScriptable(ent)) continue;
    const float d2 = G_DistanceSqToEntityBox(origin, ent);
    if (d2 >= radiusSq) continue;
    if (!ent->gameClient && d2 >= nonPlayerReachSq) continue;
    // Falls linearly from maxDamage at the box to minDamage at the rim: with 100, 20, radius 200
    // and distance 50, the scale is 0.75 and the damage 80.
    const float scale = 1.0f - std::sqrt(d2) / radius;
    const float damage = (maxDamage - minDamage) * scale + minDamage;
    float visibility = G_DamageVisibility(ent, inflictor, origin, coneCos, coneDir, RADIUS_DAMAGE_CONTENTS);
    const float protection = G_RiotShieldBlastProtection(ent, origin);
    if (protection > 0.0f) {
      // The shield is charged with the visibility before its own reduction. This must stay ahead
      // of the visibility test below, so that a shield that stops everything still takes the
      // blast.
      G_RiotShieldTakeBlast(ent, damage, visibility, protection);
      visibility *= 1.0f - protection;
    }
    if (visibility <= 0.0f) continue;
    float dir[3];
    // Points from the blast to the entity's origin, tilted upwards by 24 units, and is passed on
    // without being normalized.
    Math_Vec3Sub(ent->world.origin, origin, dir);
    dir[2] += kDirRaise;
    const int32_t amount = G_SaturateToInt(static_cast<double>(visibility * damage));
    if (ent->gameClient && protection > 0.0f)
      G_DamageShieldedPlayer(ent, inflictor, attacker, dir, origin, amount, DFLAGS_SHIELD_BLOCKED_RADIUS,
                             meansOfDeath, weapon, alternate, 0);
    else
      G_DamageEntity(ent, inflictor, attacker, dir, origin, amount, DFLAGS_RADIUS_DAMAGE, meansOfDeath, weapon,
                     alternate, 0, 0, 0, 0);
    if (ent->vehicleInstance && Math_Vec3Length(dir) > 0.001f)
      G_VehiclePushFromDamage(ent, dir, meansOfDeath, scale, origin);
  }
  // Runs once per blast after the entities, with the undiminished damage range. The cone reaches
  // the glass call but not the scriptable one.
  G_GlassRadiusDamage(origin, radius, coneCos, coneDir, maxDamage, minDamage);
  G_ScriptableRadiusDamage(inflictor, attacker, weapon, alternate, origin, radius, maxDamage, minDamage);
}

// Converts damage to a push by stance, prone being tested first. Standing, 100 damage gives a
// knock of 30, which at strength 1000 adds 120 times dir to the velocity; 3 damage truncates to 0
// and does nothing. The length of dir scales the push too.
void G_ApplyKnockback(gentity*, int32_t damage, const float* dir, PlayerState* ps) {
  float scale = 0.3f;
  if (ps->moveFlags & MOVEF_PRONE) scale = 0.02f;
  else if (ps->moveFlags & MOVEF_CROUCH) scale = 0.15f;
  int32_t knock = static_cast<int32_t>(static_cast<float>(damage) * scale);
  if (knock > 60) knock = 60;
  if (knock <= 0) return;
  if (ps->entityFlags & kTurretOrRemoteFlags) return;
  const float strength = g_knockback ? g_knockback->current.value : 1000.0f;
  Math_Vec3MA(ps->velocity, static_cast<float>(knock) * strength / 250.0f, dir, ps->velocity);
  // A running move timer is left alone, so further hits add velocity without prolonging it. A
  // knock of 10 gives the minimum of 50, a knock of 60 gives 120.
  if (ps->moveTimer == 0) {
    int32_t t = knock * 2;
    if (t < 50) t = 50;
    if (t > 200) t = 200;
    ps->moveFlags |= MOVEF_KNOCKBACK;
    ps->moveTimer = t;
  }
}

void G_FlashbangEntities(const float* origin, float radius, float inner, gentity* attacker, int32_t teamKind) {
  // Orders the limits as 1 <= inner <= radius. If both are equal, each target left after the
  // distance test takes the full falloff branch, so the division by their difference is not
  // reached.
  if (inner < 1.0f) inner = 1.0f;
  if (radius < inner) radius = inner;
  // The notify runs scripts that may flash again.
  uint16_t list[kMaxCandidates];
  const int32_t count = FindCandidates(origin, radius, list);
  for (int32_t k = 0; k < count; ++k) {
    gentity* ent = &g_entities[list[k]];
    if (!G_EntityHasClientOrAgent(ent) || !ent->damageable) continue;
    const float dist = G_DistanceToEntity(origin, ent);
    if (dist > radius) continue;
    float eye[3];
    if (ent->sentientRec) Sentient_GetEyePosition(ent->sentientRec, eye);
    else G_EntityEyePosition(ent, eye);
    if (!G_SightTraceClear(eye, origin, G_EntityNumber(ent), NoEntityNumber, FLASHBANG_EYE_CONTENTS, 0)) continue;
    if (G_DamageVisibility(ent, attacker, origin, 1.0f, nullptr, FLASHBANG_VISIBILITY_CONTENTS) <= 0.0f) continue;
    // With inner 100, radius 500 and distance 300 the falloff is 0.5.
    const float falloff = dist <= inner ? 1.0f : 1.0f - (dist - inner) / (radius - inner);
    const PlayerState* ps = G_EntityClientOrAgent(ent);
    float view[3], to[3];
    Math_Vec3Copy(ps->position, view);
    view[2] += ps->eyeHeight;
    Math_Vec3Sub(origin, view, to);
    const float lenSq = Math_Vec3LengthSq(to);
    if (lenSq > 0.0f) Math_Vec3Scale(to, Math_FastInvSqrt(lenSq), to);
    float forward[3];
    Math_AnglesToVectors(ps->viewAngles, forward, nullptr, nullptr);
    // Maps the view angle to 0..1: 1 looking straight at the flash, 0.5 sideways, 0 looking away.
    // A flash exactly at the eye leaves a zero vector and gives 0.5.
    const float facing = (Math_Vec3Dot(forward, to) + 1.0f) * 0.5f;
    // Five values follow, matching the count handed to the notify. Their order is what the
    // receiving scripts rely on, so keep both in step.
    PushTeamName(teamKind);
    G_ScriptPushEntityOrUndefined(attacker);
    Scr_ReturnFloat(facing);
    Scr_ReturnFloat(falloff);
    Scr_ReturnVector(origin);
    static int32_t at = -1;
    g_flashbangNotify(ent, Constant("flashbang", &at), 5);
  }
}
