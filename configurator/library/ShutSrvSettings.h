// ShutSrvSettings: unpacked shutdown record
//
// The window keeps the shutdown client settings with the six flag bits of
// TShutSrvConfig::Flags unpacked into booleans (in bit order), so the
// enabling rules and the change check read plain fields. Unpacking and
// packing walk one list of the shared fields; PackShutSrv writes bits 6-7
// and the alignment bytes as zero. Texts are always NUL-terminated in the
// packed record, whatever the unpacked arrays hold.
#pragma once

#include "records/SettingsRecords.h"

struct TShutSrvSettings {
    int32_t Language = 0;
    char IPServer[16] = {};
    char HostServer[21] = {};
    int32_t TCPPortServer = 0;
    bool ShutdownOS = false;     ///< flag bit 0
    bool ReservedOption = false; ///< flag bit 1
    bool Popup = false;          ///< flag bit 2
    bool Email = false;          ///< flag bit 3
    bool RunCommand = false;     ///< flag bit 4
    bool Hibernate = false;      ///< flag bit 5
    char ReservedText[256] = {};
    int32_t ReservedNumber = 0;
    int32_t PopupInterval = 0;
    char PopupMessage[101] = {};
    char PopupCancelMessage[101] = {};
    int32_t RunCommandDelay = 0;
    char RunCommandLine[256] = {}; ///< command line of the program
    int32_t EmailInterval = 0;
    char SmtpServer[41] = {};
    int32_t SmtpPort = 0;
    char SmtpUser[21] = {};
    char SmtpPassword[21] = {};
    char EmailFrom[41] = {};
    char EmailSubject[71] = {};
    char EmailTo[256] = {};
    char EmailMessage[256] = {};
    char EmailSubjectCancel[71] = {};
    char EmailMessageCancel[256] = {};
};

/// The record as the library delivered it, flags split into booleans.
TShutSrvSettings UnpackShutSrv(const TShutSrvConfig& rec);

/// The library's layout again: every field copied, flags packed.
TShutSrvConfig PackShutSrv(const TShutSrvSettings& s);
