#pragma once
// Raw information files from the loaded zones (graph files and the like).

// Loads the raw file of the path with the extension into the 8,192-byte buffer, checks that it
// begins with the header word and returns the text after it. Drop errors when the file is
// missing or its header is wrong.
const char* Com_LoadRawInfoString(const char* path, const char* extension, const char* header, char* buffer);
