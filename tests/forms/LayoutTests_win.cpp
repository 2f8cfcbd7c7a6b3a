// LayoutTests_win: every caption fits in every language
//
// The main window and the add-schedule dialog in each language of the
// shipped library, with their native windows: each caption, measured with
// the font its window really uses, fits inside its control, and no two
// visible controls of one parent overlap, so no caption is cut or runs into
// its neighbour.
#include "configurator/forms/uAddProg.h"
#include "tests/forms/FormFixture.h"

#include <windows.h>

#include <sstream>

namespace {

HWND H(ui::Control* c) {
    return c->GetPeer() ? (HWND)c->GetPeer()->Handle() : nullptr;
}

// The size text takes in the control's font: on one line, or wrapped at
// width.
SIZE TextSize(HWND h, const std::string& text, int width, bool wrap) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(h, WM_GETFONT, 0, 0));
    RECT r = {0, 0, width, 0};
    DrawTextA(dc, text.c_str(), int(text.size()), &r,
              DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Shown once its window and its page are: hidden controls (and their
// children) do not count; pages not selected and the window not yet shown
// do.
bool Shown(ui::Control* c) {
    for (; c; c = c->Parent()) {
        const std::string kind = c->Kind();
        if (!c->Visible() && kind != "TabSheet" && kind != "Form") return false;
    }
    return true;
}

// What does not fit, one line per control; empty when all fits.
std::string CaptionsThatDoNotFit(ui::Form& form) {
    std::ostringstream out;
    const int box = GetSystemMetrics(SM_CXMENUCHECK) + 6; // check mark and gap
    const int arrow = GetSystemMetrics(SM_CXVSCROLL);
    for (auto& owned : form.Components()) {
        ui::Control* c = owned.get();
        HWND h = H(c);
        if (!h || !Shown(c)) continue;
        const std::string kind = c->Kind();
        auto check = [&](const std::string& text, int room, int height, bool wrap) {
            if (text.empty()) return;
            SIZE s = TextSize(h, text, room, wrap);
            if (s.cx > room || s.cy > height)
                out << c->Name() << " \"" << text << "\": needs " << s.cx << "x" << s.cy << ", has "
                    << room << "x" << height << "\n";
        };
        if (kind == "Label") {
            check(c->Text(), c->Width(), c->Height() + 2, false);
        } else if (kind == "CheckBox" || kind == "RadioButton") {
            auto* cb = dynamic_cast<ui::CheckBox*>(c);
            bool wrap = cb && cb->WordWrap;
            check(c->Text(), c->Width() - box, wrap ? c->Height() : c->Height() + 2, wrap);
        } else if (kind == "Button") {
            check(c->Text(), c->Width() - 8, c->Height(), false);
        } else if (kind == "GroupBox") {
            check(c->Text(), c->Width() - 16, c->Height(), false);
        } else if (kind == "ComboBox") {
            for (const std::string& item : static_cast<ui::ComboBox*>(c)->Items())
                check(item, c->Width() - arrow - 8, c->Height(), false);
        }
    }
    return out.str();
}

bool Overlap(const ui::Control* a, const ui::Control* b) {
    return a->Left() < b->Left() + b->Width() && b->Left() < a->Left() + a->Width() &&
           a->Top() < b->Top() + b->Height() && b->Top() < a->Top() + a->Height();
}

// Visible controls of one parent whose bounds overlap.
std::string OverlappingControls(ui::Form& form) {
    std::ostringstream out;
    auto& all = form.Components();
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t k = i + 1; k < all.size(); ++k) {
            ui::Control *a = all[i].get(), *b = all[k].get();
            if (a->Parent() != b->Parent() || !Shown(a) || !Shown(b)) continue;
            // Tab sheets share their page control's area by design.
            if (std::string(a->Kind()) == "TabSheet") continue;
            if (Overlap(a, b)) out << a->Name() << " overlaps " << b->Name() << "\n";
        }
    return out.str();
}

// The area a container's children may take, in its own coordinates: a
// group box's frame runs through the middle of its caption line (also when
// it has no caption), and a captioned group's controls start below it.
ui::Rect Room(ui::Control* parent, int textHeight) {
    const std::string kind = parent->Kind();
    if (kind == "Form") {
        auto* f = static_cast<ui::Form*>(parent);
        return ui::Rect{0, 0, f->ClientWidth(), f->ClientHeight()};
    }
    if (kind == "TabSheet") {
        ui::Rect r = static_cast<ui::TabSheet*>(parent)->Pages()->DisplayRect();
        return ui::Rect{0, 0, r.Width(), r.Height()};
    }
    if (kind == "GroupBox") {
        int top = parent->Text().empty() ? textHeight / 2 + 3 : textHeight + 1;
        return ui::Rect{2, top, parent->Width() - 2, parent->Height() - 2};
    }
    return ui::Rect{0, 0, parent->Width(), parent->Height()};
}

// Visible controls that reach outside the room of their container.
std::string ControlsOutsideTheirRoom(ui::Form& form, int textHeight) {
    std::ostringstream out;
    for (auto& owned : form.Components()) {
        ui::Control* c = owned.get();
        if (!Shown(c) || std::string(c->Kind()) == "TabSheet") continue;
        ui::Control* parent = c->Parent() ? c->Parent() : &form;
        ui::Rect room = Room(parent, textHeight);
        if (c->Left() < room.Left || c->Top() < room.Top || c->Left() + c->Width() > room.Right ||
            c->Top() + c->Height() > room.Bottom)
            out << c->Name() << " leaves " << parent->Name() << "\n";
    }
    return out.str();
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool loaded = LoadCvxCfg();
        static TCvxCfgApi real = CvxCfg;
        ASSERT_TRUE(loaded);
        CvxCfg = real;
        ui::Application::Initialize();
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        dir = std::string(tmp) + "cvxlayout" + std::to_string(GetCurrentProcessId()) + "\\";
    }
    std::string dir;
};

TEST_F(LayoutTest, EveryCaptionFitsInEveryLanguage) {
    TCvxHandle first = CvxCfg.OpenLang(0);
    ASSERT_NE(first, nullptr);
    const int languages = CvxCfg.GetLangCount(first);
    CvxCfg.CloseLang(first);
    ASSERT_EQ(languages, 3);
    for (int lang = 0; lang < languages; ++lang) {
        SCOPED_TRACE("language " + std::to_string(lang));
        TestForm f;
        // Remote mode shows every page; the settings directory does not exist.
        ASSERT_TRUE(f.FormCreate({"host", "1", "2", dir}));
        f.CloseLanguage();
        f.LangHandle = CvxCfg.OpenLang(lang);
        ASSERT_NE(f.LangHandle, nullptr);
        f.ApplyLanguage();
        f.chkPopup->SetChecked(true);
        f.CreateHandle();
        EXPECT_EQ(CaptionsThatDoNotFit(f), "");
        EXPECT_EQ(OverlappingControls(f), "");
        const int textHeight = TextSize(H(f.lblInfo), "Ag", 100, false).cy;
        EXPECT_EQ(ControlsOutsideTheirRoom(f, textHeight), "");

        TdlgAddAgendamento dlg;
        dlg.LangHandle = f.LangHandle;
        dlg.ApplyLanguage();
        dlg.CreateHandle();
        EXPECT_EQ(CaptionsThatDoNotFit(dlg), "");
        EXPECT_EQ(OverlappingControls(dlg), "");
        EXPECT_EQ(ControlsOutsideTheirRoom(dlg, textHeight), "");
        f.FormDestroy();
    }
}

} // namespace
