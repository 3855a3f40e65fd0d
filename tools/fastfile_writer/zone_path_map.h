#pragma once
// The path data of a map computed through the map's own collision: the collision map is built
// from its description and installed for the traces the computation makes.
#include <string>

#include "fastfile_writer/zone_path_builder.h"
#include "fastfile_writer/zone_stream_writer.h"

struct CmsMap;

// The computation's view of a map installed in the collision map's slot (cm_map_image.h):
// player movement and sight traces through its brushes, and its extent.
FFWPathWorld FFW_InstalledMapWorld(const CmsMap& map);

// Adds the "aipaths" asset `name` made from the node description to the zone. The map's node
// entities must match the node records (one each, in record order).
bool FFW_AddMapPathData(FFWZone* zone, const char* name, const std::string& pathText, const std::string& mapText,
                        std::string* error);
