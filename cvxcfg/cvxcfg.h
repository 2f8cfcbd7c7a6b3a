// cvxcfg: the suite's configuration library
//
// cvxcfg.dll keeps the suite's settings, language texts and schedule lists
// and starts its programs. Every function uses the standard Windows calling
// convention and is exported under its plain name. Results: 1 = success,
// 0 = failure, unless said otherwise. Texts are 8-bit ANSI (code page 1252
// for the language files).
//
// Files (the install directory is the value "PATH" of the key
// HKEY_LOCAL_MACHINE "Software\Quorvel\Corvantix", else the directory of
// the running program):
//   <UPS directory>\upssrv.cfg      monitoring service settings, [UPSSRV]
//   <shutdown directory>\upsshut.cfg shutdown client settings, [SHUTSRV]
//   <install directory>\upscli.cfg  client settings, [CLIENT]
//   <install directory>\lang\*.lng  language files (see core/LangFile.h)
//   <UPS directory>\poweroff.qvl, poweron.qvl  schedule lists (see
//                                   core/ProgListFile.h)
// Settings files are text configuration files with one key per record
// field (see core/RecordCodec.h); other sections of the same file are kept.
// Every file is written to a temporary file beside it and then moved over
// the old file in one step, so a crash never leaves a truncated file. A file
// that is marked read-only, or whose access rights refuse writing, is never
// replaced: the write (Set...Config, CloseProgList) gives 0 and the file
// stays as it was.
//
// A settings file or schedule list that cannot be read whole (cut short,
// garbage in it, a value or check that fails) is read partly or as empty.
// Before a write replaces such a file, its bytes are kept beside it as
// "<name>.damaged" ("upssrv.cfg.damaged", "poweroff.qvl.damaged"), once: an
// existing copy is never written over, so it holds the first damaged
// content until it is removed by hand. When the copy cannot be made the
// write fails and the file stays (see core/DamagedCopy.h). The SMTP password is
// stored only as a blob of the Windows data protection (machine scope),
// never in clear text.
#pragma once

#include "records/SettingsRecords.h"

#include <cstdint>

#define CVXAPI __stdcall

typedef void* TCvxHandle;
typedef int32_t TProgDateTime;

extern "C" {

//--- Language texts -------------------------------------------------------
/// Opens the index-th language of the list (the "*.lng" files of the
/// "lang" directory in name order). 0 when the index or file is bad.
TCvxHandle CVXAPI OpenLang(int32_t index);
void CVXAPI CloseLang(TCvxHandle lang);
/// The text of a string id; "" for an unknown id or handle. Valid until
/// CloseLang.
const char* CVXAPI GetLangStr(TCvxHandle lang, int32_t id);
/// Number of languages in the list (0 for a bad handle).
int32_t CVXAPI GetLangCount(TCvxHandle lang);
/// Description of the index-th language into buffer (size bytes with the
/// NUL; a longer text is cut). 0 for a bad handle, index or buffer.
int32_t CVXAPI GetLangDesc(TCvxHandle lang, int32_t index, char* buffer, int32_t size);

//--- Settings records -----------------------------------------------------
/// flag 1: dir is the UPS directory as such. flag 0: dir was built from a
/// UPS number (a bare number such as "1" names the install directory's
/// subdirectory "001"); Set then creates the directory when it is missing.
/// Get fails when the file is missing, unreadable or no settings file;
/// fields whose keys are missing or unreadable get the factory default.
int32_t CVXAPI GetUpsSrvConfig(const char* dir, TUpsSrvConfig* rec, int32_t flag);
int32_t CVXAPI SetUpsSrvConfig(const char* dir, const TUpsSrvConfig* rec, int32_t flag);
/// Factory defaults (see core/FactoryDefaults.h); always 1.
int32_t CVXAPI GetUpsSrvDefConfig(TUpsSrvConfig* rec);
/// dir: the shutdown client's directory; empty = the install directory.
int32_t CVXAPI GetShutSrvConfig(const char* dir, TShutSrvConfig* rec);
int32_t CVXAPI SetShutSrvConfig(const char* dir, const TShutSrvConfig* rec);
int32_t CVXAPI GetShutSrvDefConfig(TShutSrvConfig* rec);
/// Options the records do not hold: section [OPTIONS] of upssrv.cfg (file 0,
/// dir the UPS directory as with flag 1) or upsshut.cfg (file 1, dir as for
/// GetShutSrvConfig); see core/SuiteOptions.h and docs/service.md for the
/// keys. Get gives the stored value or the known key's factory default; 0
/// for an unknown key without a value, a bad argument, a buffer too small
/// for the whole value, or a protected key that cannot be read back. Set
/// writes one key in one step; "SHAREDKEY" and "NUTPASSWORD" are stored
/// protected (0 when that fails, nothing written).
int32_t CVXAPI GetSuiteOption(int32_t file, const char* dir, const char* key, char* buffer,
                              int32_t size);
int32_t CVXAPI SetSuiteOption(int32_t file, const char* dir, const char* key, const char* value);
/// The fields of the record in upssrv.cfg (file 0) or upsshut.cfg (file 1),
/// dir as for GetSuiteOption, that a read gives their factory values
/// because their key is missing or cannot be read: one line per field,
/// "KEY: why\n" (see core/SettingsFile.h), empty when there is none. 0 when
/// the file or its record section cannot be read at all (the whole record
/// is then the factory one), for a bad argument, or a buffer too small.
int32_t CVXAPI GetSettingsFallbacks(int32_t file, const char* dir, char* buffer, int32_t size);
int32_t CVXAPI GetClientConfig(TClientConfig* rec);
int32_t CVXAPI SetClientConfig(const TClientConfig* rec);
int32_t CVXAPI GetClientDefConfig(TClientConfig* rec);
/// Installed modules from HKEY_LOCAL_MACHINE "Software\Quorvel\Corvantix"
/// value "MODULES" (a DWORD whose low 16 bits are the MODULE_* bits, or its
/// decimal text); when the value is absent every module counts as
/// installed (MODULE_ALL). 0 only for a null pointer.
int32_t CVXAPI GetCorvantixInstalledModules(uint16_t* flags);

//--- Schedule lists -------------------------------------------------------
/// Opens a list file. A missing file gives an empty list, and so does a
/// damaged file; GetProgListState tells which. Opening writes nothing.
/// 0 for a null or empty name.
TCvxHandle CVXAPI OpenProgList(const char* fileName);
/// -1 for a bad handle.
int32_t CVXAPI GetProgListRegCount(TCvxHandle list);
int32_t CVXAPI GetProgListRegByIndex(TCvxHandle list, int32_t index, TProgDateTime* value);
int32_t CVXAPI ClearProgList(TCvxHandle list);
/// Appends a value; negative (invalid) values are refused.
int32_t CVXAPI AddProgListReg(TCvxHandle list, const TProgDateTime* value);
/// Writes the list when it was changed (ClearProgList, AddProgListReg),
/// creating its directory when missing, then frees the handle (also when
/// the write fails, which gives 0). A list that was only read leaves its
/// file, or its absence, as it was: nothing is created.
int32_t CVXAPI CloseProgList(TCvxHandle list);
/// 0 read from its file, 1 the file was missing, 2 the file was damaged,
/// -1 bad handle.
int32_t CVXAPI GetProgListState(TCvxHandle list);
/// Frees the handle without writing anything: the file stays as it was.
int32_t CVXAPI DiscardProgList(TCvxHandle list);
/// Seconds since 1970-01-01 on the local calendar; -1 for an invalid date.
TProgDateTime CVXAPI EncodeProgDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                        int32_t minute, int32_t second);
/// Each non-null cell receives its field (all 0 for a negative value).
void CVXAPI DecodeProgDateTime(TProgDateTime value, uint32_t* year, uint32_t* month, uint32_t* day,
                               uint32_t* hour, uint32_t* minute, uint32_t* second);

//--- Programs -------------------------------------------------------------
/// Starts a command line and does not wait. showCmd: a SW_* value for the
/// new program's window, negative = the program's own choice. Returns the
/// process id, 0 on failure.
int32_t CVXAPI CreateNewProc(const char* commandLine, int32_t showCmd);

//--- Serial ports: the system's serial ports ("COM1", ...) in port order.
int32_t CVXAPI GetSerialPortCount();
int32_t CVXAPI GetSerialPortName(int32_t index, char* buffer, int32_t size);

//--- UPS list: the numbered UPS directories ("001", ...) below the install
//--- directory that hold an "upssrv.cfg"; UPS types: the families with a
//--- model description file "upscfgNN.cfg" in the install directory.
int32_t CVXAPI GetUpsCount();
int32_t CVXAPI GetUpsName(int32_t index, char* buffer, int32_t size);
int32_t CVXAPI GetUpsTypeCount();
/// The index-th family number, -1 when out of range.
int32_t CVXAPI GetUpsType(int32_t index);

//--- Models: from a family's model description file.
/// The [MODELO] name of a sub-model.
int32_t CVXAPI GetUpsModelName(int32_t family, int32_t subModel, char* buffer, int32_t size);
/// Capability bits: 1 the file is readable, 2 version 2.0 or later,
/// 4 start-up writes ([INIT]), 8 end writes ([END]), 16 constants ([CONST]).
int32_t CVXAPI GetUpsModelCaps(int32_t family, uint32_t* caps);

//--- The system's language, as the system names it ("Português (Brasil)").
int32_t CVXAPI GetSysLangText(char* buffer, int32_t size);

//--- Log reader: the lines of a text log file.
TCvxHandle CVXAPI OpenLogReader(const char* fileName);
int32_t CVXAPI GetLogLineCount(TCvxHandle log);
int32_t CVXAPI GetLogLine(TCvxHandle log, int32_t index, char* buffer, int32_t size);
int32_t CVXAPI CloseLogReader(TCvxHandle log);

//--- Services and processes.
int32_t CVXAPI SrvStart(const char* serviceName);
int32_t CVXAPI SrvStop(const char* serviceName);
/// The service's SERVICE_* state (1 stopped ... 7 paused), 0 when unknown.
int32_t CVXAPI SrvGetState(const char* serviceName);
/// 1 when a process of that executable name ("cvxbat.exe") runs.
int32_t CVXAPI ProcIsRunning(const char* exeName);

//--- Network browse list: the computers the network shows.
TCvxHandle CVXAPI OpenNetBrowse();
int32_t CVXAPI GetNetBrowseCount(TCvxHandle browse);
int32_t CVXAPI GetNetBrowseName(TCvxHandle browse, int32_t index, char* buffer, int32_t size);
int32_t CVXAPI CloseNetBrowse(TCvxHandle browse);

//--- Version (major << 16 | minor) and administrator rights (1 = yes).
int32_t CVXAPI GetCvxCfgVersion();
int32_t CVXAPI IsUserAdmin();

} // extern "C"
