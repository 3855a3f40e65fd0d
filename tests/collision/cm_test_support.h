#pragma once
// Test support for the collision model: maps built from descriptions and installed in the
// collision map's slot, and short helpers for traces.
#include <gtest/gtest.h>

#include <string>

#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"

namespace cmtest {

inline Bounds Box(float hx, float hy, float hz, float cx = 0.0f, float cy = 0.0f, float cz = 0.0f) {
  return Bounds{{cx, cy, cz}, {hx, hy, hz}};
}
inline const Bounds kPoint = Box(0.0f, 0.0f, 0.0f);

struct Vec3 {
  float v[3];
};

class MapFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
  }
  void TearDown() override { image_.reset(); }

  void Install(const std::string& description) {
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(description, &map, &error)) << error;
    image_.reset();  // the old map's release clears the slot
    image_ = CMS_InstallImage(map);
    const char* why = nullptr;
    ASSERT_TRUE(CM_ValidateClipMap(&cm(), &why)) << why;
  }

  static TraceResult World(const Vec3& start, const Vec3& end, const Bounds& bounds = kPoint,
                           int32_t mask = CONTENTS_ALL, const uint8_t* flags = nullptr) {
    TraceResult r;
    CM_TraceWorldBox(&r, start.v, end.v, &bounds, mask, &CM_GlassFilterGame, flags);
    return r;
  }

  CmsImageHandle image_;
};

}  // namespace cmtest
