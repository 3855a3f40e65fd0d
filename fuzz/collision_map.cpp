// Feeds arbitrary zone streams holding a col_map_mp (and its map_ents) to the real zone loader,
// then the collision map check; a map that passes it is traced every way the collision model
// offers. A damaged map must end in one clear error, and no accepted map may make a trace
// read outside its arrays.
#include <cstdint>
#include <cstring>
#include <vector>

#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "zone_support.h"

namespace {

// Runs only on a map that has passed validation. Each segment is traced with each shape against
// the world, up to three further submodels and up to four triggers, then once against the static
// models. No result is compared with an expected one: the point is that the calls read the map's
// arrays.
void TraceEverything() {
  const ClipMap& map = cm();
  Bounds world{{0, 0, 0}, {512, 512, 512}};
  // Without submodels there are no bounds to ask for, so the 512-unit half-size box set above
  // stays in use.
  if (map.numSubModels) CM_GetInlineModelBounds(0, &world);
  const Bounds shapes[] = {{{0, 0, 0}, {0, 0, 0}}, {{0, 0, 35}, {15, 15, 35}}, {{0, 0, 0}, {8, 8, 8}}, {{0, 0, 0}, {20, 20, 4}}};
  const float* c = world.midPoint;
  const float* h = world.halfSize;
  // Each row is a start point followed by an end point, so s and s + 3 address the two. With the
  // default box the first row runs from (-512, 0, 0) to (512, 0, 0); the fifth has equal ends, a
  // trace of zero length.
  const float segments[][6] = {
      {c[0] - h[0], c[1], c[2], c[0] + h[0], c[1], c[2]},
      {c[0], c[1] - h[1], c[2] + 10, c[0], c[1] + h[1], c[2] - 10},
      {c[0], c[1], c[2] + h[2], c[0], c[1], c[2] - h[2]},
      {c[0] - h[0], c[1] - h[1], c[2] - h[2], c[0] + h[0], c[1] + h[1], c[2] + h[2]},
      {c[0] + 3, c[1] - 7, c[2], c[0] + 3, c[1] - 7, c[2]},
      {c[0] + h[0] * 0.3f, c[1] - h[1] * 0.2f, c[2], c[0] - h[0] * 0.1f, c[1] + h[1] * 0.4f, c[2] + 16},
  };
  const float angles[3] = {10, 30, 5}, none[3] = {0, 0, 0};
  const uint8_t positionTest[3] = {1, 0, 0}, modelAxes[3] = {0, 1, 0};
  // Volatile, so the compiler must keep the additions and the results they use.
  volatile float sink = 0;
  for (const auto& s : segments) {
    for (const Bounds& b : shapes) {
      TraceResult r;
      CM_TraceWorldBox(&r, s, s + 3, &b, CONTENTS_ALL, &CM_GlassFilterGame, nullptr);
      sink = sink + r.fraction;
      CM_TraceWorldBox(&r, s, s + 3, &b, CONTENTS_ALL, &CM_GlassFilterGame, positionTest);
      sink = sink + r.normal[0];
      sink = sink + static_cast<float>(CM_SightTrace(0, s, s + 3, &b, 0, CONTENTS_ALL, &CM_GlassFilterGame));
      sink = sink + CM_SightFraction(s, s + 3, &b, 0, CONTENTS_ALL, &CM_GlassFilterGame);
      // Model 0 gave the world bounds, so this starts at 1; with three submodels it visits 1 and
      // 2.
      for (uint32_t m = 1; m < map.numSubModels && m < 4; ++m) {
        CM_TraceInlineModelAt(&r, s, s + 3, &b, m, CONTENTS_ALL, c, none, nullptr);
        CM_TraceInlineModelAt(&r, s, s + 3, &b, m, CONTENTS_ALL, c, angles, modelAxes);
        sink = sink + r.fraction;
        sink = sink + static_cast<float>(CM_SightTraceModelAt(0, s, s + 3, &b, m, CONTENTS_ALL, c, angles));
        sink = sink + static_cast<float>(CM_PointContents(m, s));
      }
      const uint32_t triggers = map.mapEnts ? map.mapEnts->trigger.count : 0;
      for (uint32_t t = 0; t < triggers && t < 4; ++t) {
        Bounds at = b;
        // Moves the shape to the segment's start: a midpoint height of 35 at a start height of 512
        // becomes 547, with the half size unchanged.
        for (int i = 0; i < 3; ++i) at.midPoint[i] += s[i];
        sink = sink + static_cast<float>(CM_CapsuleTouchesTrigger(&at, t, none, angles));
        sink = sink + static_cast<float>(CM_SweepTouchesTrigger(s, s + 3, &b, t, CONTENTS_ALL, c, angles));
        sink = sink + static_cast<float>(CM_TriggerContentsAtPoint(t, s));
        Bounds bounds;
        CM_GetTriggerModelBounds(t, &bounds);
      }
    }
    TraceResult r;
    CM_ResetTraceResult(&r);
    CM_TraceStaticModels(&r, s, s + 3, CONTENTS_ALL);
    sink = sink + static_cast<float>(CM_SightStaticModels(s, s + 3, CONTENTS_ALL) + CM_PointContents(0, s));
  }
  // strlen reads up to the terminator, so a string lacking one would be read past its end.
  if (const char* text = CM_GetMapEntityString()) sink = sink + static_cast<float>(std::strlen(text));
  for (uint32_t i = 0; i < map.reservedNameCount; ++i) sink = sink + static_cast<float>(map.reservedNames[i]);
  (void)sink;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    fuzzzone::Init();
    return true;
  }();
  (void)ready;
  // Blocks far larger than the input only cost time.
  if (!fuzzzone::BlockSizesAreSmall(data, size)) return 0;
  // The input supplies only what follows this 24-byte header, so 100 input bytes make a 124-byte
  // file.
  std::vector<uint8_t> file(24, 0);
  std::memcpy(file.data(), "QZffu100", 8);
  uint32_t version = FASTFILE_VERSION;
  std::memcpy(file.data() + 8, &version, 4);
  file[13] = FASTFILE_COMPRESSION_STORED;
  file.insert(file.end(), data, data + size);
  std::memset(&cm(), 0, sizeof(ClipMap));  // nothing of the last input's map is traced
  if (fuzzzone::Load(file.data(), file.size())) {
    const ClipMap& map = cm();
    // After the clearing above, a null name means no map arrived. Map entities are optional, but
    // their triggers must pass before tracing indexes them.
    if (map.name && CM_ValidateClipMap(&map, nullptr) &&
        (!map.mapEnts || CM_ValidateTriggerSet(&map.mapEnts->trigger, nullptr))) {
      TraceEverything();
    }
  }
  // Reached after failed loads and refused maps too.
  fuzzzone::Finish();
  return 0;
}
