#include "upslib/protocol/ReplyDistribution.h"

#include "upslib/protocol/ModelDescription.h"

#include <climits>

void DistributeReply(ModelDescription& description, int address, const uint8_t* data, int length) {
    int i = 0;
    while (i < length) {
        // A description can name addresses up to INT_MAX, and no variable
        // lies beyond: a range that reaches past it ends there.
        if (address > INT_MAX - i) break;
        VarEntry* v = description.FindVarAt(address + i, 0);
        if (!v) {
            ++i;
            continue;
        }
        const int start = address + i;
        v->value.clear();
        // A size of 0 or less takes no byte; the walk still moves on, so a
        // description with a nonsensical size cannot stall the pass.
        if (v->size <= 0) {
            ++i;
        } else {
            for (int taken = 0; taken < v->size && i < length; ++taken, ++i)
                v->value.push_back(data[i]);
        }
        for (int k = 1;; ++k) {
            VarEntry* twin = description.FindVarAt(start, k);
            if (!twin) break;
            twin->value = v->value;
        }
    }
}
