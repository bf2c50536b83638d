#pragma once
// COM numbers and device paths, the same way for the SDK, the COM-port watcher and the
// multimeter link. A number is looked up in this order:
//   1. the environment variable ZRQV_COM<n>, holding a device path;
//   2. the file "cfg/comports.ini" in the working directory, section [ports], COM<n>=/dev/...;
//   3. the fixed names: ttyS<k> is COM k+1, ttyUSB<k> is COM k+33, ttyACM<k> is COM k+65.
// Plain C++: the widget library uses it without the SDK.

#include <string>
#include <vector>

class ComPortMap {
  public:
    static constexpr const char* kIniFile = "cfg/comports.ini";
    static constexpr const char* kEnvironmentPrefix = "ZRQV_COM";

    // Device path of COM n, or an empty text when n is below 1.
    static std::string devicePath(int portNumber);
    // COM number of a device path, or -1 when the path has none. A path named by the
    // environment or the ini file maps back to that number; a fixed name maps back only while
    // its number is not configured to another path.
    static int portNumber(const std::string& devicePath);
    // Numbers named by the environment or the ini file, ascending (devices a directory listing
    // of /dev would not reveal, such as pseudo-terminals).
    static std::vector<int> configuredPorts();
};
