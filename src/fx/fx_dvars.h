#pragma once
// The effects' and glass settings, registered with the renderer's settings.
void FX_RegisterDvars();
