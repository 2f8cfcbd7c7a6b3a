/*
 * Keeps a log of fixed-size records in one file, each a 4-byte little-endian timestamp followed by
 * a payload whose size the caller passes on every call. The file has no header, so a length that
 * is not a multiple of size+4 counts as no records. AddRecord appends and then trims the file to
 * the newest maxRecords records through a scratch file. ReadRecord reads one record straight from
 * disk. Load or SetBuffer fill an in-memory copy that GetRecord indexes. SetFileName must come
 * first, and it drops any loaded buffer.
 */
#include "support/log/LogClass.h"

#include "support/config/AtomicFile.h"
#include "support/system/CopyFileData.h"
#include "support/system/FileTests.h"
#include "support/text/DateTime.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Byte order is low byte first whatever the host uses, so 0x01020304 is written as 04 03 02 01.
void PutLE32(unsigned char* out, int value) {
    unsigned v = static_cast<unsigned>(value);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

int GetLE32(const unsigned char* in) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<unsigned>(in[i]) << (8 * i);
    return static_cast<int>(v);
}

// Seeks with 64-bit offsets, so records beyond 2 GiB are still reachable.
bool SeekTo(std::FILE* f, unsigned long long pos) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(pos), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(pos), SEEK_SET) == 0;
#endif
}

} // namespace

LogClass::~LogClass() {
    // Removes the scratch file, if one was named, and frees the loaded buffer.
    if (!scratchName.empty()) std::remove(scratchName.c_str());
    delete[] buffer;
}

void LogClass::SetFileName(const char* name) {
    fileName = name ? name : "";
    // The scratch name is fixed on the first call. Later calls remove that file but keep its name.
    if (scratchName.empty())
        scratchName = fileName + ".tmp";
    else
        std::remove(scratchName.c_str());
    FreeBuffer();
}

bool LogClass::SetBuffer(const void* bytes, unsigned length) {
    // Copies the bytes. On empty input or a failed allocation the earlier buffer stays, and
    // recordSize is never changed here.
    if (!bytes || length == 0) return false;
    unsigned char* copy = new (std::nothrow) unsigned char[length];
    if (!copy) return false;
    std::memcpy(copy, bytes, length);
    delete[] buffer;
    buffer = copy;
    bufferSize = length;
    return true;
}

void LogClass::SetMaxRecords(int n) {
    maxRecords = n;
}

bool LogClass::AddRecord(const void* payload, unsigned size) {
    return AddRecord(NowLocal(), payload, size);
}

bool LogClass::AddRecord(int timestamp, const void* payload, unsigned size) {
    // A null payload is allowed only with size 0.
    if (fileName.empty() || (!payload && size > 0)) return false;
    std::vector<unsigned char> record(size + 4);
    PutLE32(record.data(), timestamp);
    if (size > 0) std::memcpy(record.data() + 4, payload, size);

    // With size 8 each record takes 12 bytes, so a 30-byte file counts as 0 records and is
    // rewritten with this record alone.
    if (RecordCount(size) != 0) {
        std::FILE* f = std::fopen(fileName.c_str(), "ab");
        if (!f) return false;
        bool ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
        ok = std::fclose(f) == 0 && ok;
        if (!ok) return false;
    } else {
        // No records of this size: the log starts over with this one.
        std::string text(record.begin(), record.end());
        if (!WriteFileAtomic(fileName, text)) return false;
    }

    // Bound the file to the newest maxRecords records.
    if (scratchName.empty())
        scratchName = fileName + ".tmp";
    else if (FileExists(scratchName))
        std::remove(scratchName.c_str());
    int count = RecordCount(size);
    if (count > maxRecords) {
        // A negative maxRecords keeps nothing. With size 8, count 5 and maxRecords 3, offset is 12
        // * 2 = 24 bytes, past the two oldest records.
        int keep = maxRecords < 0 ? 0 : maxRecords;
        unsigned offset = (size + 4) * static_cast<unsigned>(count - keep);
        // Only a complete scratch file may take the log's place. A scratch
        // file on another volume (named after an earlier log) cannot be
        // moved there: its text then replaces the log through a temporary
        // file beside it.
        if (CopyFileData(fileName, scratchName, offset, 1) &&
            !ReplaceFileAtomic(scratchName, fileName)) {
            std::string tail;
            if (ReadWholeFile(scratchName, tail) == FileReadStatus::Ok)
                WriteFileAtomic(fileName, tail);
        }
        // The scratch copy is removed whether or not it replaced the log.
        if (FileExists(scratchName)) std::remove(scratchName.c_str());
    }
    return true;
}

int LogClass::RecordCount(unsigned size) {
    if (fileName.empty() || !FileExists(fileName)) return 0;
    unsigned long long length = 0;
    if (!FileLength(fileName, length)) return 0;
    unsigned long long unit = static_cast<unsigned long long>(size) + 4;
    // A trailing partial record makes the whole file count as empty.
    if (length % unit != 0) return 0;
    return static_cast<int>(length / unit);
}

int LogClass::BufferRecordCount(unsigned size) {
    unsigned long long unit = static_cast<unsigned long long>(size) + 4;
    // Counts records in the buffer from Load or SetBuffer; size must match the layout it was
    // filled with.
    if (!buffer || bufferSize % unit != 0) return 0;
    return static_cast<int>(bufferSize / unit);
}

bool LogClass::ReadRecord(int index, int* timestamp, void* payload, unsigned size) {
    // Opens, seeks and closes the file on each call. Index 0 is the oldest record.
    if (fileName.empty() || index < 0 || index >= RecordCount(size)) return false;
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> record(size + 4);
    bool ok = SeekTo(f, static_cast<unsigned long long>(index) * (size + 4)) &&
              std::fread(record.data(), 1, record.size(), f) == record.size();
    std::fclose(f);
    if (!ok) return false;
    if (timestamp) *timestamp = GetLE32(record.data());
    if (payload && size > 0) std::memcpy(payload, record.data() + 4, size);
    return true;
}

bool LogClass::GetRecord(int index, int* timestamp, void* payload, unsigned size) {
    if (index < 0 || index >= BufferRecordCount(size)) return false;
    // Takes the record at offset index * (size + 4) in the buffer, with no file access.
    const unsigned char* record = buffer + static_cast<unsigned long long>(index) * (size + 4);
    if (timestamp) *timestamp = GetLE32(record);
    if (payload && size > 0) std::memcpy(payload, record + 4, size);
    return true;
}

int LogClass::Load(unsigned size) {
    // count is taken before the buffer is freed. Any failure leaves the buffer empty and returns
    // 0. recordSize is set only once the file was opened and read, even when it holds no records.
    int count = RecordCount(size);
    FreeBuffer();
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (!f) return 0;
    unsigned bytes = (size + 4) * static_cast<unsigned>(count);
    if (bytes > 0) {
        buffer = new (std::nothrow) unsigned char[bytes];
        if (!buffer || std::fread(buffer, 1, bytes, f) != bytes) {
            std::fclose(f);
            FreeBuffer();
            return 0;
        }
        bufferSize = bytes;
    }
    std::fclose(f);
    recordSize = size;
    return count;
}

void LogClass::FreeBuffer() {
    delete[] buffer;
    buffer = nullptr;
    bufferSize = 0;
}

bool LogClass::Clear() {
    // An empty file reads as zero records, so the next AddRecord starts the file afresh.
    return !fileName.empty() && WriteFileAtomic(fileName, std::string());
}
