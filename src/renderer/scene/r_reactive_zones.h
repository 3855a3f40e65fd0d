#pragma once
// Reactive-motion zones: capsules that moving effect elements stir. Each source (an element
// marked to stir foliage) adds its velocity to the zones its sphere touches and keeps their list,
// which is handed to the pixel shader when a surface carrying the source's id is drawn.
#include <cstdint>

constexpr uint32_t R_REACTIVE_ZONES_PER_SOURCE = 16;
constexpr uint32_t R_REACTIVE_MAX_SOURCES = 256;
constexpr uint32_t R_REACTIVE_MAX_ZONES = 65536;  // indices are 16-bit
constexpr uint32_t R_REACTIVE_ZONE_RECORD_BYTES = 48;
constexpr uint32_t R_REACTIVE_ZONE_PIXEL_SLOT = 10;

struct ReactiveMotionZone {
  float start[3];
  float segment[3];
  float radius;
  float velocity[3];  // accumulated this frame
  float count;
};

// The level's zones and their shader records (the renderer's level set-up fills them).
struct ReactiveZoneSet {
  uint32_t count;
  ReactiveMotionZone* zones;
  const uint8_t (*records)[R_REACTIVE_ZONE_RECORD_BYTES];
};
void R_SetReactiveZones(ReactiveZoneSet* zones);

// -1 when the frame's sources are all taken.
int32_t R_AllocReactiveSource();
void R_AddReactiveSource(int32_t source, const float* centre, float radius, const float* velocity);
bool R_ZoneTouchesSphere(const ReactiveMotionZone& zone, const float* centre, float radius);
// Zones listed for a source (count and indices).
uint32_t R_ReactiveSourceZones(int32_t source, const uint16_t** indices);
void R_UploadReactiveZones(int32_t source, void* context);
// Frame set-up: the source counter starts again.
void R_ResetReactiveSources();

// The capsule-zone constant buffer on the device. Without a device nothing is mapped or bound;
// tests install their own.
struct ReactiveZoneBuffer {
  uint8_t* (*map)(void* context, uint32_t bytes);
  void (*unmap)(void* context);
  void (*bindPixel)(void* context, uint32_t slot);
};
void R_SetReactiveZoneBufferForTest(const ReactiveZoneBuffer* buffer);
