#pragma once
// A bench multimeter wired to the analog output of one simulated controller, on a
// pseudo-terminal registered under a COM number (the environment variable ZRQV_COM<n>).
//
// It speaks the meter's line protocol: "VDC", "ADC" and "OHMS" (each ended by CR LF or LF)
// choose the measuring function; "MEAS?" is answered with one line, the reading first and the
// unit keyword after it, "+9.87654E+00 VDC" (current in milliamperes: "+1.20000E+01 mADC").
// Other lines are ignored.
//
// The reading is the controller's analog output as its record holds it now: while manual output
// is on, the manual code through the correction words of the output range (a chip of model 0
// applies them to a manual code; a chip of model 1 only to measured values, so its manual code
// goes out unchanged), scaled across the range's nominal window widened by an overrange at both
// ends (so that a calibration can reach the window's ends), then spoilt by a fixed gain and
// offset error and a little noise (reproducible: a fixed seed). With manual output off the
// output rests at the window's low end; a disabled output, a voltage function on the current
// range or a current function on a voltage range reads 0.
//
// Its own thread serves the line; start() opens the pseudo-terminal, stop() (also from the
// destructor) joins the thread and removes the COM registration.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "zrqvsim/ControllerRecord.h"

namespace zrqvsim {

class PtyTransport;
class SimController;

struct SimMeterOptions {
    int comNumber = 1;
    std::size_t controller = 0;  // which controller's analog output (simulator option order)
    // Codes 0..65535 drive low - overrange x span .. high + overrange x span.
    double overrange = 0.025;
    // Output = that x (1 + gainError) + offsetError x window span, plus noise.
    double gainError = 0.008;
    double offsetError = 0.002;
    // Peak of the uniform noise, as a fraction of the window span.
    double noise = 0.00002;
    unsigned seed = 1;
};

class SimMeter {
  public:
    enum Mode { kVoltageDc = 0, kCurrentDc = 1, kResistance = 2 };

    SimMeter(const SimMeterOptions& options, SimController* controller);
    ~SimMeter();
    SimMeter(const SimMeter&) = delete;
    SimMeter& operator=(const SimMeter&) = delete;

    bool start(std::string* error = nullptr);
    void stop();

    int comNumber() const { return m_options.comNumber; }
    std::string devicePath() const;
    int mode() const { return m_mode.load(); }
    int measureRequests() const { return m_requests.load(); }

    // Test hooks. A silent meter reads its line but answers nothing. The decoration puts text
    // in front of the number and between the number and the unit keyword.
    void setSilent(bool silent) { m_silent.store(silent); }
    // The operator turns the dial: the function changes without a command.
    void setMode(int mode) { m_mode.store(mode); }
    void setDecoration(const std::string& before, const std::string& between);
    // The reply the meter would give now, without the line end.
    std::string replyText();

    // The output of a controller in volts or milliamperes before the gain and offset error,
    // and the nominal window (low, high) of a range byte.
    static double nominalOutput(const ControllerRecord& record, double overrange);
    static void rangeWindow(std::uint8_t rangeByte, double* low, double* high);

  private:
    void serve();
    void handleLine(const std::string& line);
    double measure();

    SimMeterOptions m_options;
    SimController* m_controller;
    std::unique_ptr<PtyTransport> m_pty;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_silent{false};
    std::atomic<int> m_mode{kVoltageDc};
    std::atomic<int> m_requests{0};
    std::mutex m_mutex;  // guards the decoration and the noise source
    std::string m_before;
    std::string m_between = " ";
    std::mt19937 m_random;
    std::string m_line;  // serving thread only
};

}  // namespace zrqvsim
