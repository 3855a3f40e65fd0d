#pragma once
// The sample game's animation class for agents: one state for each state the agent driver
// enters, each naming an animation of the player tree ("multiplayer") the sample zone carries.
#include <string>

#include "fastfile_writer/zone_layouts_common.h"

// The anim class header, for FFW_AddDescribedAsset as ASSET_TYPE_ANIMCLASS.
FFWNode FFW_SampleAgentAnimClass(const std::string& name);
