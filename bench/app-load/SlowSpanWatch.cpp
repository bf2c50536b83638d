/*
 * Detects late ticks of a timer on the GUI thread and gathers what ran in the meantime. Each tick
 * closes one gap and opens the next by raising m_span, and that number ties the parts together:
 * events are timed against it, and the signal handler stamps each stack with it. onTick() keeps
 * the gaps that were late enough; spans() later joins them with the samples of the same number.
 * Only then are addresses turned into names, since that is too slow and allocates too much for a
 * signal handler.
 */
#include "SlowSpanWatch.h"

#include <QEvent>
#include <QMetaEnum>

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// A signal handler is given no object, so it finds the watch here. This allows for one watch at a
// time.
SlowSpanWatch* gWatch = nullptr;

// A real-time signal nobody else in the process uses.
int sampleSignal() {
    // SIGRTMIN is a value the C library supplies at run time, so this is a function and not a
    // constant.
    return SIGRTMIN + 7;
}

// Stacks are taken once a gap has lasted this long, this often, at most this many per gap.
constexpr std::int64_t kSampleAfterNs = 20'000'000;
// With the first sample at 20 ms and the others at least 4 ms apart, the 32nd comes no earlier
// than 144 ms into the gap; whatever follows it is not sampled.
constexpr std::int64_t kSampleEveryNs = 4'000'000;
constexpr int kSamplesPerSpan = 32;
// Frames of a stack that count as where the thread was: its innermost program frames.
constexpr int kProgramFramesPerSample = 6;

// The demangler returns memory from malloc, hence free as the deleter. A name that is not mangled,
// such as main, fails to demangle and is returned as it stands.
std::string demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The bench's own symbols, read from its file once: the program is linked into it statically,
// and its functions (lambdas and slot objects among them) are not in the dynamic symbol table
// that dladdr reads.
class ExecutableSymbols {
  public:
    static const ExecutableSymbols& instance() {
        static const ExecutableSymbols symbols;
        return symbols;
    }

    // An address belongs to the bench if dladdr places it in the same loaded object as
    // demangled(), whose base the constructor stored. Without a base nothing matches, and
    // frameName() falls back to dladdr's names.
    bool contains(const void* address) const {
        Dl_info info{};
        return m_base != nullptr && dladdr(address, &info) != 0 && info.dli_fbase == m_base;
    }

    std::string name(const void* address) const {
        const auto at = reinterpret_cast<std::uintptr_t>(address) - m_bias;
        // Finds the first symbol above the address; the one before it is the function that holds
        // it. With symbols at 0x100 and 0x200, 0x180 belongs to the first. Symbol sizes are not
        // known, so an address past the last function still gets that function's name.
        auto it = std::upper_bound(m_symbols.begin(), m_symbols.end(), at,
                                   [](std::uintptr_t a, const auto& s) { return a < s.first; });
        if (it == m_symbols.begin()) {
            return "?";
        }
        return std::prev(it)->second;
    }

  private:
    ExecutableSymbols() {
        Dl_info info{};
        if (dladdr(reinterpret_cast<void*>(&demangled), &info) == 0) {
            return;
        }
        m_base = info.dli_fbase;
        char path[4096] = {};
        // readlink writes no terminator; the zeroed array and the byte held back provide it.
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (length <= 0) {
            return;
        }
        // A position-independent executable's symbols count from where it was loaded; a fixed
        // one's are its addresses.
        Elf64_Ehdr header{};
        if (FILE* file = std::fopen(path, "rb")) {
            if (std::fread(&header, sizeof header, 1, file) != 1) {
                header.e_type = ET_NONE;
            }
            std::fclose(file);
        }
        m_bias = header.e_type == ET_DYN ? reinterpret_cast<std::uintptr_t>(m_base) : 0;
        const std::string command = "nm --defined-only '" + std::string(path, length) + "'";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return;
        }
        char line[8192];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            char* end = nullptr;
            const std::uintptr_t value = std::strtoull(line, &end, 16);
            // A line reads like "0000000000001139 T main": strtoull stops at the space, the type
            // letter follows, and the name starts at end + 3. Only code and weak symbols are
            // taken; undecodable lines and data symbols are skipped.
            if (end == line || end[0] != ' ' || std::strchr("tTwW", end[1]) == nullptr ||
                end[2] != ' ') {
                continue;
            }
            std::string mangled(end + 3);
            while (!mangled.empty() && (mangled.back() == '\n' || mangled.back() == '\r')) {
                mangled.pop_back();
            }
            m_symbols.emplace_back(value, demangled(mangled.c_str()));
        }
        ::pclose(pipe);
        // The binary search in name() needs the symbols in address order.
        std::sort(m_symbols.begin(), m_symbols.end());
    }

    void* m_base = nullptr;
    std::uintptr_t m_bias = 0;
    std::vector<std::pair<std::uintptr_t, std::string>> m_symbols;
};

struct FrameName {
    std::string name;
    bool program = false;  // the program's code, or the plot library it draws with
};

FrameName frameName(void* address) {
    // A return address points after the call; the byte before it lies in the calling function.
    void* const inside = static_cast<char*>(address) - 1;
    const ExecutableSymbols& symbols = ExecutableSymbols::instance();
    if (symbols.contains(inside)) {
        return {symbols.name(inside), true};
    }
    Dl_info info{};
    if (dladdr(inside, &info) == 0) {
        return {"?", false};
    }
    const std::string library = info.dli_fname ? std::strrchr(info.dli_fname, '/') + 1 : "?";
    // The library is known but has no dynamic symbol near the address, so only its file name can
    // be given.
    if (info.dli_sname == nullptr) {
        return {"? in " + library, false};
    }
    const bool plot = library.find("qcustomplot") != std::string::npos;
    return {demangled(info.dli_sname) + (plot ? "" : " in " + library), plot};
}

// The watch's own frames and the bench's loop around everything are in every sample.
bool isBenchFrame(const std::string& name) {
    static const char* const kBench[] = {
        "SlowSpanWatch::", "WatchedApplication::", "main", "(anonymous namespace)::run",
        "runSoak",         "StallProbe::"};
    for (const char* prefix : kBench) {
        // A search from position 0 can match only at the start, so each entry is a prefix:
        // "StallProbe::" covers that class's methods.
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::pair<std::string, int>> mostSeen(const std::map<std::string, int>& counts,
                                                  std::size_t most) {
    std::vector<std::pair<std::string, int>> sorted(counts.begin(), counts.end());
    // The map delivers the names in alphabetical order and a stable sort keeps it among equal
    // counts, so the same samples give the same list.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    if (sorted.size() > most) {
        sorted.resize(most);
    }
    return sorted;
}

}  // namespace

// Has to run on the GUI thread, because the thread recorded here is the one that is signalled and
// whose events are timed. The sample storage, the handler, gWatch and the first gap's start are
// all set before the watch thread begins, as it relies on each of them.
SlowSpanWatch::SlowSpanWatch(double thresholdMs, int intervalMs)
    : m_thresholdMs(thresholdMs), m_zeroNs(nowNs()), m_guiThread(pthread_self()) {
    // Allocated in full, about 4 MiB, because the handler writes into it and must not allocate.
    m_samples.resize(kMaxSamples);
    m_frames.reserve(64);
    // backtrace() loads its unwinder on its first call; that must not happen in the handler.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction action {};
    action.sa_handler = &SlowSpanWatch::onSampleSignal;
    // Lets the system calls that support it resume after a sample instead of failing with EINTR in
    // the GUI thread's code.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(sampleSignal(), &action, nullptr);
    gWatch = this;
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(intervalMs);
    QObject::connect(&m_timer, &QTimer::timeout, this, &SlowSpanWatch::onTick);
    // Left at 0, the start would make the watch thread see an enormous gap at once.
    m_spanStartNs.store(nowNs());
    m_timer.start();
    m_watcher = std::thread([this] { watchLoop(); });
    // The symbols are read now, not while a phase is measured.
    (void)ExecutableSymbols::instance();
}

SlowSpanWatch::~SlowSpanWatch() {
    m_running.store(false);
    // Joined first, so that no more signals are sent while the rest is taken down. The signal is
    // ignored at the end, not reset, because a real-time signal's default action would end the
    // process if one were still pending.
    m_watcher.join();
    if (m_schedstat >= 0) {
        ::close(m_schedstat);
    }
    gWatch = nullptr;
    signal(sampleSignal(), SIG_IGN);
}

SlowSpanWatch* SlowSpanWatch::instance() {
    return gWatch;
}

std::int64_t SlowSpanWatch::nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SlowSpanWatch::enter(QObject* receiver, const QEvent* event) {
    // The event stack and the gap's event list belong to the GUI thread alone, which is why they
    // need no lock.
    if (!pthread_equal(pthread_self(), m_guiThread)) {
        return;
    }
    // The names are taken now because handling the event may delete the receiver. Calls nest like
    // the events do, so each enter() needs its own leave().
    m_frames.push_back(Frame{nowNs(), m_span.load(std::memory_order_relaxed),
                             receiver->metaObject()->className(), receiver->objectName(),
                             static_cast<int>(event->type())});
}

void SlowSpanWatch::leave() {
    if (!pthread_equal(pthread_self(), m_guiThread) || m_frames.empty()) {
        return;
    }
    const Frame frame = std::move(m_frames.back());
    m_frames.pop_back();
    const std::uint64_t span = m_span.load(std::memory_order_relaxed);
    // Only the outermost event of the gap is named; an event begun before the gap holds the
    // loop the gap's ticks came from.
    if (frame.span != span || (!m_frames.empty() && m_frames.back().span == span)) {
        return;
    }
    // Counts the short events too, so the total can exceed the number of events listed.
    ++m_spanEventCount;
    const double ms = static_cast<double>(nowNs() - frame.startNs) / 1e6;
    // The list is sorted longest first, so its last entry is the one to beat. With 40, 12 and 3 ms
    // held, an event of 2 ms is dropped, while one of 20 ms goes in and pushes out the 3.
    if (m_spanEvents.size() == 3 && ms <= m_spanEvents.back().ms) {
        return;
    }
    m_spanEvents.push_back(RawEvent{ms, frame.className, frame.objectName, frame.type});
    std::sort(m_spanEvents.begin(), m_spanEvents.end(),
              [](const RawEvent& a, const RawEvent& b) { return a.ms > b.ms; });
    if (m_spanEvents.size() > 3) {
        m_spanEvents.pop_back();
    }
}

bool SlowSpanWatch::schedulerTimes(std::uint64_t& ranNs, std::uint64_t& queuedNs) {
    // Kept open and read from its start: opened at every tick, it would cost the GUI thread
    // more than some of what it watches.
    if (m_schedstat < 0) {
        // The file is that of the calling thread, so the first call must come from the GUI thread;
        // onTick() sees to that.
        const std::string path = "/proc/self/task/" + std::to_string(::gettid()) + "/schedstat";
        m_schedstat = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    char text[128];
    const ssize_t length = m_schedstat < 0 ? -1 : ::pread(m_schedstat, text, sizeof text - 1, 0);
    if (length <= 0) {
        return false;
    }
    text[length] = '\0';
    char* end = nullptr;
    // The file starts with the run time and the waiting time, separated by a space. The first
    // conversion leaves end behind its number, where the second carries on.
    ranNs = std::strtoull(text, &end, 10);
    queuedNs = std::strtoull(end, nullptr, 10);
    return true;
}

void SlowSpanWatch::onTick() {
    const std::int64_t now = nowNs();
    std::uint64_t ran = 0;
    std::uint64_t queued = 0;
    const bool timed = schedulerTimes(ran, queued);
    const std::int64_t start = m_spanStartNs.load(std::memory_order_relaxed);
    // The gap's length less the interval that was due anyway: 72 ms since the last tick at an
    // interval of 5 ms is 67 ms late, which the default threshold of 50 keeps.
    const double lateMs =
        static_cast<double>(now - start) / 1e6 - static_cast<double>(m_timer.interval());
    if (lateMs > m_thresholdMs) {
        // Guards m_kept against spans() and clear(); it is taken only for a late tick, so ordinary
        // ticks do not wait for it.
        std::lock_guard lock(m_mutex);
        if (m_kept.size() < kMaxKept) {
            KeptSpan kept;
            kept.id = m_span.load(std::memory_order_relaxed);
            kept.ms = lateMs;
            kept.atSeconds = static_cast<double>(start - m_zeroNs) / 1e9;
            // The scheduler's numbers are running totals, so the gap's share is the difference
            // from the last tick. If they could not be read, the fields stay at -1.
            if (timed) {
                kept.ranMs = static_cast<double>(ran - m_lastRanNs) / 1e6;
                kept.queuedMs = static_cast<double>(queued - m_lastQueuedNs) / 1e6;
            }
            kept.events = m_spanEvents;
            kept.eventCount = m_spanEventCount;
            m_kept.push_back(std::move(kept));
        }
    }
    m_lastRanNs = ran;
    m_lastQueuedNs = queued;
    // Done at every tick, late or not, so that the next gap starts with no events.
    m_spanEvents.clear();
    m_spanEventCount = 0;
    // Events still in progress keep the old number in their frames, which is how leave()
    // recognises that they began before this gap.
    m_span.fetch_add(1, std::memory_order_relaxed);
    m_spanStartNs.store(now, std::memory_order_relaxed);
}

void SlowSpanWatch::watchLoop() {
    // Linux allows thread names of 15 characters, and this one uses them all; a longer name would
    // be refused.
    pthread_setname_np(pthread_self(), "bench-spanwatch");
    // Gap numbers start at 1, so the first gap sampled counts as a new one.
    std::uint64_t sampledSpan = 0;
    int samplesOfSpan = 0;
    std::int64_t lastSampleNs = 0;
    while (m_running.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::uint64_t span = m_span.load(std::memory_order_relaxed);
        const std::int64_t now = nowNs();
        // The gap must be old enough, the last sample far enough back, and that sample's handler
        // finished. The last condition keeps signals from piling up while the GUI thread has not
        // yet taken one.
        if (now - m_spanStartNs.load(std::memory_order_relaxed) < kSampleAfterNs ||
            now - lastSampleNs < kSampleEveryNs || !m_sampleTaken.load()) {
            continue;
        }
        if (span != sampledSpan) {
            sampledSpan = span;
            samplesOfSpan = 0;
        }
        if (samplesOfSpan >= kSamplesPerSpan ||
            m_sampleCount.load(std::memory_order_relaxed) >= kMaxSamples) {
            continue;
        }
        ++samplesOfSpan;
        lastSampleNs = now;
        // Must come before the signal: otherwise the handler could finish first, its true would be
        // overwritten here, and no further sample would be taken.
        m_sampleTaken.store(false);
        pthread_kill(m_guiThread, sampleSignal());
    }
}

// Runs on the GUI thread between any two instructions, possibly inside malloc or with a lock held.
// It therefore sticks to atomics, storage allocated beforehand and a backtrace() that was warmed
// up in the constructor.
void SlowSpanWatch::onSampleSignal(int) {
    SlowSpanWatch* watch = gWatch;
    if (watch == nullptr) {
        return;
    }
    const int index = watch->m_sampleCount.fetch_add(1);
    if (index < kMaxSamples) {
        Sample& sample = watch->m_samples[static_cast<std::size_t>(index)];
        sample.span = watch->m_span.load(std::memory_order_relaxed);
        sample.depth = backtrace(sample.frames, kStackDepth);
    }
    // Set even when the storage was full, so that sampling can go on once clear() has reset the
    // count.
    watch->m_sampleTaken.store(true);
}

void SlowSpanWatch::clear() {
    std::lock_guard lock(m_mutex);
    m_kept.clear();
    // The old samples stay in place and are overwritten. m_span keeps counting, so later gaps do
    // not share a number with earlier ones.
    m_sampleCount.store(0);
}

std::vector<SlowSpanWatch::Span> SlowSpanWatch::spans() const {
    std::vector<KeptSpan> kept;
    {
        // Held only for the copy; naming the frames is slow and would otherwise make a late tick
        // wait in onTick().
        std::lock_guard lock(m_mutex);
        kept = m_kept;
    }
    const int samples = std::min(m_sampleCount.load(), kMaxSamples);
    const QMetaEnum types = QMetaEnum::fromType<QEvent::Type>();
    std::vector<Span> spans;
    for (const KeptSpan& k : kept) {
        Span span;
        span.ms = k.ms;
        span.atSeconds = k.atSeconds;
        span.ranMs = k.ranMs;
        span.queuedMs = k.queuedMs;
        span.eventCount = k.eventCount;
        for (const RawEvent& e : k.events) {
            // An event type without an enum name, such as an application's own, gives null and is
            // shown by its number.
            const char* type = types.valueToKey(e.type);
            std::string what = e.className ? e.className : "?";
            if (!e.objectName.isEmpty()) {
                what += " '" + e.objectName.toStdString() + "'";
            }
            what += ' ';
            what += type ? type : std::to_string(e.type);
            span.events.push_back(Event{e.ms, std::move(what)});
        }
        std::map<std::string, int> program;
        std::map<std::string, int> innermost;
        for (int i = 0; i < samples; ++i) {
            const Sample& sample = m_samples[static_cast<std::size_t>(i)];
            // The samples of all gaps share one array, including those of gaps that were sampled
            // but stayed under the threshold: a gap that is 30 ms late is sampled but, by default,
            // not kept.
            if (sample.span != k.id) {
                continue;
            }
            ++span.samples;
            // 0 is the handler, 1 the kernel's return into it; 2 is where the thread was.
            if (sample.depth > 2) {
                ++innermost[frameName(sample.frames[2]).name];
            }
            int taken = 0;
            std::vector<std::string> seen;
            for (int f = 2; f < sample.depth && taken < kProgramFramesPerSample; ++f) {
                FrameName name = frameName(sample.frames[f]);
                // A name counts once per sample, however often it recurs in the stack, so its
                // count is the number of samples it appears in. Skipped frames do not use up the
                // six places.
                if (!name.program || isBenchFrame(name.name) ||
                    std::find(seen.begin(), seen.end(), name.name) != seen.end()) {
                    continue;
                }
                seen.push_back(name.name);
                ++program[name.name];
                ++taken;
            }
        }
        span.frames = mostSeen(program, 10);
        span.innermost = mostSeen(innermost, 4);
        spans.push_back(std::move(span));
    }
    return spans;
}

std::string SlowSpanWatch::report(const char* indent) const {
    const std::vector<Span> all = spans();
    if (all.empty()) {
        return std::string(indent) + "no tick later than " + std::to_string(int(m_thresholdMs)) +
               " ms\n";
    }
    std::string text;
    char line[512];
    const auto shorten = [](std::string name) {
        constexpr std::size_t kMost = 160;
        // Demangled template names can be very long; cut to 160 characters they keep the report
        // readable.
        if (name.size() > kMost) {
            name = name.substr(0, kMost) + "...";
        }
        return name;
    };
    for (const Span& span : all) {
        std::snprintf(line, sizeof line,
                      "%s%.1f ms late at %.1f s (ran %.1f, waited for a core %.1f): %d events, "
                      "longest:",
                      indent, span.ms, span.atSeconds, span.ranMs, span.queuedMs, span.eventCount);
        text += line;
        for (const Event& e : span.events) {
            std::snprintf(line, sizeof line, " [%s %.1f ms]", e.what.c_str(), e.ms);
            text += line;
        }
        std::snprintf(line, sizeof line, "; %d stack samples\n", span.samples);
        text += line;
        // Each count is to be read against the gap's number of samples: 8x out of 10 means the
        // function was among the frames taken from eight of the stacks.
        for (const auto& [name, count] : span.frames) {
            text +=
                std::string(indent) + "    " + std::to_string(count) + "x " + shorten(name) + "\n";
        }
        for (const auto& [name, count] : span.innermost) {
            text += std::string(indent) + "    innermost " + std::to_string(count) + "x " +
                    shorten(name) + "\n";
        }
    }
    return text;
}
