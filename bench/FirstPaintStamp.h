// The first-paint probe's report, shared by the start-up benchmark's yardsticks: the monotonic
// clock's reading in nanoseconds, written to the file KOV571_FIRST_PAINT_FILE names.
#pragma once

#include <time.h>

#include <cstdio>
#include <string>

inline void WriteFirstPaintStamp(const std::string& stampFile) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (FILE* file = std::fopen(stampFile.c_str(), "w")) {
        std::fprintf(file, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fclose(file);
    }
}
