// ScheduleLists: reading and writing the lists
//
// The calendar's two schedule lists in the UPS directory, "poweroff.qvl"
// (power-off times) and "poweron.qvl" (power-on times), read and written
// through the configuration library.
//
// BuildCalendar lays the twelve months out for a given today. Loading puts
// each value into the first cell of its date; values of days outside the
// twelve months are dropped. When the power-off list cannot be opened
// neither list is read. Saving writes each list in calendar order, one
// value per scheduled selectable day, so past days disappear at the next
// save. A list that fails half way is discarded rather than closed, so the
// file keeps its previous content instead of a partial one.
#pragma once

#include "configurator/schedule/Calendar.h"

extern const char* const PowerOffListName; ///< "poweroff.qvl"
extern const char* const PowerOnListName;  ///< "poweron.qvl"

/// Empties every cell and lays out the months from today's month on:
/// day texts, dates, and selectable = not before today.
void BuildCalendar(TCalendarAno& cal, double today);

/// Applies one list to the power-off (or power-on) half; false when the
/// list cannot be opened.
bool ReadScheduleList(TCalendarAno& cal, const TCvxCfgApi& api, const std::string& file,
                      bool powerOff);
/// Both lists of upsDir (ending in a path delimiter), power-off first.
void ReadScheduleLists(TCalendarAno& cal, const TCvxCfgApi& api, const std::string& upsDir);

bool WriteScheduleList(const TCalendarAno& cal, const TCvxCfgApi& api, const std::string& file,
                       bool powerOff);
/// Power-off list, then power-on list; stops at the first failure.
bool WriteScheduleLists(const TCalendarAno& cal, const TCvxCfgApi& api, const std::string& upsDir);
