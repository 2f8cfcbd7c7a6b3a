// upswatch: a small shutdown client for trying the service out
//
//   upswatch [--host H] [--port N] [--seconds S] [--key-file F]
// Reads the shared key from the first line of F, else of standard input
// (never from the command line, where other users could read it). Connects
// to the monitoring service (default 127.0.0.1:5210), proves the shared key
// and checks the service's proof, then prints every line the service
// sends, with the time, and what a shutdown client would do with it (it
// only says so); a line without the session's MAC or out of turn ends the
// connection. Reconnects when the service goes away or stays silent for 90
// seconds. Exit codes: 0 done (--seconds passed), 2 bad command line or no
// key, 3 the key was refused or the service's proof was wrong.
#include "netproto/Handshake.h"
#include "netproto/Hmac.h"
#include "netproto/LineFramer.h"
#include "netproto/Message.h"
#include "netproto/SessionLines.h"
#include "netproto/SharedKey.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdio>
#include <string>

using namespace netproto;

namespace {

void Say(const std::string& text) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    printf("[%02d:%02d:%02d.%03d] %s\n", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
           text.c_str());
    fflush(stdout);
}

std::string WhatToDo(const Event& e) {
    const std::string* reason = FindValue(e.Values, "reason");
    const std::string* left = FindValue(e.Values, "left");
    if (e.Kind == KindShutdown)
        return "would shut this computer down now (reason " + (reason ? *reason : "?") +
               (left && *left != "-1" ? "; the UPS switches off in " + *left + " s" : "") +
               ") - dry run";
    if (e.Kind == KindCancel) return "would cancel the shutdown - dry run";
    if (e.Kind == KindOnBattery) return "the UPS runs on battery";
    if (e.Kind == KindMainsBack) return "the mains are back";
    if (e.Kind == KindLowBattery) return "the battery is low";
    return "";
}

// One connection; false when the key was refused (no point retrying).
bool Session(const std::string& host, int port, const std::string& key, DWORD until) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) {
        Say("cannot resolve " + host);
        return true;
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const bool connected = connect(s, res->ai_addr, int(res->ai_addrlen)) == 0;
    freeaddrinfo(res);
    if (!connected) {
        closesocket(s);
        return true;
    }
    DWORD timeout = 1000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeout), sizeof timeout);
    const std::string nonce = NewNonce();
    ClientHandshake hs(key, nonce, SystemHmacSha256);
    SessionLines lines;
    LineFramer framer;
    DWORD lastHeard = GetTickCount(), started = GetTickCount();
    bool refused = false;
    char buf[2048];
    while (GetTickCount() < until) {
        const int n = recv(s, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && WSAGetLastError() != WSAETIMEDOUT)) {
            Say("connection closed");
            break;
        }
        if (n > 0) {
            lastHeard = GetTickCount();
            if (!framer.Feed(buf, size_t(n))) {
                Say("malformed line from the service");
                break;
            }
        }
        std::string line;
        bool stop = false;
        while (!stop && framer.Next(line)) {
            if (hs.Step() == HandshakeStep::Pending) {
                std::string reply;
                hs.OnLine(line, reply);
                if (!reply.empty()) send(s, (reply + "\n").c_str(), int(reply.size() + 1), 0);
                if (hs.Step() == HandshakeStep::Failed) {
                    Say("handshake failed: " + hs.Error());
                    refused = true;
                    stop = true;
                } else if (hs.Step() == HandshakeStep::Done) {
                    lines = SessionLines(SessionLines::Side::Client, key, hs.PeerNonce(), nonce,
                                         SystemHmacSha256);
                    Say("connected to " + host + ":" + std::to_string(port) + ", key proven");
                }
                continue;
            }
            std::string text;
            if (!lines.Open(line, text)) {
                Say("line refused, closing: " + lines.Why());
                stop = true;
                break;
            }
            Event e;
            const std::string todo = ParseEvent(text, e) ? WhatToDo(e) : "";
            Say(text + (todo.empty() ? "" : "   -> " + todo));
        }
        if (stop) break;
        if (hs.Step() == HandshakeStep::Pending &&
            GetTickCount() - started > DWORD(HandshakeSeconds * 1000)) {
            Say("no handshake within the time allowed");
            break;
        }
        if (GetTickCount() - lastHeard > DWORD(SilenceSeconds * 1000)) {
            Say("the service is silent: reconnecting");
            break;
        }
    }
    closesocket(s);
    return !refused;
}

} // namespace

int main(int argc, char** argv) {
    static const char usage[] =
        "usage: upswatch [--host H] [--port N] [--seconds S] [--key-file F]\n"
        "       (the shared key on the first line of F, else of standard input)\n";
    std::string host = "127.0.0.1", key, keyFile;
    int port = DefaultPort;
    double seconds = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--host" || a == "--port" || a == "--seconds" || a == "--key-file") &&
            i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--host")
                host = v;
            else if (a == "--port")
                port = atoi(v.c_str());
            else if (a == "--key-file")
                keyFile = v;
            else
                seconds = atof(v.c_str());
        } else {
            fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    FILE* f = keyFile.empty() ? stdin : fopen(keyFile.c_str(), "rb");
    const bool read = f && ReadKeyLine(f, key);
    if (f && f != stdin) fclose(f);
    if (!read || key.empty()) {
        fprintf(stderr, "upswatch: no shared key read from %s\n%s",
                keyFile.empty() ? "standard input" : keyFile.c_str(), usage);
        return 2;
    }
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    const DWORD until = seconds < 0 ? 0xFFFFFFFF : GetTickCount() + DWORD(seconds * 1000);
    while (GetTickCount() < until) {
        if (!Session(host, port, key, until)) return 3;
        if (GetTickCount() + 2000 < until) Sleep(2000);
    }
    return 0;
}
