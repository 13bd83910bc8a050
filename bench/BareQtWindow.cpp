// The start-up benchmark's floor: a bare Qt window of the main window's size and nothing else,
// built straight on Qt without any of our layers (it draws no text, so it never needs a font). Like the program, it writes the monotonic
// clock's reading in nanoseconds to the file KOV571_FIRST_PAINT_FILE names once its window has
// been painted and is exposed on the display, and quits.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#include "bench/FirstPaintStamp.h"

namespace {

class TBareWindow : public QWidget {
public:
    explicit TBareWindow(std::string stampFile) : FStampFile(std::move(stampFile)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        // The backing store is flushed to the display once painting returns: look after that.
        if (!FAsked) {
            FAsked = true;
            QMetaObject::invokeMethod(this, [this] { StampWhenShown(); }, Qt::QueuedConnection);
        }
    }

private:
    void StampWhenShown() {
        if (!windowHandle() || !windowHandle()->isExposed()) {
            QMetaObject::invokeMethod(this, [this] { StampWhenShown(); }, Qt::QueuedConnection);
            return;
        }
        WriteFirstPaintStamp(FStampFile);
        QApplication::quit();
    }

    std::string FStampFile;
    bool FAsked = false;
};

} // namespace

int main(int argc, char** argv) {
    const char* stamp = std::getenv("KOV571_FIRST_PAINT_FILE");
    if (!stamp || !*stamp) {
        std::fprintf(stderr, "KOV571_FIRST_PAINT_FILE names no file\n");
        return 2;
    }
    // The same pixel rule as the program's display layer.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QApplication app(argc, argv);
    TBareWindow window(stamp);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setGeometry(120, 80, 880, 640);
    window.show();
    return app.exec();
}
