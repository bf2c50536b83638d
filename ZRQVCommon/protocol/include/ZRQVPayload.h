#pragma once
// Payload encoding helpers of the command set. Multi-byte integers are big-endian; a physical
// value travels as value x scale truncated toward zero and cut to its width.

#include <cstddef>
#include <cstdint>
#include <string>

// value x scale as a 32-bit two's-complement integer (wrapping), then width 4: four bytes,
// width 2: two bytes, any other width: one byte; big-endian, high bytes dropped.
std::string encodeScaledInt(int value, int width, int scale);

// value x scale truncated toward zero, then cut as encodeScaledInt. NaN encodes as 0; a product
// outside the 32-bit range saturates to the nearest 32-bit limit before the cut.
std::string encodeScaledDouble(double value, int width, double scale);

// The request fields of the command set: an enumeration, switch or small number travels as the
// low byte of its value; 16-bit and 32-bit fields big-endian.
std::string byteOf(std::int32_t value);
std::string u16Of(std::uint32_t value);
std::string i32Of(std::int32_t value);

// Four bytes, lowest byte first: an IPv4 address held as an address key in wire order.
std::string encodeLittleEndian32(int value);

// The four bytes of an address key as dotted decimals: with swap, lowest byte first (an IPv4
// key reads as its address, COM 3 as "3.0.0.0"); without swap, highest byte first.
std::string addressToText(int addressKey, bool swap);

// A four-byte firmware version as one number, first byte most significant: versions compare
// as these numbers.
std::uint32_t versionNumber(const std::uint8_t* version);
