#pragma once
// A compiled collision map as a col_map_mp asset (with its map_ents and the static models'
// xmodels) in a zone of the fastfile writer.
#include <string>

#include "collision_map_writer/cm_map_source.h"
#include "fastfile_writer/zone_stream_writer.h"

bool CMS_AddToZone(FFWZone* zone, const CmsMap& map, std::string* error);
// Description text to "<directory>/<zoneName>.ff"; a key signs the file, none writes it plain.
bool CMS_WriteZoneFile(const std::string& description, const char* zoneName, const char* directory,
                       const std::vector<uint8_t>* privateKey, std::string* error);
