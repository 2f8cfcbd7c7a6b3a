// ProgList_win: schedule list exports
#include "cvxcfg/cvxcfg.h"

#include "cvxcfg/core/HandleTable.h"
#include "cvxcfg/core/ProgListFile.h"
#include "cvxcfg/win/Files.h"
#include "support/config/AtomicFile.h"
#include "support/system/FileTests.h"
#include "support/system/FilePath.h"
#include "support/text/DateTime.h"

using namespace cvxcfg;

namespace {

// These are the values GetProgListState returns: read, file absent, content that would not parse.
enum ListState { LIST_READ = 0, LIST_MISSING = 1, LIST_DAMAGED = 2 };

struct ProgList {
    std::string Path;
    std::vector<int32_t> Values;
    ListState State = LIST_READ;
    // This is set by ClearProgList and AddProgListReg, and it alone decides whether CloseProgList
    // writes anything.
    bool Modified = false;
};

HandleTable<ProgList>& Lists() {
    static HandleTable<ProgList> table;
    return table;
}

} // namespace

extern "C" {

TCvxHandle CVXAPI OpenProgList(const char* fileName) {
    // A null or empty name gives no handle.
    if (!fileName || !*fileName) return nullptr;
    std::unique_ptr<ProgList> list(new ProgList);
    list->Path = fileName;
    std::string text;
    // An absent file still gets a handle with an empty list, so a caller can fill it and save it
    // on close.
    if (!FileExists(list->Path))
        list->State = LIST_MISSING;
    else if (ReadWholeFile(list->Path, text) != FileReadStatus::Ok)
        return nullptr; // present but unreadable: nothing to show, nothing to replace
    else if (!ParseProgList(text, list->Values))
        list->State = LIST_DAMAGED;
    return Lists().Add(std::move(list));
}

int32_t CVXAPI GetProgListRegCount(TCvxHandle handle) {
    ProgList* list = Lists().Find(handle);
    // A bad handle gives -1, which keeps it apart from an empty list, whose count is 0.
    return list ? int32_t(list->Values.size()) : -1;
}

int32_t CVXAPI GetProgListRegByIndex(TCvxHandle handle, int32_t index, TProgDateTime* value) {
    ProgList* list = Lists().Find(handle);
    // A bad handle, a null out-pointer or an index outside the list gives 0 and leaves *value
    // unchanged.
    if (!list || !value || index < 0 || size_t(index) >= list->Values.size()) return 0;
    *value = list->Values[index];
    return 1;
}

int32_t CVXAPI ClearProgList(TCvxHandle handle) {
    ProgList* list = Lists().Find(handle);
    if (!list) return 0;
    list->Values.clear();
    // This is marked as a change, so closing writes even a list that was emptied.
    list->Modified = true;
    return 1;
}

int32_t CVXAPI AddProgListReg(TCvxHandle handle, const TProgDateTime* value) {
    ProgList* list = Lists().Find(handle);
    // A negative value is refused and the list is left as it was.
    if (!list || !value || *value < 0) return 0;
    list->Values.push_back(*value);
    list->Modified = true;
    return 1;
}

int32_t CVXAPI CloseProgList(TCvxHandle handle) {
    // The handle is gone from this point on, so on any failure below the changes are lost, not
    // kept for a retry.
    std::unique_ptr<ProgList> list = Lists().Remove(handle);
    if (!list) return 0;
    if (!list->Modified) return 1; // read only: the file (or its absence) stays
    if (IsWriteProtected(list->Path) || !KeepDamagedProgList(list->Path)) return 0;
    // The result of EnsureDir is not checked; a failed write shows up in WriteFileAtomic's result.
    EnsureDir(ExtractFilePath(list->Path));
    return WriteFileAtomic(list->Path, FormatProgList(list->Values));
}

int32_t CVXAPI DiscardProgList(TCvxHandle handle) {
    // The changes are dropped without writing; this returns 1 only if the handle existed.
    return Lists().Remove(handle) != nullptr;
}

int32_t CVXAPI GetProgListState(TCvxHandle handle) {
    ProgList* list = Lists().Find(handle);
    return list ? int32_t(list->State) : -1;
}

TProgDateTime CVXAPI EncodeProgDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                        int32_t minute, int32_t second) {
    return EncodeDateTime(year, month, day, hour, minute, second);
}

void CVXAPI DecodeProgDateTime(TProgDateTime value, uint32_t* year, uint32_t* month, uint32_t* day,
                               uint32_t* hour, uint32_t* minute, uint32_t* second) {
    int values[6] = {0, 0, 0, 0, 0, 0};
    // A failed decode yields all zeros rather than whatever some parts may hold.
    if (!DecodeDateTime(value, &values[0], &values[1], &values[2], &values[3], &values[4],
                        &values[5]))
        for (int& v : values)
            v = 0;
    uint32_t* cells[6] = {year, month, day, hour, minute, second};
    // Null out-pointers are skipped, so a caller can ask for only some of the parts.
    for (int i = 0; i < 6; ++i)
        if (cells[i]) *cells[i] = uint32_t(values[i]);
}

} // extern "C"
