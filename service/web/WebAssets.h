// WebAssets: the status page's files, compiled into the program.
//
// The page, its script and style, the charting library and the suite's
// language files are turned into byte arrays at build time (EmbedFiles.cmake),
// so the page needs neither files beside the program nor internet access.
#pragma once

#include <cstddef>
#include <string>

struct WebAsset {
    const char* name; // file name as served below "/" ("app.js"), or "lang/01-en.lng"
    const char* contentType;
    const unsigned char* data;
    size_t size;
};

// The asset of that name, or null.
const WebAsset* FindWebAsset(const std::string& name);
// All assets, ended by an entry whose name is null.
const WebAsset* WebAssets();
