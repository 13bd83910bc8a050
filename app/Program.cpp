/*
 * Four steps of the program's life: preparing the runtime (command line, a file-size limit treated
 * as a write error, locale formats), creating the data module before the main window, running the
 * application and destroying its components.
 */
#include "app/Program.h"

#include "app/Maindb.h"
#include "app/MainFrm.h"
#include "platform/runtime/Files.h"
#include "platform/runtime/FormatSettings.h"

void StartRuntime(int argc, const char* const* argv) {
    SetCommandLine(argc, argv);
    TreatFileSizeLimitAsWriteError();
    InitFormatSettingsFromLocale();
}

void CreateProgramWindows() {
    Application->Initialize();
    Application->SetTitle("KOV-571");
    Application->CreateForm(fMaindb);
    Application->CreateForm(fMainFrm);
}

void RunProgram() { Application->Run(); }

void EndProgram() { Application->DestroyComponents(); }
