// The game's trace wrappers over the server world.
#include "game/world/g_trace.h"

#include "server/sv_world.h"

namespace {

// The point traces are box sweeps with this box of no size.
const Bounds kZeroBounds = {{0, 0, 0}, {0, 0, 0}};

// Animated models are traced by their hit boxes only where hit locations are asked for.
constexpr int32_t kModelsByHitBoxes = 1;

// The world flags that leave the world out of a trace.
constexpr uint8_t kSkipWorld[3] = {0, 0, 1};

// Common path of the traces that fill a TraceResult: it turns the pass information into the
// server's entity filter and forwards the rest.
void Trace(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
           const GameTracePass& pass, int32_t contentMask, int32_t modelMode, const void* hitPriority,
           bool partitionPass, const uint8_t* worldFlags = nullptr) {
  PassEntityFilter filter;
  SV_InitPassEntityFilter(&filter, pass.passEntity);
  // Written after the init call, so the caller's owner and skip rules are the ones that hold.
  filter.passOwner = pass.passOwner;
  filter.skipPassEntity = pass.options[0];
  filter.skipPassOwner = pass.options[1];
  filter.skipOwnedByPassOwner = pass.options[2];
  // The static-model pass needs both the wrapper's consent and option byte 3, so clearing either
  // one turns it off.
  SV_TraceWorldThenEntities(result, start, end, bounds, &filter, contentMask, modelMode, hitPriority,
                            partitionPass && pass.options[3] != 0, worldFlags);
}

}  // namespace

// Sets the default rules: skip the pass entity and whatever its owner owns, but not the owner
// itself, and permit the static-model pass. Wrappers change single bytes after this call, since it
// writes all four.
void G_InitTracePass(GameTracePass* pass, int32_t passEntity) {
  pass->passEntity = passEntity;
  pass->passOwner = -1;
  if (passEntity != WORLD_NO_ENTITY) {
    const WorldEntity* e = SV_WorldEntity(passEntity);
    // The owner field is the entity number plus one, with 0 for none: a stored 6 means entity 5.
    // Unowned entities keep -1.
    if (e && e->owner) pass->passOwner = e->owner - 1;
  }
  pass->options[0] = 1;
  pass->options[1] = 0;
  pass->options[2] = 1;
  pass->options[3] = 1;
}

void G_TraceWorld(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                  int32_t passEntity, int32_t contentMask) {
  GameTracePass pass;
  G_InitTracePass(&pass, passEntity);
  // Option byte 3 is 1 here, yet the false at the end keeps the static-model pass off.
  Trace(result, start, end, bounds, pass, contentMask, 0, nullptr, false);
}

// The platform is itself an entity of the world trace, so a route that rides it is swept like
// any other; no rule gives the platform a part of its own in the sweep.
void G_TraceWorldWithParent(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                            int32_t passEntity, int32_t contentMask, int32_t) {
  G_TraceWorld(result, start, end, bounds, passEntity, contentMask);
}

void G_TraceWorldWithOptions(TraceResult* result, const float* start, const float* end, const Bounds* bounds,
                             int32_t passEntity, int32_t contentMask, const uint8_t* options) {
  GameTracePass pass;
  G_InitTracePass(&pass, passEntity);
  // Reads three bytes from the caller. The fourth keeps its default, which has no effect because
  // the pass is off in the call below.
  for (int32_t i = 0; i < 3; ++i) pass.options[i] = options[i];
  Trace(result, start, end, bounds, pass, contentMask, 0, nullptr, false);
}

void G_TraceWorldPoint(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                       int32_t contentMask, const void* hitPriority) {
  GameTracePass pass;
  G_InitTracePass(&pass, passEntity);
  // Unlike the box traces, this asks for hit boxes on animated models and allows the static-model
  // pass.
  Trace(result, start, end, &kZeroBounds, pass, contentMask, kModelsByHitBoxes, hitPriority, true);
}

void G_TraceWorldPointPastClearWorld(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                                     int32_t contentMask, const void* hitPriority) {
  GameTracePass pass;
  G_InitTracePass(&pass, passEntity);
  // The caller must already know that the segment misses the world. Both the static-model pass
  // and, through kSkipWorld, the world itself are left out, so a wall in the way would go
  // unreported.
  pass.options[3] = 0;
  Trace(result, start, end, &kZeroBounds, pass, contentMask, kModelsByHitBoxes, hitPriority, true, kSkipWorld);
}

void G_TraceWorldPointNoStaticModels(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                                     int32_t contentMask, const void* hitPriority) {
  GameTracePass pass;
  G_InitTracePass(&pass, passEntity);
  // The one difference from G_TraceWorldPoint; the world is still traced.
  pass.options[3] = 0;
  Trace(result, start, end, &kZeroBounds, pass, contentMask, kModelsByHitBoxes, hitPriority, true);
}

void G_TraceWorldPointSimple(TraceResult* result, const float* start, const float* end, int32_t passEntity,
                             int32_t contentMask, const void* hitPriority) {
  GameTracePass pass;
  G_InitTracePass(&pass, passEntity);
  // Here the pass entity is not skipped for being the pass entity, while the rule for what its
  // owner owns stays on.
  pass.options[0] = 0;
  pass.options[1] = 0;
  pass.options[2] = 1;
  Trace(result, start, end, &kZeroBounds, pass, contentMask, kModelsByHitBoxes, hitPriority, false);
}

// Ignores two entities, such as the two ends of the line, and gives a yes or no with no hit
// details.
bool G_SightTraceClear(const float* start, const float* end, int32_t passEntity, int32_t passEntity2,
                       int32_t contentMask, int32_t option) {
  return SV_TraceClearWithEntities(start, end, &kZeroBounds, passEntity, passEntity2, contentMask, option, nullptr,
                                   true) != 0;
}

bool G_SightTraceClearBox(const float* start, const float* end, const Bounds* bounds, int32_t passEntity,
                          int32_t passEntity2, int32_t contentMask) {
  // The box form fixes the option at 0 and passes false for the last flag, where the line form
  // passes true.
  return SV_TraceClearWithEntities(start, end, bounds, passEntity, passEntity2, contentMask, 0, nullptr, false) != 0;
}

bool G_TraceBlocked(bool* blocked, const float* start, const float* end, int32_t passEntity, int32_t passEntity2,
                    int32_t contentMask) {
  // The server call needs somewhere to write this word; its value is not used here. True means
  // blocked, the reverse of G_SightTraceClear.
  int32_t word = 0;
  *blocked = SV_TraceWorldAndEntities(&word, start, end, &kZeroBounds, passEntity, passEntity2, contentMask) != 0;
  return *blocked;
}
