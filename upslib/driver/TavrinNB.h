// TavrinNB: the driver of the UPS families that speak the 6-byte register
// protocol; the one driver class the library creates.
//
// It opens the line through the port-access library, identifies the family,
// reads the registers that the family's model description names, decodes
// them and carries out commands as register writes. The byte exchanges are
// done by UpsExchange over this driver's port; the decoding by the
// platform-free decoder.
#pragma once

#include "upslib/driver/GenNB.h"
#include "upslib/protocol/ProtocolSettings.h"
#include "upslib/protocol/UpsLink.h"

#include <cstdint>
#include <vector>

struct RegisterWrite;
class UpsExchange;

class TavrinNB : public GenNB {
public:
    TavrinNB();
    ~TavrinNB() override;

    void UpdateModelMask() override;
    bool Identify(int& model) override;
    bool ReadSubModel(int& subModel) override;
    bool ReadVariables() override;
    void ExecuteCommand() override;
    void DecodeState() override;
    void SetDefaults() override;
    void ApplyInitEntry(const InitEntry& entry) override;
    void ApplyEndEntry(const InitEntry& entry) override;
    bool OpenLine() override;
    int Start(const char* portLibraryPath, int portNumber, const char* modelDir) override;
    int Stop() override;
    int ProgPowerOff(int seconds) override;
    int DischargeBattery() override;

private:
    // The serial line as the exchange sees it: this driver's port, with
    // pauses that end early when the polling thread is to stop.
    class PortLink : public UpsLink {
    public:
        explicit PortLink(TavrinNB& d) : d_(d) {}
        bool Purge() override;
        bool Write(const uint8_t* bytes, int count) override;
        bool Flush() override;
        int Read(uint8_t* buffer, int count) override;
        void Pause(int ms) override;
        bool Cancelled() override;

    private:
        TavrinNB& d_;
    };

    ProtocolSettings Settings() const;
    // Sends a command's writes in order; the result is 0 when any failed.
    int SendWrites(UpsExchange& x, const std::vector<RegisterWrite>& writes, int result);

    int replyDelay = 0;
    int passDelay = 0;
    int firstPass = 0;
    uint32_t wakeupMark = 0;
    bool wakeupArmed = false;
    uint8_t writeCode = 0;
    uint8_t clearBitsCode = 0;
    uint8_t setBitsCode = 0;
    uint8_t readCode = 0;
    uint8_t readCode2 = 0;
    uint8_t identifyCode = 0;
    int identifyAddress = 0;
    uint8_t replyTag = 0;
    uint8_t refusalTag = 0;
    int timerCancelValue = 0;
    uint32_t standbyGrace = 0;

    PortLink link_{*this};
};
