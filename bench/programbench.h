#pragma once
// The main of the benchmarks that time the program's own local database:
// a GUI application (fonts for the reports), message boxes and file dialogs
// scripted, a temporary program folder with a fresh DATA.MDB that seed()
// fills, then the registered benchmarks.
#include "platform/filedialogs.h"
#include "platform/msgbox.h"
#include "testenv.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

inline int runProgramBenchmarks(int argc, char **argv, void (*seed)()) {
    QApplication app(argc, argv); // fonts need the GUI application
    MsgBox::setScripted(true);
    FileDialogs::setScripted(true);
    auto dir = std::make_unique<TempProgramDir>(true, false);
    seed();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
