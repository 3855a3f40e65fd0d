// Placeholders for asset database parts that are not built yet: the least neutral behaviour.
#include "database/asset_models.h"

// not built yet: the per-type link steps.
void DB_UpdateXModelLodSurfaces(XModel*) {}
