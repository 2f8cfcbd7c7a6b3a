// The suite's install directory and the full names of its well-known files.
//
// The installation records the directory under HKEY_LOCAL_MACHINE
// "Software\Quorvel\Corvantix", value "PATH". Without it the directory of
// the host program stands in. Nothing is cached: each call asks again.
#pragma once

#include <string>

// The install directory, ending in a backslash; empty only when neither the
// registry nor the program's own name gives one.
std::string GetBaseDir();

// The full name of a well-known file given by its placeholder, such as
// "//UPSSRVCFG//" or "//BASEDIR//" followed by a relative name. upsDir is the
// directory of one UPS: a number names that subdirectory of the install
// directory, anything else is taken as it stands (ending in a backslash when
// it names a directory). Other names come back unchanged; a null argument
// gives an empty text.
std::string ResolveFileName(const char* name, const char* upsDir);
std::string ResolveFileName(const std::string& name, const std::string& upsDir);
