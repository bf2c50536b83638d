#ifndef ZRQV_ERRORCODE_H
#define ZRQV_ERRORCODE_H
/* Result of almost every SDK operation. Plain C so the exported interface can use it. The names
 * are also the English texts the application shows for the codes. */

typedef enum ZRQV_ERRCODE {
    ZRQV_SUCCESS = 0,
    CMD_FAILED = -1,
    RETN_CMD_ERR = -2,
    INVALID_ARG = -3,
    NO_ACCESS = -4,
    FPGA_COMM_ERR = -5,
    DEVICE_NOT_EXIST = -6,
    PARAM_UNACCEPTED = -7,
    SHOULD_NOT_RESP = -8,
    DEVICE_NOT_CONNECTED = -9,
    NO_DATA_IN_BUFFER = -10,
    LOWER_GREATER_THAN_UPPER = -11,
    OUT_OF_VALID_RANGE = -12,
    DEVICE_IS_BUSY = -13,
    TOO_MANY_TYPES_OF_DATA = -14,
    TIMEOUT = -15,
    FIRMWARE_NOT_SUPPORTED = -16,
    FILE_NOT_EXIST = -17,
    FILE_OPEN_FAILED = -18,
    FILE_FORMAT_INCORRECT = -19,
    HARDWARE_NOT_SUPPORTED = -20,
    DATA_COLLECTING = -21,
    ORIGINAL_IAMGE_INCOMPLETE = -22,
    FILE_ALLOCATE_BUFF_MEMORY = -23,
    TOO_MANY_SYNC_TYPES_OF_DATA = -24,
    UNKNOWN_ERROR = -999
} ZRQV_ERRCODE;

#endif
