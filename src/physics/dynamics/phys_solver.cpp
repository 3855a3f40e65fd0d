// Projected Gauss-Seidel over the constraint rows with over-relaxation. The inner loop comes
// in a four-wide vector form and a scalar form doing the same operations in the same order.
//
// Row lanes: 0-2 J1l, 3 impulse; 4-6 J1a, 7 first body index; 8-10 J2l, 11 second body index
// (-1 none); 12-14 J2a; 16-18 invMass*J1l; 20-22 invI*J1a; 24-26 invMass*J2l; 28-30 invI*J2a,
// 31 body mask; 32 lo, 33 hi, 34 rhs, 35 Ad*cfm.
#include <cstring>

#include "physics/dynamics/phys_step.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define QZ_PHYS_HAVE_SSE2 1
#else
#define QZ_PHYS_HAVE_SSE2 0
#endif

namespace {

// One setting for the whole program, read by Phys_SolveRows at each sweep.
PhysSolverForm s_form = QZ_PHYS_HAVE_SSE2 ? PHYS_SOLVER_SSE2 : PHYS_SOLVER_SCALAR;

// Copies the bits rather than converting the value: the lane holds an integer stored in a float's
// place.
int32_t LaneInt(const float* lane) {
  int32_t v;
  std::memcpy(&v, lane, sizeof(v));
  return v;
}

// Both forms sum a three-lane product as (x + y) + z.
inline float Dot3(const float* a, const float* b) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

// Fisher-Yates shuffle driven by a linear congruential generator, whose state carries over to the
// next call through seed.
void ShuffleOrder(int32_t* order, int32_t m, uint32_t* seed) {
  for (int32_t j = 1; j < m; ++j) {
    *seed = *seed * 214013u + 2531011u;
    // The top 15 bits of the seed are scaled to 0..j without a division. For j = 4 and bits 20000,
    // 5 * 20000 >> 15 is 3.
    const uint32_t k = (static_cast<uint32_t>(j + 1) * (*seed >> 17)) >> 15;
    const int32_t t = order[j];
    order[j] = order[static_cast<int32_t>(k)];
    order[static_cast<int32_t>(k)] = t;
  }
}

// One sweep over rows already prepared by Phys_SolveRows. fc holds what the impulses so far have
// added to each body, linear in lanes 0-2 and angular in 4-6. Each row writes its change there at
// once, so later rows in the same sweep see it.
void IterateScalar(int32_t m, PhysConstraintRow* rows, PhysBodyAccum* fc, const int32_t* frictionIndex,
                   const int32_t* order) {
  for (int32_t o = 0; o < m; ++o) {
    const int32_t i = order[o];
    float* f = rows[i].f;
    const float old = f[3];
    float lo = f[32], hi = f[33];
    const int32_t fi = frictionIndex[i];
    if (fi >= 0) {
      // The stored bound acts as a factor on the current impulse of the row it refers to: 0.5 with
      // an impulse of 10 allows -5 to 5. The lanes keep the factor itself, since the impulse
      // changes between sweeps.
      hi = hi * rows[fi].f[3];
      lo = -hi;
    }
    float* a1 = fc[LaneInt(&f[7])].f;
    const int32_t b2 = LaneInt(&f[11]);
    float x = old + f[34];
    x = x - old * f[35];
    x = x - Dot3(&f[0], a1);
    x = x - Dot3(&f[4], a1 + 4);
    if (b2 >= 0) {
      const float* a2 = fc[b2].f;
      x = x - (Dot3(&f[8], a2) + Dot3(&f[12], a2 + 4));
    }
    const float lambda = x < lo ? lo : (x > hi ? hi : x);
    f[3] = lambda;
    // Bodies receive only the change left after clamping. With old 3, x 7 and hi 5, the impulse
    // becomes 5 and delta is 2.
    const float delta = lambda - old;
    for (int32_t k = 0; k < 3; ++k) {
      a1[k] += delta * f[16 + k];
      a1[4 + k] += delta * f[20 + k];
    }
    if (b2 >= 0) {
      float* a2 = fc[b2].f;
      for (int32_t k = 0; k < 3; ++k) {
        a2[k] += delta * f[24 + k];
        a2[4 + k] += delta * f[28 + k];
      }
    }
  }
}

// One body: its accumulator stays in locals. The same arithmetic in the same order as above.
void IterateScalarOne(int32_t m, PhysConstraintRow* rows, PhysBodyAccum* fc, const int32_t* frictionIndex,
                      const int32_t* order) {
  // The local copy is the only current one during the sweep; fc[0] is stale until the write-back
  // at the end.
  float a[8];
  for (int32_t k = 0; k < 8; ++k) a[k] = fc[0].f[k];
  for (int32_t o = 0; o < m; ++o) {
    const int32_t i = order[o];
    float* f = rows[i].f;
    const float old = f[3];
    float lo = f[32], hi = f[33];
    const int32_t fi = frictionIndex[i];
    if (fi >= 0) {
      hi = hi * rows[fi].f[3];
      lo = -hi;
    }
    const bool second = LaneInt(&f[11]) >= 0;  // only a joint from the body to itself
    float x = old + f[34];
    x = x - old * f[35];
    x = x - Dot3(&f[0], a);
    x = x - Dot3(&f[4], a + 4);
    if (second) x = x - (Dot3(&f[8], a) + Dot3(&f[12], a + 4));
    const float lambda = x < lo ? lo : (x > hi ? hi : x);
    f[3] = lambda;
    const float delta = lambda - old;
    for (int32_t k = 0; k < 3; ++k) {
      a[k] += delta * f[16 + k];
      a[4 + k] += delta * f[20 + k];
    }
    if (second) {
      for (int32_t k = 0; k < 3; ++k) {
        a[k] += delta * f[24 + k];
        a[4 + k] += delta * f[28 + k];
      }
    }
  }
  for (int32_t k = 0; k < 8; ++k) fc[0].f[k] = a[k];
}

#if QZ_PHYS_HAVE_SSE2
// (p0 + p1) + p2 of a lane product, as the scalar form sums it.
inline __m128 HSum3(__m128 p) {
  const __m128 s = _mm_add_ss(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)));
  return _mm_add_ss(s, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)));
}

void IterateSse2(int32_t m, PhysConstraintRow* rows, PhysBodyAccum* fc, const int32_t* frictionIndex,
                 const int32_t* order) {
  // Lanes 7, 11 and 31 hold integers: they are masked out of every product.
  const __m128 lanes3 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  for (int32_t o = 0; o < m; ++o) {
    const int32_t i = order[o];
    float* f = rows[i].f;
    const __m128 old = _mm_set_ss(f[3]);
    __m128 lo = _mm_set_ss(f[32]);
    __m128 hi = _mm_set_ss(f[33]);
    const int32_t fi = frictionIndex[i];
    if (fi >= 0) {
      hi = _mm_mul_ss(hi, _mm_set_ss(rows[fi].f[3]));
      // -hi as the scalar form's unary minus: flip the sign bit rather than subtract from 0.
      lo = _mm_xor_ps(hi, _mm_set_ss(-0.0f));
    }
    float* a1 = fc[LaneInt(&f[7])].f;
    const int32_t b2 = LaneInt(&f[11]);
    // These loads and stores need 16-byte alignment, so both the rows and the accumulators must
    // have it.
    const __m128 fcl1 = _mm_load_ps(a1);
    const __m128 fca1 = _mm_load_ps(a1 + 4);
    __m128 x = _mm_add_ss(old, _mm_set_ss(f[34]));
    x = _mm_sub_ss(x, _mm_mul_ss(old, _mm_set_ss(f[35])));
    // Lane 3 of this block is the impulse. It needs no mask because HSum3 adds lanes 0 to 2 only.
    x = _mm_sub_ss(x, HSum3(_mm_mul_ps(_mm_load_ps(&f[0]), fcl1)));
    x = _mm_sub_ss(x, HSum3(_mm_mul_ps(_mm_and_ps(_mm_load_ps(&f[4]), lanes3), fca1)));
    if (b2 >= 0) {
      const float* a2 = fc[b2].f;
      const __m128 d2 = _mm_add_ss(HSum3(_mm_mul_ps(_mm_and_ps(_mm_load_ps(&f[8]), lanes3), _mm_load_ps(a2))),
                                   HSum3(_mm_mul_ps(_mm_load_ps(&f[12]), _mm_load_ps(a2 + 4))));
      x = _mm_sub_ss(x, d2);
    }
    // Compare and select with min and max: hi when hi < x, then lo when lo > that. Every row
    // has lo <= hi, and then this picks what the scalar clamp picks, NaN and signed zeros included.
    const __m128 lambda = _mm_max_ss(lo, _mm_min_ss(hi, x));
    f[3] = _mm_cvtss_f32(lambda);
    // Spreads the scalar delta over four lanes. Lane 3 of each accumulator half is updated too,
    // but no dot product here uses it.
    const __m128 delta = _mm_shuffle_ps(_mm_sub_ss(lambda, old), _mm_sub_ss(lambda, old), 0);
    _mm_store_ps(a1, _mm_add_ps(fcl1, _mm_mul_ps(delta, _mm_load_ps(&f[16]))));
    _mm_store_ps(a1 + 4, _mm_add_ps(fca1, _mm_mul_ps(delta, _mm_load_ps(&f[20]))));
    if (b2 >= 0) {
      float* a2 = fc[b2].f;
      // Reloaded after the stores to a1: if both indices name the same body, values loaded earlier
      // would drop the first update.
      _mm_store_ps(a2, _mm_add_ps(_mm_load_ps(a2), _mm_mul_ps(delta, _mm_load_ps(&f[24]))));
      _mm_store_ps(a2 + 4,
                   _mm_add_ps(_mm_load_ps(a2 + 4), _mm_mul_ps(delta, _mm_and_ps(_mm_load_ps(&f[28]), lanes3))));
    }
  }
}
// The one-body sweep with the accumulator held in two registers and stored once at the end. Any
// change to the arithmetic must be made in all four sweeps, or the forms stop agreeing.
void IterateSse2One(int32_t m, PhysConstraintRow* rows, PhysBodyAccum* fc, const int32_t* frictionIndex,
                    const int32_t* order) {
  const __m128 lanes3 = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
  __m128 fcl = _mm_load_ps(fc[0].f);
  __m128 fca = _mm_load_ps(fc[0].f + 4);
  for (int32_t o = 0; o < m; ++o) {
    const int32_t i = order[o];
    float* f = rows[i].f;
    const __m128 old = _mm_set_ss(f[3]);
    __m128 lo = _mm_set_ss(f[32]);
    __m128 hi = _mm_set_ss(f[33]);
    const int32_t fi = frictionIndex[i];
    if (fi >= 0) {
      hi = _mm_mul_ss(hi, _mm_set_ss(rows[fi].f[3]));
      lo = _mm_xor_ps(hi, _mm_set_ss(-0.0f));
    }
    const bool second = LaneInt(&f[11]) >= 0;
    __m128 x = _mm_add_ss(old, _mm_set_ss(f[34]));
    x = _mm_sub_ss(x, _mm_mul_ss(old, _mm_set_ss(f[35])));
    x = _mm_sub_ss(x, HSum3(_mm_mul_ps(_mm_load_ps(&f[0]), fcl)));
    x = _mm_sub_ss(x, HSum3(_mm_mul_ps(_mm_and_ps(_mm_load_ps(&f[4]), lanes3), fca)));
    if (second) {
      const __m128 d2 = _mm_add_ss(HSum3(_mm_mul_ps(_mm_and_ps(_mm_load_ps(&f[8]), lanes3), fcl)),
                                   HSum3(_mm_mul_ps(_mm_load_ps(&f[12]), fca)));
      x = _mm_sub_ss(x, d2);
    }
    const __m128 lambda = _mm_max_ss(lo, _mm_min_ss(hi, x));
    f[3] = _mm_cvtss_f32(lambda);
    const __m128 delta = _mm_shuffle_ps(_mm_sub_ss(lambda, old), _mm_sub_ss(lambda, old), 0);
    fcl = _mm_add_ps(fcl, _mm_mul_ps(delta, _mm_load_ps(&f[16])));
    fca = _mm_add_ps(fca, _mm_mul_ps(delta, _mm_load_ps(&f[20])));
    if (second) {
      fcl = _mm_add_ps(fcl, _mm_mul_ps(delta, _mm_load_ps(&f[24])));
      fca = _mm_add_ps(fca, _mm_mul_ps(delta, _mm_and_ps(_mm_load_ps(&f[28]), lanes3)));
    }
  }
  _mm_store_ps(fc[0].f, fcl);
  _mm_store_ps(fc[0].f + 4, fca);
}
#endif

}  // namespace

void Phys_SetSolverForm(PhysSolverForm form) {
  // Without SSE2 any request becomes scalar, so Phys_GetSolverForm reports the form that really
  // runs.
  s_form = QZ_PHYS_HAVE_SSE2 ? form : PHYS_SOLVER_SCALAR;
}

PhysSolverForm Phys_GetSolverForm() { return s_form; }

// Fills the inverse-mass lanes, scales each row, sorts the rows and runs the sweeps. On return
// lane 3 of each row holds its impulse and fc the summed effect on each body. fc starts from zero
// while lane 3 is not reset here, so the two agree only if the impulses are zero on entry. order
// needs room for rowCount entries.
void Phys_SolveRows(int32_t rowCount, int32_t bodyCount, PhysConstraintRow* rows, PhysBody** bodies,
                    const float (*invInertia)[12], PhysBodyAccum* fc, const float* cfm, const int32_t* frictionIndex,
                    const PhysWorld* world, int32_t* order) {
  const int32_t m = rowCount;
  for (int32_t i = 0; i < m; ++i) {
    float* f = rows[i].f;
    const int32_t mask = LaneInt(&f[31]);
    const int32_t b1 = LaneInt(&f[7]);
    const int32_t b2 = LaneInt(&f[11]);
    // Mask 2 stops the first body from responding to this row and mask 1 the second, as if
    // infinitely heavy. Their accumulators are still read, so motion caused by other rows counts.
    if (mask != 2) {
      const PhysBody* b = bodies[b1];
      for (int32_t k = 0; k < 3; ++k) f[16 + k] = b->invMass * f[k];
      Phys_RotateVec(&f[20], invInertia[b1], &f[4]);
    } else {
      f[16] = f[17] = f[18] = 0.0f;
      f[20] = f[21] = f[22] = 0.0f;
    }
    if (b2 >= 0) {
      if (mask != 1) {
        const PhysBody* b = bodies[b2];
        for (int32_t k = 0; k < 3; ++k) f[24 + k] = b->invMass * f[8 + k];
        Phys_RotateVec(&f[28], invInertia[b2], &f[12]);
      } else {
        f[24] = f[25] = f[26] = 0.0f;
        f[28] = f[29] = f[30] = 0.0f;
      }
    }
  }
  std::memset(fc, 0, sizeof(PhysBodyAccum) * static_cast<size_t>(bodyCount));
  for (int32_t i = 0; i < m; ++i) {
    float* f = rows[i].f;
    // d is J * invM * J^T plus cfm, taken before J is scaled; lanes 16-30 stay unscaled because
    // they turn an impulse into motion. With one body, invMass 0.5, J = (1, 0, 0), rhs 3, no cfm
    // and relaxation 1: d = 0.5, ad = 2, lane 34 becomes 6. The first sweep gives impulse 6 and
    // motion 3; the second computes 6 + 6 - 2 * 3 = 6 and stays there.
    float d = Dot3(&f[0], &f[16]) + Dot3(&f[4], &f[20]);
    if (LaneInt(&f[11]) >= 0) d += Dot3(&f[8], &f[24]) + Dot3(&f[12], &f[28]);
    d += cfm[i];
    // A row that can move nothing gets a factor of 0, so its sweeps leave the impulse alone apart
    // from the clamp.
    const float ad = d == 0.0f ? 0.0f : world->sorRelaxation / d;
    for (int32_t blk = 0; blk < 16; blk += 4)
      for (int32_t k = 0; k < 3; ++k) f[blk + k] *= ad;
    f[34] *= ad;
    f[35] = ad * cfm[i];
  }
  // Rows with friction bounds come last, so their normal rows are solved first.
  int32_t front = 0;
  // The back part fills from the end, so those rows land in reverse. frictionIndex -1, 0, 0, -1
  // gives the order 0, 3, 2, 1.
  int32_t back = m - 1;
  for (int32_t i = 0; i < m; ++i) {
    if (frictionIndex[i] < 0) order[front++] = i;
    else order[back--] = i;
  }
  // A fixed start for each solve makes the row orders repeat for the same input.
  uint32_t seed = 0x89abcdefu;
  for (int32_t it = 0; it < world->iterations; ++it) {
    // Reshuffles on sweeps 7, 15, 23 and so on, counting from 0. The whole list is mixed, so from
    // then on a friction row may run before its normal row and use the impulse from the sweep
    // before.
    if ((it & 7) == 7) ShuffleOrder(order, m, &seed);
    // With a single body, every valid index is 0, which is what the one-body sweeps rely on.
    const bool one = bodyCount == 1;
#if QZ_PHYS_HAVE_SSE2
    if (s_form == PHYS_SOLVER_SSE2) {
      if (one) IterateSse2One(m, rows, fc, frictionIndex, order);
      else IterateSse2(m, rows, fc, frictionIndex, order);
      continue;
    }
#endif
    if (one) IterateScalarOne(m, rows, fc, frictionIndex, order);
    else IterateScalar(m, rows, fc, frictionIndex, order);
  }
}
