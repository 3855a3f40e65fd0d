#pragma once
// Effect definitions built in memory for the runtime tests.
#include <cstring>
#include <vector>

#include "database/assets/effects.h"

struct TestEffectDef {
  FxEffectDef def{};
  std::vector<FxElemDef> elems;

  // kinds: the element kinds, looping ones first.
  TestEffectDef(std::vector<uint8_t> kinds, int32_t looping = 0, int32_t loopingLife = 0) {
    elems.resize(kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
      std::memset(static_cast<void*>(&elems[i]), 0, sizeof(FxElemDef));
      elems[i].elemType = kinds[i];
    }
    def.name = "test_fx";
    def.msecLoopingLife = loopingLife;
    def.elemDefCountLooping = static_cast<uint32_t>(looping);
    def.elemDefCountOneShot = static_cast<uint32_t>(kinds.size()) - static_cast<uint32_t>(looping);
    def.elemDefs = elems.data();
  }
};
