/* A client of the SDK's C interface for the link tests: finds the controllers on the network of
 * a local address, switches every link on (with the heartbeat switch as asked) and their data
 * output on, and then ends the way the test asks:
 *
 *   sdk_link_client LOCAL_ADDRESS LOCAL_PORT HEARTBEAT(0|1) DEVICES MODE
 *
 *   crash  prints "streaming" and waits to be killed: the port is never closed
 *   close  prints "streaming", waits for a line on standard input, closes the port as a
 *          program ending normally does, prints "closed" and ends
 *   store  prints "streaming", stores the parameters of every controller in flash (a long
 *          request), prints "stored" and each result, and waits to be killed
 *
 * Standard output carries only these lines; the SDK's own text is switched off. */

#define _POSIX_C_SOURCE 200809L

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "ZRQVAPI.h"

enum { kMaxDevices = 32 };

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

static void waitToBeKilled(void) {
    for (;;) {
        pause();
    }
}

int main(int argc, char** argv) {
    ZRQV_IPAddr local;
    if (argc != 6 || !parseAddress(argv[1], &local)) {
        fprintf(stderr, "usage: %s LOCAL_ADDRESS LOCAL_PORT HEARTBEAT DEVICES crash|close|store\n",
                argv[0]);
        return 2;
    }
    const int port = atoi(argv[2]);
    const bool heartbeat = atoi(argv[3]) != 0;
    const int wanted = atoi(argv[4]);
    const char* mode = argv[5];

    ZRQVAPI_SetTextSink(NULL);
    ZRQVAPI_HANDLE sdk = ZRQVAPI_CreateInstance();
    ZRQVAPI_SetPrintCommands(sdk, false);
    ZRQVAPI_SetHeartCheckSwitch(sdk, heartbeat);
    ZRQVAPI_BindLocalAddress(sdk, local);
    if (ZRQVAPI_OpenConnectionEthernet(sdk, port) != ZRQV_SUCCESS) {
        fprintf(stderr, "cannot open %s:%d\n", argv[1], port);
        return 1;
    }
    int ids[kMaxDevices];
    int found = 0;
    /* A busy machine may hear a reply only after the search window; the next search lists it. */
    for (int attempt = 0; attempt < 10 && found < wanted; ++attempt) {
        ZRQVAPI_SearchForDevice(sdk, ids, kMaxDevices, &found);
    }
    if (found < wanted) {
        fprintf(stderr, "found %d of %d controllers\n", found, wanted);
        return 1;
    }
    for (int i = 0; i < found; ++i) {
        ZRQVAPI_SetPrintData(sdk, ids[i], false);
        const ZRQV_ERRCODE linked = ZRQVAPI_SetConnectionOn(sdk, ids[i]);
        const ZRQV_ERRCODE streaming = ZRQVAPI_SetDataOutputOn(sdk, ids[i]);
        if (linked != ZRQV_SUCCESS || (streaming != ZRQV_SUCCESS && streaming != SHOULD_NOT_RESP)) {
            fprintf(stderr, "id %d: link %d, output %d\n", ids[i], (int)linked, (int)streaming);
            return 1;
        }
    }
    printf("streaming\n");
    fflush(stdout);

    if (strcmp(mode, "close") == 0) {
        char line[16];
        if (fgets(line, sizeof line, stdin) == NULL) {
            return 1;
        }
        ZRQVAPI_CloseConnectionPort(sdk);
        ZRQVAPI_ReleaseInstance(sdk);
        printf("closed\n");
        fflush(stdout);
        return 0;
    }
    if (strcmp(mode, "store") == 0) {
        printf("stored");
        for (int i = 0; i < found; ++i) {
            printf(" %d", (int)ZRQVAPI_SetAllDeviceParam(sdk, ids[i]));
        }
        printf("\n");
        fflush(stdout);
    }
    waitToBeKilled();
    return 0;
}
