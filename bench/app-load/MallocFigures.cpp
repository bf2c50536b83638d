/*
 * Reads the C library's allocator counters, the kernel's status file and the malloc_info report,
 * and turns them into MiB figures and report lines. now() asks these sources one after another, so
 * its figures lie close in time but are not one atomic snapshot. trimText() differs in that it
 * acts on the process: it trims the heap between two readings of the resident set.
 */
#include "MallocFigures.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "ProcessFigures.h"

namespace {

constexpr double kMiB = 1048576.0;

// The field is passed with its colon, since it is matched as a prefix of the line. The kernel
// reports kB, so "RssAnon:   2048 kB" gives 2.0; a field that is not found gives 0.
double statusMiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::atof(line.c_str() + length) / 1024.0;
        }
    }
    return 0.0;
}

// The arenas, counted from malloc_info's report: one <heap nr=...> element each.
int arenaCount() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr) {
        return 0;
    }
    malloc_info(0, stream);
    // Closing the stream completes the buffer and sets text, so the search must come after it.
    std::fclose(stream);
    int arenas = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) {
        ++arenas;
    }
    std::free(text);
    return arenas;
}

}  // namespace

MallocFigures::Figures MallocFigures::now() {
    const struct mallinfo2 info = mallinfo2();
    Figures figures;
    // Mapped blocks are counted outside both arena and uordblks, so they are added to each. With
    // 100 in arenas, 70 of it used, and 50 mapped: held 150, in use 120, free 30.
    figures.heldMiB = static_cast<double>(info.arena + info.hblkhd) / kMiB;
    figures.inUseMiB = static_cast<double>(info.uordblks + info.hblkhd) / kMiB;
    figures.freeMiB = static_cast<double>(info.fordblks) / kMiB;
    figures.mappedMiB = static_cast<double>(info.hblkhd) / kMiB;
    figures.anonMiB = statusMiB("RssAnon:");
    figures.arenas = arenaCount();
    return figures;
}

std::string MallocFigures::text(const Figures& f) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "malloc held %.0f MiB (in use %.0f, free %.0f, mapped %.0f; arenas %d), "
                  "anonymous resident %.0f MiB",
                  f.heldMiB, f.inUseMiB, f.freeMiB, f.mappedMiB, f.arenas, f.anonMiB);
    return line;
}

std::string MallocFigures::trimText() {
    const double before = ProcessFigures::residentMiB();
    malloc_trim(0);
    const double after = ProcessFigures::residentMiB();
    char line[160];
    std::snprintf(line, sizeof line, "resident %.1f MiB, after malloc_trim(0) %.1f MiB (%+.1f)",
                  before, after, after - before);
    return line;
}
