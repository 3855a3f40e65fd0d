#pragma once
// The sample game's weapons by name, with the values that make them play: a frag and a smoke
// grenade, a rocket launcher whose rockets speed up and drift, a guided launcher and a
// throwing knife. Any other name gets the builder's defaults.
#include <string>

#include "fastfile_writer/zone_weapon_builder.h"

FFWWeaponDescription FFW_SampleWeapon(const char* name);

// Gives the built weapon its gun model and its world model for camouflage 0 (one-bone models
// "<name>_gun" and "<name>_world" written inline): a player can be given only a weapon whose
// camouflage has a model, and a weapon lies in the world only as its world model.
bool FFW_AddSampleWeaponModel(FFWNode* header, const std::string& name, std::string* error);
