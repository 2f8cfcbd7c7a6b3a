/*
 * Writes a plain text log one line at a time. Each AddLine opens the file named in textFileName
 * for appending, writes the line that FormatLine builds from a timestamp, the current tick count
 * and the text, and closes the file again. Clear replaces the file with an empty text through an
 * atomic write.
 */
#include "support/log/TextLogClass.h"

#include "support/config/AtomicFile.h"
#include "support/system/Timing.h"
#include "support/text/Convert.h"
#include "support/text/DateTime.h"

#include <cstdio>
#include <exception>

TextLogClass::TextLogClass(const char* name) {
    SetFileName(name);
}

TextLogClass::TextLogClass(const std::string& name) {
    SetFileName(name.c_str());
}

TextLogClass::~TextLogClass() = default;

void TextLogClass::SetFileName(const char* name) {
    // A null name becomes empty, and an empty name makes both AddLine and Clear return false
    // without touching the disk.
    textFileName = name ? name : "";
}

bool TextLogClass::Clear() {
    return !textFileName.empty() && WriteFileAtomic(textFileName, std::string());
}

bool TextLogClass::AddLine(const char* text) {
    return AddLine(NowLocal(), text);
}

std::string TextLogClass::FormatLine(int timestamp, unsigned tick, const char* text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Zeroing every field after a failure prints zeros, whatever the decoder left in the fields.
    if (!DecodeDateTime(timestamp, &year, &month, &day, &hour, &minute, &second))
        year = month = day = hour = minute = second = 0;
    // Each field is zero-padded to its width, so day 5 prints as 05 and minute 7 as 07. The tick
    // has width 0 and prints unpadded, for example 123456.
    return IntToStr(day, 2, '0') + "/" + IntToStr(month, 2, '0') + "/" + IntToStr(year, 4, '0') +
           " " + IntToStr(hour, 2, '0') + ":" + IntToStr(minute, 2, '0') + ":" +
           IntToStr(second, 2, '0') + " " + UIntToStr(tick, 0, '0') + " " + (text ? text : "");
}

bool TextLogClass::AddLine(int timestamp, const char* text) {
    if (textFileName.empty()) return false;
    std::FILE* f = std::fopen(textFileName.c_str(), "a"); // text mode: the platform's line end
    if (!f) return false;
    bool ok;
    try {
        // The tick is read when the line is written, so a line given an older timestamp still
        // carries the current tick.
        std::string line = FormatLine(timestamp, TickCount(), text) + "\n";
        ok = std::fputs(line.c_str(), f) >= 0;
    } catch (const std::exception&) {
        ok = false; // the line was not written
    }
    // The file is closed whatever the write gave, and a failed close also counts as the line not
    // written.
    return std::fclose(f) == 0 && ok;
}
