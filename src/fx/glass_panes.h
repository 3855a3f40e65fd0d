#pragma once
// The intact glass panes of the loaded level, as the server's glass code asks for them.
#include <cstdint>

#include "core/math.h"

struct FxWorld;

// False (with the origin zero) without an fx_map or for a pane it does not hold.
bool Glass_GetPaneOrigin(int32_t pane, float* out);
// False (with the identity axis) without an fx_map or for a pane it does not hold.
bool Glass_GetPaneAxis(int32_t pane, Axis3 out);
// The fx_map of the loaded level (its glass is written in place); null without one.
FxWorld* Glass_GetLoadedWorld();
// The fx_map the queries read; null to look it up in the database again.
void Glass_SetWorldForTest(FxWorld* world);
// A glass piece's origin and axes (the piece is its pane); false, with the origin zero and
// the identity axes, when the level holds no such pane.
bool FX_GetGlassPieceGeometry(int32_t piece, float* origin, Axis3 axes);
