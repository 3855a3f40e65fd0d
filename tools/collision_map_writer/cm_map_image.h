#pragma once
// A compiled collision map as the record the collision model reads, held in memory: tests
// and benchmarks install it in the collision map's slot without a zone.
#include <memory>

#include "collision_map_writer/cm_map_source.h"

struct XModel;

struct CmsImage;
// The storage of an installed map; the slot keeps pointing into it while it lives.
struct CmsImageDeleter {
  void operator()(CmsImage* image) const;
};
using CmsImageHandle = std::unique_ptr<CmsImage, CmsImageDeleter>;

// Copies the map into the collision map's slot (the record the asset database fills) and
// allocates the trace thread records; reserved names become script strings.
CmsImageHandle CMS_InstallImage(const CmsMap& map);
