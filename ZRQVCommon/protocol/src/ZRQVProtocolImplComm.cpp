// Communication settings: Ethernet parameters, RS-485 baud rate and termination, Modbus slave
// address, MAC address and its source, branch version.

#include <string>

#include "KVCtrlCmd.h"
#include "ZRQVBlockCursor.h"
#include "ZRQVPayload.h"
#include "ZRQVProtocolImpl.h"

namespace {

constexpr std::uint16_t kCmdEthernetParam = 0x0A10;
constexpr std::uint16_t kCmdSerialBaudRate = 0x0A18;
constexpr std::uint16_t kCmdModbusSlaveAddr = 0x0A19;
constexpr std::uint16_t kCmdRS485Resistance = 0x0A1A;
constexpr std::uint16_t kCmdMacAddress = 0x0A1B;
constexpr std::uint16_t kCmdMacAddressSource = 0x0A1C;
constexpr std::uint16_t kCmdBranchVersion = 0x0A1D;

constexpr std::uint8_t kModbusAddressMin = 1;
constexpr std::uint8_t kModbusAddressMax = 247;  // 248..255 are reserved by Modbus
// Firmware 0.1.1.5 is the first with a switchable RS-485 termination.
constexpr std::uint32_t kRS485ResistanceFirmware = 0x00010105;

// An enumeration or a switch travels as the low byte of its value.
std::string byteOf(std::int32_t value) {
    return encodeScaledInt(value, 1, 1);
}

// The first reply byte sign-extended, or fallback when the reply is empty.
std::int32_t firstSignedByte(const std::string& reply, std::int32_t fallback) {
    return reply.empty() ? fallback : static_cast<std::int8_t>(reply[0]);
}

std::uint8_t firstUnsignedByte(const std::string& reply, std::uint8_t fallback) {
    return reply.empty() ? fallback : static_cast<std::uint8_t>(reply[0]);
}

// Addresses travel in the order address, subnet mask, gateway; each one only when its four
// bytes arrived, so a short reply leaves 0.0.0.0 from the first missing group on.
ZRQV_IPAddr readAddress(ZRQVBlockCursor& cursor) {
    ZRQV_IPAddr address{};
    cursor.copyBytes(address.octets, sizeof address.octets);
    return address;
}

void readEthernetParam(const std::string& reply, ZRQV_EthernetParam& param) {
    ZRQVBlockCursor cursor(reply, 0);
    param.address = readAddress(cursor);
    param.subnetMask = readAddress(cursor);
    param.gateway = readAddress(cursor);
}

std::string octetsOf(const ZRQV_IPAddr& address) {
    return std::string(reinterpret_cast<const char*>(address.octets), sizeof address.octets);
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetEthernetParam(int id, ZRQV_EthernetParam* param) {
    return runCommand(id, kCmdEthernetParam, zrqv::kFlagRead, {},
                      [param](const std::string& reply, ZRQV_DeviceConfig& config) {
                          readEthernetParam(reply, config.ethernetParam);
                          if (param != nullptr) {
                              *param = config.ethernetParam;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEthernetParam(int id, ZRQV_EthernetParam param) {
    const std::string payload =
        octetsOf(param.address) + octetsOf(param.subnetMask) + octetsOf(param.gateway);
    return runCommand(id, kCmdEthernetParam, zrqv::kFlagWrite, payload,
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          readEthernetParam(reply, config.ethernetParam);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSerialBaudRate(int id, ZRQV_BAUD_RATE* rate) {
    return runCommand(id, kCmdSerialBaudRate, zrqv::kFlagRead, {},
                      [rate](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.baudRate = static_cast<ZRQV_BAUD_RATE>(firstSignedByte(reply, -1));
                          if (rate != nullptr) {
                              *rate = config.baudRate;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSerialBaudRate(int id, ZRQV_BAUD_RATE rate) {
    return runCommand(
        id, kCmdSerialBaudRate, zrqv::kFlagWrite, byteOf(rate),
        [rate](const std::string&, ZRQV_DeviceConfig& config) { config.baudRate = rate; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetModbusSlaveAddr(int id, std::uint8_t* address) {
    return runCommand(id, kCmdModbusSlaveAddr, zrqv::kFlagRead, {},
                      [address](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.modbusSlaveAddr = firstUnsignedByte(reply, 0);
                          if (address != nullptr) {
                              *address = config.modbusSlaveAddr;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetModbusSlaveAddr(int id, std::uint8_t address) {
    if (address < kModbusAddressMin || address > kModbusAddressMax) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, kCmdModbusSlaveAddr, zrqv::kFlagWrite, byteOf(address),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.modbusSlaveAddr = firstUnsignedByte(reply, 0);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetRS485ResistanceEnable(int id, ZRQV_STATE* state) {
    return runCommand(id, kCmdRS485Resistance, zrqv::kFlagRead, {},
                      [state](const std::string& reply, ZRQV_DeviceConfig& config) {
                          config.rs485ResistanceEnable =
                              static_cast<ZRQV_STATE>(firstSignedByte(reply, -1));
                          if (state != nullptr) {
                              *state = config.rs485ResistanceEnable;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetRS485ResistanceEnable(int id, ZRQV_STATE state) {
    // The firmware test needs a known device, so here the id check comes first.
    const ZRQV_ERRCODE valid = checkDeviceIDValid(id);
    if (valid != ZRQV_SUCCESS) {
        return valid;
    }
    if (versionNumber(GetFirmwareVersion(id).version) < kRS485ResistanceFirmware) {
        return FIRMWARE_NOT_SUPPORTED;
    }
    return runCommand(id, kCmdRS485Resistance, zrqv::kFlagWrite, byteOf(state),
                      [state](const std::string&, ZRQV_DeviceConfig& config) {
                          config.rs485ResistanceEnable = state;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetMacAddress(int id, ZRQV_MACAddress* address) {
    // A reply shorter than an address still counts as success; the caller's record then keeps
    // what it held.
    return runCommand(id, kCmdMacAddress, zrqv::kFlagRead, {},
                      [address](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (address != nullptr && reply.size() >= sizeof address->bytes) {
                              reply.copy(reinterpret_cast<char*>(address->bytes),
                                         sizeof address->bytes);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetMacAddress(int id, ZRQV_MACAddress address) {
    return runCommand(
        id, kCmdMacAddress, zrqv::kFlagWrite,
        std::string(reinterpret_cast<const char*>(address.bytes), sizeof address.bytes));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetMacAddressSource(int id, ZRQV_MAC_ADDR_SOURCE* source) {
    return runCommand(id, kCmdMacAddressSource, zrqv::kFlagRead, {},
                      [source](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (source != nullptr) {
                              *source =
                                  static_cast<ZRQV_MAC_ADDR_SOURCE>(firstSignedByte(reply, -1));
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetMacAddressSource(int id, ZRQV_MAC_ADDR_SOURCE source) {
    return runCommand(id, kCmdMacAddressSource, zrqv::kFlagWrite, byteOf(source));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetBranchVersionInfo(int id, std::uint8_t* version) {
    return runCommand(id, kCmdBranchVersion, zrqv::kFlagRead, {},
                      [version](const std::string& reply, ZRQV_DeviceConfig&) {
                          if (version != nullptr) {
                              *version = firstUnsignedByte(reply, 0xFF);
                          }
                      });
}
