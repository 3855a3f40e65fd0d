// Ballistic formulas and the closest-point, arc, box and cone tests.
#include <algorithm>
#include <cmath>

#include "core/math.h"

// ---------------------------------------------------------------- ballistics

void Math_BallisticLaunchVelocity(const float* start, const float* end, const float* gravity, float time,
                                  float* out) {
  // Solves end = start + v * time + gravity * time^2 / 2 for v on each axis. Gravity is a signed
  // vector here, so falling is negative z, and time must not be 0. For 100 units along x in 1
  // second under (0, 0, -800), v is (100, 0, 400).
  float halfTimeSq = time * time * 0.5f;
  for (int i = 0; i < 3; ++i) out[i] = (end[i] - start[i] - gravity[i] * halfTimeSq) / time;
}

// Gravity is a positive downward magnitude here, unlike the vector above: speed 400 and gravity
// 800 give height 100 after 0.5 seconds and 0 after 1.
float Math_BallisticHeight(float speed, float gravity, float time) {
  return speed * time - gravity * time * time * 0.5f;
}

// The square of the result is g * (h + sqrt(d^2 + h^2)), with d the horizontal distance and h the
// rise. For d = 3, h = 4 and gravity 1 that is 9, so the speed is 3.
float Math_BallisticMinSpeed(const float* start, const float* end, float gravity) {
  double dx = static_cast<double>(end[0]) - start[0];
  double dy = static_cast<double>(end[1]) - start[1];
  double d = std::sqrt(dx * dx + dy * dy);
  double h = static_cast<double>(end[2]) - start[2];
  double g = gravity;
  double twoGh = 2.0 * g * h;
  return static_cast<float>(std::sqrt((twoGh + std::sqrt(4.0 * g * g * d * d + twoGh * twoGh)) / 2.0));
}

float Math_BallisticLowAngle(float speed, float gravity, float distance, float height) {
  float v2 = speed * speed;
  // The root is real while the target is in reach; below the speed of Math_BallisticMinSpeed the
  // result is NaN. Speed 20, gravity 10 and distance 40 on level ground are exactly at the limit:
  // the root is 0 and the angle 45.
  float root = std::sqrt(v2 * v2 - gravity * (gravity * distance * distance + 2.0f * height * v2));
  // Subtracting the root picks the flatter of the two possible arcs. Neither gravity nor distance
  // may be 0.
  return std::atan((v2 - root) / (gravity * distance)) * MATH_RAD2DEG;
}

// Time is the horizontal distance over the horizontal speed on the low arc. A target out of reach
// yields NaN through the angle.
float Math_BallisticFlightTime(const float* start, const float* end, float speed, float gravity) {
  float d = Math_Vec2Distance(start, end);
  float h = end[2] - start[2];
  float theta = Math_BallisticLowAngle(speed, gravity, d, h) * MATH_DEG2RAD;
  return d / (speed * std::cos(theta));
}

// ---------------------------------------------------------------- closest points

void Math_LineLineClosestParams(const float* p1, const float* d1, const float* p2, const float* d2, float* s,
                                float* t) {
  // The outputs are multiples of d1 and d2, which need not be unit vectors. They solve the two
  // equations that make the connecting line perpendicular to both directions; r is the
  // determinant.
  float l = Math_Vec3Dot(d2, d2);
  float m = Math_Vec3Dot(d1, d1);
  float o = -Math_Vec3Dot(d2, d1);
  float r = l * m - o * o;
  float w[3];
  Math_Vec3Sub(p1, p2, w);
  float c = Math_Vec3Dot(d1, w);
  float e = -Math_Vec3Dot(d2, w);
  // The determinant vanishes as the lines become parallel, and dividing by it would blow up. The
  // fallback divides by m, so d1 must not be zero.
  if (r * r > std::fabs(o * m) * 0.0001f) {
    *s = (e * o - c * l) / r;
    *t = (c * o - e * m) / r;
  } else {
    // Near parallel: the foot of p2 on the first line.
    *s = -c / m;
    *t = 0.0f;
  }
}

void Math_SegmentSegmentClosestParams(const float* a0, const float* a1, const float* b0, const float* b1,
                                      float* fractionA, float* fractionB) {
  float u[3], v[3], w[3];
  Math_Vec3Sub(a1, a0, u);
  Math_Vec3Sub(b1, b0, v);
  Math_Vec3Sub(a0, b0, w);
  float a = Math_Vec3Dot(u, u);
  float b = Math_Vec3Dot(u, v);
  float c = Math_Vec3Dot(v, v);
  float d = Math_Vec3Dot(u, w);
  float e = Math_Vec3Dot(v, w);
  // Each fraction is kept as numerator and denominator (sN / sD, tN / tD) so that clamping can
  // compare without dividing.
  float den = a * c - b * b;
  float sN, sD, tN, tD;
  // Nearly parallel segments have no unique solution, so the start of the first is taken and
  // projected onto the second.
  if (den < 0.000001f) {
    sN = 0.0f;
    sD = 1.0f;
    tN = e;
    tD = c;
  } else {
    sD = den;
    sN = b * e - c * d;
    // When the first fraction leaves 0 to 1 it is pinned to that end, and the second is recomputed
    // for the pinned point: e / c at the start, (e + b) / c at the end.
    if (sN < 0.0f) {
      sN = 0.0f;
      tN = e;
      tD = c;
    } else if (sN > sD) {
      sN = sD;
      tN = e + b;
      tD = c;
    } else {
      tN = a * e - b * d;
      tD = den;
    }
  }
  // Recomputes the first fraction as n / a once the second is pinned to an end, clamping it again.
  // For 0 to 10 and 20 to 30 on one line, the second is pinned to 0, n is 200 against a = 100, and
  // the first becomes 1.
  auto clampS = [&](float n) {
    if (n < 0.0f) {
      sN = 0.0f;
    } else if (n > a) {
      sN = sD;
    } else {
      sN = n;
      sD = a;
    }
  };
  if (tN < 0.0f) {
    tN = 0.0f;
    clampS(-d);
  } else if (tN > tD) {
    tN = tD;
    clampS(b - d);
  }
  *fractionA = std::fabs(sN) < 0.0001f ? 0.0f : sN / sD;
  *fractionB = std::fabs(tN) < 0.0001f ? 0.0f : tN / tD;
}

// ---------------------------------------------------------------- arcs, boxes, cones

bool Math_PointInArcBand(const float* point, float radius, const float* centre, float tolerance, float startYaw,
                         float endYaw, float halfHeight) {
  float offset[3];
  Math_Vec3Sub(point, centre, offset);
  float h = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1]);
  float off = h - radius;
  // Squaring accepts points on either side of the circle, up to and including the tolerance.
  if (off * off > tolerance * tolerance) return false;
  if (point[2] < centre[2] - halfHeight || point[2] > centre[2] + halfHeight) return false;
  // This yaw is never negative, so startYaw and endYaw have to be given on the same 0 to 360
  // scale.
  float a = Math_VecToYaw(offset);
  // Both ends are exclusive. An arc from 350 to 10 fails this test and goes to the wrapped case,
  // where 355 and 5 are inside and 20 is not.
  if (endYaw > startYaw) return startYaw < a && a < endYaw;
  // The arc runs across yaw 0.
  return a < endYaw || a > startYaw;
}

bool Math_SphereBoxOutside(const float* point, float radius, const float* boxCentre, const float* boxExtents) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    // The excess beyond the box on each axis; an axis within the box adds nothing. Unit extents at
    // the origin and the point (4, 5, 0) give 3 and 4, so the squared distance is 25, and a radius
    // of 5 still counts as touching.
    float d = std::fabs(point[i] - boxCentre[i]) - boxExtents[i];
    if (d > 0.0f) sum += d * d;
  }
  return sum > radius * radius;
}

bool Math_ConeBoxOutside(const float* apex, const float* dir, float cosine, const float* boxCentre,
                         const float* boxExtents) {
  float toCentre[3];
  Math_Vec3Sub(boxCentre, apex, toCentre);
  // The cone opens along -dir, so a positive d means behind the apex; reach is the box's half
  // extent along the axis.
  float d = Math_Vec3Dot(dir, toCentre);
  float reach = std::fabs(dir[0]) * boxExtents[0] + std::fabs(dir[1]) * boxExtents[1] +
                std::fabs(dir[2]) * boxExtents[2];
  // Wholly behind the apex, on the side away from the opening.
  if (d >= reach) return true;
  float q[3];
  Math_Vec3MA(toCentre, -d, dir, q);
  float qLenSq = Math_Vec3LengthSq(q);
  float sinSq = 1.0f - cosine * cosine;
  // The centre lies within the cone's angle.
  if (d * d * sinSq >= cosine * cosine * qLenSq) return false;
  // Makes n the outward normal of the cone's side facing the box. Its length is not 1, which is
  // harmless because only the sign of the final difference matters. An offset of zero has already
  // returned above; cosine must be below 1.
  float k = cosine / std::sqrt(sinSq * qLenSq);
  float n[3];
  Math_Vec3MA(dir, k, q, n);
  float extent = std::fabs(boxExtents[0] * n[0]) + std::fabs(boxExtents[1] * n[1]) + std::fabs(boxExtents[2] * n[2]);
  // Wholly beyond the cone's tangent plane.
  return Math_Vec3Dot(n, toCentre) - extent >= 0.0f;
}

bool Math_ConeRangeBoxOutside(const float* apex, const float* dir, float cosine, float range, const float* boxCentre,
                              const float* boxExtents) {
  // Failing either shape is enough to be outside. A box that touches the sphere and the cone in
  // different places is still reported as not outside.
  if (Math_SphereBoxOutside(apex, range, boxCentre, boxExtents)) return true;
  return Math_ConeBoxOutside(apex, dir, cosine, boxCentre, boxExtents);
}

bool Math_ConeSphereOutside(const float* apex, const float* dir, float cosine, const float* centre, float radius) {
  float toCentre[3];
  Math_Vec3Sub(centre, apex, toCentre);
  float f = Math_Vec3Dot(dir, toCentre);
  // The whole sphere lies behind the apex.
  if (radius <= f) return true;
  float q[3];
  Math_Vec3MA(toCentre, -f, dir, q);
  float s = std::sqrt(1.0f - cosine * cosine);
  // After the early return edge cannot be positive for a non-negative radius, so comparing squares
  // keeps the order. With cosine 0.6, a centre 5 along the opening and 10 off the axis is 2 from
  // the side: radius 1 gives 36 >= 25, outside; radius 3 gives 36 < 49, not outside.
  float edge = s * f - radius;
  return Math_Vec3LengthSq(q) * cosine * cosine >= edge * edge;
}

float Math_PointConeDistance(const float* apex, const float* dir, float cosine, const float* point) {
  float toPoint[3];
  Math_Vec3Sub(point, apex, toPoint);
  float d = Math_Vec3Dot(dir, toPoint);
  float q[3];
  Math_Vec3MA(toPoint, -d, dir, q);
  float e = Math_Vec3Length(q);
  float s = std::sqrt(1.0f - cosine * cosine);
  // Here the nearest point of the cone is the apex itself, not its side.
  if (d * cosine > s * e) return Math_Vec3Length(toPoint);
  // Signed distance to the side, negative within the cone, where the result becomes 0.
  float distance = s * d + e * cosine;
  return distance > 0.0f ? distance : 0.0f;
}

bool Math_ConeRejectsBox(const float* apex, const float* direction, float cosHalfAngle, const float* centre,
                         const float* halfSize) {
  // The box's bounding sphere against the cone's side: rejecting through the sphere never
  // rejects a box that reaches into the cone.
  const float radius = std::sqrt(halfSize[0] * halfSize[0] + halfSize[1] * halfSize[1] + halfSize[2] * halfSize[2]);
  // Unlike the cone tests above, this cone opens along +direction.
  const float d[3] = {centre[0] - apex[0], centre[1] - apex[1], centre[2] - apex[2]};
  const float along = d[0] * direction[0] + d[1] * direction[1] + d[2] * direction[2];
  const float lenSq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // Rounding can push along * along past lenSq; without the clamp the root would be NaN and the
  // final comparison false.
  const float across = std::sqrt(std::max(lenSq - along * along, 0.0f));
  const float sinHalfAngle = std::sqrt(std::max(1.0f - cosHalfAngle * cosHalfAngle, 0.0f));
  // The left side is the centre's distance from the cone's side. With cosine 0.6, along 5 and
  // across 10 it is 6 - 4 = 2, so a bounding radius of 1 is rejected and one of 3 is kept.
  return cosHalfAngle * across - sinHalfAngle * along > radius;
}
