/*
 * Creates, fills and frees the data sets and texts of a chart and keeps the lists that own them. A
 * set's arrays are sized once, at creation, and later updates may change valueCount only up to
 * that capacity. Adding or removing a set also rebuilds the draw order, which refers to positions
 * in the list. Peak hold is shared between two paths: value updates raise or decay the peaks, and
 * AgePeakHoldCounters runs down the counters that decide when the decay starts. Nothing here takes
 * a lock.
 */
#include "graph/data_sets.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "platform/vectorkit/vector_ops.h"

namespace {

char* CopyString(const char* text, size_t length) {
    // The trailing () zeroes the array, which supplies the terminator that memcpy leaves out.
    char* copy = new char[length + 1]();
    std::memcpy(copy, text, length);
    return copy;
}

void FillPeakReset(DataSet* set) {
    if (set->peakValues == nullptr || set->holdCounts == nullptr) return;
    for (int32_t i = 0; i < set->valueCount; ++i) {
        set->holdCounts[i] = PEAK_HOLD_TICKS;
        set->peakValues[i] = PEAK_RESET_VALUE;
    }
}

// The peak hold of one update, value by value in index order.
void UpdatePeaks(DataSet* set, const double* y, int32_t count) {
    // Sets in any other peak mode, or without peak arrays, pass through untouched.
    if (set->peakMode != PEAK_HOLD && set->peakMode != PEAK_HOLD_DECAY) return;
    if (set->peakValues == nullptr || set->holdCounts == nullptr || y == nullptr) return;
    // Decaying peaks sink towards the bottom of the owner's y axis, or towards 0 for a set without
    // an owner.
    const double floorValue = set->owner != nullptr ? set->owner->yAxisMin : 0.0;
    for (int32_t i = 0; i < count; ++i) {
        // A value that reaches the old peak also restarts its hold time, so a steady signal does
        // not decay.
        if (set->peakValues[i] <= y[i]) {  // false for NaN on either side
            set->peakValues[i] = y[i];
            set->holdCounts[i] = PEAK_HOLD_TICKS;
        }
        if (set->peakMode == PEAK_HOLD_DECAY && set->holdCounts[i] < 5) {
            // The lower the counter, the larger the drop: a peak of 100 with counter 2 and floor
            // 10 becomes 2 * 100 / 5 + 10 = 50.
            set->peakValues[i] = set->holdCounts[i] * set->peakValues[i] / 5 + floorValue;
            if (set->holdCounts[i] <= 0 || set->peakReset) {
                set->peakReset = false;
                FillPeakReset(set);
            }
        }
    }
}

// Copies count values into an array made for the set's capacity; -1 when refused.
int CopyValues(const DataSet* set, const double* src, double* dst, int32_t count) {
    if (count < 1 || count > set->capacity || dst == nullptr) return -1;
    vector_copy(src, dst, count);
    return 0;
}

}  // namespace

// The type decides which arrays exist: name slots for category bars, x values for the others, and
// x ends as well for interval bars. The record is overwritten without freeing anything, so it must
// not own arrays when passed in.
DataSet* CreateDataSet(DataSet* set, const char* name, int32_t count, int32_t type) {
    *set = DataSet{};
    set->valueCount = count;
    set->capacity = count > 0 ? count : 0;
    if (name == nullptr) name = UNNAMED_SET_NAME;
    const size_t length = std::strlen(name);
    set->nameSize = static_cast<int32_t>(length + 1);
    // An allocation that fails part-way releases what was made before the exception passes on.
    try {
        set->dataSetName = CopyString(name, length);
        const int32_t slots = set->capacity;
        if (type == CHART_CATEGORY_BARS) {
            if (slots > 0) {
                // The slots start as null pointers, so that FreeDataSet can walk the whole array
                // even when a later slot could not be allocated.
                set->categoryNames = new char*[slots]();
                for (int32_t i = 0; i < slots; ++i)
                    set->categoryNames[i] = new char[CATEGORY_NAME_SLOT]();
            }
        } else {
            if (type == CHART_INTERVAL_BARS) set->xEndValues = new double[slots]();
            set->xValues = new double[slots]();
        }
        set->yValues = new double[slots];
    } catch (...) {
        // Works on a half-built set because the fields not yet reached are null, and delete[]
        // ignores null.
        FreeDataSet(set);
        throw;
    }
    return set;
}

// Frees the arrays but not the record, which stays with the caller. The pointers are nulled, so a
// second call does nothing.
void FreeDataSet(DataSet* set) {
    if (set->categoryNames != nullptr) {
        // Runs to capacity, not valueCount, because an update may have lowered valueCount while
        // all the slots still exist.
        for (int32_t i = 0; i < set->capacity; ++i) delete[] set->categoryNames[i];
        delete[] set->categoryNames;
        set->categoryNames = nullptr;
    }
    delete[] set->xValues;
    delete[] set->xEndValues;
    delete[] set->yValues;
    delete[] set->peakValues;
    delete[] set->holdCounts;
    delete[] set->dataSetName;
    set->xValues = set->xEndValues = set->yValues = set->peakValues = nullptr;
    set->holdCounts = nullptr;
    set->dataSetName = nullptr;
}

int SetDataSetValues(DataSet* set, const double* x, const double* y, int32_t count) {
    // An update beyond the arrays' size would make every later reader overrun them: refuse it
    // before the count is taken.
    if (count > set->capacity) return -1;
    set->valueCount = count;
    // A null x or y leaves that array's values as they are.
    if (x != nullptr && CopyValues(set, x, set->xValues, count) != 0) return -1;
    if (y != nullptr && CopyValues(set, y, set->yValues, count) != 0) return -1;
    UpdatePeaks(set, y, count);
    return 0;
}

// Drops the x values for good: a later SetDataSetValues with x finds no array to copy into and
// returns -1.
int SetDataSetYValues(DataSet* set, const double* y, int32_t count) {
    if (count > set->capacity) return -1;
    set->valueCount = count;
    delete[] set->xValues;
    set->xValues = nullptr;
    if (y != nullptr && CopyValues(set, y, set->yValues, count) != 0) return -1;
    UpdatePeaks(set, y, count);
    return 0;
}

int SetCategoryName(DataSet* set, const char* name, int32_t index) {
    if (name == nullptr || index < 0 || index >= set->valueCount || index >= set->capacity ||
        set->categoryNames == nullptr) {
        return -1;
    }
    // One byte of the slot is kept for the terminator; longer names are cut.
    const size_t limit = CATEGORY_NAME_SLOT - 1;
    const size_t length = strnlen(name, limit);
    char* slot = set->categoryNames[index];
    // Clearing the whole slot ends the new name and removes what is left of a longer old one.
    std::memset(slot, 0, CATEGORY_NAME_SLOT);
    std::memcpy(slot, name, length);
    // This maximum only grows: replacing a 12-character name by one of 5 leaves it at 12.
    if (static_cast<int32_t>(length) > set->maxCategoryNameLength) {
        set->maxCategoryNameLength = static_cast<int32_t>(length);
    }
    return 0;
}

GraphText* CreateGraphText(GraphText* record, const char* text, int32_t anchorX, int32_t anchorY,
                           int32_t width, int32_t height, int32_t kind, int32_t id) {
    *record = GraphText{};  // the rejected form: all zero, id -1, no text
    if (text == nullptr) return record;
    // Looking one character past the limit tells a text of exactly the maximum length, which is
    // accepted, from a longer one without scanning all of it.
    const size_t length = strnlen(text, MAX_GRAPH_TEXT_LENGTH + 1);
    if (length > static_cast<size_t>(MAX_GRAPH_TEXT_LENGTH)) return record;
    record->text = CopyString(text, length);
    record->textLength = static_cast<int32_t>(length);
    record->anchorX = anchorX;
    record->anchorY = anchorY;
    record->textWidth = width;
    record->textHeight = height;
    record->textKind = kind;
    record->textId = id;
    record->textAlign = TEXT_ALIGN_CENTRE;
    return record;
}

// Deletes the record as well, unlike FreeDataSet, so the record must come from new.
void FreeGraphText(GraphText* record) {
    delete[] record->text;
    delete record;
}

// Must run after every change to the list, because the order holds positions in dataSets.
void RebuildDrawOrder(GraphWindow* graph) {
    const int count = static_cast<int>(graph->dataSets.size());
    // Fewer sets than before reuse the arrays; when growing them fails, both are left empty and
    // the sets draw in list order until the next rebuild.
    try {
        graph->drawPriorities.assign(count, 0);
        graph->drawOrder.assign(count, 0);
    } catch (...) {
        graph->drawPriorities.clear();
        graph->drawOrder.clear();
        throw;
    }
    // Copied afresh each time, so that the sort works on this array and not on the sets' own
    // priorities.
    for (int i = 0; i < count; ++i) graph->drawPriorities[i] = graph->dataSets[i]->drawPriority;
    int_vector_sort_ascending_with_index(graph->drawPriorities.data(), graph->drawOrder.data(),
                                         count);
}

void AgePeakHoldCounters(GraphWindow* graph) {
    for (DataSet* set : graph->dataSets) {
        // A pending reset replaces the ageing of this round, so the counters start again from
        // their full value.
        if (set->peakReset) {
            set->peakReset = false;
            FillPeakReset(set);
            continue;
        }
        if (set->holdCounts == nullptr) continue;
        // A counter of 20 goes to 10, 4, 2 and 0 and then stays at 0; UpdatePeaks begins to decay
        // once it is below 5.
        for (int32_t i = 0; i < set->valueCount; ++i) {
            // Halves to even under the default rounding mode; the result always fits 32 bits.
            set->holdCounts[i] =
                static_cast<int32_t>(std::nearbyint((set->holdCounts[i] - 1.0) / 2.0));
        }
    }
}

int AddDataSetLocked(GraphWindow* graph, const char* name, int32_t count, COLORREF colour) {
    // Room in the list first, so that nothing can fail once the set holds its arrays.
    graph->dataSets.reserve(graph->dataSets.size() + 1);
    // Until release() the unique_ptr frees the record if CreateDataSet throws; the arrays are
    // released by CreateDataSet itself.
    auto owned = std::make_unique<DataSet>();
    CreateDataSet(owned.get(), name, count, graph->chartType);
    DataSet* set = owned.release();
    // UpdatePeaks reads the y axis minimum through this pointer.
    set->owner = graph;
    set->colour = colour;
    set->penStyle = PS_SOLID;
    set->penWidth = 1;
    set->markerStyle = MARKER_DOT;
    graph->dataSets.push_back(set);
    // If this throws, the set is already in the list and stays owned by it.
    RebuildDrawOrder(graph);
    return 0;
}

int RemoveFirstDataSetLocked(GraphWindow* graph) {
    if (graph->dataSets.empty()) return -1;
    DataSet* set = graph->dataSets.front();
    // Taken off the list before it is freed, so the list holds no dangling pointer.
    graph->dataSets.erase(graph->dataSets.begin());
    FreeDataSet(set);
    delete set;
    RebuildDrawOrder(graph);
    bool anyPeaks = false;
    for (const DataSet* remaining : graph->dataSets) anyPeaks |= remaining->peakValues != nullptr;
    // The timer serves all sets together, so it stops only when none of those left has peak
    // values.
    if (!anyPeaks && graph->timerId != 0) {
        KillTimer(graph->hwnd, PEAK_TIMER);
        graph->timerId = 0;
    }
    return 0;
}

int UpdateFirstDataSetLocked(GraphWindow* graph, const double* x, const double* y, int32_t count) {
    if (graph->dataSets.empty()) return -1;
    // Category sets have no x values, so x is ignored here.
    if (graph->chartType == CHART_CATEGORY_BARS) {
        return UpdateFirstCategoryDataSetLocked(graph, nullptr, y, count);
    }
    return SetDataSetValues(graph->dataSets.front(), x, y, count);
}

int UpdateFirstCategoryDataSetLocked(GraphWindow* graph, const char* const* names, const double* y,
                                     int32_t count) {
    if (graph->dataSets.empty()) return -1;
    DataSet* target = graph->dataSets.front();
    // Only a category chart has name slots; the others take the y values and keep their x values
    // (the category path would drop them, and the trace with them).
    if (graph->chartType != CHART_CATEGORY_BARS) return SetDataSetValues(target, nullptr, y, count);
    int result = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A refused name turns the result into -1 but stops neither the remaining names nor the y
        // values.
        if (SetCategoryName(target, names != nullptr ? names[i] : "", i) != 0) result = -1;
    }
    if (SetDataSetYValues(target, y, count) != 0) result = -1;
    return result;
}

// A rejected text is still appended, as a record without text and with id -1, and the result is 0
// all the same. Readers of the list must therefore expect a null text.
int AddTextLocked(GraphWindow* graph, const char* text, int32_t anchorX, int32_t anchorY,
                  int32_t width, int32_t height, int32_t kind, int32_t id) {
    graph->texts.reserve(graph->texts.size() + 1);
    auto owned = std::make_unique<GraphText>();
    CreateGraphText(owned.get(), text, anchorX, anchorY, width, height, kind, id);
    graph->texts.push_back(owned.release());
    return 0;
}

// Removes only the first text with this id, and returns at once because erase invalidates the
// iterator.
int RemoveTextLocked(GraphWindow* graph, int32_t id) {
    for (auto it = graph->texts.begin(); it != graph->texts.end(); ++it) {
        if ((*it)->textId == id) {
            FreeGraphText(*it);
            graph->texts.erase(it);
            return 0;
        }
    }
    return 1;
}
