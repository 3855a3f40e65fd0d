#pragma once
// The level's net constant string lists: one "ncs_<short name>_level" asset per category of
// names a map agrees with its clients in advance (models, vehicles, effects, ...).
#include <map>
#include <string>
#include <vector>

#include "fastfile_writer/zone_stream_writer.h"

// The short names of the map's categories, in category order.
const std::vector<std::string>& FFW_LevelConstStringCategories();

// Adds every category's level list to the zone; a category not in `lists` gets an empty one.
// Fails on a short name that names no category or an empty or repeated name in a list.
bool FFW_AddLevelConstStrings(FFWZone* zone, const std::map<std::string, std::vector<std::string>>& lists,
                              std::string* error);
