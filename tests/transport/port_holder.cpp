// Holds an SDK port for the tests of a port that another process holds: opens it as a program
// would, prints "open" or "refused" and keeps it until its standard input closes. Each line on
// its standard input asks for the device ids its receivers have learned ("ids: 5 7").
//
//   zrqv-port-holder udp <local address> <port>
//   zrqv-port-holder com <COM number>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LoopbackAddress.h"
#include "ZRQVProtocolImpl.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zrqv-port-holder udp <address> <port> | com <number>\n");
        return 2;
    }
    const std::string kind = argv[1];
    ZRQVProtocolImpl sdk;
    ZRQV_ERRCODE opened = CMD_FAILED;
    if (kind == "udp" && argc >= 4) {
        sdk.BindLocalAddress(loopback::parseAddress(argv[2]));
        opened = sdk.OpenConnectionEthernet(std::atoi(argv[3]));
    } else if (kind == "com") {
        int port = std::atoi(argv[2]);
        opened = sdk.OpenConnectionUSB(&port, 1, 115200);
    }
    std::printf("%s\n", opened == ZRQV_SUCCESS ? "open" : "refused");
    std::fflush(stdout);

    // Each line asks for the device ids the receivers have learned so far.
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
        if (byte != '\n') {
            continue;
        }
        int ids[16] = {};
        int count = 0;
        sdk.GetAddrFromDeviceTable(ids, 16, &count);
        std::string line = "ids:";
        for (int i = 0; i < count; ++i) {
            line += " " + std::to_string(ids[i]);
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    sdk.CloseConnectionPort();
    return 0;
}
