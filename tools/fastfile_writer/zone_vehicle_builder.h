#pragma once
// Vehicle definitions from a short text description, and a vehicle model with the tags the
// vehicle code looks for.
//
// Description: one "key value..." per line, '#' starts a comment. Keys: name, type (0..8), the
// numeric tuning fields by their names (maxHealth, topSpeed, maxAccel, maxYawRate, ...; a vector
// field takes three numbers), useHintString, physicsEnabled, curveName, driveAxles, and
// turretWeapon <weapon name> (a weapon of the weapon builder's defaults written with it).
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fastfile_writer/zone_anim_builder.h"
#include "fastfile_writer/zone_layouts_common.h"

struct FFWVehicleDescription {
  std::string name;
  std::string useHintString;
  std::string curveName;
  std::string turretWeapon;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(1552);  // plain values at their offsets
};

bool FFW_ParseVehicleDescription(const std::string& text, FFWVehicleDescription* out, std::string* error);
bool FFW_BuildVehicleDef(const FFWVehicleDescription& vehicle, FFWNode* header, std::string* error);
// A model of that name: tag_player, tag_detach, tag_body, tag_turret, tag_barrel, tag_flash,
// tag_flash_2 and the four (or, with six wheels, six) wheel tags, half size 60 x 40 x 30.
FFWModelDescription FFW_VehicleModel(const char* name, int32_t wheels = 4);
