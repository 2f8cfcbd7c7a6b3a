// Small model descriptions built in code, laid out like the shipped files:
// status registers from 0x10, measurements from 0x30, samples from 0x400.
#pragma once

#include "simulator/SimModel.h"

#include <string>

inline void AddVar(SimModel& m, const std::string& name, int address, int size = 1,
                   float offset = 0.0f, float factor = 1.0f) {
    SimVar v;
    v.address = address;
    v.size = size;
    v.offset = offset;
    v.factor = factor;
    v.offset2 = offset;
    v.factor2 = factor;
    m.Set(name, v);
}

// groupA: the family keeps its timers in GERAIS and has no USUARIO.
inline SimModel TestModel(bool groupA = false) {
    SimModel m;
    const char* status[] = {"MODELO",   "FALHAS",     "EVENTOS",   "ESTADOS",    "GERAIS",
                            "GERAIS1",  "GERAIS2",    "USUARIO",   "WAKEUPLOW",  "WAKEUPMID",
                            "WAKEUPHI", "CONTREGRES", "ICARGABAT", "ENVOLTREDE", "ISUPERVREDE"};
    int a = 0x10;
    for (const char* n : status) {
        if (!(groupA && std::string(n) == "USUARIO")) AddVar(m, n, a);
        ++a;
    }
    AddVar(m, "VERSAO", 0x1F, 1, 0.0f, 0.1f);
    AddVar(m, "VENTRADA", 0x30);
    AddVar(m, "VSAIDA", 0x31);
    AddVar(m, "ISAIDA", 0x32, 1, 0.0f, 0.1f);
    AddVar(m, "PSAIDA", 0x33, 1, 0.0f, 10.0f);
    AddVar(m, "FSAIDA", 0x34, 1, 0.0f, 0.5f);
    AddVar(m, "VBATERIA", 0x35, 1, 0.0f, 0.2f);
    AddVar(m, "TEMPER", 0x36, 1, 0.0f, 0.5f);
    AddVar(m, "CARGABAT", 0x37);
    AddVar(m, "SAMPVENT", 0x400, 64, -128.0f, 1.0f);
    AddVar(m, "SAMPVSAI", 0x440, 64, -128.0f, 1.0f);
    AddVar(m, "SAMPISAI", 0x480, 64, -128.0f, 1.0f);
    return m;
}
