// The service's Windows Event Log source: registration at install, entries
// written, and, where the system keeps them (Wine does not), read back.
#include "service/web/EventLog.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Name under which the test registers, writes to and removes its event source; it is also the
// registry subkey that RegValue reads.
const char* const kSource = "Corvantix UPS Service test";

// Opens this source's subkey under the Application log and reads one value as raw bytes, returning
// them with the size the registry reports, which includes a string's terminating NUL. The value's
// registry type goes to *type. Returns "<no key>" when the subkey cannot be opened and "<no
// value>" when the read fails, so a removed source can be told from a missing value.
std::string RegValue(const char* name, DWORD* type) {
    HKEY key;
    std::string path =
        std::string("SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\") + kSource;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char buf[512] = {};
    // One byte less than the buffer, so the zeroed last byte is never overwritten.
    DWORD size = sizeof buf - 1;
    LONG rc = RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(buf, size) : "<no value>";
}

} // namespace

TEST(EventLog, SourceIsRegisteredWrittenAndRemoved) {
    std::string error;
    ASSERT_TRUE(InstallEventSource(kSource, "C:\\Corvantix\\upsevents.dll", &error)) << error;
    DWORD type = 0;
    // The reported size of a REG_EXPAND_SZ value counts its terminating NUL, so the expected
    // string ends in '\0'.
    EXPECT_EQ(RegValue("EventMessageFile", &type),
              std::string("C:\\Corvantix\\upsevents.dll") + '\0');
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
    std::string types = RegValue("TypesSupported", &type);
    ASSERT_EQ(types.size(), 4u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // The four returned bytes are read back as one DWORD.
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(types.data()), 7u);

    EventLogWriter writer;
    // Writing before Open must fail and report false.
    EXPECT_FALSE(writer.Write({WindowsEvent::Warning, EventId::mainsLost, "not open"}));
    ASSERT_TRUE(writer.Open(kSource));
    const std::string text = "Mains power lost: the UPS runs on battery. (test entry)";
    EXPECT_TRUE(writer.Write({WindowsEvent::Warning, EventId::mainsLost, text}));

    // Read back what the system kept. Wine's event log accepts entries but
    // keeps none (ReadEventLog reports the end at once); Windows returns it.
    HANDLE log = OpenEventLogA(nullptr, "Application");
    bool found = false, readable = false;
    DWORD readError = 0;
    if (log) {
        std::vector<char> buf(64 * 1024);
        DWORD read = 0, needed = 0;
        // Each call fills buf with whole records, newest first, and returns false at the end of
        // the log or on an error; the loop stops there or once the entry is found.
        while (!found &&
               ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_BACKWARDS_READ, 0, buf.data(),
                             static_cast<DWORD>(buf.size()), &read, &needed)) {
            readable = true;
            for (DWORD off = 0; off < read;) {
                auto* rec = reinterpret_cast<EVENTLOGRECORD*>(buf.data() + off);
                // The NUL-terminated source name sits right after the fixed EVENTLOGRECORD header.
                const char* source = reinterpret_cast<const char*>(rec + 1);
                // StringOffset counts from the start of the record, so the first insertion string
                // is compared with the text that was written.
                const char* strings = buf.data() + off + rec->StringOffset;
                if (std::string(source) == kSource &&
                    (rec->EventID & 0xFFFF) == EventId::mainsLost &&
                    rec->EventType == EVENTLOG_WARNING_TYPE && text == strings)
                    found = true;
                off += rec->Length;
            }
        }
        // Read after the loop, so it holds the error of the ReadEventLogA call that ended it; it
        // is printed only when no read succeeded.
        readError = GetLastError();
        CloseEventLog(log);
    }
    // Only if at least one read succeeded must the entry be found; otherwise the check is skipped
    // with a note.
    if (readable) {
        EXPECT_TRUE(found);
    } else {
        std::printf("note: this system's event log keeps no entries to read back (error %lu)\n",
                    static_cast<unsigned long>(readError));
    }
    writer.Close();
    EXPECT_TRUE(RemoveEventSource(kSource));
    // After removal the whole subkey is gone, not just its values.
    EXPECT_EQ(RegValue("TypesSupported", &type), "<no key>");
    EXPECT_TRUE(RemoveEventSource(kSource)); // already gone: still fine
}
