// Communication settings: Ethernet parameters, RS-485 baud rate and termination, Modbus slave
// address, MAC address and its source, branch version.

#include <string>

#include "KVCtrlCmd.h"
#include "ZRQVCommandCodes.h"
#include "ZRQVPayload.h"
#include "ZRQVPayloadReader.h"
#include "ZRQVProtocolImpl.h"

namespace {

// Address 0 is the Modbus broadcast address, so a single slave cannot have it.
constexpr std::uint8_t kModbusAddressMin = 1;
constexpr std::uint8_t kModbusAddressMax = 247;  // 248..255 are reserved by Modbus
// Firmware 0.1.1.5 is the first with a switchable RS-485 termination.
constexpr std::uint32_t kRS485ResistanceFirmware = 0x00010105;

// Address, subnet mask, gateway: a short reply leaves 0.0.0.0 from the first cut group on.
void readEthernetParam(const std::string& reply, ZRQV_EthernetParam& param) {
    // The reader moves forward with each call, so the order of these three reads is the wire
    // layout and must match the payload of SetEthernetParam.
    ZRQVPayloadReader reader(reply);
    param.address = reader.ipAddress();
    param.subnetMask = reader.ipAddress();
    param.gateway = reader.ipAddress();
}

std::string octetsOf(const ZRQV_IPAddr& address) {
    return std::string(reinterpret_cast<const char*>(address.octets), sizeof address.octets);
}

}  // namespace

ZRQV_ERRCODE ZRQVProtocolImpl::GetEthernetParam(int id, ZRQV_EthernetParam* param) {
    return runCommand(id, zrqv::kCmdEthernetParam, zrqv::kFlagRead, {},
                      [param](const std::string& reply, ZRQV_DeviceConfig& config) {
                          readEthernetParam(reply, config.ethernetParam);
                          // The record is already updated here, so a null pointer turns the call
                          // into a refresh of the cache.
                          if (param != nullptr) {
                              *param = config.ethernetParam;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetEthernetParam(int id, ZRQV_EthernetParam param) {
    // The three groups are joined in the order readEthernetParam takes them apart.
    const std::string payload =
        octetsOf(param.address) + octetsOf(param.subnetMask) + octetsOf(param.gateway);
    return runCommand(id, zrqv::kCmdEthernetParam, zrqv::kFlagWrite, payload,
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The record takes the echoed addresses, not the argument; a cut echo
                          // therefore shows up in it as 0.0.0.0.
                          readEthernetParam(reply, config.ethernetParam);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetSerialBaudRate(int id, ZRQV_BAUD_RATE* rate) {
    return runCommand(id, zrqv::kCmdSerialBaudRate, zrqv::kFlagRead, {},
                      [rate](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // An empty reply is stored as -1, in the record as well as for the
                          // caller, so that it is not taken for the rate with code 0.
                          config.baudRate = static_cast<ZRQV_BAUD_RATE>(firstSignedByte(reply, -1));
                          if (rate != nullptr) {
                              *rate = config.baudRate;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetSerialBaudRate(int id, ZRQV_BAUD_RATE rate) {
    // The requested rate is cached and the reply is not looked at.
    return runCommand(
        id, zrqv::kCmdSerialBaudRate, zrqv::kFlagWrite, byteOf(rate),
        [rate](const std::string&, ZRQV_DeviceConfig& config) { config.baudRate = rate; });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetModbusSlaveAddr(int id, std::uint8_t* address) {
    return runCommand(id, zrqv::kCmdModbusSlaveAddr, zrqv::kFlagRead, {},
                      [address](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // An empty reply gives 0, which lies outside the addresses
                          // SetModbusSlaveAddr accepts.
                          config.modbusSlaveAddr = unsignedByteAt(reply, 0, 0);
                          if (address != nullptr) {
                              *address = config.modbusSlaveAddr;
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetModbusSlaveAddr(int id, std::uint8_t address) {
    // Tested before the device: 0 or 248 is refused even for an unknown id, and nothing is sent.
    if (address < kModbusAddressMin || address > kModbusAddressMax) {
        return OUT_OF_VALID_RANGE;
    }
    return runCommand(id, zrqv::kCmdModbusSlaveAddr, zrqv::kFlagWrite, byteOf(address),
                      [](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // The echoed address is cached, so the record shows what the controller
                          // answered.
                          config.modbusSlaveAddr = unsignedByteAt(reply, 0, 0);
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetRS485ResistanceEnable(int id, ZRQV_STATE* state) {
    return runCommand(id, zrqv::kCmdRS485Resistance, zrqv::kFlagRead, {},
                      [state](const std::string& reply, ZRQV_DeviceConfig& config) {
                          // As with the baud rate, -1 marks an empty reply and is neither off nor
                          // on.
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
    // Returning here keeps an unknown id from being reported as FIRMWARE_NOT_SUPPORTED by the
    // version test below.
    if (valid != ZRQV_SUCCESS) {
        return valid;
    }
    if (versionNumber(GetFirmwareVersion(id).version) < kRS485ResistanceFirmware) {
        return FIRMWARE_NOT_SUPPORTED;
    }
    return runCommand(id, zrqv::kCmdRS485Resistance, zrqv::kFlagWrite, byteOf(state),
                      [state](const std::string&, ZRQV_DeviceConfig& config) {
                          // The requested state is stored; the reply plays no part.
                          config.rs485ResistanceEnable = state;
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetMacAddress(int id, ZRQV_MACAddress* address) {
    // A reply shorter than an address still counts as success; the caller's record then keeps
    // what it held.
    return runCommand(id, zrqv::kCmdMacAddress, zrqv::kFlagRead, {},
                      [address](const std::string& reply, ZRQV_DeviceConfig&) {
                          // The size is tested first so that a short reply cannot overwrite just
                          // part of the caller's address. From a longer one the leading bytes are
                          // taken.
                          if (address != nullptr && reply.size() >= sizeof address->bytes) {
                              reply.copy(reinterpret_cast<char*>(address->bytes),
                                         sizeof address->bytes);
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetMacAddress(int id, ZRQV_MACAddress address) {
    // The explicit length keeps zero bytes inside the address. No handler is passed, so the record
    // does not change.
    return runCommand(
        id, zrqv::kCmdMacAddress, zrqv::kFlagWrite,
        std::string(reinterpret_cast<const char*>(address.bytes), sizeof address.bytes));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetMacAddressSource(int id, ZRQV_MAC_ADDR_SOURCE* source) {
    return runCommand(id, zrqv::kCmdMacAddressSource, zrqv::kFlagRead, {},
                      [source](const std::string& reply, ZRQV_DeviceConfig&) {
                          // The source is not cached; it goes straight to the caller, with -1 for
                          // an empty reply.
                          if (source != nullptr) {
                              *source =
                                  static_cast<ZRQV_MAC_ADDR_SOURCE>(firstSignedByte(reply, -1));
                          }
                      });
}

ZRQV_ERRCODE ZRQVProtocolImpl::SetMacAddressSource(int id, ZRQV_MAC_ADDR_SOURCE source) {
    return runCommand(id, zrqv::kCmdMacAddressSource, zrqv::kFlagWrite, byteOf(source));
}

ZRQV_ERRCODE ZRQVProtocolImpl::GetBranchVersionInfo(int id, std::uint8_t* version) {
    return runCommand(id, zrqv::kCmdBranchVersion, zrqv::kFlagRead, {},
                      [version](const std::string& reply, ZRQV_DeviceConfig&) {
                          // An empty reply gives 0xFF here, as the result is an unsigned byte and
                          // cannot hold -1.
                          if (version != nullptr) {
                              *version = unsignedByteAt(reply, 0, 0xFF);
                          }
                      });
}
