#pragma once
// The effects system around a change of the loaded assets.
void FX_StopForAssetChange();
void FX_SaveLiveEffects();
void FX_RestoreLiveEffects();
