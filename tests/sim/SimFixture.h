#pragma once
// Starts simulated controllers on a free network and a raw client bound to 127.0.K.1.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SimTestClient.h"
#include "zrqvsim/Simulator.h"

namespace simtest {

inline std::unique_ptr<zrqvsim::Simulator> startSimulator(zrqvsim::SimulatorOptions options) {
    options.network = zrqvsim::Simulator::kAutoNetwork;
    auto simulator = std::make_unique<zrqvsim::Simulator>(std::move(options));
    std::string error;
    if (!simulator->start(&error)) {
        ADD_FAILURE() << "simulator did not start: " << error;
        return nullptr;
    }
    return simulator;
}

inline std::unique_ptr<zrqvsim::Simulator> startSimulator(int controllers) {
    zrqvsim::SimulatorOptions options;
    options.controllers = controllers;
    return startSimulator(std::move(options));
}

}  // namespace simtest
