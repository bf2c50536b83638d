#pragma once
// The SDK is compiled with hidden visibility; what it exports is marked with this.
#define ZRQV_EXPORT __attribute__((visibility("default")))
