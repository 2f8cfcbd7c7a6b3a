// ScheduleTests: calendar of the main window
#include "tests/forms/FormFixture.h"

namespace {

// Records the brush colour of each fill and each text drawn, with its colours and boldness, so
// painting can be checked without a display.
class RecordingCanvas : public ui::Canvas {
public:
    struct Text {
        int x, y;
        std::string text;
        ui::Color brush, font;
        bool bold;
    };
    std::vector<Text> texts;
    std::vector<ui::Color> fills;
    void FillRect(const ui::Rect&) override { fills.push_back(BrushColor); }
    void TextOut(int x, int y, const std::string& t) override {
        texts.push_back({x, y, t, BrushColor, FontColor, FontBold});
    }
};

class ScheduleTest : public FormTest {
protected:
    // The UPS directory the form uses for its schedule list files.
    std::string Dir() { return form->ResolveSettingsDir(form->ConfigArg).UpsDir; }
    // Linear search; null when the date falls outside the twelve pages.
    const TCalendarStruct* CellOf(int y, int m, int d) {
        for (auto& c : form->Calendar)
            if (c.Date == ui::EncodeDate(y, m, d)) return &c;
        return nullptr;
    }
    // Index of the cell within Calendar; the date must be on one of the pages.
    int IndexOf(int y, int m, int d) { return int(CellOf(y, m, d) - &form->Calendar[0]); }
};

// Each month page is 42 cells, six rows of seven, starting from Sunday in column 0. Cells before
// day 1 have empty text and Date 0. Days before today cannot be selected.
TEST_F(ScheduleTest, MonthsLaidOutFromToday) {
    TestForm& f = Start(); // today 15 March 2024
    // March 2024 starts on a Friday (column 5).
    const TCalendarStruct& first = f.Calendar[5];
    EXPECT_EQ(first.DayText, "1");
    EXPECT_EQ(first.Date, ui::EncodeDate(2024, 3, 1));
    EXPECT_FALSE(first.Selectable);
    // Index 5 holds the 1st, so 5 + 13 is the 14th and 5 + 14 is the 15th.
    EXPECT_FALSE(f.Calendar[5 + 13].Selectable); // the 14th
    EXPECT_TRUE(f.Calendar[5 + 14].Selectable);  // today
    EXPECT_EQ(f.Calendar[4].DayText, "");
    EXPECT_EQ(f.Calendar[4].Date, 0);
    // The twelfth page is February 2025: it starts on a Saturday, 28 days.
    const TCalendarStruct* feb = &f.Calendar[11 * 42];
    EXPECT_EQ(feb[6].Date, ui::EncodeDate(2025, 2, 1));
    EXPECT_EQ(feb[6 + 27].DayText, "28");
    EXPECT_EQ(feb[6 + 28].DayText, "");
    // March 2024 (31 days from a Friday) reaches the sixth row.
    EXPECT_EQ(f.Calendar[5 + 30].DayText, "31");
    // Grid row 0 is the header, so grid row 6, column 0 maps to (6 - 1) * 7 + 0 = 35.
    EXPECT_EQ(f.CellIndex(0, 6), 35);
    // February 2024 is not in the range, but a leap February is when it is.
    SetNow(2027, 3, 15, 8, 0, 0);
    Start();
    ASSERT_NE(CellOf(2028, 2, 29), nullptr);
}

// A day already past this month is placed but not selectable. Entries before this month or past
// the twelfth page are not placed.
TEST_F(ScheduleTest, LoadPlacesValuesAndDropsOthers) {
    SetNow(2027, 3, 15, 8, 0, 0);
    TestForm& f0 = Start();
    std::string dir = Dir();
    (void)f0;
    fake->lists[dir + "poweroff.qvl"] = {ProgValue(2027, 2, 20, 22, 0), // before this month
                                         ProgValue(2027, 3, 10, 22, 0), // past day this month
                                         ProgValue(2027, 4, 1, 23, 30),
                                         ProgValue(2028, 2, 29, 21, 15), // leap day
                                         ProgValue(2028, 3, 1, 20, 0)};  // beyond twelve months
    fake->lists[dir + "poweron.qvl"] = {ProgValue(2027, 4, 1, 7, 5)};
    TestForm& f = Start();
    const TCalendarStruct* apr1 = CellOf(2027, 4, 1);
    ASSERT_NE(apr1, nullptr);
    EXPECT_TRUE(apr1->PowerOff);
    EXPECT_EQ(apr1->PowerOffText, "23:30");
    EXPECT_EQ(apr1->PowerOffValue, ProgValue(2027, 4, 1, 23, 30));
    EXPECT_TRUE(apr1->PowerOn);
    EXPECT_EQ(apr1->PowerOnText, "07:05");
    EXPECT_TRUE(CellOf(2028, 2, 29)->PowerOff);
    EXPECT_EQ(CellOf(2028, 2, 29)->PowerOffText, "21:15");
    EXPECT_TRUE(CellOf(2027, 3, 10)->PowerOff); // loaded, not selectable
    EXPECT_FALSE(f.IsModified());

    // Saving drops what was not placed and what lies in the past.
    f.txtAutonomia->SetText("9");
    f.btnSalvarClick(nullptr);
    EXPECT_EQ(fake->lists[dir + "poweroff.qvl"],
              (std::vector<TProgDateTime>{ProgValue(2027, 4, 1, 23, 30),
                                          ProgValue(2028, 2, 29, 21, 15)}));
    EXPECT_EQ(fake->lists[dir + "poweron.qvl"],
              (std::vector<TProgDateTime>{ProgValue(2027, 4, 1, 7, 5)}));
}

// When the power-off list cannot be opened, the power-on list is not read either: no power-on
// appears and the log never names it.
TEST_F(ScheduleTest, UnopenablePowerOffListSkipsBoth) {
    TestForm& f0 = Start();
    std::string dir = Dir();
    (void)f0;
    fake->lists[dir + "poweron.qvl"] = {ProgValue(2024, 4, 1, 7, 0)};
    fake->listOpenFails.insert(dir + "poweroff.qvl");
    fake->log.clear();
    Start();
    EXPECT_FALSE(CellOf(2024, 4, 1)->PowerOn);
    for (auto& l : fake->log)
        EXPECT_EQ(l.find("poweron"), std::string::npos) << l;
}

// The text shows hours and minutes; the value keeps the 15 seconds.
TEST_F(ScheduleTest, AddByDateAndByWeekday) {
    TestForm& f = Start();
    f.ask = [](bool& byDate, ui::TDateTime& date, int&, int&, bool& on, ui::TDateTime& onTime,
               bool& off, ui::TDateTime& offTime) {
        byDate = true;
        date = ui::EncodeDate(2024, 4, 2);
        on = false;
        onTime = ui::EncodeTime(7, 0, 0);
        off = true;
        offTime = ui::EncodeTime(22, 30, 15);
        return true;
    };
    f.btnAgendamentoAddClick(nullptr);
    const TCalendarStruct* c = CellOf(2024, 4, 2);
    EXPECT_TRUE(c->PowerOff);
    EXPECT_FALSE(c->PowerOn);
    EXPECT_EQ(c->PowerOffText, "22:30");
    EXPECT_EQ(c->PowerOffValue, ProgValue(2024, 4, 2, 22, 30, 15));
    EXPECT_TRUE(f.btnSalvar->Enabled());

    // Only a power-on for the same day removes its power-off.
    f.SetDaySchedule(false, true, ui::EncodeDate(2024, 4, 2) + 0.5, 0, ui::EncodeTime(6, 0, 0));
    EXPECT_FALSE(c->PowerOff);
    EXPECT_TRUE(c->PowerOn);
    // A date after the twelfth month changes nothing.
    TCalendarAno before = f.Calendar;
    // 10 March 2025 lies past the February 2025 page.
    f.SetDaySchedule(true, true, ui::EncodeDate(2025, 3, 10), 0, 0);
    for (size_t i = 0; i < before.size(); ++i)
        ASSERT_EQ(before[i].PowerOff, f.Calendar[i].PowerOff);

    // Every Monday of every month, each in its year.
    f.ask = [](bool& byDate, ui::TDateTime&, int& weekDay, int& month, bool& on, ui::TDateTime&,
               bool& off, ui::TDateTime& offTime) {
        byDate = false;
        weekDay = 2;
        month = 0;
        on = false;
        off = true;
        offTime = ui::EncodeTime(23, 0, 0);
        return true;
    };
    f.btnAgendamentoAddClick(nullptr);
    int mondays = 0;
    for (auto& cell : f.Calendar) {
        if (cell.Date == 0) continue;
        bool monday = ui::WeekDay(cell.Date) == 1;
        EXPECT_EQ(cell.PowerOff, monday) << cell.DayText;
        mondays += monday;
    }
    EXPECT_EQ(mondays, 52); // 18 March 2024 to 24 February 2025, and 4 and 11 March
    EXPECT_TRUE(CellOf(2025, 1, 6)->PowerOff);
    EXPECT_TRUE(CellOf(2024, 3, 4)->PowerOff);
    EXPECT_FALSE(CellOf(2024, 3, 4)->Selectable);

    // Past Mondays are flagged but never written.
    f.btnSalvarClick(nullptr);
    auto& offList = fake->lists[Dir() + "poweroff.qvl"];
    ASSERT_EQ(offList.size(), 50u);
    EXPECT_EQ(offList.front(), ProgValue(2024, 3, 18, 23, 0));
    EXPECT_EQ(offList.back(), ProgValue(2025, 2, 24, 23, 0));
}

TEST_F(ScheduleTest, AddCancelledChangesNothing) {
    TestForm& f = Start();
    // With ask cleared, the add makes no change, so the form stays unmodified.
    f.ask = nullptr;
    f.btnAgendamentoAddClick(nullptr);
    EXPECT_FALSE(f.IsModified());
}

TEST_F(ScheduleTest, MarkRemoveAndClear) {
    TestForm& f = Start();
    f.SetDaySchedule(true, true, ui::EncodeDate(2024, 3, 20), ui::EncodeTime(22, 0, 0),
                     ui::EncodeTime(6, 0, 0));
    f.SetDaySchedule(true, false, ui::EncodeDate(2024, 3, 21), ui::EncodeTime(22, 0, 0), 0);
    f.SetDaySchedule(true, false, ui::EncodeDate(2024, 3, 5), ui::EncodeTime(22, 0, 0), 0); // past

    // With nothing marked, Remove shows a stop box and asks nothing.
    f.btnAgendamentoRemoverClick(nullptr);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, "S962");
    EXPECT_EQ(f.boxes[0].flags, unsigned(ui::MB_ICONSTOP_ | ui::MB_SYSTEMMODAL_));

    // 20 March 2024 is a Wednesday in week row 4; the 5th is past: no mark.
    bool can = true;
    // Grid (3, 4) maps to index (4 - 1) * 7 + 3 = 24 = 5 + 19, the 20th. Grid (2, 2) maps to index
    // 9, the 5th, which is past.
    f.grdCalendarioSelectCell(nullptr, 3, 4, can);
    EXPECT_TRUE(CellOf(2024, 3, 20)->Marked);
    f.grdCalendarioSelectCell(nullptr, 2, 2, can);
    EXPECT_FALSE(CellOf(2024, 3, 5)->Marked);

    // No keeps the marked schedule. Yes clears both flags and the mark of the marked day only,
    // leaving the 21st as it was.
    f.answers = {ui::ID_NO};
    f.btnAgendamentoRemoverClick(nullptr);
    EXPECT_TRUE(CellOf(2024, 3, 20)->PowerOff);
    f.answers = {ui::ID_YES};
    f.btnAgendamentoRemoverClick(nullptr);
    EXPECT_EQ(f.boxes.back().text, "S963");
    EXPECT_FALSE(CellOf(2024, 3, 20)->PowerOff);
    EXPECT_FALSE(CellOf(2024, 3, 20)->PowerOn);
    EXPECT_FALSE(CellOf(2024, 3, 20)->Marked);
    EXPECT_TRUE(CellOf(2024, 3, 21)->PowerOff);

    f.answers = {ui::ID_YES};
    // Clearing empties every day. The loaded lists were empty, so the form is unmodified again.
    f.btnAgendamentoLimparClick(nullptr);
    EXPECT_EQ(f.boxes.back().text, "S965");
    EXPECT_EQ(f.boxes.back().caption, "S964");
    for (auto& c : f.Calendar)
        EXPECT_FALSE(c.PowerOff || c.PowerOn);
    EXPECT_FALSE(f.IsModified()); // back to the empty lists loaded
}

// Forty-nine texts: the header row plus six rows of seven. The header is white on grey near the
// cell's corner. The marked day is white on navy, the scheduled 21st black on white, and the
// unselectable 1st on silver. Day numbers are drawn from the cell's middle and top, all in bold.
TEST_F(ScheduleTest, PaintingAndHints) {
    TestForm& f = Start();
    f.SetDaySchedule(true, true, ui::EncodeDate(2024, 3, 20), ui::EncodeTime(22, 0, 0),
                     ui::EncodeTime(6, 5, 0));
    bool can = true;
    f.grdCalendarioSelectCell(nullptr, 3, 4, can); // mark the 20th
    f.SetDaySchedule(true, false, ui::EncodeDate(2024, 3, 21), ui::EncodeTime(21, 0, 0), 0);

    RecordingCanvas canvas;
    f.grdCalendario->Paint(canvas);
    ASSERT_EQ(canvas.texts.size(), 49u);
    EXPECT_EQ(canvas.texts[0].text, "S613");
    EXPECT_EQ(canvas.texts[0].brush, ui::clGray);
    EXPECT_EQ(canvas.texts[0].font, ui::clWhite);
    ui::Rect r0 = f.grdCalendario->CellRect(0, 0);
    EXPECT_EQ(canvas.texts[0].x, r0.Left + 2);
    EXPECT_EQ(canvas.texts[0].y, r0.Top + 2);
    auto at = [&](int col, int row) { return canvas.texts[size_t(row * 7 + col)]; };
    EXPECT_EQ(at(3, 4).text, "20");
    EXPECT_EQ(at(3, 4).brush, ui::clNavy);
    EXPECT_EQ(at(3, 4).font, ui::clWhite);
    EXPECT_EQ(at(4, 4).brush, ui::clWhite);
    EXPECT_EQ(at(4, 4).font, ui::clBlack);
    EXPECT_EQ(at(5, 1).text, "1");
    EXPECT_EQ(at(5, 1).brush, ui::clSilver);
    ui::Rect r = f.grdCalendario->CellRect(3, 4);
    EXPECT_EQ(at(3, 4).x, r.Left + r.Width() / 2);
    EXPECT_EQ(at(3, 4).y, r.Top);
    for (auto& t : canvas.texts)
        EXPECT_TRUE(t.bold);

    // Hints: two lines, power-off first; empty elsewhere and outside the days.
    ui::Rect c = f.grdCalendario->CellRect(3, 4);
    f.grdCalendarioMouseMove(nullptr, c.Left + 3, c.Top + 3);
    EXPECT_EQ(f.grdCalendario->Hint(), "S957: 22:00\r\nS956: 06:05");
    EXPECT_EQ(f.LastHintRow, 4);
    EXPECT_EQ(f.LastHintCol, 3);
    // The cell's last pixel still belongs to it; cell 0 starts at the corner.
    f.grdCalendarioMouseMove(nullptr, c.Right - 1, c.Bottom - 1);
    EXPECT_EQ(f.LastHintCol, 3);
    EXPECT_EQ(f.LastHintRow, 4);
    EXPECT_EQ(r0.Left, 0);
    EXPECT_EQ(r0.Top, 0);
    EXPECT_EQ(r0.Width(), 35);
    EXPECT_EQ(r0.Height(), 18);
    ui::Rect d = f.grdCalendario->CellRect(4, 4);
    f.grdCalendarioMouseMove(nullptr, d.Left + 3, d.Top + 3);
    EXPECT_EQ(f.grdCalendario->Hint(), "S957: 21:00");
    ui::Rect h = f.grdCalendario->CellRect(1, 0);
    f.grdCalendarioMouseMove(nullptr, h.Left + 3, h.Top + 3);
    EXPECT_EQ(f.grdCalendario->Hint(), "");
    EXPECT_EQ(f.LastHintRow, 4); // the header row stores nothing
}

} // namespace
