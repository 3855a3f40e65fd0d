#pragma once
// A font for sample content: the 96 letters 32..127 and a few sorted others, drawn with a
// material whose technique set, vertex declaration and five shaders come along in the zone.
// Every device reference is null: nothing here is ever drawn by the server.
#include <cstdint>
#include <string>
#include <vector>

#include "fastfile_writer/zone_stream_writer.h"

constexpr size_t FFW_GLYPH_SIZE = 24;

// Letters past 127 that the sample font carries, in ascending order.
const std::vector<uint16_t>& FFW_SampleFontExtraLetters();
// The advance in font pixels of a letter of the sample font.
uint8_t FFW_SampleFontAdvance(uint16_t letter);
constexpr int32_t FFW_SAMPLE_FONT_PIXEL_HEIGHT = 16;

// Adds "<name>" (font) and "<name>_material", "<name>_techset", "<name>_decl", "<name>_cs",
// "<name>_vs", "<name>_hs", "<name>_ds", "<name>_ps".
bool FFW_AddSampleFont(FFWZone* zone, const char* name, std::string* error);
