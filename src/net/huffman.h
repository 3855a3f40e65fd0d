#pragma once
// The static Huffman byte code of client messages (shared with the clients bit for bit):
// the server encodes what it sends to a client and decodes what a client sends.
#include <cstdint>

struct NetMsg;

// Code words by byte value: the code length in the low 5 bits, the code bits above them,
// emitted least significant first.
extern const uint32_t g_huffmanCodes[256];

// Room that encoding count bytes may need (codes are at most 11 bits long).
constexpr int32_t Msg_HuffmanEncodedBound(int32_t count) { return (11 * count + 7) / 8; }
// Room that decoding inputLength bytes may need (codes are at least 3 bits long).
constexpr int32_t Msg_HuffmanDecodedBound(int32_t inputLength) { return (8 * inputLength + 2) / 3; }

// Appends the code of each input byte to output from bit 0; returns the bytes written, or
// -1 (nothing usable) when outputSize is too small for the code.
int32_t Msg_HuffmanEncodeBytes(const uint8_t* input, uint8_t* output, int32_t count, int32_t outputSize);

// Decodes symbols while the bit position is below 8 * inputLength; bits beyond the input read
// as 0. Returns the bytes decoded, or -1 when the output could not hold them all or the input
// holds the one bit pattern that is no code (the output then holds what fitted).
int32_t Msg_HuffmanDecodeBytes(const uint8_t* input, uint8_t* output, int32_t inputLength, int32_t outputSize);

// Expands the coded bytes of msg from byte offset on: the first offset bytes are copied as
// they are, the rest decoded into buffer, and msg is re-initialised over buffer for reading.
// Output that does not fit (or a bad code) marks the message corrupt; false then.
bool Msg_HuffmanExpandMessage(NetMsg* msg, int32_t offset, uint8_t* buffer, int32_t bufferSize);
