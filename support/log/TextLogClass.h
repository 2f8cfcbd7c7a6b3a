// TextLogClass: a plain text log, one line per entry:
//   dd/mm/yyyy hh:nn:ss <millisecond tick count> <text>
// in local time, ended by the platform's text-mode line end. The file is
// opened for appending and closed again for every line. The record
// operations inherited from LogClass have no file name here and do nothing.
#pragma once

#include "support/log/LogClass.h"

class TextLogClass : public LogClass {
public:
    TextLogClass() = default;
    explicit TextLogClass(const char* name);
    explicit TextLogClass(const std::string& name);
    ~TextLogClass() override;

    // Names the text file; nothing else.
    void SetFileName(const char* name) override;
    // Empties the text file.
    bool Clear() override;
    // Appends a line stamped with the current local time.
    virtual bool AddLine(const char* text);
    virtual bool AddLine(int timestamp, const char* text);

    using LogClass::SetFileName;
    bool AddLine(const std::string& text) { return AddLine(text.c_str()); }
    bool AddLine(int timestamp, const std::string& text) {
        return AddLine(timestamp, text.c_str());
    }

    // The line AddLine writes, without its line end. A timestamp that
    // cannot be decoded shows as 00/00/0000 00:00:00.
    static std::string FormatLine(int timestamp, unsigned tick, const char* text);

protected:
    std::string textFileName;
};
