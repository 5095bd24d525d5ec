// The engine's MD5 (RFC 1321) and SHA-1 (FIPS 180-1) routines, shared
// by the buffer digests, the md5 and sha1 string and file built-ins, the WebSocket
// handshake and the protected data-structure files. Contexts live on the caller's
// stack; the routines keep no globals and are safe on any thread.
#pragma once

#include <cstdint>

struct MD5Context {
  uint32_t bitCount[2];  // low word first
  uint32_t state[4];
  uint8_t block[64];
  uint8_t digest[16];  // left here by MD5_Final
};

void MD5_Init(MD5Context* ctx);
void MD5_Update(MD5Context* ctx, const void* bytes, uint32_t length);
void MD5_Final(MD5Context* ctx);

struct SHA1Context {
  uint32_t hash[5];
  uint32_t lengthLow;   // message length in bits
  uint32_t lengthHigh;
  uint8_t block[64];
  int32_t blockIndex;
  int32_t computed;
  int32_t corrupted;
};

void SHA1_Reset(SHA1Context* ctx);
void SHA1_Input(SHA1Context* ctx, const void* bytes, uint32_t length);
// 1 done (the digest is in the five hash words), 0 corrupted.
int SHA1_Result(SHA1Context* ctx);

// Digest texts: 32 and 40 lowercase hexadecimal digits and a terminating zero.
void MD5_ToHex(const MD5Context* ctx, char out[33]);
void SHA1_ToHex(const SHA1Context* ctx, char out[41]);
