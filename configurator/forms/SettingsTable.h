// SettingsTable: one row per setting of the main window
//
// Each setting the window shows is one row: where its record keeps it, the
// control that shows it (a check box, an edit with or without its spinner,
// a list, an interval's radio pair, a text behind a check box), the scale
// of an edited number, and the option that must be on, in the collected
// record, for a change to count. Showing, collecting and the change check
// of the monitoring service and shutdown client records go through the
// rows in order; rows without a control (the reserved option) take part in
// the change check only. What is not a plain field (the model and port
// caption, the next full discharge, the enabling rules) stays with the
// window.
#pragma once

#include "configurator/forms/uMainFormClass.h"

/// Sets the controls from the record's fields, in row order (setting a
/// control runs its change handler).
void ShowSettingRows(TMainFormClass& w, const TUpsSrvConfig& r);
void ShowSettingRows(TMainFormClass& w, const TShutSrvSettings& r);

/// Writes the controls into the record's fields; a number edit that holds
/// no number keeps the field's value.
void CollectSettingRows(TMainFormClass& w, TUpsSrvConfig& r);
void CollectSettingRows(TMainFormClass& w, TShutSrvSettings& r);

/// Whether a row's field differs while its option is on in collected.
bool SettingRowsDiffer(const TUpsSrvConfig& collected, const TUpsSrvConfig& stored);
bool SettingRowsDiffer(const TShutSrvSettings& collected, const TShutSrvSettings& stored);
