#pragma once
// The 8 bytes that end the payload of every factory write (version information, unique id,
// analog correction and manual setting, saturation threshold, every table-upload packet). A
// controller refuses a factory write whose guard does not match.
//
// The value is a setting, not a constant baked into callers: the environment variable
// ZRQV_FACTORY_WRITE_GUARD (exactly 8 characters) replaces the default, so a site can change
// it without a rebuild. It is read once per process.

#include <string>

const std::string& factoryWriteGuard();
