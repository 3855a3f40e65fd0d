/*
 * Lays a compiled map out as zone assets. Counts and plain values are copied to fixed byte offsets
 * of a node, while arrays, child records, strings and references are attached as fields at the
 * offsets of their pointers. CMS_WriteZoneFile drives the run: it builds the map from text, has
 * CMS_AddToZone and CMS_AddFxMapToZone fill one zone, then writes that zone out. Arrays that other
 * records point into carry a label, and a reference is that label plus a byte offset, so record
 * sizes used in the offsets must match the records written. Failures travel back as false with the
 * error string passed through.
 */
#include "collision_map_writer/cm_map_zone.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "fastfile_writer/fastfile_container_writer.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "fastfile_writer/zone_layouts_world.h"

namespace {

// The template argument fixes how many bytes are written, so call sites spell it out:
// Put<uint16_t> touches two bytes, whatever the type of the expression. Nothing checks the range,
// so at plus the size of T has to lie inside the node.
template <class T>
void Put(FFWNode* n, size_t at, T value) {
  std::memcpy(n->bytes.data() + at, &value, sizeof(value));
}

// Gives the memory image of the elements, so T must be trivially copyable and its in-memory layout
// is what ends up in the zone. Three uint16_t values become six bytes.
template <class T>
std::vector<uint8_t> BytesOf(const std::vector<T>& v) {
  std::vector<uint8_t> out(v.size() * sizeof(T));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!v.empty()) std::memcpy(out.data(), v.data(), out.size());
  return out;
}

// An empty array adds no field, and its label is then attached to nothing. Code that makes
// references to a labelled array must therefore make none when that array is empty.
void SetArray(FFWNode* n, uint32_t at, std::vector<uint8_t> bytes, FFWLabel label = FFW_NO_LABEL) {
  if (bytes.empty()) return;
  FFW_NodeBytes(n, at, std::move(bytes), label);
}

FFWNode MapEntsNode(const CmsMap& map) {
  FFWNode n = FFW_MakeNode(FFW_MAP_ENTS_SIZE);
  FFW_NodeString(&n, 0, map.name.c_str());
  std::vector<uint8_t> text(map.entityText.begin(), map.entityText.end());
  // The terminator is part of the stored length: a text of 3 characters is written with the count
  // 4. Even an empty entity text thus has one byte, which is why the array below needs no check
  // for emptiness.
  text.push_back(0);
  Put<int32_t>(&n, 16, static_cast<int32_t>(text.size()));
  FFW_NodeBytes(&n, 8, text);
  Put<uint32_t>(&n, 24, static_cast<uint32_t>(map.triggerModels.size()));
  SetArray(&n, 32, BytesOf(map.triggerModels));
  Put<uint32_t>(&n, 40, static_cast<uint32_t>(map.triggerHulls.size()));
  SetArray(&n, 48, BytesOf(map.triggerHulls));
  Put<uint32_t>(&n, 56, static_cast<uint32_t>(map.triggerSlabs.size()));
  SetArray(&n, 64, BytesOf(map.triggerSlabs));
  // This count has 16 bits, unlike the trigger counts above, so the list may hold at most 65535
  // points.
  Put<uint16_t>(&n, 224, static_cast<uint16_t>(map.spawnPoints.size()));
  std::vector<FFWNode> spawns;
  for (const CmsSpawnPoint& point : map.spawnPoints) {
    FFWNode r = FFW_MakeNode(FFW_MAP_ENTS_SPAWN_SIZE);
    Put<uint16_t>(&r, 0, point.index);
    // Script strings are keyed by their byte offset in the record and kept apart from its bytes. A
    // name that is empty gets no entry at all.
    const std::pair<uint32_t, const std::string*> names[] = {{4, &point.classname}, {8, &point.target}, {12, &point.noteworthy}};
    for (const auto& [at, name] : names)
      if (!name->empty()) r.scriptStrings[at] = *name;
    std::memcpy(r.bytes.data() + 16, point.origin, sizeof(point.origin));
    std::memcpy(r.bytes.data() + 28, point.angles, sizeof(point.angles));
    spawns.push_back(r);
  }
  if (!spawns.empty()) FFW_NodeField(&n, 232).records = spawns;
  return n;
}

// The glass map: a cleared state per piece and the named groups, under the collision map's name.
FFWNode GlassMapNode(const CmsMap& map) {
  FFWNode h = FFW_MakeNode(FFW_GLASS_MAP_SIZE);
  FFW_NodeString(&h, 0, map.name.c_str());
  FFWNode data = FFW_MakeNode(144);
  Put<uint32_t>(&data, 8, map.glassPieceCount);
  // The state array is 12 zero bytes for each piece, so 10 pieces take 120 bytes. The piece count
  // goes to offset 8 and the array to offset 0.
  SetArray(&data, 0, std::vector<uint8_t>(static_cast<size_t>(map.glassPieceCount) * 12, 0));
  Put<uint32_t>(&data, 16, static_cast<uint32_t>(map.glassGroups.size()));
  std::vector<FFWNode> groups;
  for (const CmsGlassGroup& g : map.glassGroups) {
    FFWNode r = FFW_MakeNode(24);
    FFW_NodeString(&r, 0, g.name.c_str());
    Put<uint16_t>(&r, 12, static_cast<uint16_t>(g.pieces.size()));
    SetArray(&r, 16, BytesOf(g.pieces));
    groups.push_back(r);
  }
  if (!groups.empty()) FFW_NodeField(&data, 24).records = groups;
  FFW_NodeField(&h, 8).records.push_back(data);
  return h;
}

// The common world: the primary light list under the collision map's name, no light sets.
FFWNode ComMapNode(const CmsMap& map) {
  FFWNode h = FFW_MakeNode(FFW_COM_MAP_SIZE);
  FFW_NodeString(&h, 0, map.name.c_str());
  Put<uint32_t>(&h, 12, static_cast<uint32_t>(map.lights.size()));
  std::vector<FFWNode> lights;
  for (const CmsLight& l : map.lights) {
    // Value-initialised, so members that are not set below are written as zero.
    PrimaryLight r{};
    r.kind = l.kind;
    std::memcpy(r.color, l.color, sizeof(r.color));
    std::memcpy(r.dir, l.dir, sizeof(r.dir));
    std::memcpy(r.origin, l.origin, sizeof(r.origin));
    r.radius = l.radius;
    r.cosHalfFovOuter = l.cosOuter;
    r.cosHalfFovInner = l.cosInner;
    FFWNode n = FFW_MakeNode(sizeof(PrimaryLight));
    // The copy stops in front of defName, so the bytes of that member stay as FFW_MakeNode left
    // them and no address from this process gets into the zone.
    std::memcpy(n.bytes.data(), &r, offsetof(PrimaryLight, defName));
    lights.push_back(n);
  }
  FFW_NodeField(&h, 16).records = lights;
  return h;
}


// The scriptable instances at 480: each record embeds its definition; the game gives every
// instance its part states and runtime bytes itself.
bool AddScriptables(FFWNode* h, const CmsMap& map, std::string* error) {
  if (map.scriptables.empty()) return true;
  std::vector<FFWNode> records;
  uint32_t stateBytes = 0;
  for (const CmsScriptable& s : map.scriptables) {
    const FFWScriptableDescription* def = nullptr;
    // The search runs through to the end, so of two definitions with the same name the later one
    // is used.
    for (const FFWScriptableDescription& d : map.scriptableDefs)
      if (d.name == s.definition) def = &d;
    if (!def) {
      *error = "scriptable instance of the unknown definition '" + s.definition + "'";
      return false;
    }
    FFWNode header;
    if (!FFW_BuildScriptable(*def, &header, error)) return false;
    FFWNode r = FFW_MakeNode(FFW_COL_MAP_SCRIPTABLE_SIZE);
    FFW_NodeRecord(&r, 0, std::move(header));
    // The instance buffer is zero-filled with the size its definition asks for; a definition that
    // asks for none leaves the field out.
    if (def->instanceBytes) FFW_NodeBytes(&r, 8, std::vector<uint8_t>(def->instanceBytes, 0));
    std::memcpy(r.bytes.data() + 16, s.origin, sizeof(s.origin));
    std::memcpy(r.bytes.data() + 28, s.angles, sizeof(s.angles));
    if (!s.targetname.empty()) r.scriptStrings[40] = s.targetname;
    // No entity yet: the spawn gives it one.
    Put<uint16_t>(&r, 118, 2047);
    records.push_back(std::move(r));
    // Sums four bytes for each part plus the runtime size rounded up to a multiple of four. A
    // definition with 3 parts and a runtime size of 10 adds 12 + 12 = 24.
    stateBytes += static_cast<uint32_t>(def->parts.size()) * 4u + ((def->runtimeSize + 3u) & ~3u);
  }
  Put<uint32_t>(h, 480, stateBytes);
  // The size has to be read before the records are moved away on the next line.
  Put<uint32_t>(h, 484, static_cast<uint32_t>(records.size()));
  FFW_NodeField(h, 480 + 16).records = std::move(records);
  return true;
}

}  // namespace

// Builds the whole collision map in h and adds it to the zone as one asset, followed by the glass
// map, the common world and the render header. The first failure ends the work, and assets added
// before it stay in the zone, so a caller should drop the zone when this returns false.
bool CMS_AddToZone(FFWZone* zone, const CmsMap& map, std::string* error) {
  FFWNode h = FFW_MakeNode(FFW_COL_MAP_MP_SIZE);
  FFW_NodeString(&h, 0, map.name.c_str());
  // The brush set embedded at 16.
  const uint32_t b = 16;
  // Taken before any record is built, since sides, nodes and partitions refer to these arrays by
  // label and not by address.
  const FFWLabel planes = FFW_NewLabel(zone), sides = FFW_NewLabel(zone), borders = FFW_NewLabel(zone);
  std::vector<ClipPlane> planeRecords;
  for (const CmsPlane& p : map.planes) planeRecords.push_back(ClipPlane{{p.normal[0], p.normal[1], p.normal[2]}, p.dist, p.type, {}});
  Put<uint32_t>(&h, b + 0, static_cast<uint32_t>(planeRecords.size()));
  SetArray(&h, b + 8, BytesOf(planeRecords), planes);
  Put<uint32_t>(&h, b + 16, static_cast<uint32_t>(map.materials.size()));
  std::vector<FFWNode> materials;
  for (const CmsMaterial& m : map.materials) {
    FFWNode r = FFW_MakeNode(16);
    FFW_NodeString(&r, 0, m.name.c_str());
    Put<int32_t>(&r, 8, m.surfaceFlags);
    Put<int32_t>(&r, 12, m.contents);
    materials.push_back(r);
  }
  if (!materials.empty()) FFW_NodeField(&h, b + 24).records = materials;
  Put<uint32_t>(&h, b + 32, static_cast<uint32_t>(map.sides.size()));
  std::vector<FFWNode> sideRecords;
  for (const CmsSide& s : map.sides) {
    FFWNode r = FFW_MakeNode(16);
    // References count in bytes, so the plane index is scaled by the record size: plane 3 lies at
    // 3 * sizeof(ClipPlane).
    FFW_NodeRef(&r, 0, planes, static_cast<uint32_t>(s.plane * sizeof(ClipPlane)));
    Put<uint16_t>(&r, 8, s.material);
    Put<uint8_t>(&r, 10, s.firstAdjacent);
    Put<uint8_t>(&r, 11, s.edgeCount);
    sideRecords.push_back(r);
  }
  if (!sideRecords.empty()) {
    // Sides hold references of their own, so they are attached as records and not as plain bytes.
    // The label goes on the same field, because brushes point into this array.
    FFWField& f = FFW_NodeField(&h, b + 40);
    f.records = sideRecords;
    f.label = sides;
  }
  const FFWLabel edges = FFW_NewLabel(zone);
  // Edges are single bytes, which lets a brush use its firstEdge unscaled as the byte offset.
  Put<uint32_t>(&h, b + 48, static_cast<uint32_t>(map.brushEdges.size()));
  if (!map.brushEdges.empty()) SetArray(&h, b + 56, map.brushEdges, edges);
  Put<uint32_t>(&h, b + 64, static_cast<uint32_t>(map.leafBrushLists.size()));
  std::vector<FFWNode> lists;
  std::vector<uint16_t> allLeafBrushes;
  for (const CmsLeafBrushList& list : map.leafBrushLists) {
    FFWNode r = FFW_MakeNode(24);
    Put<int16_t>(&r, 2, static_cast<int16_t>(list.brushes.size()));
    Put<int32_t>(&r, 4, list.contents);
    FFW_NodeBytes(&r, 8, BytesOf(list.brushes));
    // The lists are also joined in order into one flat array: {1, 2} and {5} give {1, 2, 5} with a
    // total count of 3.
    allLeafBrushes.insert(allLeafBrushes.end(), list.brushes.begin(), list.brushes.end());
    lists.push_back(r);
  }
  if (!lists.empty()) FFW_NodeField(&h, b + 72).records = lists;
  Put<uint32_t>(&h, b + 80, static_cast<uint32_t>(allLeafBrushes.size()));
  SetArray(&h, b + 88, BytesOf(allLeafBrushes));
  Put<uint16_t>(&h, b + 96, static_cast<uint16_t>(map.brushes.size()));
  std::vector<FFWNode> brushes;
  std::vector<Bounds> brushBounds;
  std::vector<int32_t> brushContents;
  for (const CmsBrush& brush : map.brushes) {
    FFWNode r = FFW_MakeNode(48);
    Put<uint16_t>(&r, 0, brush.numSides);
    Put<uint16_t>(&r, 2, brush.glass);
    // The 16 is the size of a side record made above and has to change with it; firstSide 5 gives
    // byte 80. A brush without sides makes no reference, as the side array may not exist.
    if (brush.numSides) FFW_NodeRef(&r, 8, sides, static_cast<uint32_t>(brush.firstSide * 16));
    for (int k = 0; k < 6; ++k) Put<uint16_t>(&r, 24 + 2 * k, brush.material);
    if (!map.brushEdges.empty()) FFW_NodeRef(&r, 16, edges, brush.firstEdge);
    // Walks the two rows of three axial entries in one run: k = 4 reads [1][1] and writes bytes 40
    // and 46.
    for (int k = 0; k < 6; ++k) {
      Put<uint8_t>(&r, 36 + k, brush.axialFirstAdjacent[k / 3][k % 3]);
      Put<uint8_t>(&r, 42 + k, brush.axialEdgeCount[k / 3][k % 3]);
    }
    brushes.push_back(r);
    // Bounds and contents live in arrays beside the brushes and share their index, so all three
    // must grow together in this loop.
    brushBounds.push_back(brush.bounds);
    brushContents.push_back(brush.contents);
  }
  if (!brushes.empty()) FFW_NodeField(&h, b + 104).records = brushes;
  SetArray(&h, b + 112, BytesOf(brushBounds));
  SetArray(&h, b + 120, BytesOf(brushContents));
  // Field 144: the brush set in use, shared through an alias slot that the inline models name.
  const FFWLabel slot = FFW_NewLabel(zone);
  FFWField& shared = FFW_NodeField(&h, 144, FFW_FIELD_SHARED);
  shared.records.push_back(FFW_MakeNode(FFW_ADDON_COLLISION_SIZE));
  shared.label = slot;

  Put<uint32_t>(&h, 152, static_cast<uint32_t>(map.staticModels.size()));
  std::vector<FFWNode> statics;
  for (const CmsStaticModel& s : map.staticModels) {
    FFWNode r = FFW_MakeNode(80);
    // The model node carries nothing but a name, and one is made for each placement even where
    // several name the same xmodel.
    FFWNode model = FFW_MakeNode(FFW_XMODEL_SIZE);
    FFW_NodeString(&model, 0, s.xmodel.c_str());
    FFW_NodeField(&r, 0).records.push_back(model);
    std::memcpy(r.bytes.data() + 8, s.origin, sizeof(s.origin));
    std::memcpy(r.bytes.data() + 20, s.invScaledAxis, sizeof(s.invScaledAxis));
    std::memcpy(r.bytes.data() + 56, &s.absBounds, sizeof(s.absBounds));
    statics.push_back(r);
  }
  if (!statics.empty()) FFW_NodeField(&h, 160).records = statics;
  Put<uint32_t>(&h, 168, static_cast<uint32_t>(map.nodes.size()));
  std::vector<FFWNode> nodes;
  for (const CmsNode& n : map.nodes) {
    FFWNode r = FFW_MakeNode(16);
    FFW_NodeRef(&r, 0, planes, static_cast<uint32_t>(n.plane * sizeof(ClipPlane)));
    Put<int16_t>(&r, 8, n.children[0]);
    Put<int16_t>(&r, 10, n.children[1]);
    nodes.push_back(r);
  }
  if (!nodes.empty()) FFW_NodeField(&h, 176).records = nodes;
  Put<uint32_t>(&h, 184, static_cast<uint32_t>(map.leaves.size()));
  SetArray(&h, 192, BytesOf(map.leaves));
  Put<uint32_t>(&h, 200, static_cast<uint32_t>(map.verts.size()));
  SetArray(&h, 208, BytesOf(map.verts));
  // Counts triangles, not indices: 12 indices are stored as 4, while the array after it still
  // holds all 12.
  Put<uint32_t>(&h, 216, static_cast<uint32_t>(map.triIndices.size() / 3));
  SetArray(&h, 224, BytesOf(map.triIndices));
  SetArray(&h, 232, map.edgeWalkable);
  Put<uint32_t>(&h, 240, static_cast<uint32_t>(map.borders.size()));
  SetArray(&h, 248, BytesOf(map.borders), borders);
  Put<uint32_t>(&h, 256, static_cast<uint32_t>(map.partitions.size()));
  std::vector<FFWNode> partitions;
  for (const CmsPartition& p : map.partitions) {
    FFWNode r = FFW_MakeNode(16);
    r.bytes[0] = p.triCount;
    r.bytes[1] = p.borderCount;
    Put<int32_t>(&r, 4, p.firstTri);
    // Without borders the reference is left out, since the border array may be empty and its label
    // unattached.
    if (p.borderCount) FFW_NodeRef(&r, 8, borders, static_cast<uint32_t>(p.firstBorder * sizeof(CollisionBorder)));
    partitions.push_back(r);
  }
  if (!partitions.empty()) FFW_NodeField(&h, 264).records = partitions;
  Put<uint32_t>(&h, 272, static_cast<uint32_t>(map.aabbNodes.size()));
  SetArray(&h, 280, BytesOf(map.aabbNodes));
  Put<uint32_t>(&h, 288, static_cast<uint32_t>(map.models.size()));
  std::vector<FFWNode> models;
  for (const CmsModel& m : map.models) {
    FFWNode r = FFW_MakeNode(80);
    std::memcpy(r.bytes.data(), &m.bounds, sizeof(m.bounds));
    Put<float>(&r, 24, m.radius);
    // Inline models refer to the shared slot of field 144, so this label must be the one set on
    // that field.
    FFW_NodeRef(&r, 32, slot);
    std::memcpy(r.bytes.data() + 40, &m.leaf, sizeof(m.leaf));
    models.push_back(r);
  }
  FFW_NodeField(&h, 296).records = models;
  FFW_NodeField(&h, 304).records.push_back(MapEntsNode(map));
  Put<uint16_t>(&h, 376, static_cast<uint16_t>(map.staticNodes.size()));
  SetArray(&h, 384, BytesOf(map.staticNodes));
  if (!CMS_AddDynEnts(&h, map, error)) return false;
  Put<uint32_t>(&h, 464, static_cast<uint32_t>(map.reservedNames.size()));
  if (!map.reservedNames.empty()) FFW_NodeField(&h, 472).scriptStrings = map.reservedNames;
  if (!AddScriptables(&h, map, error)) return false;
  Put<uint32_t>(&h, 528, map.checksum);
  if (!FFW_AddDescribedAsset(zone, ASSET_TYPE_COL_MAP_MP, h, error)) return false;
  // The glass map and the common world are added just when the map has pieces or lights.
  // ComMapNode relies on this, as it attaches its light list without checking for an empty one.
  if (map.glassPieceCount != 0 && !FFW_AddDescribedAsset(zone, ASSET_TYPE_GLASS_MAP, GlassMapNode(map), error))
    return false;
  if (!map.lights.empty() && !FFW_AddDescribedAsset(zone, ASSET_TYPE_COM_MAP, ComMapNode(map), error)) return false;
  // The map's render header: named like the collision map, every optional reference null.
  FFWNode world = FFW_MakeNode(FFW_GFX_MAP_SIZE);
  FFW_NodeString(&world, 0, map.name.c_str());
  return FFW_AddDescribedAsset(zone, ASSET_TYPE_GFX_MAP, world, error);
}

// The file is written last, so a description that fails to build or to convert never reaches
// FFW_WriteFastFile.
bool CMS_WriteZoneFile(const std::string& description, const char* zoneName, const char* directory,
                       const std::vector<uint8_t>* privateKey, std::string* error) {
  CmsMap map;
  if (!CMS_BuildFromText(description, &map, error)) return false;
  FFWZone zone;
  if (!CMS_AddToZone(&zone, map, error)) return false;
  if (!CMS_AddFxMapToZone(&zone, map, error)) return false;
  FFWFileOptions options;
  // Signing is decided by the pointer alone: an empty key vector still asks for a signed file.
  options.sign = privateKey != nullptr;
  if (privateKey) options.privateKey = *privateKey;
  return FFW_WriteFastFile(directory, zoneName, zone, options, error);
}
