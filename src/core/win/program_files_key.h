#pragma once
// The public key that checks signed fastfiles: the built-in key, or the DER file named by
// the start-up dvar sys_fastfileKeyFile (a deployment or a test signs with its own key).
#include <cstdint>

constexpr uint32_t FASTFILE_KEY_MAX_SIZE = 4096;
constexpr uint32_t FASTFILE_BUILTIN_KEY_SIZE = 270;

// Registers sys_fastfileKeyFile and loads the key it names (start-up, before any zone
// loads). A named file that cannot be read, or is empty or too large, is fatal.
void Sys_RegisterFastFileKeyDvar();
// The configured key (DER, RSA public key).
void Sys_GetFastfilePublicKey(const uint8_t** data, uint32_t* size);
// Loads a key file in place of the configured key; false (the key unchanged) when it
// cannot be read, is empty or is larger than FASTFILE_KEY_MAX_SIZE. null goes back to the
// built-in key.
bool Sys_LoadFastFileKey(const char* path);
