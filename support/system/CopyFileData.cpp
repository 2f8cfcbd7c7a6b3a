/*
 * Copies a source file, from a byte offset to its end, into a destination it creates. CopyFileData
 * refuses an existing destination unless overwrite is 1, and always refuses the source file
 * itself. It then opens both files, measures the source only when a progress callback is given,
 * and seeks to the offset. CopyRest then moves the data block by block and reports after each
 * block. The overloads without a callback or with std::string arguments forward to the main one.
 */
#include "support/system/CopyFileData.h"

#include "support/system/FileTests.h"
#include "support/system/Timing.h"

#include <cstdio>
#include <vector>

namespace {
// The size of one read; a read returning fewer bytes also ends the copy loop.
const size_t kBlock = 65536;

// 64-bit positioning: the C library's long is 32 bits wide on Windows.
bool SeekTo(std::FILE* f, uint64_t pos, int whence) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(pos), whence) == 0;
#else
    return fseeko(f, static_cast<off_t>(pos), whence) == 0;
#endif
}

int64_t Tell(std::FILE* f) {
#ifdef _WIN32
    return _ftelli64(f);
#else
    return ftello(f);
#endif
}

uint32_t Percent(uint64_t copied, uint64_t total) {
    // An empty source has total 0 and reports 100 rather than dividing by zero; 32768 bytes copied
    // of 65536 give 50.
    return total ? static_cast<uint32_t>(copied * 100 / total) : 100;
}

// Copies from the source's current position to its end. False when reading
// or writing fails on the way.
bool CopyRest(std::FILE* src, std::FILE* dst, CopyProgressProc progress, uint32_t total,
              uint32_t* copied, uint32_t* percent) {
    std::vector<char> block(kBlock);
    for (;;) {
        // Yields the processor before each block.
        SleepMs(0);
        size_t n = std::fread(block.data(), 1, kBlock, src);
        if (n > 0) {
            if (std::fwrite(block.data(), 1, n, dst) != n) return false;
            *copied += static_cast<uint32_t>(n);
            *percent = Percent(*copied, total);
            if (progress) progress(0, *copied, total, *percent, 0);
        }
        // A short read means either end of file or a read error, and ferror tells them apart. A
        // source of exactly 65536 bytes takes a second read that returns 0.
        if (n < kBlock) return !std::ferror(src);
    }
}
} // namespace

bool CopyFileData(CopyProgressProc progress, const char* source, const char* destination,
                  unsigned offset, int overwrite) {
    if (!source || !destination) return false;
    std::FILE* src = std::fopen(source, "rb");
    if (!src) return false;
    // Creating the destination anew would empty a source of the same file.
    if ((overwrite != 1 && FileExists(destination)) || IsSameFile(source, destination)) {
        std::fclose(src);
        return false;
    }
    // Opening with "wb" creates the destination or truncates an existing one that overwrite
    // allowed.
    std::FILE* dst = std::fopen(destination, "wb");
    if (!dst) {
        std::fclose(src);
        return false;
    }

    bool ok = true;
    uint32_t total = 0;
    if (progress) {
        int64_t size = -1;
        // The size is measured only for the callback's total: seek to the end, take the position,
        // then seek back to the offset.
        if (SeekTo(src, 0, SEEK_END)) size = Tell(src);
        // A failed seek or tell skips the copy, but both files are still closed. The destination
        // is left created and empty.
        ok = size >= 0 && SeekTo(src, offset, SEEK_SET);
        total = static_cast<uint32_t>(size);
    } else if (offset != 0) {
        // Without a callback the source is repositioned only for a nonzero offset, because a fresh
        // stream already starts at 0.
        ok = SeekTo(src, offset, SEEK_SET);
    }

    uint32_t copied = 0, percent = 0;
    if (ok) {
        // For example, copying from offset 1000 of a 5000-byte source, total is 5000 and copied
        // ends at 4000. Percent is then 4000 * 100 / 5000 = 80, never 100.
        if (progress) progress(0, 0, total, 0, 0);
        ok = CopyRest(src, dst, progress, total, &copied, &percent);
    }
    std::fclose(src);
    // The last buffered block is written only here; losing it is a failure too.
    if (std::fclose(dst) != 0) ok = false;
    // The closing call with done = 1 comes only after a successful copy and close.
    if (ok && progress) progress(0, copied, total, percent, 1);
    return ok;
}

bool CopyFileData(CopyProgressProc progress, const std::string& source,
                  const std::string& destination, unsigned offset, int overwrite) {
    return CopyFileData(progress, source.c_str(), destination.c_str(), offset, overwrite);
}

bool CopyFileData(const char* source, const char* destination, unsigned offset, int overwrite) {
    return CopyFileData(nullptr, source, destination, offset, overwrite);
}

bool CopyFileData(const std::string& source, const std::string& destination, unsigned offset,
                  int overwrite) {
    return CopyFileData(nullptr, source.c_str(), destination.c_str(), offset, overwrite);
}
