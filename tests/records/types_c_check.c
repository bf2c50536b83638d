/* Compiled as strict C99: the records header must not need a C++ compiler. */
#include <stddef.h>

#include "ZRQVTypes.h"

/* A plain C enum may be unsigned; the interface promises signed 32-bit enumerations. */
typedef char zrqv_state_is_signed[((ZRQV_STATE)-1 < 0) ? 1 : -1];
typedef char zrqv_range_is_32_bit[(sizeof(ZRQV_ANALOG_OUT_RANGE) == 4) ? 1 : -1];

/* The layout as the C compiler sees it, for the C++ side to compare with its own. */
#define ZRQV_LAYOUT_SIZE(type) sizeof(type),
#define ZRQV_LAYOUT_OFFSET(type, field) offsetof(type, field),
const size_t zrqvCLayout[] = {
#include "RecordLayout.inc"
};

const size_t zrqvCLayoutCount = sizeof zrqvCLayout / sizeof zrqvCLayout[0];
