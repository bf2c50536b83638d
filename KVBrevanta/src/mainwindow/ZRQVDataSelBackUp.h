#pragma once
// Keeps the output-data selections of controllers while an operation streams other channels
// from them, and writes them back afterwards. Written back is only what was archived: a
// controller whose selection could not be read keeps whatever it streams.
//
// The write back goes through the program's writer of selections, outputSelectionWrites(), so a
// selection another writer computed before it never lands after it. That writer writes through
// sdkInstance(): the SDK given here must be that one.

#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include "OutputSelectionWrites.h"
#include "ZRQVAppGlobals.h"
#include "ZRQVProtocolImpl.h"

class ZRQVDataSelBackUp {
  public:
    explicit ZRQVDataSelBackUp(ZRQVProtocolImpl* sdk) : candidate(sdk) {}

    // Archives the selection cached for the device.
    void backup(int id) {
        if (candidate == nullptr) {
            std::printf("%s %d: proto is nullptr\n", __FILE__, __LINE__);
            return;
        }
        if (!candidate->containsDevice(id)) {
            std::printf("%s %d: device not exists\n", __FILE__, __LINE__);
            return;
        }
        archive[id] = candidate->GetDeviceConfig(id).outputDataSelection;
        proto = candidate;
    }

    // Writes the archived selection back to the device; nothing when none was archived for it.
    void restore(int id) {
        if (proto == nullptr) {
            std::printf("%s %d: proto is nullptr\n", __FILE__, __LINE__);
            return;
        }
        if (!proto->containsDevice(id)) {
            std::printf("%s %d: device not exists\n", __FILE__, __LINE__);
            return;
        }
        const auto entry = archive.find(id);
        if (entry == archive.end()) {
            std::printf("device %d is not archived\n", id);
            return;
        }
        outputSelectionWrites().write(id, entry->second);
    }

  private:
    std::unordered_map<int, std::uint16_t> archive;
    ZRQVProtocolImpl* candidate = nullptr;
    ZRQVProtocolImpl* proto = nullptr;  // set by the first backup that archived something
};
