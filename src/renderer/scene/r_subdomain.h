#pragma once
// The sub-triangle table that patch subdivision looks up by the levels of a patch's three edges:
// 128 entries (32a + 8b + 2c + variant) of up to 12 sub-triangles, each two rows of 4 floats
// mapping barycentric coordinates.
#include <cstdint>

constexpr uint32_t R_SUBDOMAIN_ENTRIES = 128;
constexpr uint32_t R_SUBDOMAIN_TRIS = 12;
constexpr uint32_t R_SUBDOMAIN_TABLE_BYTES = R_SUBDOMAIN_ENTRIES * R_SUBDOMAIN_TRIS * 2 * 4 * 4;
static_assert(R_SUBDOMAIN_TABLE_BYTES == 49152);
constexpr uint32_t R_SUBDOMAIN_HULL_SLOT = 5;

struct SubdomainTable {
  float rows[R_SUBDOMAIN_ENTRIES][R_SUBDOMAIN_TRIS * 2][4];
};
static_assert(sizeof(SubdomainTable) == R_SUBDOMAIN_TABLE_BYTES);

inline uint32_t R_SubdomainIndex(uint32_t a, uint32_t b, uint32_t c, uint32_t variant) {
  return 32 * a + 8 * b + 2 * c + variant;
}
// The canonical patterns as a byte stream: header (64 and up), triangles of three vertex bytes,
// 255 at the end.
const uint8_t* R_SubdomainPatterns(uint32_t* length);
// Fills the whole table; false if an entry was not written exactly once.
bool R_BuildSubdomainTable(SubdomainTable* table);
// Device set-up: builds the table, creates it as an immutable constant buffer and binds it to
// the hull stage. Without a device nothing is created.
void R_InitSubdomainTable();
void R_ShutdownSubdomainTable();
