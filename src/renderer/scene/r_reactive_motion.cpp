/*
 * Evaluates, once per frame, how far the control points of visible reactive static models are
 * displaced. The job entry turns its value back into a view pointer and runs the model walk, which
 * filters by visibility, flag and cull distance, takes a slot and calls the evaluator. The
 * evaluator adds up gusts for the whole model, then blends wind sway with the push of nearby
 * influencers for each point. Results, the slot counter and the model-to-slot table live in the
 * shared frame data. The inputs are one file-wide block, so any change to them has to be finished
 * before the job runs.
 */
#include "renderer/scene/r_reactive_motion.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "anim/xmodel.h"
#include "core/worker_jobs.h"
#include "database/assets/models.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
constexpr int32_t kWarningReactiveSlots = 85;
ReactiveMotionInputs s_inputs;

// The processor's estimates where it has them (as the shader data has always been made), the
// exact forms elsewhere.
float Reciprocal(float x) {
#if defined(__x86_64__)
  // The estimate is good to roughly 12 bits, so results differ slightly from the exact branch.
  return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
#else
  return 1.0f / x;
#endif
}
float ReciprocalSqrt(float x) {
#if defined(__x86_64__)
  return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
#else
  return 1.0f / std::sqrt(x);
#endif
}

float PolyCos(float theta) {
  const float y = -std::fabs(theta) / 6.2831855f;
  const float u = std::fabs(std::nearbyint(y + 0.499f) - y - 0.5f) - 0.25f;
  const float u2 = u * u;
  return u * (6.283185f + u2 * (-41.341675f + u2 * (81.60223f + u2 * (-76.57496f + u2 * 39.71066f))));
}

float DistSq(const float* a, const float* b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}
}  // namespace

ReactiveMotionInputs* R_GetReactiveMotionInputs() { return &s_inputs; }

uint32_t R_ReactiveMotionSlotAlloc(uint32_t* counter) {
  // The counter is a plain read and increment, so one thread at a time may allocate from it.
  if (*counter + 1 < static_cast<uint32_t>(R_REACTIVE_MOTION_SLOTS)) return (*counter)++;
  R_SceneLimitWarning(kWarningReactiveSlots);
  return 0;
}

void R_EvaluateReactiveMotion(const float (*placement)[4], float scale, const float (*points)[4], uint32_t count,
                              const float* extent, const ReactiveMotionInputs& in, float (*out)[4]) {
  const float a[3] = {extent[0] * scale, extent[1] * scale, extent[2] * scale};
  // A flat extent gives no position term rather than a NaN.
  const float inva[3] = {a[0] != 0 ? Reciprocal(a[0]) : 0.0f, a[1] != 0 ? Reciprocal(a[1]) : 0.0f,
                         a[2] != 0 ? Reciprocal(a[2]) : 0.0f};
  const float* r0 = placement[3];

  // A coarse test for the whole model: the squared distance to its origin against the squared
  // diagonal of the extent widened by the grown radius. Radius 2 without growth and a scaled
  // extent of 1 per axis give 3 * 9 = 27, a reach of about 5.2.
  bool anyInfluencer = false;
  for (uint32_t k = 0; k < in.influencerCount; ++k) {
    const ReactiveInfluencer& f = in.influencers[k];
    float reach = 0;
    for (int i = 0; i < 3; ++i) {
      const float r = (f.growth * in.radiusGrowth + 1.0f) * f.radius + a[i];
      reach += r * r;
    }
    if (DistSq(r0, f.centre) < reach) anyInfluencer = true;
  }
  float g[3] = {in.baseGust, in.baseGust, in.baseGust};
  for (uint32_t k = in.gustCount; k-- > 0;) {
    const ReactiveGust& gust = in.gusts[k];
    const float w = DistSq(r0, gust.centre);
    float c = 0;
    for (int i = 0; i < 3; ++i) c += (gust.radius + a[i]) * (gust.radius + a[i]);
    if (w < c) {
      // Fades with squared distance, from 1 at the gust centre to 0 at its reach; at half the
      // reach w / c is 0.25 and the weight 0.75. Since w is at least 0 and below c, the division
      // cannot be by zero.
      const float t = 1.0f - w / c;
      for (int i = 0; i < 3; ++i) g[i] += t * gust.amount[i];
    }
  }
  const float twoPi = 6.2831855f;
  const float phi[3] = {(in.phase + 0.5f) * twoPi * 0.9f, (in.phase + 0.5f) * twoPi * 1.5f,
                        (in.phase + 0.5f) * twoPi * 1.2f};
  const float omega[3] = {3.6230521f, 8.250203f, 19.577715f};
  const float amp[3] = {7.5f, 1.7f, 1.7f};

  for (uint32_t p = 0; p < count; ++p) {
    float q[3];
    for (int i = 0; i < 3; ++i)
      q[i] = r0[i] + scale * (points[p][0] * placement[0][i] + points[p][1] * placement[1][i] +
                              points[p][2] * placement[2][i]);
    const float nx = q[0] * inva[0] * in.positionScale, ny = q[1] * inva[1] * in.positionScale;
    float sway[3];
    for (int i = 0; i < 3; ++i) {
      // The added 4.712389 is three quarters of a turn, which makes the cosine act as a sine. The
      // x and y terms shift the phase so that points across a model do not move in step.
      const float theta = ((1.0f - ny) + (1.0f - nx)) * omega[i] + phi[i] + 4.712389f;
      // An oscillation scaled by the gusts, plus a steady lean along the wind scaled by its
      // strength.
      sway[i] = PolyCos(theta) * amp[i] * g[i] * in.wind[i] + in.wind[i] * in.wind[3];
    }
    float* o = out[p];
    o[3] = 0;
    if (!anyInfluencer) {
      std::memcpy(o, sway, sizeof sway);
      continue;
    }
    float A[3] = {0, 0, 0};
    for (uint32_t k = 0; k < in.influencerCount; ++k) {
      const ReactiveInfluencer& f = in.influencers[k];
      float D[3] = {q[0] - f.centre[0], q[1] - f.centre[1], q[2] - f.centre[2]};
      // Folds the height difference to zero or below and halves it, so 3 above and 3 below the
      // centre both become -1.5.
      D[2] = -0.5f * std::fabs(D[2]);
      const float F = D[0] * D[0] + D[1] * D[1] + D[2] * D[2];
      // A point exactly on the centre has no direction, and the reciprocal root would be infinite.
      if (F <= 0) continue;
      const float invLen = ReciprocalSqrt(F);
      const float d[3] = {D[0] * invLen, D[1] * invLen, D[2] * invLen};
      const float R = f.radius;
      const float R2 = f.growth * in.radiusGrowth * R + R;
      // Falloff from 1 at the centre to 0 at the radius: R = 2 and F = 1 give 0.75. Clamping at 0
      // stops points outside from being pulled inwards.
      const float q1 = R != 0 ? std::fmax((R * R - F) * Reciprocal(R * R), 0.0f) : 0.0f;
      const float q2 = R2 != 0 ? std::fmax((R2 * R2 - F) * Reciprocal(R2 * R2), 0.0f) : 0.0f;
      // Keeps only velocity running against d. Squared below, it blends the plain falloff into the
      // grown one: v = 0 gives q1, -1 gives q2, and -0.5 goes a quarter of the way.
      const float v = std::fmin(f.velocity[0] * d[0] + f.velocity[1] * d[1] + f.velocity[2] * d[2], 0.0f);
      const float s = (q2 - q1) * v * v + q1;
      for (int i = 0; i < 3; ++i) A[i] += s * d[i];
    }
    const float len2 = A[0] * A[0] + A[1] * A[1] + A[2] * A[2];
    if (len2 > 0) {
      // The push displaces the sway as it grows: a summed length of 0.5 leaves 0.75 of the sway,
      // and a length of 1 or more leaves none.
      const float e = std::fmin(len2, 1.0f);
      const float inv = ReciprocalSqrt(len2);
      for (int i = 0; i < 3; ++i) o[i] = A[i] * inv * e * in.pushStrength + (1.0f - e) * sway[i];
    } else {
      std::memcpy(o, sway, sizeof sway);
    }
  }
}

void R_AddReactiveMotionModels(const SceneView* view) {
  (void)view;
  const WorldDpvs* dpvs = R_GetSceneWorld()->dpvs;
  FrameData* frame = R_GetFrameData();
  const float ds2 = frame->lod.distScale * frame->lod.distScale;
  for (uint32_t w = 0; w < dpvs->smodelWords; ++w) {
    uint32_t word = dpvs->smodelVis[0][w] | dpvs->smodelVis[1][w] | dpvs->smodelVis[2][w];
    while (word) {
      // Model numbers run from the top bit down, so bit 31 of word w is model w * 32.
      const uint32_t bit = 31u - static_cast<uint32_t>(std::countl_zero(word));
      word &= ~(1u << bit);
      const uint32_t n = w * 32 + (31 - bit);
      // Later bits of this word mean higher numbers, so the rest can be dropped. The second limit
      // also bounds the write to reactiveSlotOf.
      if (n >= dpvs->smodelCount || n >= static_cast<uint32_t>(R_MAX_STATIC_MODELS)) break;
      const StaticModelInst* inst = &dpvs->smodelInsts[n];
      if (!(inst->flags & SMODEL_FLAG_REACTIVE_MOTION)) continue;
      if (inst->cullDist != 0) {
        const float c = static_cast<float>(inst->cullDist);
        // Squared on both sides to avoid a root. A cullDist of 100 with distScale 2 keeps models
        // nearer than 50; a cullDist of 0 means no limit.
        if (!(c * c > ds2 * DistSq(frame->lod.origin, inst->origin))) continue;
      }
      float placement[4][4] = {};
      for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) placement[r][k] = inst->axis[r][k];
      for (int k = 0; k < 3; ++k) placement[3][k] = inst->origin[k];
      const uint32_t slot = R_ReactiveMotionSlotAlloc(&frame->reactiveSlotsUsed);
      const float(*points)[4] = nullptr;
      float extent[4] = {};
      uint32_t count = XModel_GetReactiveMotionPoints(inst->model, &points, extent);
      const uint32_t room = static_cast<uint32_t>(sizeof frame->reactiveOutputs / sizeof frame->reactiveOutputs[0]) - slot;
      // Keeps the evaluator's writes inside the output array when the slot is near its end.
      if (count > room) count = room;
      if (count) R_EvaluateReactiveMotion(placement, inst->scale, points, count, extent, s_inputs,
                                          frame->reactiveOutputs + slot);
      // Stored even when the model has no points.
      frame->reactiveSlotOf[n] = static_cast<uint16_t>(slot);
    }
  }
}

void R_ReactiveMotionJob(uint64_t value) { R_AddReactiveMotionModels(reinterpret_cast<const SceneView*>(value)); }
