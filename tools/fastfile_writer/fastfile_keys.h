#pragma once
// Signing keys of fastfiles: a fresh RSA-2048 pair in DER form (the private half signs
// fastfiles, the public half is what the server verifies them with), and the signing step.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int FFW_KEY_BITS = 2048;
constexpr size_t FFW_SIGNATURE_SIZE = 256;
constexpr size_t FFW_DIGEST_SIZE = 32;
constexpr unsigned long FFW_PSS_SALT_LENGTH = 8;

// privateDer: PKCS #1 RSAPrivateKey; publicDer: PKCS #1 RSAPublicKey (270 bytes).
bool FFW_MakeKeyPair(std::vector<uint8_t>* privateDer, std::vector<uint8_t>* publicDer, std::string* error);
// Writes both halves; the private file is readable by its owner only.
bool FFW_WriteKeyPair(const char* privatePath, const char* publicPath, std::string* error);

// RSA-PSS (SHA-256, salt length 8) signature of a 32-byte digest with a 2048-bit private key.
bool FFW_SignDigest(const std::vector<uint8_t>& privateDer, const uint8_t* digest, uint8_t* signature, std::string* error);
void FFW_Sha256(const void* data, size_t size, uint8_t* digest);

bool FFW_ReadWholeFile(const char* path, std::vector<uint8_t>* contents, std::string* error);
// ownerOnly: the file is made readable and writable by its owner only before anything is written.
bool FFW_WriteWholeFile(const char* path, const void* data, size_t size, bool ownerOnly, std::string* error);
