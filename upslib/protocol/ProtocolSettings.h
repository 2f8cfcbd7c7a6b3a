// ProtocolSettings: the constants of one UPS family's byte protocol.
//
// The driver keeps these as its own fields and hands a copy to the exchange;
// the defaults are those of the line the driver speaks.
#pragma once

#include <cstdint>

struct ProtocolSettings {
    uint8_t writeCode = 1;     // register := value
    uint8_t clearBitsCode = 2; // register &= value
    uint8_t setBitsCode = 3;   // register |= value
    uint8_t readCode = 4;      // ranges of type 0
    uint8_t readCode2 = 5;     // ranges of any other type
    uint8_t identifyCode = 0xFE;
    int identifyAddress = 0x85;
    uint8_t replyTag = 0xA0;
    uint8_t refusalTag = 0xC0;
    int replyDelay = 50; // ms between a request and reading its reply
    int retries = 3;     // tries per exchange
};
