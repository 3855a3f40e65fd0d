// Rate-limited warnings for renderer, effects and physics limits. A kind that was reported stays
// quiet for r_warningRepeatDelay seconds' worth of renderer frames; while no frame has been
// begun (always on the server) nothing is ever composed.
#include "renderer/backend/r_limit_warnings.h"

#include <atomic>
#include <cstdarg>

#include "core/dvar.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "renderer/backend/r_services.h"

// Turns a warning kind and its arguments into a console message, and then keeps that kind quiet
// for a number of frames. R_ComposeLimitWarning checks the kind, refreshes the frame rate estimate
// and compares the frame counter with the kind's next allowed frame; ComposeWarning formats the
// text, moves that frame ahead and prints. The delay is set in seconds but counted in frames,
// which is why the rate has to be estimated. Shared state is held in relaxed 32-bit atomics, so
// each value stands alone and no order between two of them may be relied on.
const Dvar* r_warningRepeatDelay;
// Holds the frame counter, the last measured frame and the next allowed frames. It has external
// linkage, and the references below are just local names for its members.
LimitWarningGate g_limitWarningGate;

namespace {
// The kind is the index here, so the order is part of the contract: a line inserted in the middle
// renumbers those after it. The format also fixes what a reporter must pass; kind 7 takes one int,
// kind 28 a string and an int. A line missing at the end would still compile and leave a null
// template.
const char* const kTemplates[R_WARNING_KIND_COUNT] = {
    "entity buffer exceeded - not drawing model\n",
    "too many existing models (more than %i)\n",
    "too many existing dobj (more than %i)\n",
    "too many existing brushes (more than %i)\n",
    "too many per client existing models (more than %i)\n",
    "too many existing special models (more than %i)\n",
    "model light cache alloc failed - not drawing model\n",
    "too many scene entities (more than %i)\n",
    "R_MAX_SKINNED_CACHE_VERTICES((1024 * 500)) exceeded - not drawing surface\n",
    "MAX_SCENE_SURFS_SIZE((16)) exceeded - not drawing surface\n",
    "max surface buffer exceeded\n",
    "Portal plane buffer full - flushing\n",
    "GFX_PARTICLE_CLOUD_LIMIT(32) exceeded - not drawing particle cloud\n",
    "MAX_ADDED_DLIGHTS(32) exceeded.\n",
    "Max dynamic light static models (%i) potentially exceeded\n",
    "Too much model lighting used - not drawing static model\n",
    "Too many visible static models (more than %i) - not drawing static model\n",
    "Too many visible static model materials - not drawing static model\n",
    "Too many visible static model delayed materials - not drawing static model\n",
    "Max mark static models collided (%i) potentially exceeded\n",
    "Surf list is full - not drawing geometry\n",
    "MAX_DRAWSURFS(1) exceeded - not drawing geometry\n",
    "GFX_CODE_EMISSIVE_SURF_LIMIT(( 32 + 0 )) exceeded - not drawing code mesh\n",
    "GFX_CODE_DECAL_SURF_LIMIT(4) exceeded - not drawing code mesh\n",
    "GFX_CODE_TRANS_SURF_LIMIT(32) exceeded - not drawing code mesh\n",
    "GFX_GLASS_SURF_LIMIT(16) exceeded - not drawing glass mesh\n",
    "GFX_MARK_SURF_LIMIT(16) exceeded - not drawing mark mesh\n",
    "GFX_SPARK_SURF_LIMIT(64) exceeded - not drawing spark mesh\n",
    "Max scene drawsurfs exceeded from %s (region %d) - not drawing surface\n",
    "Max fx drawsurfs %i exceeded for region %i - not drawing surface\n",
    "non effect material '%s' used for effect (or code geom) '%s'\n",
    "non impact mark material '%s' used for impact mark\n",
    "command buffer overflow - not drawing surface\n",
    "Missing decl '%s' techset '%s' tech '%s' shader '%s' (ignore for debug settings).\n",
    "Max dyn ent refs exceeded\n",
    "Max scene dobj refs (%i) exceeded\n",
    "Max scene model refs (%i) exceeded\n",
    "Max scene brush refs (%i) exceeded\n",
    "GFX_CODE_EMISSIVE_SURF_INDEX_LIMIT((( 32 + 0 ) * 6 * 2)) exceeded\n",
    "GFX_CODE_EMISSIVE_SURF_VERT_LIMIT((( 32 + 0 ) * 4 * 2)) exceeded\n",
    "GFX_CODE_EMISSIVE_SURF_ARGS_LIMIT(256) exceeded\n",
    "GFX_CODE_DECAL_SURF_INDEX_LIMIT((4 * 6)) exceeded\n",
    "GFX_CODE_DECAL_SURF_VERT_LIMIT((4 * 4)) exceeded\n",
    "GFX_CODE_DECAL_SURF_ARGS_LIMIT(1) exceeded\n",
    "GFX_CODE_TRANS_SURF_INDEX_LIMIT((32 * 6)) exceeded\n",
    "GFX_CODE_TRANS_SURF_VERT_LIMIT((32 * 4)) exceeded\n",
    "GFX_CODE_TRANS_SURF_ARGS_LIMIT(32) exceeded\n",
    "GFX_GLASS_MESH_INDEX_LIMIT(GFX_GLASS_MESH_INDEX_LIMIT) exceeded\n",
    "GFX_GLASS_MESH_VERT_LIMIT(GFX_GLASS_MESH_VERT_LIMIT) exceeded\n",
    "GFX_MARK_SURF_INDEX_LIMIT((16 * 6)) exceeded\n",
    "GFX_MARK_SURF_VERT_LIMIT((16 * 4)) exceeded\n",
    "0(0) exceeded\n",
    "GFX_SPARK_MESH_VERT_LIMIT(((64 * 96) * 6)) exceeded\n",
    "FX_TRAIL_ELEMS_MAX_PER_TRAIL(1) exceeded (%d trail elements)\n",
    "Trail with delay specified - not fully supported\n",
    "Out of debug memory for (%s)\n",
    "FX_SPOT_LIGHT_LIMIT(1) exceeded - not spawning spot light effect\n",
    "FX_EFFECT_LIMIT(1024) exceeded - not spawning fx. (run 'fxDumpActive' to see all active fx).\n",
    "FX_ELEM_LIMIT(32) exceeded - not spawning fx elem\n",
    "FX_BOLT_LIMIT(255) exceeded - not spawning bolted effect\n",
    "worker command size exceeded for %s\n",
    "Invalid or unassigned pre-compiled material index for staticmodel (material '%s' technique '%s' shader '%s')\n",
    "Unknown xmodel shader\n",
    "DYNAMIC_INDEX_BUFFER_SIZE exceeded - speed warning\n",
    "Too many light grid points\n",
    "Fogable material '%s' used for 2D text '%s'\n",
    "Fogable material '%s' used for 2D glyph\n",
    "drawnSampleCount (%d) > occlusionQuerySamples (%d)\n",
    "Max occlusion queries (%i) exceeded\n",
    "Estimated bounds too small for animated dobj '%s' by <%.1f, %.1f, %.1f>\n",
    "Estimated bounds too small for animated dobj '%s' by <%.1f, %.1f, %.1f>\n",
    "Estimated bounds too small for animated dobj '%s' by <%.1f, %.1f, %.1f>\n",
    "GPU Timers may be inaccurate - %s stage\n",
    "Maximum number of physics joints exceeded in world %i. jointCount %d/%d. useCount %d/%d\n",
    "Maximum number of effects reach for the frame.  All other requests will be ignored.\n",
    "Doing a rotated-capsule trace against a brushmodel with terrain.  This doesn't work exactly right.\n",
    "CG_CompassDrawTurrets - CG_PLAYER_COMPASS_SENTRIES - Minimap assets not precached\n",
    "Exceeded dynamic index buffer\n",
    "Exceeded pre tess index buffer\n",
    "Waiting on 2D draw\n",
    "Exceeded max pretrigger per frame\n",
    "Exceeded max lightgrid sampling count for FX per frame\n",
    "Ignoring sun light override because not in thermal\n",
    "Light index out of range for heat map mode\n",
    "Maximum number of dynamic vertices per frame\n",
    "Maximum visible reactive motion models for the frame.\n",
    "Instanced technique %d for material '%s' has %d per-prim args.\n",
    "MAX_SCENE_MOTIONBLUR_SURFS_SIZE((64 * (1024))) exceeded - skipping motionblur surface\n",
    "motionblur work buffer exceeded\n",
    "Too many flare elements.\n",
    "MAX_FLARE_VERTS exceeded.\n",
    "MAX_FLARE_INDICES exceeded.\n",
    "Lightgrid patch list overflow, model lighting will be incorrect.\n",
    "SMALL_SCENE_SURFS_SIZE((128 * (1024))) exceeded - ensure due to next-gen FX only scene\n",
    "%s not applied to %s view %d ( client %d ) due to %s.\n",
};

static_assert(R_WARNING_KIND_COUNT == R_LIMIT_WARNING_KINDS, "one next-allowed frame per kind");

// Every element is one 32-bit value read and written whole by any thread; no lock is needed.
std::atomic<uint32_t>& s_frameCount = g_limitWarningGate.frameCount;
// A reference to the whole array, not a pointer, so its length stays part of the type and the
// range loop in the reset works.
std::atomic<uint32_t> (&s_nextAllowedFrame)[R_WARNING_KIND_COUNT] = g_limitWarningGate.nextAllowedFrame;
std::atomic<uint32_t>& s_lastSeenFrame = g_limitWarningGate.lastSeenFrame;
// Clock reading in milliseconds that the next measurement is taken against.
std::atomic<int32_t> s_lastSeenTime;
// Frames per second from the latest measurement, returned again for further calls in the same
// frame.
std::atomic<float> s_estimate;
std::atomic<uint32_t> s_composedCount;
int32_t (*s_clockForTest)() = nullptr;

static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<float>::is_always_lock_free,
              "the warning state is plain 32-bit atomics");

// All time readings here go through this function, so a test clock replaces them together.
int32_t Now() { return s_clockForTest ? s_clockForTest() : Sys_Milliseconds(); }
}  // namespace

void R_RegisterWarningDvars() {
  // The pointer is null until this has run, and ComposeWarning then takes the delay as 0 seconds.
  r_warningRepeatDelay =
      Dvar_DefineFloat("r_warningRepeatDelay", 5.0f, 0.0f, 30.0f, 0,
                       "Number of seconds after displaying a \"per-frame\" warning before it will display again");
}

float R_EstimateFrameRate() {
  uint32_t frame = s_frameCount.load(std::memory_order_relaxed);
  uint32_t lastSeen = s_lastSeenFrame.load(std::memory_order_relaxed);
  // The first call in a frame does the measuring; later ones get the stored value. Before any
  // frame both counters are 0, so this also returns early then.
  if (lastSeen == frame) return s_estimate.load(std::memory_order_relaxed);
  // A last seen frame of 0 means that nothing was measured yet. There is no earlier time to
  // compare with, so this call just records a starting point.
  if (lastSeen == 0) {
    s_lastSeenTime.store(Now(), std::memory_order_relaxed);
    s_lastSeenFrame.store(frame, std::memory_order_relaxed);
    return s_estimate.load(std::memory_order_relaxed);
  }
  float estimate = 0.0f;
  // Only two frames in a row give a usable interval. If frames passed without a call, as from 2 to
  // 5, the estimate becomes 0.
  if (frame == lastSeen + 1) {
    int32_t now = Now();
    // Subtracting as unsigned keeps the result right when the millisecond clock wraps: from
    // 0x7FFFFFFE to 0x80000002 is 4, where a signed subtraction would overflow.
    int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) -
                                           static_cast<uint32_t>(s_lastSeenTime.load(std::memory_order_relaxed)));
    s_lastSeenTime.store(now, std::memory_order_relaxed);
    // Two frames within one millisecond count as 1 ms, which avoids a division by zero and caps
    // the estimate at 1000. A step of 16 ms gives 62.5.
    if (elapsed == 0) elapsed = 1;
    // A clock that went backwards gives 0 and not a negative rate.
    estimate = elapsed < 0 ? 0.0f : 1000.0f / static_cast<float>(elapsed);
  }
  s_estimate.store(estimate, std::memory_order_relaxed);
  s_lastSeenFrame.store(frame, std::memory_order_relaxed);
  return estimate;
}

namespace {
// The composing half, kept out of line so that a suppressed report needs no text buffer.
__attribute__((noinline)) void ComposeWarning(int32_t kind, float estimate, uint32_t frame, va_list args) {
  char text[R_WARNING_TEXT_SIZE];
  Com_FormatIntoV(text, sizeof text, kTemplates[kind], args);
  float delay = r_warningRepeatDelay ? r_warningRepeatDelay->current.value : 0.0f;
  // At 62.5 frames per second and a delay of 5 seconds this is 312.5, cut to 312. A warning in
  // frame 1000 then stores 1312, and the kind may speak again in frame 1313. An estimate of 0
  // gives no extra frames, so the kind is quiet just for the rest of the current one.
  uint32_t quiet = static_cast<uint32_t>(static_cast<int64_t>(estimate * delay));
  // Stored before the print, so a report of the same kind raised while printing in this frame is
  // already held back.
  s_nextAllowedFrame[kind].store(quiet + frame, std::memory_order_relaxed);
  s_composedCount.fetch_add(1, std::memory_order_relaxed);
  Com_PrintToChannel(CON_CHANNEL_GFX, "^3WARNING: %s", text);
}
}  // namespace

void R_ComposeLimitWarning(int32_t kind, ...) {
  // The unsigned comparison also turns away negative kinds, since -1 becomes 4294967295.
  if (static_cast<uint32_t>(kind) >= static_cast<uint32_t>(R_WARNING_KIND_COUNT)) return;
  // Runs before the check for quiet kinds, so that held-back reports keep the estimate current as
  // well.
  float estimate = R_EstimateFrameRate();
  uint32_t frame = s_frameCount.load(std::memory_order_relaxed);
  // The stored frame itself is still quiet. This is also what stops output before the first frame:
  // the counter and the stored frames are all 0, and 0 >= 0 returns.
  if (s_nextAllowedFrame[kind].load(std::memory_order_relaxed) >= frame) return;
  va_list args;
  va_start(args, kind);
  ComposeWarning(kind, estimate, frame, args);
  va_end(args);
}

uint32_t R_GetFrameCount() { return s_frameCount.load(std::memory_order_relaxed); }

void R_SetFrameCountForTest(uint32_t frame) { s_frameCount.store(frame, std::memory_order_relaxed); }

void R_SetWarningClockForTest(int32_t (*clock)()) { s_clockForTest = clock; }

// The kind is not checked here and must lie from 0 to 94.
uint32_t R_GetNextAllowedWarningFrame(int32_t kind) {
  return s_nextAllowedFrame[kind].load(std::memory_order_relaxed);
}

uint32_t R_GetComposedWarningCount() { return s_composedCount.load(std::memory_order_relaxed); }

// Zero in the last seen frame makes the next estimate start afresh. The count of composed warnings
// and an installed test clock are kept, so tests should compare counts before and after.
void R_ResetLimitWarningsForTest() {
  s_frameCount.store(0, std::memory_order_relaxed);
  for (auto& next : s_nextAllowedFrame) next.store(0, std::memory_order_relaxed);
  s_lastSeenFrame.store(0, std::memory_order_relaxed);
  s_lastSeenTime.store(0, std::memory_order_relaxed);
  s_estimate.store(0.0f, std::memory_order_relaxed);
}
