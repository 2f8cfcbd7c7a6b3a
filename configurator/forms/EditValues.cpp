// EditValues: numbers and list choices of the window's controls
#include "configurator/forms/EditValues.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

// Takes an optional sign and 1 to 18 digits, nothing else. Eighteen digits stay below 9.2e18, so
// strtoll cannot overflow. "-" alone, spaces or "1e3" return false and leave out unchanged.
bool ParseInt(const std::string& s, long long& out) {
    if (s.empty()) return false;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size() || s.size() - i > 18) return false;
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return false;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return true;
}

long long NumberOr(const ui::Edit* e, long long previous) {
    long long v;
    return ParseInt(e->Text(), v) ? v : previous;
}

int32_t ToInt32(long long v) {
    // For example, 5,000,000,000 becomes 2,147,483,647.
    return int32_t(std::clamp<long long>(v, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()));
}

uint32_t ToUInt32(long long v) {
    // Negative values become 0.
    return uint32_t(std::clamp<long long>(v, 0, std::numeric_limits<uint32_t>::max()));
}

int32_t ListIndexOr(const ui::ComboBox* cb, int32_t previous) {
    return cb->Items().empty() ? previous : cb->ItemIndex();
}

void ShowListIndex(ui::ComboBox* cb, int32_t index) {
    if (index < int32_t(cb->Items().size())) cb->SetItemIndex(index);
}
