// SimPortHub: ports that lead to simulated UPSs
//
// The logic of simport.dll without Windows: a table of simulated UPSs by port
// number and of open ports by handle, each function of the port-access
// interface over them, scenario lookup, line timing and injected failures.
// The host gives the clock, the sleep and the directories, so tests run it
// on a clock of their own. ports/sim/SimPort.h documents the behaviour.
//
// Thread-safe: every operation holds the hub's lock, except that waits (line
// time, read time-outs) sleep without it.
#pragma once

#include "simulator/UpsSimulator.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CfgClass;

struct SimPortEnv {
    std::function<uint64_t()> nowMs;     // a monotonic millisecond clock
    std::function<void(int ms)> sleepMs; // waits that long on that clock
    std::string dir;                     // simport's directory, for scenarios and models
    std::function<std::string()>
        scenarioFile;      // SIMPORT_SCENARIO, asked at each new UPS; empty: none
    char separator = '\\'; // path separator of dir
};

class SimPortHub {
public:
    explicit SimPortHub(const SimPortEnv& env);
    virtual ~SimPortHub();

    int OpenPort(int* handle, int port);
    int OpenPortByName(int* handle, const char* name);
    int ConfigPort(int handle, int baudRate, int dataBits, int lineOption, signed char parity,
                   int timeoutMs);
    int WritePort(int handle, const void* bytes, int count);
    int ReadPort(int handle, void* buffer, int count, int timeoutMs);
    int ClosePort(int* handle);
    int FlushPort(int handle);
    int PurgePort(int handle);
    int GetPortCTS(int handle);
    int GetPortDSR(int handle);
    int GetPortRI(int handle);
    int GetPortRLSD(int handle);
    int SetPortDTR(int handle, int state);
    int SetPortRTS(int handle, int state);

    int Control(int port, const char* action);
    std::string Message(int port);

    // For tests: the UPS of a port, or null. Not locked: use between calls.
    UpsSimulator* Ups(int port);

private:
    enum Fn { kOpen, kConfig, kWrite, kFlush, kPurge, kFnCount };

    struct Unit {
        std::unique_ptr<UpsSimulator> ups;
        int fail[kFnCount] = {0, 0, 0, 0, 0}; // > 0 that many calls, < 0 every call
        bool timing = false;
        int handle = 0; // open through this handle; 0 when closed
    };
    struct Line {
        int port = 0;
        int baudRate = 2400;
        int dataBits = 8;
        int lineOption = 0;
        char parity = 'N';
        int timeoutMs = 0;
        bool dtr = false;
        bool rts = false;
        uint64_t txDoneAt = 0;                       // when the last written byte has left
        std::deque<std::pair<uint64_t, uint8_t>> rx; // byte and the time it arrives
    };

    Unit* UnitFor(int port);
    bool BuildUnit(int port, Unit& unit, std::string& error);
    bool LoadModel(const std::string& dir, int family, int subModel, SimModel& out,
                   std::string& error);
    bool ReadLineSection(CfgClass& cfg, Unit& unit, std::string& error);
    Line* Find(int handle);
    bool Fails(Unit& unit, Fn fn);
    uint64_t LineMs(const Line& line, uint64_t bytes) const;

    SimPortEnv env_;
    std::mutex mutex_;
    std::map<int, Unit> units_;
    std::map<int, Line> lines_;
    std::map<int, std::string> messages_; // last error by port number
    int nextHandle_ = 1;
};
