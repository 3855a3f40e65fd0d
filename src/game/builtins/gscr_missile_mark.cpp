// The missile method that marks a missile as belonging to its parent.
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/world/g_entity.h"
#include "game/world/missiles/g_missile_explode.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

void GScr_Method8416(uint32_t entityRef) {
  gentity* ent = G_EntityByNumberChecked(entityRef);
  if (!ent) return;
  G_MissileMarkForParent(ent, Scr_ArgInt(0));
}
