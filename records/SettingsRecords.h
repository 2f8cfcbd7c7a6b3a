// SettingsRecords: settings records
//
// The three fixed-layout records the configurator exchanges with cvxcfg.dll:
// the monitoring service settings, the shutdown client settings and the
// client settings, plus the installed-module word. Their layouts are the
// interface between the program and the library, so both include this one
// header from this neutral place, and every offset and size is checked at
// compile time. Integers are 32-bit little-endian, a boolean is
// one byte (0 or 1 written, non-zero read as true), text fields are
// NUL-terminated byte arrays. Bytes named Reserved* are not interpreted and
// travel back to the library unchanged; Align* bytes carry no meaning.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

/// Monitoring service settings ("upssrv.cfg" of one UPS), 204 bytes.
struct TUpsSrvConfig {
    uint8_t Reserved0[6];
    char ModelName[41]; ///< UPS model name, display only
    uint8_t Reserved47[65];
    uint8_t ShutdownUps; ///< switch the UPS off at computer shutdown
    uint8_t StandBy;     ///< partial switch-off instead of full
    uint8_t Align114[2];
    int32_t ShutdownTime; ///< time allowed for the shutdown, seconds
    uint8_t Reserved120[4];
    int32_t NextDischarge;      ///< next full battery discharge (TProgDateTime)
    uint32_t DischargeInterval; ///< full-discharge interval, days
    uint8_t Reserved132[4];
    uint32_t Autonomy;       ///< autonomy time, milliseconds
    uint32_t LowBatteryTime; ///< low-battery time, milliseconds
    uint8_t Reserved144[8];
    uint32_t LowBatteryLevel; ///< low-battery level, percent
    int32_t PortKind;         ///< 0 serial, 1 shown by kind, else with number
    int32_t PortNumber;
    uint8_t Reserved164[28];
    int32_t ChargeCurrent;    ///< list index: 0 normal, 1 high
    int32_t MainsSensitivity; ///< list index 0-4
    uint8_t Reserved200[4];
};

/// Flag bits of TShutSrvConfig::Flags.
enum : uint8_t {
    SHUT_FLAG_SHUTDOWN_OS = 0x01, ///< shut the operating system down
    SHUT_FLAG_RESERVED = 0x02,    ///< reserved option (no control)
    SHUT_FLAG_POPUP = 0x04,       ///< pop-up notices
    SHUT_FLAG_EMAIL = 0x08,       ///< e-mail notices
    SHUT_FLAG_RUN_COMMAND = 0x10, ///< run a program before the shutdown
    SHUT_FLAG_HIBERNATE = 0x20,   ///< hibernate instead where possible
    SHUT_FLAG_ALL = 0x3F
};

/// Shutdown client settings, 1828 bytes.
struct TShutSrvConfig {
    int32_t Language;    ///< language of the notices (language list index)
    char IPServer[16];   ///< IP address of the monitoring server
    char HostServer[21]; ///< name of the monitoring server
    uint8_t Align41[3];
    int32_t TCPPortServer; ///< TCP port of the monitoring server
    uint8_t Flags;         ///< SHUT_FLAG_* bits; bits 6-7 zero
    uint8_t Align49[3];
    char ReservedText[256]; ///< reserved option: text
    int32_t ReservedNumber; ///< reserved option: number
    int32_t PopupInterval;  ///< seconds; 0 = only at the shutdown
    char PopupMessage[101];
    char PopupCancelMessage[101];
    uint8_t Align518[2];
    int32_t RunCommandDelay;  ///< delay after starting the program, seconds
    char RunCommandLine[256]; ///< command line of the program to run
    int32_t EmailInterval;    ///< seconds; 0 = only at the shutdown
    char SmtpServer[41];
    uint8_t Align825[3];
    int32_t SmtpPort;
    char SmtpUser[21]; ///< empty = no authentication
    char SmtpPassword[21];
    char EmailFrom[41];
    char EmailSubject[71];  ///< subject at the shutdown
    char EmailTo[256];      ///< recipients
    char EmailMessage[256]; ///< message at the shutdown
    char EmailSubjectCancel[71];
    char EmailMessageCancel[256];
    uint8_t Align1825[3];
};

/// Client settings ("upscli.cfg" in the install directory), 76 bytes.
struct TClientConfig {
    char IPServer[16];
    char HostServer[21];
    uint8_t Align37[3];
    int32_t TCPPortServer;
    int32_t Language; ///< index given to OpenLang
    uint8_t Reserved48[28];
};

#pragma pack(pop)

/// Bits of the installed-module word of GetCorvantixInstalledModules.
enum : uint16_t {
    MODULE_UPS_SERVICE = 0x0001, ///< monitoring service
    MODULE_SHUTDOWN_CLIENT = 0x0002,
    MODULE_CLIENT = 0x0004,
    MODULE_EXTRA1 = 0x0008,
    MODULE_EXTRA2 = 0x0010,
    MODULE_ALL = 0x001F
};

#define CVX_CHECK_FIELD(T, f, off, size)                                                           \
    static_assert(offsetof(T, f) == (off), #T "::" #f " offset");                                  \
    static_assert(sizeof(T::f) == (size), #T "::" #f " size")

static_assert(sizeof(TUpsSrvConfig) == 204, "TUpsSrvConfig size");
CVX_CHECK_FIELD(TUpsSrvConfig, Reserved0, 0, 6);
CVX_CHECK_FIELD(TUpsSrvConfig, ModelName, 6, 41);
CVX_CHECK_FIELD(TUpsSrvConfig, Reserved47, 47, 65);
CVX_CHECK_FIELD(TUpsSrvConfig, ShutdownUps, 112, 1);
CVX_CHECK_FIELD(TUpsSrvConfig, StandBy, 113, 1);
CVX_CHECK_FIELD(TUpsSrvConfig, Align114, 114, 2);
CVX_CHECK_FIELD(TUpsSrvConfig, ShutdownTime, 116, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, Reserved120, 120, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, NextDischarge, 124, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, DischargeInterval, 128, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, Reserved132, 132, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, Autonomy, 136, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, LowBatteryTime, 140, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, Reserved144, 144, 8);
CVX_CHECK_FIELD(TUpsSrvConfig, LowBatteryLevel, 152, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, PortKind, 156, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, PortNumber, 160, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, Reserved164, 164, 28);
CVX_CHECK_FIELD(TUpsSrvConfig, ChargeCurrent, 192, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, MainsSensitivity, 196, 4);
CVX_CHECK_FIELD(TUpsSrvConfig, Reserved200, 200, 4);

static_assert(sizeof(TShutSrvConfig) == 1828, "TShutSrvConfig size");
CVX_CHECK_FIELD(TShutSrvConfig, Language, 0, 4);
CVX_CHECK_FIELD(TShutSrvConfig, IPServer, 4, 16);
CVX_CHECK_FIELD(TShutSrvConfig, HostServer, 20, 21);
CVX_CHECK_FIELD(TShutSrvConfig, Align41, 41, 3);
CVX_CHECK_FIELD(TShutSrvConfig, TCPPortServer, 44, 4);
CVX_CHECK_FIELD(TShutSrvConfig, Flags, 48, 1);
CVX_CHECK_FIELD(TShutSrvConfig, Align49, 49, 3);
CVX_CHECK_FIELD(TShutSrvConfig, ReservedText, 52, 256);
CVX_CHECK_FIELD(TShutSrvConfig, ReservedNumber, 308, 4);
CVX_CHECK_FIELD(TShutSrvConfig, PopupInterval, 312, 4);
CVX_CHECK_FIELD(TShutSrvConfig, PopupMessage, 316, 101);
CVX_CHECK_FIELD(TShutSrvConfig, PopupCancelMessage, 417, 101);
CVX_CHECK_FIELD(TShutSrvConfig, Align518, 518, 2);
CVX_CHECK_FIELD(TShutSrvConfig, RunCommandDelay, 520, 4);
CVX_CHECK_FIELD(TShutSrvConfig, RunCommandLine, 524, 256);
CVX_CHECK_FIELD(TShutSrvConfig, EmailInterval, 780, 4);
CVX_CHECK_FIELD(TShutSrvConfig, SmtpServer, 784, 41);
CVX_CHECK_FIELD(TShutSrvConfig, Align825, 825, 3);
CVX_CHECK_FIELD(TShutSrvConfig, SmtpPort, 828, 4);
CVX_CHECK_FIELD(TShutSrvConfig, SmtpUser, 832, 21);
CVX_CHECK_FIELD(TShutSrvConfig, SmtpPassword, 853, 21);
CVX_CHECK_FIELD(TShutSrvConfig, EmailFrom, 874, 41);
CVX_CHECK_FIELD(TShutSrvConfig, EmailSubject, 915, 71);
CVX_CHECK_FIELD(TShutSrvConfig, EmailTo, 986, 256);
CVX_CHECK_FIELD(TShutSrvConfig, EmailMessage, 1242, 256);
CVX_CHECK_FIELD(TShutSrvConfig, EmailSubjectCancel, 1498, 71);
CVX_CHECK_FIELD(TShutSrvConfig, EmailMessageCancel, 1569, 256);
CVX_CHECK_FIELD(TShutSrvConfig, Align1825, 1825, 3);

static_assert(sizeof(TClientConfig) == 76, "TClientConfig size");
CVX_CHECK_FIELD(TClientConfig, IPServer, 0, 16);
CVX_CHECK_FIELD(TClientConfig, HostServer, 16, 21);
CVX_CHECK_FIELD(TClientConfig, Align37, 37, 3);
CVX_CHECK_FIELD(TClientConfig, TCPPortServer, 40, 4);
CVX_CHECK_FIELD(TClientConfig, Language, 44, 4);
CVX_CHECK_FIELD(TClientConfig, Reserved48, 48, 28);

#undef CVX_CHECK_FIELD

/// A byte range of a record, [Begin, End).
struct TRecordRange {
    size_t Begin, End;
    size_t Size() const { return End - Begin; }
};

/// The monitoring service record's identity: everything before the shutdown
/// options (the model name among it).
constexpr TRecordRange UpsIdentityRange{0, offsetof(TUpsSrvConfig, ShutdownUps)};
/// Its port: kind and number and the bytes after them up to the charge
/// current.
constexpr TRecordRange UpsPortRange{offsetof(TUpsSrvConfig, PortKind),
                                    offsetof(TUpsSrvConfig, ChargeCurrent)};
static_assert(UpsIdentityRange.End == 112 && UpsPortRange.Begin == 156 && UpsPortRange.End == 192,
              "identity 0-111, port 156-191");
