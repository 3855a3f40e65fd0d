#pragma once
// Trace jobs: traces queued on the worker threads (command kinds "trace" and
// "trace_to_entity"), each filling its caller's job result and setting its status last.
#include <cstdint>

#include "collision/cm_trace.h"
#include "collision/cm_world_sectors.h"

constexpr uint8_t TRACE_JOB_WORLD = 0x01;
constexpr uint8_t TRACE_JOB_STATIC_MODELS = 0x02;
constexpr uint8_t TRACE_JOB_CLIENT_ENTITIES = 0x04;
constexpr uint8_t TRACE_JOB_SECTOR_BOXES = 0x08;
constexpr uint8_t TRACE_JOB_DYNAMIC_ENTITIES = 0x10;
constexpr uint8_t TRACE_JOB_SECTOR_RAYS = 0x40;
constexpr uint8_t TRACE_JOB_SIGHT_FRACTION = 0x80;

constexpr int32_t TRACE_JOB_STATUS_DONE = 2;

// The caller's job result: the result, the status (written last), the traced segment.
struct TraceJobResult {
  TraceResult result;
  int32_t status;
  float start[3];
  float end[3];
};
static_assert(sizeof(TraceJobResult) == 72, "trace job result");

struct TraceJob {
  TraceJobResult* destination;
  uint8_t flags;
  uint8_t pad9[3];
  float start[3];
  float end[3];
  Bounds bounds;
  int32_t contentMask;
  // Trace to an entity: the end point becomes the target's tag position plus the offset.
  float baseOffset[3];
  uint32_t selector[2];
  int32_t targetEntity;  // negative = none
  uint32_t tagId;        // 0 = the entity's stored position
  // The entity walks' query; its filter points at `filter` of the job being run.
  RayTraceQuery query;
  PassEntityFilter filter;
  uint8_t unused[128];  // the worker command is 368 bytes
};
static_assert(sizeof(TraceJob) == 368, "a trace job is one worker command");
