#pragma once
// A compiled collision map as a col_map_mp asset (with its map_ents and the static models'
// xmodels) in a zone of the fastfile writer.
#include <string>

#include "collision_map_writer/cm_map_source.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_stream_writer.h"

bool CMS_AddToZone(FFWZone* zone, const CmsMap& map, std::string* error);
// Description text to "<directory>/<zoneName>.ff"; a key signs the file, none writes it plain.
bool CMS_WriteZoneFile(const std::string& description, const char* zoneName, const char* directory,
                       const std::vector<uint8_t>* privateKey, std::string* error);

// The map's dynamic props into the col_map_mp header node: the two lists' definitions (their
// poses, client states and tree entries are runtime arrays of the load).
bool CMS_AddDynEnts(FFWNode* header, const CmsMap& map, std::string* error);
// The fx_map of the map (named like it): a glass system with one pane per glass word of its
// brushes and one glass kind.
bool CMS_AddFxMapToZone(FFWZone* zone, const CmsMap& map, std::string* error);
