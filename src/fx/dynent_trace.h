#pragma once
// Trace jobs against the map's dynamic entities, and the radius gather and push explosions use.
#include <cstdint>

struct TraceResult;

// A swept box from start to end.
struct DynEntTraceRequest {
  float start[3];
  float end[3];
  float halfSize[3];
  int32_t contentMask;
};

constexpr int32_t DYNENT_GATHER_LIMIT = 4096;

// query: the trace job's ray query. Clips the result against every brush-shaped dynamic entity;
// nothing once the fraction is 0, without dynents or without their tree.
void DynEnt_TraceAgainstAll(const void* query, TraceResult* result);
void DynEnt_TraceRequest(const DynEntTraceRequest* request, TraceResult* result);
// The active dynents of the list within the radius, at most 20 (5 light) of the nearest.
int32_t DynEnt_GatherInRadius(int32_t list, const float* centre, float radius, uint16_t* out, bool twoD, bool light);
void DynEnt_RadiusPush(int32_t localClient, int32_t source, bool twoD, const float* origin, float innerRadius,
                       float outerRadius, const float* direction, float scale, int32_t maxDamage, int32_t minDamage,
                       bool light);
