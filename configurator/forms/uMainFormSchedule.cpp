//===- configurator/forms/uMainFormSchedule.cpp - Calendar of the window --===//
//
// The schedule half of TMainFormClass: the twelve-month calendar, reading
// and writing the two schedule lists, the grid's painting, hints and
// marking, and the Add, Remove and Clear buttons.
//
//===----------------------------------------------------------------------===//
#include "configurator/forms/uMainFormClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using ui::TDateTime;

namespace {

constexpr unsigned kQuestionBox =
    ui::MB_YESNO_ | ui::MB_ICONQUESTION_ | ui::MB_DEFBUTTON2_ | ui::MB_SYSTEMMODAL_;
constexpr unsigned kStopBox = ui::MB_OK_ | ui::MB_ICONSTOP_ | ui::MB_SYSTEMMODAL_;

std::string HourMinute(int h, int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d:%02d", h, n);
  return buf;
}

bool Scheduled(const TCalendarStruct &c) { return c.Selectable && (c.PowerOff || c.PowerOn); }

// Reads one schedule list into the power-off (or power-on) half.
bool ReadList(const std::string &file, TCalendarAno &cal, bool powerOff) {
  TCvxHandle list = CvxCfg.OpenProgList(file.c_str());
  if (!list)
    return false;
  int count = CvxCfg.GetProgListRegCount(list);
  for (int i = 0; i < count; ++i) {
    TProgDateTime v = 0;
    if (!CvxCfg.GetProgListRegByIndex(list, i, &v))
      continue;
    uint32_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
    CvxCfg.DecodeProgDateTime(v, &y, &m, &d, &h, &n, &s);
    y &= 0xFFFF; m &= 0xFFFF; d &= 0xFFFF; h &= 0xFFFF; n &= 0xFFFF;
    if (m < 1 || m > 12 || d < 1 || d > 31)
      continue;
    TDateTime date = ui::EncodeDate(int(y), int(m), int(d));
    for (TCalendarStruct &c : cal) {
      if (c.Date == 0 || c.Date != date)
        continue;
      if (powerOff) {
        c.PowerOff = true;
        c.PowerOffText = HourMinute(int(h), int(n));
        c.PowerOffValue = v;
      } else {
        c.PowerOn = true;
        c.PowerOnText = HourMinute(int(h), int(n));
        c.PowerOnValue = v;
      }
      break;
    }
  }
  CvxCfg.CloseProgList(list);
  return true;
}

bool WriteList(const std::string &file, const TCalendarAno &cal, bool powerOff) {
  TCvxHandle list = CvxCfg.OpenProgList(file.c_str());
  if (!list)
    return false;
  if (!CvxCfg.ClearProgList(list))
    return false;
  for (const TCalendarStruct &c : cal) {
    if (!c.Selectable || !(powerOff ? c.PowerOff : c.PowerOn))
      continue;
    TProgDateTime v = powerOff ? c.PowerOffValue : c.PowerOnValue;
    if (!CvxCfg.AddProgListReg(list, &v))
      return false;
  }
  return CvxCfg.CloseProgList(list) != 0;
}

} // namespace

int TMainFormClass::CellIndex(int col, int row) {
  if (row < 1 || row > 6 || col < 0 || col > 6)
    return -1;
  return (row - 1) * 7 + col;
}

int TMainFormClass::ShownMonth() const {
  return std::clamp(cbMesAno_Agendamento->ItemIndex(), 0, CalendarMonths - 1);
}

void TMainFormClass::LoadSchedule(const std::string &arg, TCalendarAno &cal) {
  if (!UpsHalf())
    return;
  cal = TCalendarAno{};
  TDateTime today = ui::Today();
  int year, month, day;
  ui::DecodeDate(today, year, month, day);
  int y = year, m = month;
  for (int i = 0; i < CalendarMonths; ++i) {
    TDateTime first = ui::EncodeDate(y, m, 1);
    int w = ui::WeekDay(first);
    int len = ui::DaysInMonth(y, m);
    for (int d = 1; d <= len && w + d - 1 < CellsPerMonth; ++d) {
      TCalendarStruct &c = cal[i * CellsPerMonth + w + d - 1];
      c.DayText = std::to_string(d);
      c.Date = first + d - 1;
      c.Selectable = !(i == 0 && d < day);
    }
    if (++m > 12) {
      m = 1;
      ++y;
    }
  }
  std::string dir = ResolveSettingsDir(arg).UpsDir;
  if (!ReadList(dir + "poweroff.qvl", cal, true))
    return;
  ReadList(dir + "poweron.qvl", cal, false);
}

bool TMainFormClass::SaveSchedule(const std::string &arg, const TCalendarAno &cal) {
  if (!UpsHalf())
    return true;
  std::string dir = ResolveSettingsDir(arg).UpsDir;
  return WriteList(dir + "poweroff.qvl", cal, true) && WriteList(dir + "poweron.qvl", cal, false);
}

void TMainFormClass::SetDaySchedule(bool powerOff, bool powerOn, TDateTime date,
                                    TDateTime offTime, TDateTime onTime) {
  if (!UpsHalf())
    return;
  TDateTime day = std::floor(date);
  for (TCalendarStruct &c : Calendar) {
    if (c.Date == 0 || std::floor(c.Date) != day)
      continue;
    int y, m, d, h, n, s;
    ui::DecodeDate(day, y, m, d);
    ui::DecodeTime(offTime, h, n, s);
    c.PowerOff = powerOff;
    c.PowerOffText = HourMinute(h, n);
    c.PowerOffValue = CvxCfg.EncodeProgDateTime(y, m, d, h, n, s);
    ui::DecodeTime(onTime, h, n, s);
    c.PowerOn = powerOn;
    c.PowerOnText = HourMinute(h, n);
    c.PowerOnValue = CvxCfg.EncodeProgDateTime(y, m, d, h, n, s);
    return;
  }
}

bool TMainFormClass::CalendarModified() const {
  if (!UpsHalf())
    return false;
  for (size_t i = 0; i < Calendar.size(); ++i) {
    const TCalendarStruct &a = Calendar[i], &b = CalendarSaved[i];
    if (a.PowerOff != b.PowerOff || a.PowerOn != b.PowerOn)
      return true;
    if (a.PowerOff && a.PowerOffValue != b.PowerOffValue)
      return true;
    if (a.PowerOn && a.PowerOnValue != b.PowerOnValue)
      return true;
  }
  return false;
}

bool TMainFormClass::AskNewSchedule(bool &, TDateTime &, int &, int &, bool &, TDateTime &,
                                    bool &, TDateTime &) {
  return false;
}

void TMainFormClass::cbMesAno_AgendamentoChange(ui::Control *) { grdCalendario->Invalidate(); }

void TMainFormClass::grdCalendarioDrawCell(ui::Control *, int col, int row, ui::Rect r) {
  ui::Canvas *cv = grdCalendario->Canvas();
  if (!cv)
    return;
  cv->FontBold = true;
  if (row == 0) {
    cv->BrushColor = ui::clGray;
    cv->FontColor = ui::clWhite;
    cv->FillRect(r);
    cv->TextOut(r.Left + 2, r.Top + 2, LangStr(613 + col));
    return;
  }
  int idx = CellIndex(col, row);
  const TCalendarStruct &c = Calendar[ShownMonth() * CellsPerMonth + std::max(idx, 0)];
  if (idx >= 0 && Scheduled(c)) {
    cv->BrushColor = c.Marked ? ui::clNavy : ui::clWhite;
    cv->FontColor = c.Marked ? ui::clWhite : ui::clBlack;
  } else {
    cv->BrushColor = ui::clSilver;
    cv->FontColor = ui::clBlack;
  }
  cv->FillRect(r);
  if (idx >= 0)
    cv->TextOut(r.Left + r.Width() / 2, r.Top, c.DayText);
}

void TMainFormClass::grdCalendarioMouseMove(ui::Control *, int x, int y) {
  int col, row;
  grdCalendario->MouseToCell(x, y, col, row);
  int idx = CellIndex(col, row);
  if (idx < 0) {
    grdCalendario->SetHint("");
    return;
  }
  const TCalendarStruct &c = Calendar[ShownMonth() * CellsPerMonth + idx];
  std::string hint;
  if (Scheduled(c)) {
    if (c.PowerOff)
      hint = LangStr(957) + ": " + c.PowerOffText;
    if (c.PowerOff && c.PowerOn)
      hint += "\n";
    if (c.PowerOn)
      hint += LangStr(956) + ": " + c.PowerOnText;
  }
  grdCalendario->SetHint(hint);
  if (row != LastHintRow || col != LastHintCol)
    grdCalendario->ActivateHint(x, y);
  LastHintRow = row;
  LastHintCol = col;
}

void TMainFormClass::grdCalendarioSelectCell(ui::Control *, int col, int row, bool &) {
  int idx = CellIndex(col, row);
  if (idx >= 0) {
    TCalendarStruct &c = Calendar[ShownMonth() * CellsPerMonth + idx];
    if (Scheduled(c))
      c.Marked = !c.Marked;
  }
  grdCalendario->Invalidate();
  RefreshModified();
}

void TMainFormClass::btnAgendamentoAddClick(ui::Control *) {
  bool byDate = true, powerOn = false, powerOff = false;
  TDateTime date = 0, onTime = 0, offTime = 0;
  int weekDay = 0, month = 0;
  if (!AskNewSchedule(byDate, date, weekDay, month, powerOn, onTime, powerOff, offTime))
    return;
  if (byDate) {
    SetDaySchedule(powerOff, powerOn, date, offTime, onTime);
  } else {
    int year, thisMonth, day;
    ui::DecodeDate(ui::Today(), year, thisMonth, day);
    for (int m = 1; m <= 12; ++m) {
      if (month != 0 && m != month)
        continue;
      int y = m >= thisMonth ? year : year + 1;
      for (int d = 1; d <= ui::DaysInMonth(y, m); ++d) {
        TDateTime dt = ui::EncodeDate(y, m, d);
        if (weekDay == 0 || ui::WeekDay(dt) + 1 == weekDay)
          SetDaySchedule(powerOff, powerOn, dt, offTime, onTime);
      }
    }
  }
  grdCalendario->Invalidate();
  RefreshModified();
}

void TMainFormClass::btnAgendamentoRemoverClick(ui::Control *) {
  int base = ShownMonth() * CellsPerMonth;
  bool any = false;
  for (int i = 0; i < CellsPerMonth; ++i)
    any = any || (Calendar[base + i].Marked && Calendar[base + i].Selectable);
  if (!any) {
    MessageBox(LangStr(962), LangStr(961), kStopBox);
    return;
  }
  if (MessageBox(LangStr(963), LangStr(961), kQuestionBox) == ui::ID_YES) {
    for (int i = 0; i < CellsPerMonth; ++i) {
      TCalendarStruct &c = Calendar[base + i];
      if (c.Marked && c.Selectable)
        c.PowerOff = c.PowerOn = c.Marked = false;
    }
  }
  grdCalendario->Invalidate();
  RefreshModified();
}

void TMainFormClass::btnAgendamentoLimparClick(ui::Control *) {
  if (MessageBox(LangStr(965), LangStr(964), kQuestionBox) == ui::ID_YES)
    for (TCalendarStruct &c : Calendar)
      c.PowerOff = c.PowerOn = false;
  grdCalendario->Invalidate();
  RefreshModified();
}
