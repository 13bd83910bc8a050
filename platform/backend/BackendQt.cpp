// The display over Qt: starting Qt, one Qt window per top-level window showing its image at its
// screen position, and what the tests ask about them.
#include "platform/backend/BackendQt.h"
#include "platform/backend/Backend.h"
#include "platform/backend/BackendClipboard.h"

#include <algorithm>
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

#include "platform/runtime/Resources.h"
#include "platform/runtime/Threads.h"
#include "platform/winapi/Comm.h"
#include "platform/winapi/Cursor.h"
#include "platform/winapi/SysMetrics.h"

namespace {

TQtBackend* gBackend = nullptr;

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

RECT ToRect(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

void EnsureApplication(bool headless) {
    if (QCoreApplication::instance()) return;
    if (headless) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Pixels are ours: one device pixel per window pixel.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    static int argc = 1;
    static char name[] = "KOV-571";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Asking whether accessibility is on makes Qt start its accessibility bridge, which connects
    // to the session bus; without a bus, the bus library forks to try to launch one. Qt does it
    // at the first window shown anyway: done here, the fork comes while the process is small.
    // Forked later, the child copies the page tables of every window and stored definition built
    // by then, and each page written before the fork faults again, to be copied, at its next
    // write (the main window's image alone is 550 of them).
    QAccessible::isActive();
}

// True when the display is an X server whose connection has broken. The X11 library is the one
// Qt's X11 platform loaded; where Qt runs on another platform there is none to ask.
bool X11ConnectionBroken() {
    using THasError = int (*)(xcb_connection_t*);
    static THasError hasError = [] {
        void* library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        return library ? reinterpret_cast<THasError>(dlsym(library, "xcb_connection_has_error")) : nullptr;
    }();
    if (!hasError) return false;
    // Qt keeps its one connection for as long as it runs.
    static xcb_connection_t* connection = [] {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        return x11 ? x11->connection() : nullptr;
    }();
    return connection && hasError(connection) != 0;
}

[[noreturn]] void EndForLostDisplay() {
    static const char message[] = "KOV-571: the connection to the display was lost; the program ends\n";
    // The process ends without closing its serial ports; a device something else keeps open (a
    // simulated radio's pseudo-terminal) would stay barred to the next start.
    ReleaseCommPortsExclusiveMode();
    std::fflush(stdout);
    std::fflush(stderr);
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    _exit(1);
}

QtMessageHandler gQtMessages = nullptr;

// Qt reports a broken X11 connection, then ends the process from inside its event processing with
// exit(), whose handlers would take the program's windows down on the display that is gone.
void WatchQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (gQtMessages) gQtMessages(type, context, text);
    if (gBackend && gBackend->DisplayLost()) EndForLostDisplay();
}

} // namespace

// ================================================================================================

TQtBackend* BackendInstance() { return gBackend; }

void BackendGuard(const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        WinHandleException(std::current_exception());
    }
}

TQtBackend::TQtBackend() : FThreadId(GetCurrentThreadId()) {
    RefreshScreen();
    auto watch = [this](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, FContext.get(), [this] { RefreshScreen(); });
        QObject::connect(screen, &QScreen::availableGeometryChanged, FContext.get(),
                         [this] { RefreshScreen(); });
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    auto* app = static_cast<QGuiApplication*>(QCoreApplication::instance());
    QObject::connect(app, &QGuiApplication::screenAdded, FContext.get(), [this, watch](QScreen* screen) {
        watch(screen);
        RefreshScreen();
    });
    // A screen being removed is still in the list while the signal runs: look once it is gone.
    QObject::connect(app, &QGuiApplication::screenRemoved, FContext.get(), [this] {
        QMetaObject::invokeMethod(
            FContext.get(), [this] { RefreshScreen(); }, Qt::QueuedConnection);
    });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, FContext.get(),
                     [this] { RefreshScreen(); });
    MakePump();
    // Whichever loop runs (ours, or one of Qt's own in a dialog), what was painted is shown
    // before it sleeps.
    QObject::connect(QAbstractEventDispatcher::instance(app->thread()),
                     &QAbstractEventDispatcher::aboutToBlock, FContext.get(), [this] { PresentPending(); });
    FWatcher = std::make_unique<TBackendWatcher>([this] {
        FWoken = true;
        if (auto* d = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread())) d->wakeUp();
    });
}

TQtBackend::~TQtBackend() {
    FContext.reset();
    FWatcher.reset();
    FPumpWatcher.reset();
    for (auto& [window, surface] : FSurfaces)
        delete surface;
    FSurfaces.clear();
}

void TQtBackend::RefreshScreen() {
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return;
    std::vector<TWinScreen> screens;
    auto add = [&screens, primary](QScreen* screen) {
        TWinScreen s;
        s.Geometry = ToRect(screen->geometry());
        s.WorkArea = ToRect(screen->availableGeometry());
        s.Primary = screen == primary;
        s.Name = screen->name().toStdString();
        screens.push_back(s);
    };
    add(primary);
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) add(screen);
    std::lock_guard<std::mutex> guard(FScreenLock);
    FScreen = screens.front().Geometry;
    FWork = screens.front().WorkArea;
    FScreens = std::move(screens);
}

std::vector<TWinScreen> TQtBackend::Screens() const {
    std::lock_guard<std::mutex> guard(FScreenLock);
    if (FScreens.empty()) return {TWinScreen{FScreen, FWork, true, {}}};
    return FScreens;
}

RECT TQtBackend::ScreenRect() const {
    std::lock_guard<std::mutex> guard(FScreenLock);
    return FScreen;
}

RECT TQtBackend::WorkArea() const {
    std::lock_guard<std::mutex> guard(FScreenLock);
    return FWork;
}

TBackendSurface* TQtBackend::Surface(HWND window) const {
    auto it = FSurfaces.find(window);
    return it == FSurfaces.end() ? nullptr : it->second;
}

void TQtBackend::SurfaceChanged(const TWinSurfaceState& state) {
    RequireDisplay();
    // A window hidden is activated by no one: a request for it is never answered.
    if (!state.Visible && FRequestedActive == state.Window) FRequestedActive = nullptr;
    TBackendSurface* surface = Surface(state.Window);
    if (!surface) {
        // A surface is made when the window is first shown; hidden windows need none.
        if (!state.Visible) return;
        surface = new TBackendSurface(*this, state.Window);
        FSurfaces[state.Window] = surface;
        surface->setCursor(FCursor);
    }
    surface->Apply(state);
}

void TQtBackend::SurfaceDestroyed(HWND window) {
    RequireDisplay();
    if (FRequestedActive == window) FRequestedActive = nullptr;
    auto it = FSurfaces.find(window);
    if (it == FSurfaces.end()) return;
    TBackendSurface* surface = it->second;
    FSurfaces.erase(it);
    delete surface;
}

void TQtBackend::SurfacePresent(HWND window, const RECT& rect) {
    RequireDisplay();
    TBackendSurface* surface = Surface(window);
    if (!surface) return;
    surface->Present(rect);
    FPresentPending = true;
}

bool TQtBackend::DisplayLost() {
    if (!FLost && (FSimulatedLoss || X11ConnectionBroken())) FLost = true;
    return FLost;
}

void TQtBackend::RequireDisplay() {
    if (DisplayLost()) EndForLostDisplay();
}

void TQtBackend::SimulateDisplayLoss(TBackendLossNoticed noticed) {
    if (noticed == TBackendLossNoticed::ByTheLoop) {
        FSimulatedLoss = true;
        return;
    }
    QMetaObject::invokeMethod(
        FContext.get(),
        [this, noticed] {
            FSimulatedLoss = true;
            if (noticed == TBackendLossNoticed::ByQtWithItsReport) qWarning("The display's connection broke");
            std::exit(1);
        },
        Qt::QueuedConnection);
}

void TQtBackend::PresentPending() {
    if (!FPresentPending || GetCurrentThreadId() != FThreadId) return;
    RequireDisplay();
    FPresentPending = false;
    std::vector<HWND> windows;
    for (auto& [window, surface] : FSurfaces)
        windows.push_back(window);
    for (HWND window : windows)
        if (TBackendSurface* surface = Surface(window)) surface->PresentPending();
}

namespace {

// A cursor's masks as a picture: where the AND mask keeps the screen the picture is clear (or, for
// the inverting pixels, dark enough to be seen); elsewhere it shows the XOR colour.
QCursor MakeCursor(HCURSOR handle) {
    TCursorImage image;
    if (!handle || !CursorGetImage(handle, image) || image.Width <= 0 || image.Height <= 0) return QCursor();
    QImage picture(image.Width, image.Height, QImage::Format_ARGB32);
    for (int y = 0; y < image.Height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < image.Width; ++x) {
            size_t i = size_t(y) * size_t(image.Width) + size_t(x);
            bool keep = i < image.And.size() && image.And[i];
            std::uint32_t colour = i < image.Xor.size() ? image.Xor[i] & 0xFFFFFF : 0;
            if (keep)
                row[x] = colour ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0);
            else
                row[x] = 0xFF000000u | colour;
        }
    }
    return QCursor(QPixmap::fromImage(picture), image.HotSpot.x, image.HotSpot.y);
}

} // namespace

void TQtBackend::CursorChanged(HCURSOR cursor) {
    FCursorHandle = cursor;
    RefreshCursor();
}

void TQtBackend::RefreshCursor() {
    RequireDisplay();
    if (CursorShowCount() < 0 || !FCursorHandle)
        FCursor = QCursor(Qt::BlankCursor);
    else
        FCursor = MakeCursor(FCursorHandle);
    for (auto& [window, surface] : FSurfaces)
        surface->setCursor(FCursor);
}

void TQtBackend::SurfaceActivate(HWND window) {
    RequireDisplay();
    TBackendSurface* surface = Surface(window);
    if (!surface || !surface->isVisible()) return;
    if (QGuiApplication::focusWindow() == surface) {
        // The display has it active already: no request is on its way any more (one made before
        // for another window is overtaken).
        FRequestedActive = nullptr;
        return;
    }
    FRequestedActive = window;
    surface->requestActivate();
}

bool TQtBackend::ActivatedByOthers(HWND window) {
    // While our own request is on its way, Qt's activations are its answers (or stale ones).
    if (!FRequestedActive) return true;
    if (FRequestedActive == window) FRequestedActive = nullptr;
    return false;
}

void TQtBackend::ApplicationDeactivated() {
    // While our own request is on its way, the news that the program lost the activation is older
    // than the request: the window that had the keyboard went (a modal dialog that closed) and
    // the window manager has not yet given it to the window we asked for. A display that stalls
    // tells it in that order; taken as news, it would leave the program with no active window
    // while the display gives ours the keyboard.
    if (FRequestedActive) return;
    BackendGuard([] {
        if (HWND active = GetActiveWindow()) WinInputSurfaceActivated(active, false);
    });
}

// ================================================================================================
// Surfaces.

TBackendSurface::TBackendSurface(TQtBackend& backend, HWND window) : FBackend(backend), FWindow(window) {
    setSurfaceType(QSurface::RasterSurface);
    FStore = std::make_unique<QBackingStore>(this);
}

TBackendSurface::~TBackendSurface() {
    FStore.reset();
    destroy();
}

namespace {

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The two states differ at most in the title, which the window manager draws.
bool SameButTitle(const TWinSurfaceState& a, const TWinSurfaceState& b) {
    return a.Window == b.Window && a.Owner == b.Owner && SameRect(a.WindowRect, b.WindowRect) &&
           SameRect(a.ContentRect, b.ContentRect) && a.Visible == b.Visible && a.Decorated == b.Decorated &&
           a.Resizable == b.Resizable && a.ToolWindow == b.ToolWindow && a.MinimizeBox == b.MinimizeBox &&
           a.MaximizeBox == b.MaximizeBox && a.Topmost == b.Topmost && a.Popup == b.Popup &&
           a.NoActivate == b.NoActivate && a.Minimized == b.Minimized && a.Maximized == b.Maximized &&
           a.HasRegion == b.HasRegion &&
           std::equal(a.Region.begin(), a.Region.end(), b.Region.begin(), b.Region.end(), SameRect);
}

} // namespace

void TBackendSurface::Apply(const TWinSurfaceState& state) {
    FBackend.RequireDisplay();
    // What was painted is shown before the window goes; any other change presents all of it below.
    if (!state.Visible || state.Minimized) PresentPending();
    FApplying = true;
    const bool wasVisible = isVisible();
    // A new title changes nothing of the image shown, so it is not presented again.
    const bool titleOnly = FApplied && SameButTitle(FState, state);
    // The window manager keeps a framed window's maximized state, and meanwhile its geometry
    // (asked for another, it gives up the maximized state). It is told when the program maximizes
    // or restores the window, and the window takes the geometry it gives. While the window answers
    // a change the window manager made, nothing is asked of the window manager.
    const bool managed = state.Decorated && state.Visible && !state.Minimized;
    const bool wasMaximized = FApplied && FState.Maximized && !FState.Minimized;
    const bool maximize = managed && state.Maximized && (!wasMaximized || !wasVisible) && !FAnswering;
    const bool restore =
        managed && !state.Maximized && wasMaximized && (windowStates() & Qt::WindowMaximized) && !FAnswering;
    const bool follow = FAnswering || (managed && state.Maximized) || restore;
    FApplied = true;
    FState = state;
    Qt::WindowFlags flags;
    if (state.Decorated) {
        flags = state.ToolWindow ? Qt::Tool : (state.Owner ? Qt::Dialog : Qt::Window);
        if (!state.ToolWindow && !state.Resizable && !state.MaximizeBox) {
            // A fixed dialog: the window manager offers neither minimise nor maximise.
            flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                     Qt::WindowCloseButtonHint;
        }
    } else if (state.Popup && (state.ToolWindow || state.NoActivate || state.Topmost)) {
        // Menus, drop-downs and hints: placed exactly where we say, never decorated.
        flags = Qt::ToolTip | Qt::FramelessWindowHint;
    } else {
        flags = Qt::Window | Qt::FramelessWindowHint;
    }
    if (state.Topmost) flags |= Qt::WindowStaysOnTopHint;
    if (state.NoActivate) flags |= Qt::WindowDoesNotAcceptFocus;
    if (flags != this->flags()) setFlags(flags);
    TQtBackend* backend = &FBackend;
    QWindow* parent = state.Owner ? static_cast<QWindow*>(backend->Surface(state.Owner)) : nullptr;
    if (transientParent() != parent) setTransientParent(parent);
    QString title = QString::fromUtf8(state.Title.data(), qsizetype(state.Title.size()));
    if (title != this->title()) setTitle(title);

    const RECT& shown = state.Decorated ? state.ContentRect : state.WindowRect;
    FImageOffset = QPoint(shown.left - state.WindowRect.left, shown.top - state.WindowRect.top);
    QRect geometry = ToQRect(shown);
    if (geometry.width() < 1) geometry.setWidth(1);
    if (geometry.height() < 1) geometry.setHeight(1);
    if (restore) setWindowStates(Qt::WindowNoState);
    if (!state.Minimized && geometry != FAppliedGeometry) {
        if (!follow) {
            FAppliedGeometry = geometry;
            setGeometry(geometry);
        } else if (!FAnswering && !FReporting) {
            FollowShownGeometry();
        }
    }
    if (state.Decorated && !state.Resizable && !state.Maximized) {
        setMinimumSize(geometry.size());
        setMaximumSize(geometry.size());
    } else {
        setMinimumSize(QSize(0, 0));
        setMaximumSize(QSize((1 << 24) - 1, (1 << 24) - 1));
    }
    if (!state.Decorated && state.HasRegion) {
        QRegion mask;
        for (const RECT& r : state.Region)
            mask += QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        setMask(mask);
    } else if (!mask().isEmpty()) {
        setMask(QRegion());
    }
    if (state.Visible) {
        if (state.Minimized) {
            if (windowStates() != Qt::WindowMinimized) showMinimized();
        } else if (maximize) {
            if (!wasVisible || !(windowStates() & Qt::WindowMaximized)) showMaximized();
        } else if (FAnswering) {
            // The window manager has shown the window as it wants it.
        } else if (!wasVisible || windowStates() & Qt::WindowMinimized) {
            showNormal();
        }
    } else if (wasVisible) {
        hide();
    }
    FApplying = false;
    if (isExposed() && !titleOnly && state.Visible && !state.Minimized) PresentAll();
}

QImage TBackendSurface::ImageView() const {
    GdiSurface s;
    if (!WinGetSurface(FWindow, s)) return QImage();
    return QImage(s.Bits, s.Width, s.Height, qsizetype(s.Stride), QImage::Format_RGB32);
}

QImage TBackendSurface::Shown() const {
    QImage image = ImageView();
    if (image.isNull()) return QImage();
    QRect part(FImageOffset, size());
    return image.copy(part);
}

void TBackendSurface::Present(const RECT& rect) { FPending += ToQRect(rect); }

void TBackendSurface::PresentPending() {
    if (FPending.isEmpty()) return;
    QRegion area = FPending.translated(-FImageOffset);
    FPending = QRegion();
    PresentNow(area);
}

void TBackendSurface::PresentAll() {
    FPending = QRegion();
    PresentNow(QRect(QPoint(0, 0), size()));
}

void TBackendSurface::PresentNow(QRegion area) {
    FBackend.RequireDisplay();
    // A window not exposed shows nothing; once exposed, it presents all of it.
    if (!isExposed() || !FStore) return;
    area &= QRect(QPoint(0, 0), size());
    if (area.isEmpty()) return;
    QImage image = ImageView();
    if (image.isNull()) return;
    if (FStore->size() != size()) {
        FStore->resize(size());
        area = QRect(QPoint(0, 0), size());
    }
    FStore->beginPaint(area);
    {
        QPainter painter(FStore->paintDevice());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : area)
            painter.drawImage(part.topLeft(), image, part.translated(FImageOffset));
    }
    FStore->endPaint();
    FStore->flush(area);
    ++FPresents;
}

void TBackendSurface::exposeEvent(QExposeEvent*) {
    if (isExposed()) PresentAll();
}

void TBackendSurface::FollowShownGeometry() {
    // Once the program's change is done, the window takes the geometry the Qt window has.
    TQtBackend* backend = &FBackend;
    const HWND window = FWindow;
    QMetaObject::invokeMethod(
        backend->Context(),
        [backend, window] {
            if (TBackendSurface* surface = backend->Surface(window)) surface->ReportGeometry(true);
        },
        Qt::QueuedConnection);
}

void TBackendSurface::ReportGeometry(bool always) {
    if (FApplying) return;
    QRect g = geometry();
    if (g == FAppliedGeometry && !always) return;
    FAppliedGeometry = g;
    // The window manager moved or resized us: the window follows with the part we show.
    RECT client;
    if (FState.Decorated) {
        client = ToRect(g);
    } else {
        RECT w = ToRect(g);
        client = RECT{w.left + (FState.ContentRect.left - FState.WindowRect.left),
                      w.top + (FState.ContentRect.top - FState.WindowRect.top),
                      w.right - (FState.WindowRect.right - FState.ContentRect.right),
                      w.bottom - (FState.WindowRect.bottom - FState.ContentRect.bottom)};
    }
    HWND window = FWindow;
    FReporting = true;
    BackendGuard([&] { WinInputSurfaceGeometry(window, client); });
    FReporting = false;
    FBackend.Delivered();
}

// ================================================================================================
// Installing.

bool BackendUseProgramIcon() {
    HRSRC resource = FindResource(HInstance, TResourceId("MAINICON"), TResourceId(RT_GROUP_ICON));
    if (!resource || !QGuiApplication::instance()) return false;
    const auto* data = static_cast<const char*>(LockResource(LoadResource(HInstance, resource)));
    QByteArray bytes = QByteArray::fromRawData(data, qsizetype(SizeofResource(HInstance, resource)));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QIcon icon;
    // Every image of the file, so the desktop picks the size it needs.
    do {
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    if (icon.isNull()) return false;
    QGuiApplication::setWindowIcon(icon);
    return true;
}

std::vector<SIZE> BackendProgramIconSizes() {
    std::vector<SIZE> sizes;
    if (!QGuiApplication::instance()) return sizes;
    for (const QSize& size : QGuiApplication::windowIcon().availableSizes())
        sizes.push_back(SIZE{size.width(), size.height()});
    return sizes;
}

void BackendInstall(bool headless) {
    if (gBackend) return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    EnsureApplication(headless || (platform && std::string(platform) == "offscreen"));
    static const bool watching = [] {
        gQtMessages = qInstallMessageHandler(WatchQtMessages);
        return true;
    }();
    (void)watching;
    BackendUseProgramIcon();
    gBackend = new TQtBackend;
    WinSetBackend(gBackend);
    BackendInstallClipboard();
    // The cursor's show count follows on the surfaces; the message beep is the display's.
    SetCursorDisplayHook([] {
        if (gBackend && GetCurrentThreadId() == gBackend->EventThreadId()) gBackend->RefreshCursor();
    });
    SetMessageBeepHook([](UINT) { QApplication::beep(); });
    gBackend->CursorChanged(GetCursor());
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, gBackend->Context(),
                     [](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationInactive && gBackend) gBackend->ApplicationDeactivated();
                     });
}

void BackendUninstall() {
    if (!gBackend) return;
    SetCursorDisplayHook(nullptr);
    SetMessageBeepHook(nullptr);
    BackendUninstallClipboard();
    WinSetBackend(nullptr);
    delete gBackend;
    gBackend = nullptr;
}

bool BackendInstalled() { return gBackend != nullptr; }

bool BackendSurfaceInfo(HWND window, TBackendSurfaceInfo& info) {
    TBackendSurface* s = gBackend ? gBackend->Surface(window) : nullptr;
    if (!s) return false;
    info.Geometry = ToRect(s->geometry());
    info.Visible = s->isVisible();
    info.Exposed = s->isExposed();
    info.Frameless = s->flags() & Qt::FramelessWindowHint;
    const Qt::WindowFlags flags = s->flags();
    const bool customized = flags & Qt::CustomizeWindowHint;
    info.MinimizeButton = !info.Frameless && (!customized || (flags & Qt::WindowMinimizeButtonHint));
    info.MaximizeButton = !info.Frameless && (!customized || (flags & Qt::WindowMaximizeButtonHint));
    info.Maximized = s->windowStates() & Qt::WindowMaximized;
    info.Title = s->title().toStdString();
    info.CursorHidden = s->cursor().shape() == Qt::BlankCursor;
    info.CursorPicture = s->cursor().shape() == Qt::BitmapCursor;
    info.Presents = s->Presents();
    return true;
}

bool BackendSurfacePixels(HWND window, int& width, int& height, std::vector<std::uint32_t>& pixels) {
    TBackendSurface* s = gBackend ? gBackend->Surface(window) : nullptr;
    if (!s) return false;
    // The desktop shows what is read.
    s->PresentPending();
    QImage image = s->Shown().convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) return false;
    width = image.width();
    height = image.height();
    pixels.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = row[x] & 0xFFFFFF;
    }
    return true;
}

bool BackendSaveSurfacePng(HWND window, const String& path) {
    TBackendSurface* s = gBackend ? gBackend->Surface(window) : nullptr;
    if (!s) return false;
    s->PresentPending();
    QImage image = s->Shown();
    if (image.isNull()) return false;
    return image.save(QString::fromUtf8(path.data(), qsizetype(path.size())), "PNG");
}
