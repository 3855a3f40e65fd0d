#pragma once
// What the collision model's static models ask of model assets.
#include <cstdint>

struct TraceResult;
struct XModel;

int32_t XModel_GetContents(const XModel* model);
// The bind-pose trace of the model's collision surfaces: the hit bone index, or -1.
int32_t XModel_TraceStatic(const XModel* model, TraceResult* result, const float* start, const float* end,
                           int32_t contentMask);
