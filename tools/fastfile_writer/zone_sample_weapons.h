#pragma once
// The sample game's weapons by name, with the values that make them play: a frag and a smoke
// grenade, a rocket launcher whose rockets speed up and drift, a guided launcher and a
// throwing knife. Any other name gets the builder's defaults.
#include "fastfile_writer/zone_weapon_builder.h"

FFWWeaponDescription FFW_SampleWeapon(const char* name);
