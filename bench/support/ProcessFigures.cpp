/*
 * Measures the running process through Linux's /proc files and a few system calls, and turns two
 * readings into CPU shares. snapshot() takes the process's total CPU time, then the time and name
 * of each thread that threadIds() lists. cpuBetween() works on two such snapshots alone and reads
 * nothing itself. No state is kept between calls, so the caller holds the snapshots and passes the
 * earlier one first.
 */
#include "ProcessFigures.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

// The first field of schedstat is the thread's time on a CPU in nanoseconds; the fields after it
// stay unread.
std::uint64_t threadCpuNs(int tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/schedstat");
    std::uint64_t ns = 0;
    file >> ns;
    return ns;
}

// Skipping names with a leading dot leaves out "." and "..". A folder that cannot be opened counts
// as 0.
int entriesIn(const char* folder) {
    int count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ++count;
            }
        }
        ::closedir(dir);
    }
    return count;
}

}  // namespace

double ProcessFigures::residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // stod skips the blanks after the colon and stops before "kB": 204800 kB gives 200.0.
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0.0;
}

int ProcessFigures::threadCount() {
    return entriesIn("/proc/self/task");
}

int ProcessFigures::descriptorCount() {
    // One of them is the directory stream that counts them.
    return entriesIn("/proc/self/fd") - 1;
}

std::set<int> ProcessFigures::threadIds() {
    std::set<int> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ids.insert(std::atoi(entry->d_name));
            }
        }
        ::closedir(dir);
    }
    return ids;
}

std::string ProcessFigures::threadName(int tid) {
    std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(file, name);
    // On Linux the main thread's id equals the process id, so that thread gets a fixed label in
    // place of its comm text.
    if (tid == ::getpid()) {
        return "GUI";
    }
    return name.empty() ? "tid " + std::to_string(tid) : name;
}

std::uint64_t ProcessFigures::udpReceiveBufferErrors() {
    std::ifstream snmp("/proc/net/snmp");
    std::string header;
    std::string values;
    // The table comes in pairs, a line of names and then a line of values, so reading two at a
    // time keeps them matched.
    while (std::getline(snmp, header) && std::getline(snmp, values)) {
        if (header.rfind("Udp:", 0) != 0) {
            continue;
        }
        std::istringstream names(header);
        std::istringstream numbers(values);
        std::string name;
        std::string number;
        // Both lines begin with "Udp:", so stepping through them together pairs each name with its
        // value wherever the column stands.
        while (names >> name && numbers >> number) {
            if (name == "RcvbufErrors") {
                return std::stoull(number);
            }
        }
    }
    return 0;
}

std::uint64_t ProcessFigures::ownUdpDrops() {
    std::set<std::string> inodes;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            char target[64] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            // readlink adds no terminating zero, so its result sets the text's length; a failed
            // call gives empty text, which matches no socket.
            const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            const std::string text(target, length > 0 ? static_cast<std::size_t>(length) : 0);
            if (text.rfind("socket:[", 0) == 0) {
                // "socket:[12345]" has 14 characters: from position 8, 14 - 9 = 5 of them are the
                // inode "12345".
                inodes.insert(text.substr(8, text.size() - 9));
            }
        }
        ::closedir(dir);
    }
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the column names
    std::uint64_t drops = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::vector<std::string> values;
        std::string value;
        while (fields >> value) {
            values.push_back(value);
        }
        // sl local remote st queues tr retrnsmt uid timeout inode ref pointer drops
        if (values.size() >= 13 && inodes.count(values[9])) {
            // The kernel counts per socket since its creation, so closing a socket takes its drops
            // out of this sum.
            drops += std::stoull(values[12]);
        }
    }
    return drops;
}

ProcessFigures::Snapshot ProcessFigures::snapshot() {
    Snapshot snapshot;
    snapshot.at = std::chrono::steady_clock::now();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& time) {
        return static_cast<std::uint64_t>(time.tv_sec) * 1000000000u +
               static_cast<std::uint64_t>(time.tv_usec) * 1000u;
    };
    snapshot.processNs = ns(usage.ru_utime) + ns(usage.ru_stime);
    for (const int tid : threadIds()) {
        snapshot.threadNs[tid] = threadCpuNs(tid);
        snapshot.threadNames[tid] = threadName(tid);
    }
    return snapshot;
}

ProcessFigures::Cpu ProcessFigures::cpuBetween(const Snapshot& before, const Snapshot& after,
                                               const std::set<int>& apart) {
    Cpu cpu;
    cpu.seconds = std::chrono::duration<double>(after.at - before.at).count();
    if (cpu.seconds <= 0.0) {
        return cpu;
    }
    const auto percent = [&](std::uint64_t ns) {
        // Half a second of CPU time over 2 s gives 25; threads busy on several cores can take the
        // process above 100.
        return 100.0 * static_cast<double>(ns) / (cpu.seconds * 1e9);
    };
    std::uint64_t apartNs = 0;
    // Threads that ended before the later snapshot get no row, though their time stays in the
    // process total.
    for (const auto& [tid, ns] : after.threadNs) {
        const auto start = before.threadNs.find(tid);
        // A thread missing from the earlier snapshot started since, so all its time counts.
        const std::uint64_t used = ns - (start == before.threadNs.end() ? 0 : start->second);
        if (apart.count(tid)) {
            apartNs += used;
        } else {
            cpu.threads.push_back(ThreadShare{tid, after.threadNames.at(tid), percent(used)});
        }
    }
    const std::uint64_t processNs = after.processNs - before.processNs;
    cpu.processPercent = percent(processNs);
    cpu.apartPercent = percent(apartNs);
    // The process and thread times come from different sources at slightly different moments, so
    // the part set apart can exceed the total; unsigned subtraction would then wrap to a huge
    // share.
    cpu.programPercent = percent(processNs > apartNs ? processNs - apartNs : 0);
    std::sort(cpu.threads.begin(), cpu.threads.end(),
              [](const ThreadShare& a, const ThreadShare& b) { return a.percent > b.percent; });
    return cpu;
}

// Lists every CPU singly, so 0 to 3 reads "0,1,2,3"; "?" means the mask could not be read.
std::string ProcessFigures::cpusAllowed() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return "?";
    }
    std::string text;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            if (!text.empty()) {
                text += ',';
            }
            text += std::to_string(cpu);
        }
    }
    return text;
}

std::string ProcessFigures::loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one;
    std::string five;
    std::string fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
