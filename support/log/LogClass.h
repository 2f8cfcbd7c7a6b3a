// LogClass: a log of fixed-size records in one file, bounded to a maximum
// number of records by dropping the oldest.
//
// Each record is a 4-byte little-endian timestamp (local time, seconds since
// 1970) followed by n payload bytes. The file stores neither a header nor the
// record size: every operation takes n from the caller, and a file whose
// length is not a multiple of n + 4 counts as holding no records. The file is
// opened and closed within each operation. Dropping old records writes the
// newest ones to a scratch file beside the log (its name + ".tmp") that then
// replaces the log in one step, so the log is never left half-trimmed.
// A whole log can also be loaded into a memory buffer for reading.
#pragma once

#include <string>

class LogClass {
public:
    LogClass() = default;
    LogClass(const LogClass&) = delete;
    LogClass& operator=(const LogClass&) = delete;
    // Deletes a scratch file left over under the scratch name.
    virtual ~LogClass();

    // Names the log file; the first name given also fixes the scratch name.
    virtual void SetFileName(const char* name);
    // Replaces the buffer by a copy of length bytes; false for none.
    virtual bool SetBuffer(const void* bytes, unsigned length);
    virtual void SetMaxRecords(int n);
    // Appends a record stamped with the current local time.
    virtual bool AddRecord(const void* payload, unsigned size);
    // Appends a record, then drops the oldest beyond the maximum.
    virtual bool AddRecord(int timestamp, const void* payload, unsigned size);
    virtual int RecordCount(unsigned size);
    virtual int BufferRecordCount(unsigned size);
    // Reads record index from the file.
    virtual bool ReadRecord(int index, int* timestamp, void* payload, unsigned size);
    // Copies record index out of the buffer; either output may be null.
    virtual bool GetRecord(int index, int* timestamp, void* payload, unsigned size);
    // Reads the whole file into the buffer; returns the record count.
    virtual int Load(unsigned size);
    virtual void FreeBuffer();
    // Empties the log file.
    virtual bool Clear();

    void SetFileName(const std::string& name) { SetFileName(name.c_str()); }
    unsigned RecordSize() const { return recordSize; }
    void SetRecordSize(unsigned n) { recordSize = n; }

protected:
    int maxRecords = 1024;
    std::string fileName;
    std::string scratchName;
    unsigned char* buffer = nullptr;
    unsigned bufferSize = 0;
    unsigned recordSize = 0; // payload bytes per record of the loaded buffer
};
