// The program's main block.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/ChInfo.h"
#include "app/MainFrm.h"
#include "app/Program.h"
#include "platform/backend/Backend.h"
#include "platform/backend/BackendDialogs.h"
#include "platform/backend/BackendPrint.h"
#include "platform/classlib/Forms.h"
#include "platform/runtime/Heap.h"

namespace {

// The start-up benchmark's probe, armed only when KOV571_FIRST_PAINT_FILE names a file: at the
// first idle moment at which the main window and its channel window are shown, painted and
// exposed on the display, the program writes the monotonic clock's reading in nanoseconds to
// that file and ends its loop there, asking nothing and writing no settings.
std::string gFirstPaintFile;

bool ShownOnDisplay(TWinControl* control) {
    if (!control || !control->HandleAllocated() || !IsWindowVisible(control->GetHandle())) return false;
    TBackendSurfaceInfo info;
    HWND top = GetAncestor(control->GetHandle(), GA_ROOT);
    return BackendSurfaceInfo(top, info) && info.Visible && info.Exposed;
}

void FirstPaintIdle(TObject*, bool& done) {
    // Painting comes before idle, so nothing is left to paint here; the display may still have
    // to expose the window, which no message of ours announces: look again at once.
    if (!ShownOnDisplay(fMainFrm) || !ShownOnDisplay(fChInfo)) {
        done = false;
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* file = std::fopen(gFirstPaintFile.c_str(), "w")) {
        std::fprintf(file, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fclose(file);
    }
    Application->OnIdle = nullptr;
    Application->Terminate();
}

void ArmFirstPaintProbe() {
    const char* path = std::getenv("KOV571_FIRST_PAINT_FILE");
    if (!path || !*path) return;
    gFirstPaintFile = path;
    Application->OnIdle = &FirstPaintIdle;
}

} // namespace

int main(int argc, char** argv) {
    if (!UseSteadyHeap())
        std::fprintf(stderr, "KOV-571: the memory allocator refused the program's heap settings; texts "
                             "built anew in turn may be slow\n");
    StartRuntime(argc, argv);
    BackendInstall();
    BackendInstallPrinters();
    BackendInstallDialogs();
    CreateProgramWindows();
    ArmFirstPaintProbe();
    RunProgram();
    EndProgram();
    return 0;
}
