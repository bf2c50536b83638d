/* Finds the controllers on the network of a local address, connects the first one, streams its
 * measured data for one second and prints, per data channel, how many samples arrived and their
 * mean. The SDK's own diagnostic text (frame dumps and notes) is switched off, so the summary is
 * all that is printed.
 *
 *   stream_first_device [LOCAL_ADDRESS [LOCAL_PORT]]
 *
 * LOCAL_ADDRESS is the address the SDK binds (default 127.0.0.1); the search goes to its
 * network's broadcast address a.b.c.255. LOCAL_PORT is the SDK's own UDP port (default 50001).
 * Uses nothing but the SDK's C interface. */

#define _POSIX_C_SOURCE 200809L

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "ZRQVAPI.h"

enum {
    kMaxDevices = 32,
    kChannels = 16,     /* one per bit of the output-data mask */
    kNodeBuffer = 8192, /* values taken per read of the sample ring */
};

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

static double secondsNow(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

static void sleepMilliseconds(long milliseconds) {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, NULL);
}

struct ChannelTotals {
    long samples[kChannels];
    double sums[kChannels];
};

/* Takes everything the sample ring holds; false when the read failed for another reason than an
 * empty ring. */
static bool drainSamples(ZRQVAPI_HANDLE sdk, int id, ZRQV_DataNode* nodes,
                         struct ChannelTotals* totals) {
    for (;;) {
        int count = 0;
        const ZRQV_ERRCODE result = ZRQVAPI_TransferDataNode(sdk, id, nodes, kNodeBuffer, &count);
        if (result == NO_DATA_IN_BUFFER) {
            return true;
        }
        if (result != ZRQV_SUCCESS) {
            fprintf(stderr, "reading the samples failed: %d\n", (int)result);
            return false;
        }
        for (int i = 0; i < count; ++i) {
            const int channel = nodes[i].channel;
            if (channel >= 0 && channel < kChannels) {
                ++totals->samples[channel];
                totals->sums[channel] += nodes[i].value;
            }
        }
        if (count < kNodeBuffer) {
            return true;
        }
    }
}

static int streamFirstDevice(ZRQVAPI_HANDLE sdk) {
    int ids[kMaxDevices];
    int found = 0;
    ZRQVAPI_SearchForDevice(sdk, ids, kMaxDevices, &found);
    if (found == 0) {
        fprintf(stderr, "no controller answered the search\n");
        return 1;
    }
    const int id = ids[0];
    ZRQVAPI_SetPrintData(sdk, id, false);
    printf("found %d controller(s); connecting id %d\n", found, id);
    ZRQV_ERRCODE result = ZRQVAPI_SetConnectionOn(sdk, id);
    if (result != ZRQV_SUCCESS) {
        fprintf(stderr, "connecting id %d failed: %d\n", id, (int)result);
        return 1;
    }

    /* The stream request is sent without waiting for a reply. */
    result = ZRQVAPI_SetDataOutputOn(sdk, id);
    if (result != ZRQV_SUCCESS && result != SHOULD_NOT_RESP) {
        fprintf(stderr, "starting the stream failed: %d\n", (int)result);
        ZRQVAPI_SetConnectionOff(sdk, id);
        return 1;
    }
    ZRQV_DataNode* nodes = malloc(sizeof *nodes * kNodeBuffer);
    struct ChannelTotals totals = {{0}, {0}};
    bool readOk = nodes != NULL;
    const double end = secondsNow() + 1.0;
    while (readOk && secondsNow() < end) {
        sleepMilliseconds(20);
        readOk = drainSamples(sdk, id, nodes, &totals);
    }
    ZRQVAPI_SetDataOutputOff(sdk, id);
    if (readOk) {
        readOk = drainSamples(sdk, id, nodes, &totals); /* what came before the stop */
    }
    free(nodes);
    ZRQVAPI_SetConnectionOff(sdk, id);
    if (!readOk) {
        return 1;
    }

    int channels = 0;
    for (int channel = 0; channel < kChannels; ++channel) {
        if (totals.samples[channel] > 0) {
            printf("channel %d: %ld samples, mean %.6f\n", channel, totals.samples[channel],
                   totals.sums[channel] / (double)totals.samples[channel]);
            ++channels;
        }
    }
    if (channels == 0) {
        fprintf(stderr, "no samples arrived\n");
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* addressText = argc > 1 ? argv[1] : "127.0.0.1";
    const int localPort = argc > 2 ? atoi(argv[2]) : 50001;
    ZRQV_IPAddr local;
    if (argc > 3 || !parseAddress(addressText, &local)) {
        fprintf(stderr, "usage: %s [LOCAL_ADDRESS [LOCAL_PORT]]\n", argv[0]);
        return 2;
    }
    printf("SDK %s\n", ZRQVAPI_GetDllVersion());

    ZRQVAPI_SetTextSink(NULL);
    ZRQVAPI_HANDLE sdk = ZRQVAPI_CreateInstance();
    /* Dumps cost time even when their text goes nowhere. */
    ZRQVAPI_SetPrintCommands(sdk, false);
    ZRQVAPI_BindLocalAddress(sdk, local);
    int status = 1;
    if (ZRQVAPI_OpenConnectionEthernet(sdk, localPort) != ZRQV_SUCCESS) {
        fprintf(stderr, "cannot open UDP port %s:%d\n", addressText, localPort);
    } else {
        status = streamFirstDevice(sdk);
        ZRQVAPI_CloseConnectionPort(sdk);
    }
    ZRQVAPI_ReleaseInstance(sdk);
    return status;
}
