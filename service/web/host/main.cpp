// upsweb: serves the status page without the service, from the logs of a
// UPS directory and a scripted state (FakeStatusSource), for tests and for
// looking at the page.
//
//   upsweb --dir DIR [--state FILE] [--addr A] [--port N] [--key K]
//          [--lang-dir D] [--port-file F] [--timeout-ms N] [--max-connections N]
//          [--seconds N]
//
// Prints the page's address, writes the port to --port-file when given, and
// runs until the file DIR\upsweb.stop appears or --seconds have passed.
#include "service/web/StatusPage.h"
#include "service/web/host/FakeStatusSource.h"
#include "support/system/FileTests.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    StatusPageOptions o;
    o.port = 5211;
    std::string stateFile, portFile;
    int seconds = 3600;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--dir")
            o.upsDir = v;
        else if (a == "--state")
            stateFile = v;
        else if (a == "--addr")
            o.address = v;
        else if (a == "--port")
            o.port = std::atoi(v.c_str());
        else if (a == "--key")
            o.sharedKey = v;
        else if (a == "--lang-dir")
            o.langDir = v;
        else if (a == "--port-file")
            portFile = v;
        else if (a == "--timeout-ms")
            o.requestTimeoutMs = std::atoi(v.c_str());
        else if (a == "--max-connections")
            o.maxConnections = std::atoi(v.c_str());
        else if (a == "--seconds")
            seconds = std::atoi(v.c_str());
        else {
            std::fprintf(stderr, "upsweb: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (o.upsDir.empty()) {
        std::fprintf(stderr, "usage: upsweb --dir UPSDIR [options]\n");
        return 2;
    }
    std::string sep = o.upsDir.back() == '\\' || o.upsDir.back() == '/' ? "" : "\\";
    if (stateFile.empty()) stateFile = o.upsDir + sep + "webstate.ini";
    const std::string stopFile = o.upsDir + sep + "upsweb.stop";
    FakeStatusSource source(stateFile);
    StatusPage page(source);
    std::string error;
    if (!page.Start(o, &error)) {
        std::fprintf(stderr, "upsweb: %s\n", error.c_str());
        return 1;
    }
    std::printf("upsweb: status page at %s\n", page.Url().c_str());
    std::fflush(stdout);
    if (!portFile.empty()) {
        std::string tmp = portFile + ".tmp";
        if (FILE* f = std::fopen(tmp.c_str(), "w")) {
            std::fprintf(f, "%d\n", page.Port());
            std::fclose(f);
            MoveFileExA(tmp.c_str(), portFile.c_str(), MOVEFILE_REPLACE_EXISTING);
        }
    }
    for (int ms = 0; ms < seconds * 1000 && !FileExists(stopFile); ms += 100)
        Sleep(100);
    page.Stop();
    return 0;
}
