// The sample agents' animation class: states idle, move, traverse, melee, scripted and death,
// each with one alias of the same name, animations of the player tree.
#include "fastfile_writer/zone_sample_anim_class.h"

#include <cstring>

#include "fastfile_writer/zone_layouts_models.h"

namespace {

constexpr size_t kPairSize = 8;  // alias name, animation name

FFWNode State(const char* name, const char* anim) {
  FFWNode state = FFW_MakeNode(FFW_ANIMCLASS_STATE_SIZE);
  state.scriptStrings[0] = name;
  const float blend = 0.2f;
  std::memcpy(state.bytes.data() + 8, &blend, sizeof(blend));
  state.bytes[13] = 1;  // one alias
  FFWNode pair = FFW_MakeNode(kPairSize);
  pair.scriptStrings[0] = name;
  pair.scriptStrings[4] = anim;
  FFW_NodeField(&state, 24).records.push_back(pair);
  FFW_NodeBytes(&state, 32, std::vector<uint8_t>(8, 0));  // the alias's entry, filled at game start
  return state;
}

}  // namespace

FFWNode FFW_SampleAgentAnimClass(const std::string& name) {
  static const char* const kStates[][2] = {{"idle", "pb_stand_idle"}, {"move", "pb_run"},     {"traverse", "pb_jump"},
                                           {"melee", "pt_stand_fire"}, {"scripted", "pb_walk"}, {"death", "pb_death"}};
  FFWNode set = FFW_MakeNode(FFW_ANIMCLASS_SET_SIZE);
  set.scriptStrings[0] = "default";
  const uint16_t count = static_cast<uint16_t>(sizeof(kStates) / sizeof(kStates[0]));
  std::memcpy(set.bytes.data() + 4, &count, sizeof(count));
  FFWField& states = FFW_NodeField(&set, 8);
  for (const auto& s : kStates) states.records.push_back(State(s[0], s[1]));
  FFWNode header = FFW_MakeNode(FFW_ANIMCLASS_SIZE);
  FFW_NodeString(&header, 0, name.c_str());
  FFW_NodeRecord(&header, 8, set);
  header.scriptStrings[20] = "multiplayer.atr";
  return header;
}
