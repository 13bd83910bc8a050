// The screen object (forms in the order of activation, the screen cursor and the cursor list,
// monitors, fonts) and the mouse object.
#include <algorithm>

#include "platform/classlib/Forms.h"
#include "platform/winapi/Cursor.h"
#include "platform/winapi/GdiText.h"
#include "platform/winapi/SysMetrics.h"

// ---- TMonitor -----------------------------------------------------------------------------------

namespace {

MONITORINFO InfoOf(HMONITOR monitor) {
    MONITORINFO info;
    GetMonitorInfoA(monitor, &info);
    return info;
}

DWORD DefaultFlags(TMonitorDefaultTo defaultTo) {
    switch (defaultTo) {
    case mdNull:
        return MONITOR_DEFAULTTONULL;
    case mdPrimary:
        return MONITOR_DEFAULTTOPRIMARY;
    default:
        return MONITOR_DEFAULTTONEAREST;
    }
}

// The font takes the object made over.
void SetFontFrom(TFont* font, const LOGFONTA& logFont) {
    if (HFONT handle = CreateFontIndirectA(&logFont)) font->SetHandle(handle);
}

} // namespace

Integer TMonitor::GetWidth() const {
    RECT r = GetBoundsRect();
    return r.right - r.left;
}

Integer TMonitor::GetHeight() const {
    RECT r = GetBoundsRect();
    return r.bottom - r.top;
}

RECT TMonitor::GetBoundsRect() const { return InfoOf(FHandle).rcMonitor; }

RECT TMonitor::GetWorkareaRect() const { return InfoOf(FHandle).rcWork; }

bool TMonitor::GetPrimary() const { return (InfoOf(FHandle).dwFlags & MONITORINFOF_PRIMARY) != 0; }

// ---- TScreen ------------------------------------------------------------------------------------

TScreen::TScreen(TComponent* owner) : TComponent(owner) {
    // The three fonts exist before the system is asked, so if a query below fails they keep the
    // TFont defaults rather than being left null.
    FMenuFont = std::make_unique<TFont>();
    FIconFont = std::make_unique<TFont>();
    FHintFont = std::make_unique<TFont>();
    NONCLIENTMETRICSA metrics;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // The hint font is taken from the system's status-bar font, since the non-client metrics
        // have no hint font of their own.
        SetFontFrom(FMenuFont.get(), metrics.lfMenuFont);
        SetFontFrom(FHintFont.get(), metrics.lfStatusFont);
    }
    LOGFONTA iconFont;
    if (SystemParametersInfoA(SPI_GETICONTITLELOGFONT, sizeof(iconFont), &iconFont, 0))
        SetFontFrom(FIconFont.get(), iconFont);
    // The colour is set whether or not the queries succeeded, so hints always use the info-text
    // system colour.
    FHintFont->SetColor(clInfoText);
}

TScreen::~TScreen() {
    // The screen owns every handle registered through SetCursors and destroys each one here.
    for (auto& [index, handle] : FCursors)
        DestroyCursor(handle);
}

// Only entries that are TForm are counted, so this can be lower than GetCustomFormCount when other
// TCustomForm descendants are listed.
Integer TScreen::GetFormCount() const {
    Integer n = 0;
    for (TCustomForm* form : FCustomForms)
        if (dynamic_cast<TForm*>(form)) ++n;
    return n;
}

// The index counts TForm entries only: with [TForm A, custom B, TForm C], GetForms(1) returns C. A
// negative or too-large index runs past the loop and throws.
TForm* TScreen::GetForms(Integer index) const {
    Integer n = 0;
    for (TCustomForm* form : FCustomForms)
        if (auto* f = dynamic_cast<TForm*>(form)) {
            if (n == index) return f;
            ++n;
        }
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

TCustomForm* TScreen::GetCustomForms(Integer index) const {
    if (index < 0 || index >= GetCustomFormCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FCustomForms[std::size_t(index)];
}

TForm* TScreen::GetActiveForm() const { return dynamic_cast<TForm*>(FActiveCustomForm); }

TDataModule* TScreen::GetDataModules(Integer index) const {
    if (index < 0 || index >= GetDataModuleCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FDataModules[std::size_t(index)];
}

// Duplicates are ignored; FormActivated later moves the form to the front.
void TScreen::AddForm(TCustomForm* form) {
    if (std::find(FCustomForms.begin(), FCustomForms.end(), form) == FCustomForms.end())
        FCustomForms.push_back(form);
}

// Every occurrence is removed. The active form and any active control inside it are both cleared
// before the event fires, so handlers never see a removed form. OnActiveControlChange is not
// raised here.
void TScreen::RemoveForm(TCustomForm* form) {
    FCustomForms.erase(std::remove(FCustomForms.begin(), FCustomForms.end(), form), FCustomForms.end());
    bool changed = false;
    if (FActiveCustomForm == form) {
        FActiveCustomForm = nullptr;
        changed = true;
    }
    if (FActiveControl && GetParentForm(FActiveControl) == form) FActiveControl = nullptr;
    if (changed) OnActiveFormChange(this);
}

// Unlike AddForm there is no duplicate check; RemoveDataModule removes every copy.
void TScreen::AddDataModule(TDataModule* module) { FDataModules.push_back(module); }

void TScreen::RemoveDataModule(TDataModule* module) {
    FDataModules.erase(std::remove(FDataModules.begin(), FDataModules.end(), module), FDataModules.end());
}

void TScreen::FormActivated(TCustomForm* form) {
    auto it = std::find(FCustomForms.begin(), FCustomForms.end(), form);
    // The rotate moves the activated form to index 0 and shifts those before it back by one: [A,
    // B, C] with C activated becomes [C, A, B]. A form not in the list still becomes active but is
    // not added.
    if (it != FCustomForms.end()) std::rotate(FCustomForms.begin(), it, it + 1);
    // Reactivating the current form reorders the list but raises no event.
    if (FActiveCustomForm == form) return;
    FActiveCustomForm = form;
    OnActiveFormChange(this);
}

void TScreen::FormDeactivated(TCustomForm* form) {
    // The form stays the active one of the program until another one is activated.
    (void)form;
}

void TScreen::SetActiveControl(TWinControl* control) {
    if (FActiveControl == control) return;
    FActiveControl = control;
    OnActiveControlChange(this);
}

void TScreen::SetCursor(TCursor value) {
    // An unchanged value returns early, so no WM_SETCURSOR is sent and no handle is looked up.
    if (FCursor == value) return;
    FCursor = value;
    SetScreenCursorOverride(value);
    ShowCursor();
}

void TScreen::ShowCursor() {
    if (FCursor != crDefault) {
        ::SetCursor(GetCursors(FCursor));
        return;
    }
    // Back to the cursor of whatever the pointer is over.
    POINT pos{};
    ::GetCursorPos(&pos);
    // With crDefault, the window under the pointer is asked to choose its own cursor, as if the
    // mouse had moved over its client area. With no window there, the arrow is shown.
    HWND window = WindowFromPoint(pos);
    if (window)
        SendMessageA(window, WM_SETCURSOR, WPARAM(window), MAKELPARAM(WORD(HTCLIENT), WORD(WM_MOUSEMOVE)));
    else
        ::SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

// The lookup order is registered cursors first (so a registration can replace a standard index),
// then crNone as no cursor, then the standard range from crSizeAll up to 0. Anything else, or a
// standard index with no handle, gets the crDefault cursor.
HCURSOR TScreen::GetCursors(Integer index) const {
    for (const auto& [i, handle] : FCursors)
        if (i == index) return handle;
    if (index == crNone) return nullptr;
    if (index <= 0 && index >= crSizeAll) {
        if (HCURSOR standard = CursorHandle(TCursor(index))) return standard;
    }
    return CursorHandle(crDefault);
}

// Replacing an entry destroys the old handle unless it is the same one. Passing nullptr destroys
// the handle and removes the entry. If the index is the current screen cursor, it is shown again
// at once.
void TScreen::SetCursors(Integer index, HCURSOR handle) {
    for (auto it = FCursors.begin(); it != FCursors.end(); ++it)
        if (it->first == index) {
            if (it->second != handle) DestroyCursor(it->second);
            if (handle) {
                it->second = handle;
            } else {
                FCursors.erase(it);
            }
            if (FCursor == index) ShowCursor();
            return;
        }
    // Registering nullptr for an index that has no entry adds nothing.
    if (handle) FCursors.push_back({index, handle});
    if (FCursor == index) ShowCursor();
}

// The primary monitor.
Integer TScreen::GetWidth() const {
    const RECT r = WinPrimaryMonitorRect();
    return r.right - r.left;
}

Integer TScreen::GetHeight() const {
    const RECT r = WinPrimaryMonitorRect();
    return r.bottom - r.top;
}

// The virtual screen spans every monitor and may start at a negative x: (-1280, 0, 1920, 1080)
// gives a width of 3200.
RECT TScreen::GetDesktopRect() const { return WinVirtualScreenRect(); }

Integer TScreen::GetDesktopWidth() const {
    RECT r = GetDesktopRect();
    return r.right - r.left;
}

Integer TScreen::GetDesktopHeight() const {
    RECT r = GetDesktopRect();
    return r.bottom - r.top;
}

RECT TScreen::GetWorkAreaRect() const { return WinPrimaryWorkArea(); }

Integer TScreen::GetWorkAreaWidth() const {
    RECT r = GetWorkAreaRect();
    return r.right - r.left;
}

Integer TScreen::GetWorkAreaHeight() const {
    RECT r = GetWorkAreaRect();
    return r.bottom - r.top;
}

Integer TScreen::GetMonitorCount() const { return WinMonitorCount(); }

// One TMonitor per handle is made on first request and kept. Its pointer stays valid as FMonitors
// grows, because the vector holds unique_ptrs.
TMonitor* TScreen::MonitorOf(HMONITOR handle) const {
    if (!handle) return nullptr;
    for (const auto& m : FMonitors)
        if (m->FHandle == handle) return m.get();
    auto monitor = std::make_unique<TMonitor>();
    monitor->FHandle = handle;
    // The number is the handle value minus one, matching GetMonitors: handle 3 gives monitor 2.
    monitor->FMonitorNum = Integer(reinterpret_cast<std::uintptr_t>(handle)) - 1;
    FMonitors.push_back(std::move(monitor));
    return FMonitors.back().get();
}

TMonitor* TScreen::GetMonitors(Integer index) const {
    if (index < 0 || index >= GetMonitorCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    // The n-th monitor's handle is n + 1.
    return MonitorOf(reinterpret_cast<HMONITOR>(std::uintptr_t(index + 1)));
}

// With mdNull and a point outside every monitor, the null handle makes MonitorOf return nullptr.
TMonitor* TScreen::MonitorFromPoint(POINT point, TMonitorDefaultTo defaultTo) const {
    return MonitorOf(::MonitorFromPoint(point, DefaultFlags(defaultTo)));
}

TMonitor* TScreen::MonitorFromRect(const RECT& rect, TMonitorDefaultTo defaultTo) const {
    return MonitorOf(::MonitorFromRect(&rect, DefaultFlags(defaultTo)));
}

TMonitor* TScreen::MonitorFromWindow(HWND window, TMonitorDefaultTo defaultTo) const {
    return MonitorOf(::MonitorFromWindow(window, DefaultFlags(defaultTo)));
}

namespace {

// A face name already in the list is skipped, so each family appears once. Returning 1 keeps the
// enumeration going.
int AddFontFamily(const LOGFONTA* logFont, const TEXTMETRICA*, DWORD, LPARAM data) {
    auto* list = reinterpret_cast<TStrings*>(data);
    if (logFont && list->IndexOf(logFont->lfFaceName) < 0) list->Add(logFont->lfFaceName);
    return 1;
}

} // namespace

void TScreen::LoadFonts() const {
    auto list = std::make_unique<TStringList>();
    HDC dc = GetDC(nullptr);
    // The list is cast to TStrings* before it becomes the LPARAM, so the callback's cast back
    // yields the same pointer type.
    EnumFontFamiliesA(dc, nullptr, AddFontFamily, LPARAM(static_cast<TStrings*>(list.get())));
    ReleaseDC(nullptr, dc);
    list->Sort();
    // FFonts is replaced only after the list is complete and sorted.
    FFonts = std::move(list);
}

TStrings* TScreen::GetFonts() const {
    // Fonts are enumerated on the first call only; fonts installed later are not seen by later
    // calls.
    if (!FFonts) LoadFonts();
    return FFonts.get();
}

// ---- TMouse -------------------------------------------------------------------------------------

POINT TMouse::GetCursorPos() const {
    // Zero-initialised, so a failed query reports (0, 0).
    POINT p{};
    ::GetCursorPos(&p);
    return p;
}

void TMouse::SetCursorPos(POINT value) { ::SetCursorPos(value.x, value.y); }

HWND TMouse::GetCapture() const { return ::GetCapture(); }

void TMouse::SetCapture(HWND value) {
    // A null window releases the capture instead of setting it.
    if (value)
        ::SetCapture(value);
    else
        ReleaseCapture();
}

bool TMouse::GetMousePresent() const { return GetSystemMetrics(SM_MOUSEPRESENT) != 0; }

bool TMouse::GetWheelPresent() const { return GetSystemMetrics(SM_MOUSEWHEELPRESENT) != 0; }

Integer TMouse::GetWheelScrollLines() const {
    // 3 is what is returned if the query does not write a count.
    UINT lines = 3;
    SystemParametersInfoA(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    return Integer(lines);
}

Integer TMouse::GetDragThreshold() const { return ::GetDragThreshold(); }

void TMouse::SetDragThreshold(Integer value) { ::SetDragThreshold(value); }

// A drag is in progress exactly while there is a drag control.
bool TMouse::IsDragging() const { return GetDragControl() != nullptr; }
