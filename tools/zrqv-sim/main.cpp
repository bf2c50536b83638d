// zrqv-sim: serves simulated controllers until SIGINT or SIGTERM.

#include <signal.h>

#include <cstdio>
#include <string>

#include "zrqvsim/CommandLine.h"
#include "zrqvsim/Simulator.h"

namespace {

std::string versionText(const std::array<std::uint8_t, 4>& v) {
    return std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
           std::to_string(v[3]);
}

}  // namespace

// Returns 2 for a bad command line, 1 if the simulator does not start, and 0 after help or a stop
// by signal.
int main(int argc, char** argv) {
    zrqvsim::CommandLine commandLine;
    if (!commandLine.parse(argc, argv)) {
        std::fprintf(stderr, "zrqv-sim: %s\n\n%s", commandLine.error().c_str(),
                     zrqvsim::CommandLine::usage().c_str());
        return 2;
    }
    if (commandLine.helpRequested()) {
        std::fputs(zrqvsim::CommandLine::usage().c_str(), stdout);
        return 0;
    }

    // The signals are taken by sigwait below; blocked before any thread starts so no simulator
    // thread receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this has to come before
    // start(). A signal that arrives during the setup stays pending until sigwait takes it, so an
    // early Ctrl+C still ends in an orderly stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    zrqvsim::Simulator simulator(commandLine.options());
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "zrqv-sim: %s\n", error.c_str());
        return 1;
    }
    // Applied after start() but before the addresses are printed, so a script that waits for that
    // output finds the faults already in place.
    for (std::size_t i = 0; i < simulator.controllerCount(); ++i) {
        zrqvsim::SimController& controller = simulator.controller(i);
        for (const auto& fault : commandLine.faults()) {
            // Device id 0 addresses every controller, here and in the loops below. An id that
            // matches no controller has no effect and is not reported.
            if (fault.deviceId == 0 || fault.deviceId == controller.deviceId()) {
                controller.setFault(fault.code, fault.fault, fault.flag);
            }
        }
        for (const auto& fault : commandLine.streamFaults()) {
            if (fault.deviceId == 0 || fault.deviceId == controller.deviceId()) {
                controller.setStreamFault(fault.fault);
            }
        }
        for (int id : commandLine.silentDevices()) {
            if (id == 0 || id == controller.deviceId()) {
                controller.setSilent(true);
            }
        }
        for (int id : commandLine.keepLinkDevices()) {
            if (id == 0 || id == controller.deviceId()) {
                // Reads the current settings, changes one field and writes them all back, so that
                // the other settings keep their values.
                zrqvsim::ControllerSettings settings = controller.settings();
                settings.endLinkOnHostSilence = false;
                controller.setSettings(settings);
            }
        }
        for (int id : commandLine.noCrcDevices()) {
            if (id == 0 || id == controller.deviceId()) {
                controller.setSendsCrc(false);
            }
        }
    }

    std::printf("zrqv-sim: network 127.0.%d.0/24; the SDK binds %s; broadcast %s:%d\n",
                simulator.network(), simulator.localAddress().c_str(),
                simulator.broadcastAddress().c_str(), simulator.port());
    for (std::size_t i = 0; i < simulator.controllerCount(); ++i) {
        zrqvsim::SimController& controller = simulator.controller(i);
        const zrqvsim::ControllerRecord record = controller.record();
        std::printf("controller id %d, SN %s, CMOS %d, software %s, interval code %d: ",
                    controller.deviceId(), record.serialText().c_str(), record.cmosModel,
                    versionText(record.softwareVersion).c_str(), record.samplingInterval);
        // A serial controller gets a shell export line to copy, which ties its COM number to its
        // address: number 3 is printed as ZRQV_COM3=. The others are printed as address and port.
        if (simulator.isSerial(i)) {
            std::printf("COM %d on %s (export ZRQV_COM%d=%s)\n", simulator.comNumber(i),
                        simulator.controllerAddress(i).c_str(), simulator.comNumber(i),
                        simulator.controllerAddress(i).c_str());
        } else {
            std::printf("%s:%d\n", simulator.controllerAddress(i).c_str(), simulator.port());
        }
    }
    for (std::size_t i = 0; i < simulator.meterCount(); ++i) {
        zrqvsim::SimMeter& meter = simulator.meter(i);
        std::printf("bench meter: COM %d on %s (export ZRQV_COM%d=%s)\n", meter.comNumber(),
                    meter.devicePath().c_str(), meter.comNumber(), meter.devicePath().c_str());
    }
    // Output to a pipe or file is buffered in blocks; without the flush a reader would not see the
    // addresses while the program waits below.
    std::fflush(stdout);

    int signal = 0;
    // Blocks until one of the two signals is pending and takes it. No signal handler is involved,
    // so the code after it is free to print and to stop threads.
    sigwait(&stopSignals, &signal);
    std::printf("zrqv-sim: stopping (signal %d)\n", signal);
    simulator.stop();
    return 0;
}
