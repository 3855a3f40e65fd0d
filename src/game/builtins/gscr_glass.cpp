// Glass builtins: find the level's glass pieces by name, read a piece's origin and whether it
// is broken, break it and remove it.
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_glass.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

bool ExactArgs(int32_t n) {
  if (Scr_ArgCount() == n) return true;
  Scr_RaiseError();
  return false;
}

// A valid piece index argument; false after a script error.
bool ArgPiece(int32_t i, uint32_t* index) {
  const int32_t n = Scr_ArgInt(i);
  // The sign is tested before the cast, because -1 would otherwise become a huge unsigned index.
  if (n < 0 || !G_GlassIsValidPiece(static_cast<uint32_t>(n))) {
    Scr_RaiseError();
    return false;
  }
  *index = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

void GScr_GetGlassByName() {
  if (!ExactArgs(1)) return;
  int32_t count = 0;
  const uint16_t* pieces = G_GlassFindGroup(Scr_ArgStringId(0), &count);
  // An unknown name or an empty group returns no value and is no error. More than one piece is an
  // error, since a single index could not stand for the group; GScr_GetGlassArrayByName serves
  // that case.
  if (!pieces || count == 0) return;
  if (count > 1) return Scr_RaiseError();
  Scr_ReturnInt(pieces[0]);
}

void GScr_GetGlassArrayByName() {
  if (!ExactArgs(1)) return;
  int32_t count = 0;
  const uint16_t* pieces = G_GlassFindGroup(Scr_ArgStringId(0), &count);
  // The array is made before the pieces are looked at, so an unknown name gives an empty array.
  Scr_ReturnNewArray();
  for (int32_t i = 0; pieces && i < count; ++i) {
    Scr_ReturnInt(pieces[i]);
    Scr_AppendToReturnedArray();
  }
}

void GScr_GetGlassOrigin() {
  uint32_t index;
  if (!ExactArgs(1) || !ArgPiece(0, &index)) return;
  float origin[3] = {};
  G_GlassPieceOrigin(index, origin);
  Scr_ReturnVector(origin);
}

void GScr_IsGlassDestroyed() {
  uint32_t index;
  if (!ExactArgs(1) || !ArgPiece(0, &index)) return;
  // States are ordered, and those from GLASS_DESTROYED upwards count as broken.
  Scr_ReturnInt(G_GlassPieceState(index) >= GLASS_DESTROYED ? 1 : 0);
}

void GScr_DestroyGlass() {
  const int32_t n = Scr_ArgCount();
  if (n < 1 || n > 2) return Scr_RaiseError();
  uint32_t index;
  if (!ArgPiece(0, &index)) return;
  // Without a second argument the direction is the zero vector. The piece's own origin serves as
  // the point of the break.
  float dir[3] = {};
  if (n == 2) Scr_ArgVector(1, dir);
  float origin[3] = {};
  G_GlassPieceOrigin(index, origin);
  G_GlassDestroyPiece(index, origin, dir);
}

void GScr_DeleteGlass() {
  uint32_t index;
  if (!ExactArgs(1) || !ArgPiece(0, &index)) return;
  G_GlassRemovePiece(index);
}
