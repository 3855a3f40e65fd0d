#pragma once
// Animated model instances around a change of the loaded assets.
void DObj_PrepareForAssetChange();
void DObj_RestoreAfterAssetChange();
