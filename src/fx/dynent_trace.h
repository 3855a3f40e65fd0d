#pragma once
// Trace jobs against the map's dynamic entities.
struct TraceResult;

// Clips the result against every dynamic entity; nothing once the fraction is 0.
void DynEnt_TraceAgainstAll(const void* query, TraceResult* result);
