#pragma once
// Described layouts of sound alias lists, curves, loaded sounds, driver globals, reverb and
// doppler presets and equipment sound tables (see zone_layouts_common.h).
#include <cstddef>

constexpr size_t FFW_SOUND_SIZE = 24;
constexpr size_t FFW_SOUND_ALIAS_SIZE = 200;
constexpr size_t FFW_SOUND_FILE_SIZE = 56;
constexpr size_t FFW_SOUND_EXTRA_SIZE = 416;
constexpr size_t FFW_SNDCURVE_SIZE = 152;  // also lpfcurve and reverbsendcurve
constexpr size_t FFW_LOADED_SOUND_SIZE = 56;
constexpr size_t FFW_SNDDRIVERGLOBALS_SIZE = 24;
constexpr size_t FFW_SNDDRIVERGLOBALS_DATA_SIZE = 1456;
constexpr size_t FFW_REVERBPRESET_SIZE = 72;
constexpr size_t FFW_DOPPLERPRESET_SIZE = 32;
constexpr size_t FFW_EQUIPSNDTABLE_SIZE = 88;
