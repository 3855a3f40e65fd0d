#pragma once
// Builds light grids in both storage forms from their stored formats: an LSB-first bit writer,
// rows of column runs, tree nodes over leaf streams, and coefficient blocks.
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "database/assets/world.h"

struct LightGridBitWriter {
  std::vector<uint8_t> bytes;
  uint32_t bit = 0;

  void Put(uint32_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++bit) {
      if (bit / 8 >= bytes.size()) bytes.push_back(0);
      if ((value >> i) & 1) bytes[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
    }
  }
  void Align() {
    bit = (bit + 7) & ~7u;
    while (bytes.size() < bit / 8) bytes.push_back(0);
  }
};

// One tree block written plainly: every cell's colour and light set stored as is.
struct LightGridBlock {
  uint32_t colors[16] = {};
  uint16_t lightSets[16] = {};
  uint16_t lowFlags = 0;
  uint16_t highFlags = 0;
};

struct LightGridWriter {
  LightGrid grid{};
  std::vector<uint16_t> rowTable;
  std::vector<uint8_t> rowData;
  std::vector<LightGridEntry> entries;
  std::vector<uint32_t> nodes;
  std::vector<uint8_t> leafData;
  std::vector<uint8_t> colors;
  std::vector<uint32_t> shOffsets;
  std::vector<uint8_t> shData;

  // ---- row-and-column form ----
  struct RunSpec {
    uint8_t columns;
    uint8_t nz;
    uint16_t firstZ;  // relative to the row's first z
  };
  // Entries are numbered in order; entry n gets colour index n + 1 so a test can name it.
  void AddRow(uint16_t firstColumn, uint16_t columnCount, uint16_t firstZ, uint16_t zCount,
              const std::vector<RunSpec>& runs) {
    while (rowData.size() % 4) rowData.push_back(0);
    rowTable.push_back(static_cast<uint16_t>(rowData.size() / 4));
    const uint32_t first = static_cast<uint32_t>(entries.size());
    auto put16 = [&](uint32_t v) {
      rowData.push_back(static_cast<uint8_t>(v));
      rowData.push_back(static_cast<uint8_t>(v >> 8));
    };
    put16(firstColumn);
    put16(columnCount);
    put16(firstZ);
    put16(zCount);
    put16(first & 0xFFFF);
    put16(first >> 16);
    for (const RunSpec& r : runs) {
      rowData.push_back(r.columns);
      rowData.push_back(r.nz);
      if (r.nz) {
        rowData.push_back(static_cast<uint8_t>(r.firstZ));
        if (zCount > 255) rowData.push_back(static_cast<uint8_t>(r.firstZ >> 8));
      }
      for (uint32_t n = 0; n < static_cast<uint32_t>(r.columns) * r.nz; ++n) {
        const uint32_t index = static_cast<uint32_t>(entries.size());
        entries.push_back(LightGridEntry{index + 1, static_cast<uint16_t>(index + 100), 0, 0});
      }
    }
    // Slack so that a walk one run past the last reads zeros, as stored data would end.
    for (int32_t i = 0; i < 4; ++i) rowData.push_back(0);
  }
  void AddEmptyRow() { rowTable.push_back(0xFFFF); }

  void FinishRows(uint16_t minRow, uint16_t minColumn, uint16_t minZ, uint32_t rowAxis, bool openBelow) {
    grid.treeForm = 0;
    grid.rowAxis = rowAxis;
    grid.columnAxis = 1 - rowAxis;
    grid.minCell[rowAxis] = minRow;
    grid.maxCell[rowAxis] = static_cast<uint16_t>(minRow + rowTable.size() - 1);
    grid.minCell[1 - rowAxis] = minColumn;
    grid.minCell[2] = minZ;
    grid.openBelow = openBelow ? 1 : 0;
    grid.rowTable = rowTable.data();
    grid.rowData = rowData.data();
    grid.entries = entries.data();
  }

  // ---- tree form ----
  // Writes every block plainly (both channels base 1 and width 8, so values below 256; all cells
  // stored with a run of kind 0, which keeps a block within the 63 bytes its size field holds)
  // under nodes of depth `depth`.
  void BuildTree(uint8_t depth, const int32_t minCell[3], const int32_t maxCell[3],
                 const std::map<std::tuple<uint32_t, uint32_t, uint32_t>, LightGridBlock>& blocks) {
    nodes.assign(1, 0);
    leafData.clear();
    std::vector<std::pair<std::tuple<uint32_t, uint32_t, uint32_t>, LightGridBlock>> all(blocks.begin(), blocks.end());
    Fill(0, all, 0, depth);
    LightGridTree& t = grid.tree;
    t.depth = depth;
    for (int32_t i = 0; i < 3; ++i) {
      t.minCell[i] = minCell[i];
      t.maxCell[i] = maxCell[i];
    }
    t.colorBits = 16;
    t.lightSetBits = 16;
    FinishTree();
  }

  // A one-node tree (depth 0) whose single leaf stream the test writes itself; the node's
  // child mask says which of the eight blocks 0..1 exist.
  void RawLeaf(uint8_t childMask, const std::vector<uint8_t>& leaf, uint32_t colorBits, uint32_t lightSetBits) {
    nodes.assign(1, (static_cast<uint32_t>(childMask) << 24) | 0);
    leafData = leaf;
    LightGridTree& t = grid.tree;
    t.depth = 0;
    for (int32_t i = 0; i < 3; ++i) {
      t.minCell[i] = 0;
      t.maxCell[i] = i == 2 ? 1 : 7;
    }
    t.colorBits = colorBits;
    t.lightSetBits = lightSetBits;
    FinishTree();
  }

  void FinishTree() {
    grid.treeForm = 1;
    grid.tree.nodes = nodes.data();
    grid.tree.leafData = leafData.data();
    grid.tree.leafDataSize = static_cast<uint32_t>(leafData.size());
  }

  // ---- colours ----
  void AddPlainColor(const uint8_t record[168]) {
    colors.insert(colors.end(), record, record + 168);
    grid.colorCount = static_cast<uint32_t>(colors.size() / 168);
    grid.colors = colors.data();
  }
  // A coefficient block; exponents are the stored 5-bit values (exponent + 8).
  void AddSHBlock(uint32_t er, uint32_t eg, uint32_t eb, const std::vector<uint8_t>& body) {
    while (shData.size() % 2) shData.push_back(0);
    shOffsets.push_back(static_cast<uint32_t>(shData.size()));
    const uint32_t header = (er << 10) | (eg << 5) | eb;
    shData.push_back(static_cast<uint8_t>(header));
    shData.push_back(static_cast<uint8_t>(header >> 8));
    shData.insert(shData.end(), body.begin(), body.end());
    grid.shColors = 1;
    grid.shColorCount = static_cast<uint32_t>(shOffsets.size());
    grid.shOffsets = shOffsets.data();
    grid.shData = shData.data();
  }

 private:
  using Item = std::pair<std::tuple<uint32_t, uint32_t, uint32_t>, LightGridBlock>;

  static uint32_t ChildOf(const Item& item, uint32_t bitValue) {
    const auto& [bx, by, bz] = item.first;
    return ((bz & bitValue) ? 4u : 0u) | ((by & bitValue) ? 2u : 0u) | ((bx & bitValue) ? 1u : 0u);
  }

  void Fill(uint32_t node, const std::vector<Item>& items, uint32_t level, uint32_t depth) {
    const uint32_t bitValue = 1u << (depth - level);
    std::vector<Item> groups[8];
    uint32_t mask = 0;
    for (const Item& it : items) {
      const uint32_t o = ChildOf(it, bitValue);
      groups[o].push_back(it);
      mask |= 1u << o;
    }
    if (level == depth) {
      nodes[node] = (mask << 24) | static_cast<uint32_t>(leafData.size());
      WriteLeaf(mask, groups);
      return;
    }
    const uint32_t first = static_cast<uint32_t>(nodes.size());
    nodes[node] = (mask << 24) | first;
    uint32_t n = 0;
    for (uint32_t o = 0; o < 8; ++o)
      if (mask & (1u << o)) nodes.push_back(0), ++n;
    n = 0;
    for (uint32_t o = 0; o < 8; ++o)
      if (mask & (1u << o)) Fill(first + n++, groups[o], level + 1, depth);
  }

  void WriteLeaf(uint32_t mask, const std::vector<Item>* groups) {
    std::vector<std::vector<uint8_t>> blocks;
    for (uint32_t o = 0; o < 8; ++o) {
      if (!(mask & (1u << o))) continue;
      const LightGridBlock& b = groups[o].front().second;
      LightGridBitWriter w;
      uint32_t flags = 4 | 0x20;  // runs for both channels
      if (b.lowFlags) flags |= 0x40;
      if (b.highFlags) flags |= 0x80;
      w.Put(flags, 8);
      w.Put(0, 2);  // run of kind 0
      for (uint32_t c : b.colors) w.Put(c, 8);
      w.Put(0, 2);
      for (uint16_t s : b.lightSets) w.Put(s, 8);
      if (b.lowFlags) w.Put(0, 2), w.Put(b.lowFlags, 16);
      if (b.highFlags) w.Put(0, 2), w.Put(b.highFlags, 16);
      w.Align();
      blocks.push_back(w.bytes);
    }
    LightGridBitWriter h;
    h.Put(1 | 8, 8);  // both channels carry a base and a width
    for (const auto& b : blocks) h.Put(static_cast<uint32_t>(b.size()), 6);
    h.Put(1, 16), h.Put(7, 4);  // colour base 1, width 8
    h.Put(1, 16), h.Put(7, 4);  // light-set base 1, width 8
    h.Align();
    leafData.insert(leafData.end(), h.bytes.begin(), h.bytes.end());
    for (const auto& b : blocks) leafData.insert(leafData.end(), b.begin(), b.end());
  }
};
