#pragma once
// Renderer-side model registration used by record loaders.

// The model of that name, or null while it is a transient asset that is not loaded yet.
void* R_FindModelIfResident(const char* name);
