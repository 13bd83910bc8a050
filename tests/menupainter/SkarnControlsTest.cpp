// Standard controls painted flat: which controls a painter chooses, what each message of a
// subclassed control repaints or changes, giving controls back (painter off, painter or control
// freed, Ctl3D changed), handing them to another painter, the colours each control kind is drawn
// in, and a sheet of every kind in every state.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "menupainter/Skarn.h"
#include "platform/classlib/Buttons.h"
#include "platform/classlib/ComCtrls.h"
#include "platform/classlib/CommonCtrls.h"
#include "platform/classlib/EditCtrls.h"
#include "platform/classlib/ExtCtrls.h"
#include "platform/classlib/Forms.h"
#include "platform/classlib/Mask.h"
#include "platform/classlib/StdCtrls.h"
#include "platform/winapi/Gdi.h"
#include "platform/winapi/WinBackendInterface.h"
#include "platform/winapi/WinButton.h"
#include "tests/support/FormFixture.h"
#include "tests/support/Png.h"
#include "tests/support/TestSupport.h"

// Classes of the names the choosing rules know from other class libraries.
class TBitBtn : public TButton {
    // The choosing rules go by this class's name. The first test expects a control of this class
    // to be taken as xcBitBtn, though the class derives from TButton.
    KOV_CLASS(TBitBtn, TButton)
public:
    explicit TBitBtn(TComponent* owner) : TButton(owner) {}
};
class TDBEdit : public TCustomEdit {
    // The first test expects a control of this class to be taken by xcMaskEdit, like a mask edit,
    // and by no other member.
    KOV_CLASS(TDBEdit, TCustomEdit)
public:
    explicit TDBEdit(TComponent* owner) : TCustomEdit(owner) {}
};
class TDBNavigator : public TCustomPanel {
    // The first test expects this panel-derived class to be taken by xcButton and by no other
    // member.
    KOV_CLASS(TDBNavigator, TCustomPanel)
public:
    explicit TDBNavigator(TComponent* owner) : TCustomPanel(owner) {}
};
class TDBCtrlPanel : public TCustomControl {
    KOV_CLASS(TDBCtrlPanel, TCustomControl)
public:
    // csAcceptsControls lets the container test place a button inside it. That test expects the
    // class to count as an xccFrame container.
    explicit TDBCtrlPanel(TComponent* owner) : TCustomControl(owner) { FControlStyle.Include(csAcceptsControls); }
};
class TybTabSheet : public TCustomControl {
    KOV_CLASS(TybTabSheet, TCustomControl)
public:
    // Takes child controls like the frame class above. The container test expects this class name
    // to count as xccTabSheet.
    explicit TybTabSheet(TComponent* owner) : TCustomControl(owner) { FControlStyle.Include(csAcceptsControls); }
};

// A form without a definition that the application can make its main form.
class TPlainForm : public TForm {
    KOV_CLASS(TPlainForm, TForm)
public:
    // Uses the TCreateNew constructor, so no form definition is read. This lets App->CreateForm
    // build it in the main-form test.
    explicit TPlainForm(TComponent* owner) : TForm(owner, TCreateNew{}) {}
};

namespace {

// The owner is the parent itself when the parent is a form, and otherwise the parent's owner. For
// Place<TButton>(panel, ...) with the panel placed on Form, the owner is Form, so every placed
// control belongs to the form whatever its parent.
template <class T> T* Place(TWinControl* parent, Integer x, Integer y, Integer w, Integer h) {
    // Owned by the parent's form, as a window definition makes it.
    TComponent* owner = dynamic_cast<TCustomForm*>(parent) ? parent : parent->GetOwner();
    auto* c = new T(owner);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    return c;
}

// True when any painter has a subclass object registered for the control. Tests use it to ask
// whether a control is currently painted flat.
bool Subclassed(TControl* c) { return TControlSubClass::Find(c) != nullptr; }

// The control's own WndProc bound as a method. When WindowProc equals this, the control's own
// procedure is back in place with no subclass object in front of it.
TWndMethod OwnProc(TControl* c) { return MakeEvent(c, &TControl::WndProc); }

// Builds on TFormFixture, which supplies Form and App. The helpers read pixels from the shown
// form's window image.
class SkarnControlsTest : public testsupport::TFormFixture {
protected:
    void SetUp() override {
        TFormFixture::SetUp();
        // A fixed size large enough for every control the tests place, so every pixel read falls
        // inside the form's window.
        Form->SetBounds(40, 40, 640, 420);
    }
    // An active painter of the form choosing the given kinds inside the given containers.
    TSkarn* Painter(TXPControls controls = AllXPControls(), TXPContainers containers = AllXPContainers(),
                    TCustomForm* form = nullptr) {
        // Kinds and containers are set before SetActive(true), so activation walks the form with
        // the final choice. When no form is given, the painter belongs to the fixture's Form.
        auto* p = new TSkarn(form ? form : Form);
        p->SetXPControls(controls);
        p->SetXPContainers(containers);
        p->SetActive(true);
        return p;
    }
    void Show() {
        Form->Show();
        // Dispatches the pending show and paint messages before a test reads pixels or subclass
        // state.
        App->ProcessMessages();
    }
    // A pixel of the shown form's image, at a point of the control: of its whole window for a
    // control with a window, of its rectangle otherwise.
    COLORREF At(TControl* c, int x, int y) {
        // Rows of the surface are indexed from the form window's top-left corner, so a screen
        // point is shifted by that corner. Example: form window at (40,40), edit window at
        // (60,80), so At(edit, 0, 10) reads row 50, column 20.
        HWND top = Form->GetHandle();
        GdiSurface s;
        EXPECT_TRUE(WinGetSurface(top, s));
        RECT frame{};
        GetWindowRect(top, &frame);
        POINT p{};
        if (auto* w = dynamic_cast<TWinControl*>(c)) {
            RECT r{};
            GetWindowRect(w->GetHandle(), &r);
            p = POINT{r.left + x, r.top + y};
        } else {
            // A control without a window has its left and top in its parent's client coordinates,
            // so the point is turned into screen coordinates through the parent.
            p = c->GetParent()->ClientToScreen(POINT{c->GetLeft() + x, c->GetTop() + y});
        }
        // The mask keeps the low three bytes of the pixel before it is turned into a COLORREF.
        return GdiPixelToColor(s.Row(p.y - frame.top)[p.x - frame.left] & 0xFFFFFF);
    }
    // Marks the window's top-left pixel, to see whether a message paints the frame again.
    static void Mark(TWinControl* c) {
        // A window DC reaches the non-client area, so pixel (0,0) is the outer corner of the
        // control's frame. If the corner is still fuchsia after a message, the frame was not
        // painted again.
        HDC dc = GetWindowDC(c->GetHandle());
        SetPixel(dc, 0, 0, COLORREF(clFuchsia));
        ReleaseDC(c->GetHandle(), dc);
    }
    static COLORREF Corner(TWinControl* c) {
        // Reads the same corner pixel that Mark sets, through a window DC as well.
        HDC dc = GetWindowDC(c->GetHandle());
        const COLORREF color = GetPixel(dc, 0, 0);
        ReleaseDC(c->GetHandle(), dc);
        return color;
    }
    // Turns system colour constants such as clBtnFace into plain RGB, so they compare with pixels
    // read back.
    static COLORREF Rgb(TColor c) { return COLORREF(ColorToRGB(c)); }
};

// ---- Choosing ----------------------------------------------------------------------------------------

TEST_F(SkarnControlsTest, EachKindIsChosenByItsOwnMemberOnly) {
    struct Case {
        const char* Name;
        std::function<TControl*()> Make;
        TXPControl Kind;
    };
    // Each row pairs a control maker with the one member expected to choose it. The class-name
    // rows show borrowed names: TDBEdit maps to the mask-edit member, TDBNavigator to the button
    // member.
    const std::vector<Case> cases = {
        {"combo box", [&] { return Place<TComboBox>(Form, 8, 8, 120, 22); }, xcCombo},
        {"edit", [&] { return Place<TEdit>(Form, 8, 8, 120, 22); }, xcEdit},
        {"mask edit", [&] { return Place<TMaskEdit>(Form, 8, 8, 120, 22); }, xcMaskEdit},
        {"class named TDBEdit", [&] { return Place<TDBEdit>(Form, 8, 8, 120, 22); }, xcMaskEdit},
        {"memo", [&] { return Place<TMemo>(Form, 8, 8, 120, 60); }, xcMemo},
        {"check box", [&] { return Place<TCheckBox>(Form, 8, 8, 120, 20); }, xcCheckBox},
        {"radio button", [&] { return Place<TRadioButton>(Form, 8, 8, 120, 20); }, xcRadioButton},
        {"class named TBitBtn", [&] { return Place<TBitBtn>(Form, 8, 8, 80, 26); }, xcBitBtn},
        {"button", [&] { return Place<TButton>(Form, 8, 8, 80, 26); }, xcButton},
        {"class named TDBNavigator", [&] { return Place<TDBNavigator>(Form, 8, 8, 120, 26); }, xcButton},
        {"up-down", [&] { return Place<TUpDown>(Form, 8, 8, 16, 24); }, xcUpDown},
        {"speed button", [&] { return Place<TSpeedButton>(Form, 8, 8, 26, 26); }, xcSpeedButton},
        {"panel", [&] { return Place<TPanel>(Form, 8, 8, 120, 60); }, xcPanel},
        {"group box", [&] { return Place<TGroupBox>(Form, 8, 8, 120, 60); }, xcGroupBox},
        {"list box", [&] { return Place<TListBox>(Form, 8, 8, 120, 60); }, xcListBox},
        {"tree view", [&] { return Place<TTreeView>(Form, 8, 8, 120, 60); }, xcTreeView},
        {"progress bar", [&] { return Place<TProgressBar>(Form, 8, 8, 120, 16); }, xcProgressBar},
    };
    // For each row, the control exists before the painter, so activation finds it. A painter of
    // that kind alone must take it, and a painter of every other kind must leave it alone.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TControl* control = k.Make();
        TSkarn* only = Painter(TXPControls{k.Kind});
        EXPECT_TRUE(Subclassed(control));
        // The object's painter is the one just made, not an earlier painter from a previous row.
        EXPECT_EQ(TControlSubClass::Find(control)->GetPainter(), only);
        // Freeing the painter must remove its object and put the control's own procedure back.
        delete only;
        EXPECT_FALSE(Subclassed(control));
        EXPECT_TRUE(control->WindowProc == OwnProc(control));

        TXPControls others = AllXPControls();
        others.Exclude(k.Kind);
        // A painter of every other kind taking the control would mean two members choose it.
        TSkarn* rest = Painter(others);
        EXPECT_FALSE(Subclassed(control));
        delete rest;
        // The control is freed after the painters, so the next row starts with an empty form.
        delete control;
    }
}

TEST_F(SkarnControlsTest, TheParentMustBeAChosenContainerAndNothingTaggedSkip) {
    struct Case {
        const char* Name;
        TWinControl* Parent;
        TXPContainer Kind;
    };
    // One of each container class. Every case places a fresh button inside one of them.
    auto* panel = Place<TPanel>(Form, 0, 0, 200, 100);
    auto* group = Place<TGroupBox>(Form, 0, 100, 200, 100);
    auto* scroll = Place<TScrollBox>(Form, 200, 0, 200, 100);
    auto* bar = Place<TToolBar>(Form, 200, 100, 200, 40);
    auto* frame = Place<TDBCtrlPanel>(Form, 0, 200, 200, 100);
    auto* sheet = Place<TybTabSheet>(Form, 200, 200, 200, 100);
    for (const Case& k : std::vector<Case>{{"form", Form, xccForm},
                                           {"panel", panel, xccPanel},
                                           {"group box", group, xccGroupBox},
                                           {"scroll box", scroll, xccScrollBox},
                                           {"tool bar", bar, xccToolbar},
                                           {"class named TDBCtrlPanel", frame, xccFrame},
                                           {"class named TybTabSheet", sheet, xccTabSheet}}) {
        SCOPED_TRACE(k.Name);
        auto* button = Place<TButton>(k.Parent, 4, 4, 60, 24);
        // A painter of buttons limited to this one container must take a button placed in it.
        TSkarn* only = Painter(TXPControls{xcButton}, TXPContainers{k.Kind});
        EXPECT_TRUE(Subclassed(button));
        delete only;
        TXPContainers others = AllXPContainers();
        others.Exclude(k.Kind);
        // A painter of every other container must skip the button, showing the parent's own kind
        // is what decides.
        TSkarn* rest = Painter(TXPControls{xcButton}, others);
        EXPECT_FALSE(Subclassed(button));
        delete rest;
        delete button;
    }

    // Tag 999 on the control or on its parent keeps it out; a form owned by the painter's form
    // is walked too.
    auto* tagged = Place<TButton>(Form, 300, 300, 60, 24);
    // Tagged directly. The panel tag just below covers the case of a tagged parent.
    tagged->SetTag(999);
    panel->SetTag(999);
    auto* inTaggedPanel = Place<TButton>(panel, 4, 4, 60, 24);
    // Owned by Form but shown as a form of its own. The expectation below shows the painter also
    // walks forms its form owns.
    TForm* owned = TForm::CreateNew(Form);
    auto* onOwned = Place<TButton>(owned, 4, 4, 60, 24);
    auto* plain = Place<TButton>(Form, 400, 300, 60, 24);
    // Uses every container kind, so only the tags can keep the buttons out.
    TSkarn* painter = Painter(TXPControls{xcButton});
    EXPECT_FALSE(Subclassed(tagged));
    EXPECT_FALSE(Subclassed(inTaggedPanel));
    EXPECT_TRUE(Subclassed(onOwned));
    EXPECT_TRUE(Subclassed(plain));
    // Activating again makes no second object.
    painter->SetOverrideOwnerDraw(true);
    // Two objects are expected: the owned form's button and the plain one. The tagged button and
    // the button in the tagged panel have none, and the activation above added no duplicates.
    EXPECT_EQ(painter->SubClasses().size(), 2u);
}

TEST_F(SkarnControlsTest, ChangingTheChoiceWhileActiveGivesTheOldControlsBackFirst) {
    auto* button = Place<TButton>(Form, 8, 8, 80, 26);
    auto* box = Place<TCheckBox>(Form, 8, 40, 120, 20);
    auto* edit = Place<TEdit>(Form, 8, 70, 120, 22);
    Show();
    TSkarn* painter = Painter(TXPControls{xcButton, xcEdit});
    // Painting the edit is what switches its Ctl3D off, so the form is updated before the check.
    UpdateWindow(Form->GetHandle());
    ASSERT_TRUE(Subclassed(button) && Subclassed(edit));
    EXPECT_FALSE(edit->GetCtl3D()); // switched off by its painting

    // Changing the kinds while active first gives back the button and the edit, which restores the
    // edit's Ctl3D. Only then is the check box, a newly chosen kind, taken.
    painter->SetXPControls(TXPControls{xcCheckBox});
    EXPECT_FALSE(Subclassed(button));
    EXPECT_FALSE(Subclassed(edit));
    EXPECT_TRUE(edit->GetCtl3D());
    EXPECT_TRUE(button->WindowProc == OwnProc(button));
    EXPECT_TRUE(Subclassed(box));

    // With only panels as containers, the check box on the form is no longer in a chosen parent.
    // No object is left.
    painter->SetXPContainers(TXPContainers{xccPanel});
    EXPECT_FALSE(Subclassed(box));
    EXPECT_TRUE(painter->SubClasses().empty());
}

// ---- Messages ----------------------------------------------------------------------------------------

TEST_F(SkarnControlsTest, MessagesRepaintAndChangeStateAsTheTableSays) {
    Show();
    TSkarn* painter = Painter(TXPControls{xcEdit});
    // The two frame colours the edit can show. The corner check below expects one of these when
    // the frame was repainted.
    const COLORREF hotFrame = Rgb(LightenColor(clHighlight, 60));
    const COLORREF plainFrame = Rgb(DarkenColor(clBtnFace, 60));
    struct Msg {
        UINT Id;
        WPARAM W;
    };
    // Before holds messages that set up state before the marked corner. Painted says whether Sent
    // repaints the frame, and the flags give the subclass state after Sent.
    struct Row {
        const char* Name;
        std::vector<Msg> Before;
        Msg Sent;
        bool Painted;
        bool Hot;
        bool Recreated;
        bool MouseDown;
        bool SpaceDown;
    };
    // Shared messages. Example row: after one space down, a second space down leaves the corner
    // fuchsia yet SpaceDown stays true. After a move sets Recreated, WM_PAINT clears it and paints
    // the frame.
    const Msg enter{CM_MOUSEENTER, 0}, space{WM_KEYDOWN, VK_SPACE}, moved{WM_WINDOWPOSCHANGED, 0};
    for (const Row& r : std::vector<Row>{
             {"focus given", {}, {WM_SETFOCUS, 0}, true, true, false, false, false},
             {"focus taken", {enter}, {WM_KILLFOCUS, 0}, true, false, false, false, false},
             {"mouse enters", {}, enter, true, true, false, false, false},
             {"mouse leaves", {enter}, {CM_MOUSELEAVE, 0}, true, false, false, false, false},
             {"exit", {enter}, {CM_EXIT, 0}, true, false, false, false, false},
             {"text changed", {}, {CM_TEXTCHANGED, 0}, true, false, false, false, false},
             {"focus changed", {}, {CM_FOCUSCHANGED, 0}, true, false, false, false, false},
             {"parent colour changed", {}, {CM_PARENTCOLORCHANGED, 0}, true, false, false, false, false},
             {"enabled changed, still enabled", {enter}, {CM_ENABLEDCHANGED, 0}, true, true, false, false, false},
             {"check set", {enter}, {BM_SETCHECK, 0}, true, false, false, false, false},
             {"check read", {enter}, {BM_GETCHECK, 0}, true, false, false, false, false},
             {"state set", {enter}, {BM_SETSTATE, 0}, true, true, false, false, false},
             {"space down", {}, space, true, false, false, false, true},
             {"space down again: painted once", {space}, space, false, false, false, false, true},
             {"space up", {space}, {WM_KEYUP, VK_SPACE}, true, false, false, false, false},
             {"other key", {}, {WM_KEYDOWN, 'A'}, false, false, false, false, false},
             {"mouse moves onto it: entered", {}, {WM_MOUSEMOVE, 0}, true, true, false, false, false},
             {"window moved", {}, moved, false, false, true, false, false},
             {"reflected parent notice", {}, {0xBE10, 0}, false, false, true, false, false},
             {"message 0xB8", {}, {0xB8, 0}, false, false, true, false, false},
             {"paint ends the rebuilding", {moved}, {WM_PAINT, 0}, true, false, false, false, false},
         }) {
        SCOPED_TRACE(r.Name);
        // A fresh edit for each row, so the hot, pressed and rebuilding flags start cleared.
        auto* edit = Place<TEdit>(Form, 20, 20, 150, 24);
        edit->SetCtl3D(false); // as its first painting leaves it
        // Subclasses this one edit directly, without walking the form.
        painter->ActivateComponent(edit, true, false);
        TControlSubClass* sub = TControlSubClass::Find(edit);
        ASSERT_NE(sub, nullptr);
        // Creates the window, so the messages below and the corner mark act on a real window.
        edit->GetHandle();
        for (const Msg& m : r.Before)
            edit->Perform(m.Id, m.W, 0);
        Mark(edit);
        edit->Perform(r.Sent.Id, r.Sent.W, 0);
        // The object records the id of the last message it handled, which must be the one just
        // sent.
        EXPECT_EQ(sub->GetLastMessage(), r.Sent.Id);
        EXPECT_EQ(sub->GetHot(), r.Hot);
        EXPECT_EQ(sub->GetRecreated(), r.Recreated);
        EXPECT_EQ(sub->GetMouseDown(), r.MouseDown);
        EXPECT_EQ(sub->GetSpaceDown(), r.SpaceDown);
        // Fuchsia means the frame was not painted. Otherwise the colour tells the hot frame from
        // the plain one.
        EXPECT_EQ(Corner(edit), r.Painted ? (r.Hot ? hotFrame : plainFrame) : COLORREF(clFuchsia));
        delete edit;
    }
    // Each freed edit took its object out of the painter's list.
    EXPECT_TRUE(painter->SubClasses().empty());

    // Disabled: hot off; a disabled control ignores the mouse entering.
    auto* edit = Place<TEdit>(Form, 20, 20, 150, 24);
    painter->ActivateComponent(edit, true, false);
    TControlSubClass* sub = TControlSubClass::Find(edit);
    edit->Perform(CM_MOUSEENTER, 0, 0);
    // Disabling sends CM_ENABLEDCHANGED, the last message recorded, and that clears hot.
    edit->SetEnabled(false);
    EXPECT_FALSE(sub->GetHot());
    EXPECT_EQ(sub->GetLastMessage(), UINT(CM_ENABLEDCHANGED));
    // While disabled, the mouse entering must not make the edit hot again.
    edit->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_FALSE(sub->GetHot());

    // Button presses: the mouse button down and up.
    auto* button = Place<TButton>(Form, 200, 20, 80, 26);
    // Switching the kinds to buttons gives the edit back and takes the button placed just before.
    painter->SetXPControls(TXPControls{xcButton});
    sub = TControlSubClass::Find(button);
    ASSERT_NE(sub, nullptr);
    // Sent straight to the control, so the press does not depend on real mouse input.
    button->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(sub->GetMouseDown());
    button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_FALSE(sub->GetMouseDown());
    // A double click is a second press.
    button->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_TRUE(sub->GetMouseDown());
    button->Perform(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

TEST_F(SkarnControlsTest, AFlatSpeedButtonsPaintIsAnsweredByThePainter) {
    Show();
    auto* flat = Place<TSpeedButton>(Form, 10, 10, 40, 30);
    flat->SetFlat(true);
    auto* raised = Place<TSpeedButton>(Form, 60, 10, 40, 30);
    TSkarn* painter = Painter(TXPControls{xcSpeedButton});
    painter->GetPalette();
    ASSERT_TRUE(Subclassed(flat) && Subclassed(raised));
    // Matches the button size. It is filled fuchsia before each paint, so untouched pixels stay
    // recognisable.
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(40, 30);
    // Sends WM_PAINT with the bitmap's DC as wParam, so the button is drawn into the bitmap. The
    // lambda returns the message's result.
    auto paint = [&](TControl* c) {
        image.GetCanvas()->GetBrush()->SetColor(clFuchsia);
        image.GetCanvas()->FillRect(TRect{0, 0, 40, 30});
        return c->Perform(WM_PAINT, WPARAM(image.GetCanvas()->GetHandle()), 0);
    };
    // The flat one: answered 1, its face the parent's colour (not hot).
    EXPECT_EQ(paint(flat), 1);
    // The centre pixel (20,15). A flat button that is not hot shows the colour of its parent.
    EXPECT_EQ(COLORREF(ColorToRGB(image.GetCanvas()->GetPixels(20, 15))), Rgb(clBtnFace));
    // The mouse over it: invalidated, and its next paint has the hot colour.
    flat->Perform(CM_MOUSEENTER, 0, 0);
    // CM_MOUSEENTER alone sets the hot flag; no real mouse move is needed.
    EXPECT_TRUE(TControlSubClass::Find(flat)->GetHot());
    paint(flat);
    // The hot face comes from the painter's palette, read again after the state changed.
    EXPECT_EQ(COLORREF(ColorToRGB(image.GetCanvas()->GetPixels(20, 15))), Rgb(painter->GetPalette().SelectFace));
    // A button that is not flat paints itself.
    paint(raised);
    // A raised button is not answered by the painter. The pixel only shows that the control drew
    // something over the fuchsia.
    EXPECT_NE(COLORREF(ColorToRGB(image.GetCanvas()->GetPixels(20, 15))), COLORREF(clFuchsia));
}

TEST_F(SkarnControlsTest, ADoubleClickOnACheckBoxTogglesItTwice) {
    auto* box = Place<TCheckBox>(Form, 20, 20, 120, 20);
    box->SetCaption("Check");
    Show();
    TSkarn* painter = Painter(TXPControls{xcCheckBox});
    ASSERT_TRUE(Subclassed(box));
    // Counts OnClick calls made by real mouse input.
    Integer clicks = 0;
    // A local TObject, so that MakeEvent can bind its Click method as the box's OnClick handler.
    struct TCounter : TObject {
        Integer* Count;
        void Click(TObject*) { ++*Count; }
    } counter;
    counter.Count = &clicks;
    box->OnClick = MakeEvent(&counter, &TCounter::Click);
    // A point inside the box near its left side, turned to screen coordinates for real input.
    const POINT at = box->ClientToScreen(POINT{8, 10});
    // Moves the mouse onto the box before the presses.
    WinInputMouseMove(at);
    // Two quick press-and-release pairs through real input. The second press can arrive as a
    // double click. Two clicks are expected, and the box ends unchecked after being toggled twice.
    for (int i = 0; i < 2; ++i) {
        WinInputMouseButton(at, TWinMouseButton::Left, true);
        App->ProcessMessages();
        WinInputMouseButton(at, TWinMouseButton::Left, false);
        App->ProcessMessages();
    }
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(box->GetChecked());
    // The clicks must not have cost the box its object or moved it to another painter.
    EXPECT_EQ(TControlSubClass::Find(box)->GetPainter(), painter);
}

// ---- Giving controls back ----------------------------------------------------------------------------

TEST_F(SkarnControlsTest, Ctl3DChangesKeepTheEditSubclassedAndItsEndFreesTheObject) {
    auto* edit = Place<TEdit>(Form, 20, 20, 150, 24);
    Show();
    TSkarn* painter = Painter(TXPControls{xcEdit});
    UpdateWindow(Form->GetHandle());
    TControlSubClass* sub = TControlSubClass::Find(edit);
    ASSERT_NE(sub, nullptr);
    // The object keeps the edit's Ctl3D from before painting, which was on.
    EXPECT_TRUE(sub->GetSavedCtl3D());
    // Its painting switched the 3-D look off: the window was made again without the edge.
    EXPECT_FALSE(edit->GetCtl3D());
    // With Ctl3D off, the rebuilt window has no WS_EX_CLIENTEDGE.
    EXPECT_EQ(GetWindowLongA(edit->GetHandle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE, 0);
    HWND before = edit->GetHandle();
    // Turning Ctl3D back on makes a new window (the handle changes), yet the same object stays
    // registered.
    edit->SetCtl3D(true);
    EXPECT_EQ(TControlSubClass::Find(edit), sub);
    EXPECT_NE(edit->GetHandle(), before);
    // Painting the new window switches Ctl3D off again, still through the same object.
    UpdateWindow(edit->GetHandle());
    EXPECT_EQ(TControlSubClass::Find(edit), sub);
    EXPECT_FALSE(edit->GetCtl3D());

    // Freeing the edit removes its object from the painter. Find then returns nothing for that
    // pointer.
    delete edit;
    EXPECT_TRUE(painter->SubClasses().empty());
    EXPECT_EQ(TControlSubClass::Find(edit), nullptr);
}

TEST_F(SkarnControlsTest, SwitchingThePainterOffGivesEachControlBackAtItsNextMessage) {
    auto* edit = Place<TEdit>(Form, 20, 20, 150, 24);
    // A single border, so the test can check that giving the edit back keeps the border style.
    edit->SetBorderStyle(bsSingle);
    auto* list = Place<TListBox>(Form, 20, 60, 150, 80);
    auto* button = Place<TButton>(Form, 200, 20, 80, 26);
    Show();
    TSkarn* painter = Painter();
    // Forces every control, frames included, to paint at once, so the painter switches the edit
    // and list to their flat look.
    RedrawWindow(Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ASSERT_TRUE(Subclassed(edit) && Subclassed(list) && Subclassed(button));
    EXPECT_FALSE(edit->GetCtl3D());
    EXPECT_FALSE(list->GetCtl3D());

    // Switching off marks the controls but detaches nothing yet. Each control is given back when
    // its next message arrives.
    painter->SetActive(false);
    EXPECT_TRUE(Subclassed(edit)); // nothing happens before a message
    // The message that triggers the give-back still gets the control's own answer, 0 for an empty
    // edit.
    const LRESULT length = edit->Perform(WM_GETTEXTLENGTH, 0, 0);
    EXPECT_EQ(length, 0); // the control's own answer stands
    EXPECT_FALSE(Subclassed(edit));
    EXPECT_TRUE(edit->GetCtl3D());
    EXPECT_EQ(edit->GetBorderStyle(), bsSingle);
    EXPECT_TRUE(edit->WindowProc == OwnProc(edit));
    // WM_NULL only delivers a message, so the list is given back and its Ctl3D and border return.
    list->Perform(WM_NULL, 0, 0);
    EXPECT_TRUE(list->GetCtl3D());
    EXPECT_EQ(list->GetBorderStyle(), bsSingle);
    button->Perform(WM_NULL, 0, 0);
    // Each control has now had a message, so the painter holds no objects.
    EXPECT_TRUE(painter->SubClasses().empty());
}

// A control given back shows its own look again on the window at once, frame included: what
// the window shows of it is what it showed before it was ever painted flat.
TEST_F(SkarnControlsTest, AControlGivenBackIsRepaintedInItsOwnLook) {
    auto* group = Place<TGroupBox>(Form, 20, 20, 150, 80);
    group->SetCaption("Group");
    auto* panel = Place<TPanel>(Form, 200, 20, 150, 80);
    auto* list = Place<TListBox>(Form, 20, 120, 150, 80);
    list->GetItems()->Add("Item");
    Show();
    const std::vector<TWinControl*> controls = {group, panel, list};
    // Updates the form, then reads every pixel of the control's window rectangle, row by row.
    auto grab = [&](TWinControl* c) {
        UpdateWindow(Form->GetHandle());
        std::vector<COLORREF> pixels;
        for (int y = 0; y < c->GetHeight(); ++y)
            for (int x = 0; x < c->GetWidth(); ++x) pixels.push_back(At(c, x, y));
        return pixels;
    };
    // Counts pixels that differ. Both vectors come from the same control at the same size, so they
    // have equal lengths.
    auto differing = [](const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i) count += a[i] != b[i];
        return count;
    };
    // The controls' own look, read before any painter exists.
    std::vector<std::vector<COLORREF>> own;
    for (TWinControl* c : controls) own.push_back(grab(c));

    TSkarn* painter = Painter();
    RedrawWindow(Form->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(controls[i]->ClassName());
        ASSERT_TRUE(Subclassed(controls[i]));
        // Each control must look different once painted flat, or the comparison after the
        // give-back would prove nothing.
        ASSERT_GT(differing(own[i], grab(controls[i])), 0) << "painted flat";
    }
    painter->SetActive(false);
    // One message each gives the controls back. ProcessMessages then handles the repaint that
    // follows.
    for (TWinControl* c : controls) c->Perform(WM_NULL, 0, 0);
    App->ProcessMessages();
    for (size_t i = 0; i < controls.size(); ++i) {
        SCOPED_TRACE(controls[i]->ClassName());
        EXPECT_FALSE(Subclassed(controls[i]));
        // Every pixel, frame included, must match the look before the painter.
        EXPECT_EQ(0, differing(own[i], grab(controls[i]))) << "pixels still painted flat";
    }
}

// The painter freed while its form's controls live, and a control freed right after a move: each
// control is given back or takes its object with it, and nothing freed is reached (run under the
// address sanitizer).
TEST_F(SkarnControlsTest, FreeingThePainterOrAMovedControlLeavesNothingDangling) {
    auto* edit = Place<TEdit>(Form, 20, 20, 150, 24);
    auto* moved = Place<TButton>(Form, 200, 20, 80, 26);
    auto* speed = Place<TSpeedButton>(Form, 300, 20, 30, 30);
    speed->SetFlat(true);
    Show();
    // Placed after the first Show; the second Show creates and shows its window too.
    auto* behind = Place<TEdit>(Form, 20, 60, 150, 24);
    Show();
    TSkarn* painter = Painter();
    UpdateWindow(Form->GetHandle());
    // Four objects: both edits, the button and the speed button.
    ASSERT_EQ(painter->SubClasses().size(), 4u);
    // An up-down made later puts its own procedure in front of the second edit's.
    auto* upDown = Place<TUpDown>(Form, 172, 60, 16, 24);
    // The up-down, made after the painter, now sits in front of the second edit's subclassed
    // procedure.
    upDown->SetAssociate(behind);

    // Moving the button sends it WM_WINDOWPOSCHANGED, which sets Recreated. The button is then
    // freed while that flag is still set.
    moved->SetBounds(210, 20, 80, 26);
    EXPECT_TRUE(TControlSubClass::Find(moved)->GetRecreated());
    delete moved;
    delete speed;
    // The two edits remain; the up-down made later has no object.
    EXPECT_EQ(painter->SubClasses().size(), 2u);

    // Freeing the painter gives back every control it still holds.
    delete painter;
    EXPECT_FALSE(Subclassed(edit));
    EXPECT_TRUE(edit->WindowProc == OwnProc(edit));
    EXPECT_TRUE(edit->GetCtl3D());
    // A message after the give-back must reach only the edit's own procedure.
    edit->Perform(WM_NULL, 0, 0);
    // The object behind the up-down's procedure stays in the chain and passes messages on.
    EXPECT_FALSE(Subclassed(behind));
    // Setting the position writes "7" into the associated edit through that chain.
    upDown->SetPosition(7);
    EXPECT_EQ(behind->GetText(), "7");
    delete upDown;
    // Once the up-down is gone, the edit still takes and returns text.
    behind->SetText("8");
    EXPECT_EQ(behind->GetText(), "8");
    delete behind;
    // A final paint of the whole form, which must reach no freed control or object.
    UpdateWindow(Form->GetHandle());
}

// ---- Hand-over ---------------------------------------------------------------------------------------

TEST_F(SkarnControlsTest, TheManagerHandsOtherFormsControlsToTheNextPainter) {
    // The painter's own form, a second form with a painter of its own, and a third form the
    // manager paints with the active painter.
    auto* own = Place<TButton>(Form, 10, 10, 80, 26);
    // Two forms owned by nothing. The second gets a painter of its own, and the third gets none.
    TForm* second = TForm::CreateNew(nullptr);
    auto* secondButton = Place<TButton>(second, 10, 10, 80, 26);
    TForm* third = TForm::CreateNew(nullptr);
    auto* thirdButton = Place<TButton>(third, 10, 10, 80, 26);
    auto* thirdEdit = Place<TEdit>(third, 10, 50, 120, 24);

    // Loaded is called on each painter by hand.
    TSkarn* first = Painter(TXPControls{xcButton, xcEdit});
    first->Loaded();
    TSkarn* other = Painter(TXPControls{xcButton, xcEdit}, AllXPContainers(), second);
    other->Loaded();
    // The manager is reached through a global accessor. The first painter is expected to be the
    // active one.
    TSkarnManager* manager = SkarnManager();
    ASSERT_EQ(manager->GetActivePainter(), first);
    // Delivering a message to the application window runs the hook. The hook paints the third
    // form, which has no painter, with the active painter.
    SendMessageA(App->GetHandle(), WM_NULL, 0, 0); // the hook treats the waiting forms
    ASSERT_TRUE(Subclassed(thirdButton) && Subclassed(thirdEdit));
    EXPECT_EQ(TControlSubClass::Find(thirdButton)->GetPainter(), first);
    EXPECT_EQ(TControlSubClass::Find(secondButton)->GetPainter(), other);
    // Saved to check that the hand-over keeps the third button's procedure chain unchanged.
    const TWndMethod previous = TControlSubClass::Find(thirdButton)->GetPreviousWndProc();

    // The active painter goes before its form's controls.
    delete first;
    // Once the active painter is freed, the manager makes the second form's painter active.
    EXPECT_EQ(manager->GetActivePainter(), other);
    TControlSubClass* moved = TControlSubClass::Find(thirdButton);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetPainter(), other);
    // The button's procedure is the object's own handler, and the procedure behind it is the one
    // saved before the hand-over.
    EXPECT_TRUE(thirdButton->WindowProc == TWndMethod(moved, &TControlSubClass::ControlSubClass));
    EXPECT_TRUE(moved->GetPreviousWndProc() == previous);
    // The third form's edit moved to the new painter as well.
    EXPECT_EQ(TControlSubClass::Find(thirdEdit)->GetPainter(), other);
    // The leaving form's own controls are given back.
    EXPECT_FALSE(Subclassed(own));
    // Controls on the freed painter's own form are not handed over but given back.
    EXPECT_TRUE(own->WindowProc == OwnProc(own));
    thirdButton->Perform(CM_MOUSEENTER, 0, 0);
    // The handed-over object still handles messages and turns hot.
    EXPECT_TRUE(moved->GetHot());

    delete third;
    delete second;
    // With the painted forms and their painters freed, the accessor returns no manager.
    EXPECT_EQ(SkarnManager(), nullptr);
}

TEST_F(SkarnControlsTest, WithNoPainterLeftEveryPaintedFormButTheLeavingOneIsGivenBack) {
    TPlainForm* main = nullptr;
    // Created through the application, so this form becomes the main form, as the assertion below
    // checks.
    App->CreateForm(main);
    auto* mainButton = Place<TButton>(main, 10, 10, 80, 26);
    auto* mainPainter = Painter(TXPControls{xcButton}, AllXPContainers(), main);
    auto* ownButton = Place<TButton>(Form, 10, 10, 80, 26);
    TForm* third = TForm::CreateNew(nullptr);
    auto* thirdButton = Place<TButton>(third, 10, 10, 80, 26);
    // Only the main form's painter exists, so it paints the fixture's Form and the third form too.
    // Loaded is called on it before the hook message below.
    mainPainter->Loaded();
    ASSERT_EQ(Application->GetMainForm(), main);
    SendMessageA(App->GetHandle(), WM_NULL, 0, 0);
    ASSERT_TRUE(Subclassed(mainButton) && Subclassed(thirdButton) && Subclassed(ownButton));

    // Disabling subclassing on the only painter leaves the manager with no active painter.
    mainPainter->SetDisableSubclassing(true);
    EXPECT_EQ(SkarnManager()->GetActivePainter(), nullptr);
    // The other painted forms are given back, with their own procedures restored.
    EXPECT_FALSE(Subclassed(thirdButton));
    EXPECT_FALSE(Subclassed(ownButton));
    EXPECT_TRUE(thirdButton->WindowProc == OwnProc(thirdButton));
    // The leaving painter's own form keeps its controls.
    EXPECT_TRUE(Subclassed(mainButton));
    // The manager's list of painted forms ends up empty, although the main form keeps its objects.
    EXPECT_TRUE(SkarnManager()->GetPainted().empty());
    delete third;
}

// ---- Colours -----------------------------------------------------------------------------------------

// One control of every kind on a form of its own colour, painted by a painter choosing them all.
class SkarnControlColorsTest : public SkarnControlsTest {
protected:
    // The form's colour, so frames and faces drawn from the parent's colour can be told apart from
    // system colours.
    static constexpr TColor kParent = TColor(0xC08040);
    void SetUp() override {
        SkarnControlsTest::SetUp();
        Form->SetColor(kParent);
        Combo = Place<TComboBox>(Form, 10, 10, 120, 22);
        Edit = Place<TEdit>(Form, 10, 40, 120, 24);
        Box = Place<TCheckBox>(Form, 10, 70, 120, 20);
        // Allows the grayed state, which one probe sets.
        Box->SetAllowGrayed(true);
        Radio = Place<TRadioButton>(Form, 10, 95, 120, 20);
        Button = Place<TButton>(Form, 10, 120, 80, 26);
        Button->SetCaption("OK");
        Speed = Place<TSpeedButton>(Form, 100, 120, 30, 30);
        Speed->SetFlat(true);
        Speed->SetGroupIndex(1);
        // A group index with all-up allowed lets the probes set the button down and up again.
        Speed->SetAllowAllUp(true);
        UpDown = Place<TUpDown>(Form, 140, 120, 16, 24);
        Panel = Place<TPanel>(Form, 200, 10, 120, 60);
        Group = Place<TGroupBox>(Form, 200, 80, 120, 60);
        Group->SetCaption("Group");
        List = Place<TListBox>(Form, 340, 10, 120, 60);
        Tree = Place<TTreeView>(Form, 340, 80, 120, 60);
        Progress = Place<TProgressBar>(Form, 200, 160, 120, 16);
        Show();
        // A painter choosing every kind in every container, made after all controls exist.
        Xp = Painter();
        Redraw();
        // The edit, list and tree switched to the flat look were made again: paint once more.
        Redraw();
    }
    void Redraw() {
        // Erases and repaints every child, frames included, and finishes before returning, so the
        // pixels read next are current.
        RedrawWindow(Form->GetHandle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    }
    // Sends the enter and leave messages straight to the control, without moving the real mouse.
    static void Enter(TControl* c) { c->Perform(CM_MOUSEENTER, 0, 0); }
    static void Leave(TControl* c) { c->Perform(CM_MOUSELEAVE, 0, 0); }

    TComboBox* Combo = nullptr;
    TEdit* Edit = nullptr;
    TCheckBox* Box = nullptr;
    TRadioButton* Radio = nullptr;
    TButton* Button = nullptr;
    TSpeedButton* Speed = nullptr;
    TUpDown* UpDown = nullptr;
    TPanel* Panel = nullptr;
    TGroupBox* Group = nullptr;
    TListBox* List = nullptr;
    TTreeView* Tree = nullptr;
    TProgressBar* Progress = nullptr;
    TSkarn* Xp = nullptr;
};

TEST_F(SkarnControlColorsTest, EachKindTakesTheFrameAndFaceColoursOfItsState) {
    const TSkarnPalette pal = Xp->GetPalette();
    // Derived colours the expectations use; each is computed from the palette or the form colour.
    const TColor hotFrame = LightenColor(pal.SelectBorder, 60);
    const TColor parentDark = DarkenColor(kParent, 60), parentLight = LightenColor(kParent, 60);
    const TColor face = pal.IconColumn, hotFace = LightenColor(clBtnFace, 40);
    // Setup puts the control in a state, and the form is redrawn. The pixel at X,Y of the control
    // is then compared, and Teardown undoes the state.
    struct Probe {
        const char* Name;
        std::function<void()> Setup, Teardown;
        TControl* Control;
        int X, Y;
        TColor Expected;
    };
    // Used by probes whose state needs no setup or no undoing.
    auto none = [] {};
    const std::vector<Probe> probes = {
        // Combo box: outer ring of the parent, inner frame, drop button.
        {"combo outer ring", none, none, Combo, 0, 10, kParent},
        {"combo frame normal", none, none, Combo, 1, 10, clWindow},
        {"combo button normal", none, none, Combo, 104, 5, face},
        {"combo frame hot", [&] { Enter(Combo); }, [&] { Leave(Combo); }, Combo, 1, 10, pal.SelectBorder},
        {"combo button hot", [&] { Enter(Combo); }, [&] { Leave(Combo); }, Combo, 104, 5, pal.SelectFace},
        // The focus makes a control hot; once the mouse leaves it shows the focus alone.
        {"combo frame focused",
         [&] {
             // Focus makes the combo box hot. After Leave, only the focus remains, so the frame
             // shows the focused colour rather than the hot one.
             Combo->SetFocus();
             Leave(Combo);
         },
         none, Combo, 1, 10, hotFrame},
        {"combo button focused",
         [&] {
             Combo->SetFocus();
             Leave(Combo);
         },
         none, Combo, 104, 5, pal.CheckedFace},
        // Edit: one frame.
        {"edit normal", none, none, Edit, 0, 10, parentDark},
        {"edit hot", [&] { Enter(Edit); }, [&] { Leave(Edit); }, Edit, 0, 10, hotFrame},
        {"edit focused", [&] { Edit->SetFocus(); }, none, Edit, 0, 10, hotFrame},
        {"edit disabled", [&] { Edit->SetEnabled(false); }, [&] { Edit->SetEnabled(true); }, Edit, 0, 10, parentDark},
        // Check box: frame, fill and tick of the box.
        {"check frame normal", none, none, Box, 1, 10, clBtnShadow},
        {"check fill normal", none, none, Box, 3, 5, clWindow},
        {"check frame hot", [&] { Enter(Box); }, [&] { Leave(Box); }, Box, 1, 10, pal.SelectBorder},
        {"check fill hot", [&] { Enter(Box); }, [&] { Leave(Box); }, Box, 3, 5, pal.SelectFace},
        {"check fill focused", [&] { Box->SetFocus(); }, none, Box, 3, 5, pal.SelectFace},
        {"check fill pressed",
         [&] {
             Box->SetFocus();
             Box->Perform(WM_KEYDOWN, VK_SPACE, 0);
         },
         [&] { Box->Perform(WM_KEYUP, VK_SPACE, 0); }, Box, 3, 5, pal.PressedFace},
        {"check tick checked", [&] { Box->SetChecked(true); }, [&] { Box->SetChecked(false); }, Box, 4, 10,
         clHighlight},
        {"check tick grayed", [&] { Box->SetState(cbGrayed); }, [&] { Box->SetState(cbUnchecked); }, Box, 4, 10,
         TColor(0x808080)},
        {"check tick disabled",
         [&] {
             Box->SetChecked(true);
             Box->SetEnabled(false);
         },
         [&] {
             Box->SetEnabled(true);
             Box->SetChecked(false);
         },
         Box, 4, 10, pal.DisabledText},
        // Radio button: outer circle and dot.
        {"radio fill normal", none, none, Radio, 3, 10, clWindow},
        {"radio fill hot", [&] { Enter(Radio); }, [&] { Leave(Radio); }, Radio, 3, 10, pal.SelectFace},
        {"radio dot checked", [&] { Radio->SetChecked(true); }, [&] { Radio->SetChecked(false); }, Radio, 8, 10,
         clHighlight},
        // Push button: face and the dark line of its raised or pressed side.
        {"button face normal", none, none, Button, 5, 13, face},
        {"button face hot", [&] { Enter(Button); }, [&] { Leave(Button); }, Button, 5, 13, hotFace},
        {"button frame normal", none, none, Button, 0, 13, LightenColor(clBtnShadow, 30)},
        {"button frame focused", [&] { Button->SetFocus(); }, none, Button, 0, 13, LightenColor(hotFrame, 30)},
        {"button raised side", none, none, Button, 78, 13, DarkenColor(clBtnShadow, 50)},
        {"button pressed side",
         [&] {
             Button->SetFocus();
             Button->Perform(WM_KEYDOWN, VK_SPACE, 0);
         },
         [&] {
             Button->Perform(WM_KEYUP, VK_SPACE, 0);
         },
         Button, 1, 13, DarkenColor(hotFrame, 50)},
        {"button face disabled", [&] { Button->SetEnabled(false); }, [&] { Button->SetEnabled(true); }, Button, 5,
         13, face},
        {"button face tagged", [&] { Button->SetTag(1000); }, [&] { Button->SetTag(0); }, Button, 5, 13,
         LightenColor(kParent, 16)},
        {"button face tagged hot",
         [&] {
             Button->SetTag(1000);
             Enter(Button);
         },
         [&] {
             Leave(Button);
             Button->SetTag(0);
         },
         Button, 5, 13, LightenColor(kParent, 40)},
        // Flat speed button: the parent, the hot colour, down.
        {"speed face normal", none, none, Speed, 5, 5, kParent},
        {"speed face hot", [&] { Enter(Speed); }, [&] { Leave(Speed); }, Speed, 5, 5, pal.SelectFace},
        {"speed face down", [&] { Speed->SetDown(true); }, [&] { Speed->SetDown(false); }, Speed, 5, 5,
         pal.CheckedFace},
        {"speed face down and hot",
         [&] {
             Speed->SetDown(true);
             Enter(Speed);
         },
         [&] {
             Leave(Speed);
             Speed->SetDown(false);
         },
         Speed, 5, 5, pal.PressedFace},
        // Up-down halves.
        {"up-down fill", none, none, UpDown, 5, 3, LightenColor(pal.SelectFace, 16)},
        {"up-down frame", none, none, UpDown, 0, 5, LightenColor(kParent, 80)},
        {"up-down fill tagged", [&] { UpDown->SetTag(1000); }, [&] { UpDown->SetTag(0); }, UpDown, 5, 3,
         LightenColor(kParent, 16)},
        // Panel bevel, group box frame.
        {"panel raised light side", none, none, Panel, 0, 30, parentLight},
        {"panel raised dark side", none, none, Panel, 119, 30, parentDark},
        {"group box frame dark", none, none, Group, 0, 40, parentDark},
        {"group box frame light", none, none, Group, 1, 40, parentLight},
        // List box, tree view and progress bar frames.
        {"list frame normal", none, none, List, 0, 30, parentDark},
        {"list inner ring", none, none, List, 1, 30, clWindow},
        {"list frame hot", [&] { Enter(List); }, [&] { Leave(List); }, List, 0, 30, hotFrame},
        {"tree frame focused", [&] { Tree->SetFocus(); }, none, Tree, 0, 30, hotFrame},
        {"progress frame normal", none, none, Progress, 0, 8, parentDark},
        {"progress frame hot", [&] { Enter(Progress); }, [&] { Leave(Progress); }, Progress, 0, 8,
         pal.SelectBorder},
    };
    // Example: "edit hot" enters the edit, redraws, and expects pixel (0,10) of its window to be
    // SelectBorder lightened by 60. It then leaves.
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.Name);
        p.Setup();
        Redraw();
        EXPECT_EQ(At(p.Control, p.X, p.Y), Rgb(p.Expected));
        p.Teardown();
        // Focus goes back to the form after each probe. That is why the focus probes need no
        // teardown of their own.
        Form->SetActiveControl(nullptr);
        ::SetFocus(Form->GetHandle());
        App->ProcessMessages();
    }
}

// A sheet to look at: every kind in the states normal, hot, focused, pressed and disabled, with
// the system's colours and with the painter's own.
TEST_F(SkarnControlColorsTest, SheetOfEveryKindInEveryState) {
    struct Kind {
        const char* Name;
        TControl* Control;
    };
    // A second flat speed button in its own group, already down, so the sheet shows the down look
    // in every state.
    TSpeedButton* down = Place<TSpeedButton>(Form, 470, 10, 30, 30);
    down->SetFlat(true);
    down->SetGroupIndex(2);
    down->SetAllowAllUp(true);
    down->SetDown(true);
    // A fuchsia square with a green square inside, given to both speed buttons as a glyph.
    TBitmap glyph;
    glyph.SetSize(16, 16);
    glyph.GetCanvas()->GetBrush()->SetColor(clFuchsia);
    glyph.GetCanvas()->FillRect(TRect{0, 0, 16, 16});
    glyph.GetCanvas()->GetBrush()->SetColor(clGreen);
    glyph.GetCanvas()->FillRect(TRect{3, 3, 13, 13});
    Speed->SetGlyph(&glyph);
    down->SetGlyph(&glyph);
    Combo->GetItems()->Add("Combo");
    Combo->SetItemIndex(0);
    Edit->SetText("Edit");
    Box->SetCaption("Check box");
    Box->SetChecked(true);
    Radio->SetCaption("Radio");
    Radio->SetChecked(true);
    Panel->SetCaption("Panel");
    List->GetItems()->Add("List item");
    Tree->GetItems()->Add(nullptr, "Tree node");
    Progress->SetPosition(40);
    const std::vector<Kind> kinds = {{"combo box", Combo}, {"edit", Edit},         {"check box", Box},
                                     {"radio", Radio},     {"button", Button},     {"speed", Speed},
                                     {"speed down", down}, {"up-down", UpDown},    {"panel", Panel},
                                     {"group box", Group}, {"list box", List},     {"tree view", Tree},
                                     {"progress", Progress}};
    // Made after the painter was activated, so it is taken directly.
    Xp->ActivateComponent(down, true, false);
    const char* states[] = {"normal", "hot", "focused", "pressed", "disabled"};
    // Cells are 150 by 60 after a label column of 76.
    const int cellW = 150, cellH = 60, labelW = 76;
    TBitmap sheet;
    sheet.SetPixelFormat(pf32bit);
    // Width: 76 plus 10 cells (five states, two palettes), which is 1576. Height: a 20-pixel
    // header plus 13 kinds of 60, which is 800.
    sheet.SetSize(labelW + 2 * 5 * cellW, 20 + Integer(kinds.size()) * cellH);
    TCanvas* out = sheet.GetCanvas();
    out->GetBrush()->SetColor(clWhite);
    out->FillRect(TRect{0, 0, sheet.GetWidth(), sheet.GetHeight()});
    // Pass 0 uses the system colours. Pass 1 switches them off and sets the painter's own colours
    // before drawing.
    for (int palette = 0; palette < 2; ++palette) {
        if (palette == 1) {
            Xp->SetUseSystemColors(false);
            Xp->SetSelectColor(TColor(0x60C0F0));
            Xp->SetSelectBorderColor(TColor(0x0060C0));
            Xp->SetIconBackColor(TColor(0xE0F0F0));
            Xp->SetCheckedColor(TColor(0x0060C0));
        }
        for (int st = 0; st < 5; ++st) {
            // Example: pass 1, state 2 ("focused") starts at 76 + 7 × 150 = 1126.
            const int x0 = labelW + (palette * 5 + st) * cellW;
            out->GetBrush()->SetStyle(bsClear);
            out->TextOut(x0 + 4, 2, String(states[st]) + (palette ? " (own)" : ""));
            for (std::size_t i = 0; i < kinds.size(); ++i) {
                TControl* c = kinds[i].Control;
                auto* win = dynamic_cast<TWinControl*>(c);
                // States 1 to 4: the mouse enters; focus for controls with a window; space down or
                // a mouse press for a speed button; disabled.
                switch (st) {
                case 1:
                    Enter(c);
                    break;
                case 2:
                    if (win) win->SetFocus();
                    break;
                case 3:
                    if (win) {
                        win->SetFocus();
                        c->Perform(WM_KEYDOWN, VK_SPACE, 0);
                    } else {
                        c->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
                    }
                    break;
                case 4:
                    c->SetEnabled(false);
                    break;
                }
                Redraw();
                // The control and a margin of its parent around it.
                RECT r{};
                // The control's rectangle on screen: its window, or its place in the parent for a
                // control without a window.
                if (win) {
                    GetWindowRect(win->GetHandle(), &r);
                } else {
                    const POINT tl = c->GetParent()->ClientToScreen(POINT{c->GetLeft(), c->GetTop()});
                    r = RECT{tl.x, tl.y, tl.x + c->GetWidth(), tl.y + c->GetHeight()};
                }
                RECT frame{};
                GetWindowRect(Form->GetHandle(), &frame);
                // Copies the control with a 4-pixel margin of the form around it, clipped to the
                // cell less 8. The source is shifted by the form window's corner, since a window
                // DC counts from there.
                HDC formDC = GetWindowDC(Form->GetHandle());
                const int y0 = 20 + int(i) * cellH;
                BitBlt(out->GetHandle(), x0 + 4, y0 + 4, std::min<int>(r.right - r.left + 8, cellW - 8),
                       std::min<int>(r.bottom - r.top + 8, cellH - 8), formDC, r.left - frame.left - 4,
                       r.top - frame.top - 4, SRCCOPY);
                ReleaseDC(Form->GetHandle(), formDC);
                // The kind's name is written once, in the label column.
                if (palette == 0 && st == 0) out->TextOut(4, y0 + 8, kinds[i].Name);
                // Undoes the state. The speed-button press is released at a point outside it.
                switch (st) {
                case 1:
                    Leave(c);
                    break;
                case 3:
                    if (win)
                        c->Perform(WM_KEYUP, VK_SPACE, 0);
                    else
                        c->Perform(WM_LBUTTONUP, 0, MAKELPARAM(-50, -50));
                    // The press was a click: the marks are put back.
                    Box->SetChecked(true);
                    Radio->SetChecked(true);
                    break;
                case 4:
                    c->SetEnabled(true);
                    break;
                }
                // Focus returns to the form before the next control.
                Form->SetActiveControl(nullptr);
                ::SetFocus(Form->GetHandle());
                App->ProcessMessages();
            }
        }
    }
    // Sanity: the sheet holds the flat colours, not only white.
    EXPECT_NE(ColorToRGB(out->GetPixels(labelW + 4 + 4 + 5, 20 + 4 + 4 + 10)), ColorToRGB(clWhite));
    // Each pixel is forced fully opaque before the image is written.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < sheet.GetHeight(); ++y) {
        const auto* row = static_cast<const std::uint32_t*>(sheet.GetScanLine(y));
        for (int x = 0; x < sheet.GetWidth(); ++x)
            pixels.push_back(0xFF000000u | row[x]);
    }
    // Saved as a test artifact. Its size only checks that a real image was written.
    const std::string path = testsupport::ArtifactPath("MenuPainterControls.png");
    testsupport::WritePng(path, sheet.GetWidth(), sheet.GetHeight(), pixels.data(), sheet.GetWidth());
    EXPECT_GT(testsupport::ReadFileBytes(path).size(), 1000u);
}

} // namespace
