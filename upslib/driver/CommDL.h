// CommDL: the port-access library of one driver and the serial port it holds.
//
// Binds the library's 14 functions by name and wraps them. While no port is
// open (handle -1) every wrapper answers 0 without calling the library,
// except the two opening functions, which close an open port first. The
// read time-out given to ConfigPort is passed by every later ReadPort.
#pragma once

#include "upslib/driver/DLClass.h"
#include "ports/PortAccess.h"

class CommDL : public DLClass {
public:
    CommDL() = default;
    ~CommDL() override = default;

    int BindFunctions() override;

    int OpenPort(int port);
    int OpenPortByName(const char* name);
    int ConfigPort(int baudRate, int dataBits, int lineOption, char parity, int timeoutMs);
    int WritePort(const void* bytes, int count);
    int ReadPort(void* buffer, int count);
    int ClosePort();
    int FlushPort();
    int PurgePort();
    int GetPortCTS();
    int GetPortDSR();
    int GetPortRI();
    int GetPortRLSD();
    void SetPortDTR(int state);
    void SetPortRTS(int state);

    int PortHandle() const { return handle_; }

private:
    bool Open() const { return handle_ != -1; }

    int handle_ = -1;
    int timeout_ = 0;
    OpenPortProc openPort_ = nullptr;
    OpenPortByNameProc openPortByName_ = nullptr;
    ConfigPortProc configPort_ = nullptr;
    WritePortProc writePort_ = nullptr;
    ReadPortProc readPort_ = nullptr;
    ClosePortProc closePort_ = nullptr;
    FlushPortProc flushPort_ = nullptr;
    PurgePortProc purgePort_ = nullptr;
    GetPortCTSProc getPortCTS_ = nullptr;
    GetPortDSRProc getPortDSR_ = nullptr;
    GetPortRIProc getPortRI_ = nullptr;
    GetPortRLSDProc getPortRLSD_ = nullptr;
    SetPortDTRProc setPortDTR_ = nullptr;
    SetPortRTSProc setPortRTS_ = nullptr;
};
