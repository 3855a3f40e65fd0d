#pragma once
// Shared helpers of the math tests: seeded random inputs and Eigen views of our layouts.
#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <random>

#include "core/math.h"

struct MathTestRandom {
  std::mt19937 engine{12345u};
  float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(engine); }
  void Vec3(float* v, float lo = -100.0f, float hi = 100.0f) {
    for (int i = 0; i < 3; ++i) v[i] = Uniform(lo, hi);
  }
  void UnitVec3(float* v) {
    do {
      Vec3(v, -1.0f, 1.0f);
    } while (Math_Vec3LengthSq(v) < 0.01f);
    Math_Vec3Normalize(v);
  }
  void Angles(float* a) {
    a[0] = Uniform(-89.0f, 89.0f);
    a[1] = Uniform(-360.0f, 360.0f);
    a[2] = Uniform(-179.0f, 179.0f);
  }
  void UnitQuat(float* q) {
    do {
      for (int i = 0; i < 4; ++i) q[i] = Uniform(-1.0f, 1.0f);
    } while (Math_Vec4Dot(q, q) < 0.05f);
    Math_QuatNormalize(q);
  }
};

// Our axes hold the frame's axes as rows; as a column-vector rotation matrix that is the transpose.
inline Eigen::Matrix3d MathTest_AxisAsRotation(const Axis3 axis) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(j, i) = axis[i][j];
  return m;
}

inline Eigen::Matrix3d MathTest_AxisAsMatrix(const Axis3 axis) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = axis[i][j];
  return m;
}

inline Eigen::Matrix4d MathTest_Mat44AsMatrix(const Mat44 a) {
  Eigen::Matrix4d m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m(i, j) = a[i][j];
  return m;
}

// Euler angles (degrees) as Eigen's rotation: yaw about z, then pitch about y, then roll about x.
inline Eigen::Matrix3d MathTest_EulerRotation(const float* angles) {
  const double k = 3.14159265358979323846 / 180.0;
  return (Eigen::AngleAxisd(angles[1] * k, Eigen::Vector3d::UnitZ()) *
          Eigen::AngleAxisd(angles[0] * k, Eigen::Vector3d::UnitY()) *
          Eigen::AngleAxisd(angles[2] * k, Eigen::Vector3d::UnitX()))
      .toRotationMatrix();
}

inline double MathTest_MaxDiff(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
  return (a - b).cwiseAbs().maxCoeff();
}
