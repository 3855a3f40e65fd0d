#pragma once
// Header records of sound aliases, curves and sound presets. Only the size and the name's place are
// fixed so far; the remaining bytes are filled in with the record layouts.
#include <cstddef>
#include <cstdint>

// sound header.
struct SndAliasList {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(SndAliasList) == 24, "sound header size");
static_assert(offsetof(SndAliasList, name) == 0, "sound name place");

// sndcurve header.
struct SndCurve {
  uint8_t layoutPending0[8];
  const char* name;
  uint8_t layoutPending1[136];
};
static_assert(sizeof(SndCurve) == 152, "sndcurve header size");
static_assert(offsetof(SndCurve, name) == 8, "sndcurve name place");

// lpfcurve header.
struct LpfCurve {
  uint8_t layoutPending0[8];
  const char* name;
  uint8_t layoutPending1[136];
};
static_assert(sizeof(LpfCurve) == 152, "lpfcurve header size");
static_assert(offsetof(LpfCurve, name) == 8, "lpfcurve name place");

// reverbsendcurve header.
struct ReverbSendCurve {
  uint8_t layoutPending0[8];
  const char* name;
  uint8_t layoutPending1[136];
};
static_assert(sizeof(ReverbSendCurve) == 152, "reverbsendcurve header size");
static_assert(offsetof(ReverbSendCurve, name) == 8, "reverbsendcurve name place");

// loaded_sound header.
struct LoadedSound {
  const char* name;
  uint8_t layoutPending[48];
};
static_assert(sizeof(LoadedSound) == 56, "loaded_sound header size");
static_assert(offsetof(LoadedSound, name) == 0, "loaded_sound name place");

// snddriverglobals header.
struct SndDriverGlobals {
  const char* name;
  uint8_t layoutPending[16];
};
static_assert(sizeof(SndDriverGlobals) == 24, "snddriverglobals header size");
static_assert(offsetof(SndDriverGlobals, name) == 0, "snddriverglobals name place");

// reverbpreset header.
struct ReverbPreset {
  const char* name;
  uint8_t layoutPending[64];
};
static_assert(sizeof(ReverbPreset) == 72, "reverbpreset header size");
static_assert(offsetof(ReverbPreset, name) == 0, "reverbpreset name place");

// equipsndtable header.
struct EquipSoundTable {
  const char* name;
  uint8_t layoutPending[80];
};
static_assert(sizeof(EquipSoundTable) == 88, "equipsndtable header size");
static_assert(offsetof(EquipSoundTable, name) == 0, "equipsndtable name place");

// dopplerpreset header.
struct DopplerPreset {
  const char* name;
  uint8_t layoutPending[24];
};
static_assert(sizeof(DopplerPreset) == 32, "dopplerpreset header size");
static_assert(offsetof(DopplerPreset, name) == 0, "dopplerpreset name place");
