#pragma once
// A small menu for zones: a named menu whose open handler runs one script, with plain text
// items of the given names (visible when the menu is loaded).
#include <string>
#include <vector>

#include "fastfile_writer/zone_layouts_common.h"

bool FFW_BuildMenu(const std::string& name, const std::string& openScript, const std::vector<std::string>& items,
                   FFWNode* header, std::string* error);
