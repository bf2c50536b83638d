#pragma once
// What the process costs, read from /proc: resident memory, threads, descriptors, and CPU time
// of the whole process and of each thread. A snapshot pair gives percentages of one core over
// the time between them; threads named in `apart` (the in-process controller simulator) are
// reported on their own and left out of the program's share.

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class ProcessFigures {
  public:
    struct Snapshot {
        std::chrono::steady_clock::time_point at;
        std::uint64_t processNs = 0;  // every thread, ended ones included
        std::map<int, std::uint64_t> threadNs;
        std::map<int, std::string> threadNames;  // read then: a thread may end before the report
    };
    struct ThreadShare {
        int tid = 0;
        std::string name;
        double percent = 0.0;
    };
    struct Cpu {
        double seconds = 0.0;
        double processPercent = 0.0;       // the whole process
        double apartPercent = 0.0;         // the threads set apart
        double programPercent = 0.0;       // the rest: the program
        std::vector<ThreadShare> threads;  // the program's threads, busiest first
    };

    static double residentMiB();
    static int threadCount();
    static int descriptorCount();
    static std::set<int> threadIds();
    static std::string threadName(int tid);
    // Receive-buffer drops of every UDP socket of the machine (/proc/net/snmp).
    static std::uint64_t udpReceiveBufferErrors();
    // Datagrams the kernel dropped on this process's own UDP sockets (/proc/net/udp).
    static std::uint64_t ownUdpDrops();

    // The CPUs this process may run on ("2,3"), and the machine's load averages ("1.2 0.9 0.7"),
    // for a figure's header: both tell what else competed for the cores.
    static std::string cpusAllowed();
    static std::string loadAverage();

    static Snapshot snapshot();
    static Cpu cpuBetween(const Snapshot& before, const Snapshot& after,
                          const std::set<int>& apart);
};
