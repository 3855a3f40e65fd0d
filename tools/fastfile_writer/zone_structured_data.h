#pragma once
// Structured-data definitions described in text, and buffers laid out by them.
//
// A description, one item a line ('#' starts a comment):
//   version <number> [<format checksum>]
//   enum <name> <entry>...                      entries in index order
//   struct <name> <size>                        its members on the following lines:
//   member <name> <type> <offset>               offset in bytes, in bits for bool members
//   array <name> <count> <element type> <element size>
//   enumarray <name> <enum name> <element type> <element size>
//   root <struct name> <buffer size>
// Types: int byte bool short float string:<capacity> enum:<name> struct:<name> array:<name>
// enumarray:<name>. Structs, enums and arrays may be named before they are described.
//
// Buffer values, one a line: <path> <value>, the path's keys joined with '.' (array indexes
// as numbers, enum-array slots by entry name). Bytes 0-7 of the buffer hold the version and
// the format checksum.
#include <cstdint>
#include <string>
#include <vector>

#include "fastfile_writer/zone_stream_writer.h"

struct FFWDataDescription;

bool FFW_ParseStructuredDataDescription(const std::string& text, FFWDataDescription** description, std::string* error);
void FFW_FreeStructuredDataDescription(FFWDataDescription* description);
// The structureddatadef asset of one definition.
bool FFW_AddStructuredDataDef(FFWZone* zone, const char* name, const FFWDataDescription& description,
                              std::string* error);
// A buffer of the root's size with the values set.
bool FFW_BuildStructuredDataBuffer(const FFWDataDescription& description, const std::string& values,
                                   std::vector<uint8_t>* buffer, std::string* error);
