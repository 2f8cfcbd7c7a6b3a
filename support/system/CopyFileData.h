// CopyFileData: copies a file from a start offset into a new destination,
// block by block, reporting its progress.
//
// The copy proceeds in 64 KiB blocks with a 1 ms sleep before each, so a
// large copy does not monopolise the processor. It answers true only when
// every byte from the offset to the end of the source reached the
// destination; a failure leaves a destination it had already created.
#pragma once

#include <cstdint>
#include <string>

// Progress: a reserved 0, the bytes copied so far, the whole size of the
// source (also when copying from an offset), the percentage copied, and 1
// on the last call (0 before). Called once before the first block, after
// every block, and once at the end of a successful copy.
using CopyProgressProc = void (*)(uint32_t reserved, uint32_t copied, uint32_t total,
                                  uint32_t percent, uint32_t done);

// overwrite 1 replaces an existing destination; any other value refuses to.
// A destination that is the source file itself is always refused.
bool CopyFileData(CopyProgressProc progress, const char* source, const char* destination,
                  unsigned offset, int overwrite);
bool CopyFileData(CopyProgressProc progress, const std::string& source,
                  const std::string& destination, unsigned offset, int overwrite);
bool CopyFileData(const char* source, const char* destination, unsigned offset, int overwrite);
bool CopyFileData(const std::string& source, const std::string& destination, unsigned offset,
                  int overwrite);
