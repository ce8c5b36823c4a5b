// The instrument's GPS coordinate file.
#include "fuzz/FuzzInput.h"
#include "iolib/Drumvelt.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzInput::silenceMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so the five time tables are built once rather than on every input.
    static Drumvelt drumvelt;
    QList<GPSUnreadableRecord> unreadable;
    // Rejected lines are collected, reaching every unreadable reason.
    drumvelt.ReadGPSCoordinateFileChecked(FuzzInput::file(data, size), &unreadable);
    return 0;
}
