#pragma once
// Described layouts of materials, shader programs, vertex declarations, technique sets,
// images, light definitions, fonts and colour grading (see zone_layouts_common.h).
#include <cstddef>

constexpr size_t FFW_MATERIAL_SIZE = 720;
constexpr size_t FFW_MATERIAL_TECHNIQUE_SIZE = 128;
constexpr size_t FFW_VERTEXDECL_SIZE = 2048;
constexpr size_t FFW_TECHSET_SIZE = 2488;
constexpr size_t FFW_IMAGE_SIZE = 56;
constexpr size_t FFW_IMAGE_PIXELS_SIZE = 16;  // the record before the pixel bytes (field +0's records[0])
constexpr size_t FFW_LIGHTDEF_SIZE = 48;
constexpr size_t FFW_FONT_SIZE = 40;
constexpr size_t FFW_COLORIZATION_SIZE = 48;
constexpr size_t FFW_COLORIZATIONSET_SIZE = 104;
constexpr size_t FFW_TONEMAPPING_SIZE = 112;
// Shader headers: compute, hull and domain 32 bytes, vertex and pixel 40; the program
// record at +16 points (+16) to the program bytes, whose length is at +24.
size_t FFW_ShaderHeaderSize(int type);
