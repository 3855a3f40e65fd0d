#pragma once
// The sample arena for the benchmarks that stand on real map geometry: its map text built
// and installed as the loaded collision map.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "collision_map_writer/cm_map_image.h"

inline CmsImageHandle Bench_InstallSampleArena() {
  std::ifstream in(QZ_SOURCE_DIR "/content/maps/mp_stadium.map");
  std::stringstream text;
  text << in.rdbuf();
  CmsMap map;
  std::string error;
  if (!CMS_BuildFromText(text.str(), &map, &error)) std::abort();
  return CMS_InstallImage(map);
}
