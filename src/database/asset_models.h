#pragma once
// Model-specific work of the hash: the default model surfaces, the surface refresh and the
// replacement of one model's contents by another's.

// The surface array of the xmodelsurfs asset "fx100", once known.
void* DB_GetDefaultModelSurfaces();
void DB_SetDefaultModelSurfaces(void* surfaces);
// Runs the per-model surface step on every model entry and every version kept aside.
void DB_RefreshModelSurfaces();
void DB_ReplaceModel(const char* name, const char* sourceName);

struct XModel;
// The link steps' per-model step: copies each level of detail's surface information.
void DB_UpdateXModelLodSurfaces(XModel* model);
