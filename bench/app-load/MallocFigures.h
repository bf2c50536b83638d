#pragma once
// What the C library's allocator holds of the process's memory, beside the resident set: the
// bytes it took from the system in its arenas and in mappings of their own, what of them the
// program uses, and what it keeps free. A resident set that grows while the program's own use
// does not is the allocator keeping freed memory; malloc_trim tells how much of it can go back.

#include <string>

class MallocFigures {
  public:
    struct Figures {
        double heldMiB = 0.0;    // arenas and large blocks, as taken from the system
        double inUseMiB = 0.0;   // allocated and not freed, large blocks included
        double freeMiB = 0.0;    // free chunks kept in the arenas
        double mappedMiB = 0.0;  // large blocks mapped one by one
        double anonMiB = 0.0;    // the resident set's anonymous part (RssAnon)
        int arenas = 0;          // arenas in use (main arena included)
    };
    static Figures now();
    // "malloc held H MiB (in use U, free F, mapped M; arenas A), anonymous resident R MiB".
    static std::string text(const Figures& figures);
    // Gives the arenas' free pages back (malloc_trim); the resident MiB before and after.
    static std::string trimText();
};
