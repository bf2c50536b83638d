/* A client of the C interface that ends as a crashed program ends: it finds the controllers on
 * the network of a local address, links each with the heartbeat off, switches their output on
 * and exits without closing its port, so the controllers go on streaming to that port with
 * nobody linked to them. Prints "streaming N" for the N controllers it left streaming.
 *
 *   zrqv-leave-streaming LOCAL_ADDRESS LOCAL_PORT COUNT
 *
 * Exits 0 once COUNT controllers stream, 1 otherwise. */

#define _POSIX_C_SOURCE 200809L

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "ZRQVAPI.h"

enum { kMaxDevices = 32, kSearches = 5 };

/* Built with ThreadSanitizer, the exit would report the SDK's threads left running, which this
 * program leaves on purpose, and end with the sanitizer's exit code instead of its own. */
const char* __tsan_default_options(void);
const char* __tsan_default_options(void) {
    return "report_thread_leaks=0";
}

static bool parseAddress(const char* text, ZRQV_IPAddr* address) {
    unsigned octets[4];
    char rest;
    if (sscanf(text, "%u.%u.%u.%u%c", &octets[0], &octets[1], &octets[2], &octets[3], &rest) != 4) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        if (octets[i] > 255) {
            return false;
        }
        address->octets[i] = (uint8_t)octets[i];
    }
    return true;
}

int main(int argc, char** argv) {
    ZRQV_IPAddr local;
    if (argc != 4 || !parseAddress(argv[1], &local)) {
        fprintf(stderr, "usage: %s LOCAL_ADDRESS LOCAL_PORT COUNT\n", argv[0]);
        return 2;
    }
    const int wanted = atoi(argv[3]);
    ZRQVAPI_SetTextSink(NULL);
    ZRQVAPI_HANDLE sdk = ZRQVAPI_CreateInstance();
    ZRQVAPI_SetPrintCommands(sdk, false);
    /* Linked with the heartbeat switch clear, a controller streams on until told otherwise. */
    ZRQVAPI_SetHeartCheckSwitch(sdk, false);
    ZRQVAPI_BindLocalAddress(sdk, local);
    if (ZRQVAPI_OpenConnectionEthernet(sdk, atoi(argv[2])) != ZRQV_SUCCESS) {
        fprintf(stderr, "cannot open UDP port %s:%s\n", argv[1], argv[2]);
        return 1;
    }
    int ids[kMaxDevices];
    int found = 0;
    /* A busy machine may hear a reply only after the search window; the next search lists it. */
    for (int search = 0; search < kSearches && found < wanted; ++search) {
        ZRQVAPI_SearchForDevice(sdk, ids, kMaxDevices, &found);
    }
    int streaming = 0;
    for (int i = 0; i < found; ++i) {
        ZRQVAPI_SetPrintData(sdk, ids[i], false);
        if (ZRQVAPI_SetConnectionOn(sdk, ids[i]) != ZRQV_SUCCESS) {
            continue;
        }
        const ZRQV_ERRCODE on = ZRQVAPI_SetDataOutputOn(sdk, ids[i]);
        if (on == ZRQV_SUCCESS || on == SHOULD_NOT_RESP) {
            ++streaming;
        }
    }
    printf("streaming %d\n", streaming);
    fflush(stdout);
    /* No close, no release: the port goes with the process, the links and streams stay. */
    _exit(streaming == wanted ? 0 : 1);
}
