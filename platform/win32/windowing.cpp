// Windows, classes, per-thread message queues, timers and painting.
//
// Every thread that makes a window, a timer or asks for messages gets one queue. Posted messages
// go into a bounded ring whose storage is allocated with the queue, so PostMessageA allocates
// nothing and takes no lock: the processing thread may post. A window handle is a slot index with
// a generation; a post checks the generation and pushes into the owner's ring, and the owner
// checks the handle again when it dispatches, so a message to a window destroyed meanwhile is
// dropped. Window procedures run only on the owner thread; drawing requests from other threads
// (InvalidateRect, UpdateWindow) mark the window and wake its owner, which paints at its next
// message, so they never block.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <utility>

#include "platform/win32/internal.h"

namespace tamvero_win32 {
// EndPaint and ReleaseDC both call this with gdiMutex held, so an implementation that took that
// mutex again would deadlock.
BOOL releaseWindowDC(HDC handle);
const char* const dialogClassName = "#32770";
// Becomes the procedure of the built-in dialog class, so callProcedure runs it with the table
// mutex released.
LRESULT CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace tamvero_win32

using namespace tamvero_win32;
using Clock = std::chrono::steady_clock;

namespace {

// A handle is (generation << 14) | index, which allows 16384 windows at a time. Generation 3 in
// slot 5 gives 3 * 16384 + 5 = 0xC005.
constexpr int kSlotBits = 14;
constexpr uint32_t kSlotCount = 1u << kSlotBits;
// With 64-bit pointers a full 32-bit generation fits above the slot bits; with 32-bit pointers
// only 18 bits remain and the mask is 0x3FFFF. Stored generations are wrapped with the same mask
// that decodes handles, otherwise a live handle would stop matching its slot once the counter
// outgrew the handle.
constexpr uint32_t kGenerationMask =
    (sizeof(uintptr_t) >= 8 ? 0xFFFFFFFFu : (1u << (32 - kSlotBits)) - 1u);
// Milliseconds. SetTimer raises shorter requests to this, so a timer set with 0 is not due again
// at each fetch.
constexpr UINT kMinimumTimerPeriod = 10;
constexpr int kCaptionHeight = 22;

// The pair of window and id is the key; window is null for a thread timer. Timers sit in the queue
// of the thread that set them and are touched by that thread alone, so they need no lock.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT period;
    TIMERPROC procedure;
    Clock::time_point due;
};

// Messages pass through two stages: other threads push into the ring, and the owner drains the
// ring into pending, where filters can pick from the middle. The object outlives its thread
// because a poster may still hold the pointer; thread exit only clears alive.
struct MessageQueue {
    explicit MessageQueue(DWORD id) : threadId(id), cells(new Cell[TAMVERO_POST_QUEUE_CAPACITY]) {
        // Sequence i in cell i means "free for the write at position i", which is the state push
        // looks for on the first lap.
        for (size_t i = 0; i < TAMVERO_POST_QUEUE_CAPACITY; ++i) {
            cells[i].sequence.store(i, std::memory_order_relaxed);
        }
    }

    struct Cell {
        // Hands the cell back and forth between producers and the owner. With a capacity of 8,
        // cell 3 goes 3 (free), 4 (filled), 11 (free for the next lap), 12 (filled), and so on.
        std::atomic<size_t> sequence{0};
        // Not atomic: it is written only by the producer that claimed the position, and read by
        // the owner only after sequence shows the write is complete.
        MSG message{};
    };
    // Positions grow without being reset, and position & kMask picks the cell. That equals
    // position modulo capacity only for a power of two, hence the assertion.
    static constexpr size_t kMask = TAMVERO_POST_QUEUE_CAPACITY - 1;
    static_assert((TAMVERO_POST_QUEUE_CAPACITY & kMask) == 0,
                  "the ring capacity is a power of two");

    const DWORD threadId;
    // Cleared when the owning thread ends; postTo then refuses new messages, since nobody would
    // drain them.
    std::atomic<bool> alive{true};
    std::unique_ptr<Cell[]> cells;
    // The next position to claim, shared by the producers. Its value alone does not show that the
    // cell is free; the cell's sequence does.
    std::atomic<size_t> enqueuePosition{0};
    // The futex word, 32 bits wide because the kernel compares 32 bits. It counts wake-ups, so a
    // change between the owner's last look and its wait makes the wait return at once.
    std::atomic<uint32_t> wakeWord{0};
    // Non-zero while the owner is inside waitForWork, which lets wake skip the system call when
    // the thread is busy.
    std::atomic<int> sleeping{0};

    // Owner thread only.
    size_t dequeuePosition = 0;
    // Drained posts not yet taken. Messages that a filter passes over stay here in their original
    // order. Unlike the ring, this list has no bound.
    std::deque<MSG> pending;
    std::vector<Timer> timers;
    // The order also decides painting: fetchMessage offers WM_PAINT to the first invalid visible
    // window in this list.
    std::vector<HWND> windows;  // creation order
    // A flag and not a queued message, so that WM_QUIT is handed out after the matching posts,
    // however early it was requested.
    bool quitPosted = false;
    int quitCode = 0;
    // Ids for timers without a window count up from here.
    UINT_PTR nextThreadTimerId = 0x7E00;

    // Any thread: lock-free, allocation-free.
    bool push(const MSG& message) {
        // A relaxed read is enough, because this is a first guess that the cell's sequence and the
        // exchange below confirm or correct.
        size_t position = enqueuePosition.load(std::memory_order_relaxed);
        Cell* cell = nullptr;
        for (;;) {
            cell = &cells[position & kMask];
            const size_t sequence = cell->sequence.load(std::memory_order_acquire);
            // Zero means the cell is free for this position, a negative value that it still holds
            // last lap's message, a positive one that another producer was faster. With capacity 8
            // and position 10 the cell is 2: sequence 10 can be claimed, 3 gives -7 and means the
            // ring is full, 11 means position 10 is already filled.
            const auto difference =
                static_cast<intptr_t>(sequence) - static_cast<intptr_t>(position);
            if (difference == 0) {
                // Winning the exchange makes this thread the sole writer of the cell. On failure
                // position is reloaded with the current value, so the loop goes on with the right
                // cell; a spurious failure just costs one more turn.
                if (enqueuePosition.compare_exchange_weak(position, position + 1,
                                                          std::memory_order_relaxed)) {
                    break;
                }
            } else if (difference < 0) {
                // Full: fail at once and do not wait for the owner, since the posting thread must
                // not block. postTo reports this as ERROR_NOT_ENOUGH_QUOTA.
                return false;
            } else {
                position = enqueuePosition.load(std::memory_order_relaxed);
            }
        }
        // The message must be written before the release store of sequence. The owner's acquire
        // load pairs with that store, so it sees the complete message or treats the cell as empty.
        cell->message = message;
        cell->sequence.store(position + 1, std::memory_order_release);
        wake();
        return true;
    }

    // Counts first and looks at sleeping second, while waitForWork sets sleeping first and reads
    // the count second. With sequentially consistent operations at least one side notices the
    // other, so a wake-up cannot be lost between the owner's check and its sleep.
    void wake() {
        wakeWord.fetch_add(1, std::memory_order_seq_cst);
        if (sleeping.load(std::memory_order_seq_cst) != 0) {
            // Waking one waiter is enough, because only the owning thread waits on this word.
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wakeWord), FUTEX_WAKE_PRIVATE, 1,
                    nullptr, nullptr, 0);
        }
    }

    // Looks without consuming. For the owner thread only, as it reads dequeuePosition, which is
    // not atomic.
    bool ringHasMessage() const {
        const Cell& cell = cells[dequeuePosition & kMask];
        return cell.sequence.load(std::memory_order_acquire) == dequeuePosition + 1;
    }

    // Moves every completed post into the owner's pending list, in order.
    void drain() {
        for (;;) {
            Cell& cell = cells[dequeuePosition & kMask];
            // Also stops at a cell that is claimed but still being written. Later posts that are
            // already complete wait behind it, which keeps the order of the claimed positions.
            if (cell.sequence.load(std::memory_order_acquire) != dequeuePosition + 1) {
                return;
            }
            pending.push_back(cell.message);
            // Frees the cell for the next lap: with capacity 8, position 5 stores 5 + 7 + 1 = 13,
            // the value a producer at position 13 expects. This must follow the copy, since a
            // producer may overwrite the cell as soon as it sees the new sequence.
            cell.sequence.store(dequeuePosition + kMask + 1, std::memory_order_release);
            ++dequeuePosition;
        }
    }
};

// Shared by the table and by the windows made from it, and guarded by the table mutex. A window
// copies the procedure when it is created but reads the background brush from here at each erase.
struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    int classExtra = 0;
    // Size in bytes of the extra block that each window of the class gets, filled with zeros.
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    bool system = false;
    // Live windows of the class; UnregisterClassA refuses while it is above zero.
    int windowCount = 0;
};

// Allocated by CreateWindowExA, then owned by its slot until destroyRecursive deletes it. A
// pointer to one is good only while the table mutex is held. Windows refer to each other by
// handle, so a link to a destroyed window looks up as null and does not dangle.
struct Window {
    HWND handle = nullptr;
    DWORD threadId = 0;
    MessageQueue* queue = nullptr;
    std::shared_ptr<WindowClass> windowClass;
    // Starts as a copy of the class procedure; SetWindowLongPtrA can replace it for this window
    // alone.
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string title;
    // Set for a WS_CHILD window, while owner is set for other windows; at most one of the two is
    // non-null. Coordinates and visibility follow parent and ignore owner.
    HWND parent = nullptr;
    HWND owner = nullptr;
    std::vector<HWND> children;  // bottom to top
    std::vector<HWND> owned;
    RECT rect{};     // parent client coordinates for a child, screen coordinates otherwise
    Surface client;  // guarded by gdiMutex
    // Bounding box of the invalid area in client coordinates. Meaningful only while updatePending
    // is true.
    RECT update{};
    bool updatePending = false;
    // Once one invalidation asks for erasing, this stays set until the window is painted or
    // validated; a later request without erasing does not cancel it.
    bool erasePending = false;
    // Counts BeginPaint calls, so that DispatchMessageA can tell whether a procedure began
    // painting while it handled WM_PAINT.
    uint64_t paintsBegun = 0;
    LONG_PTR userData = 0;
    // For a child, the menu argument of CreateWindowExA; zero at first for other windows.
    LONG_PTR id = 0;
    std::vector<unsigned char> extra;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    // Set at the start of destruction, so that a WM_DESTROY handler which destroys the same window
    // again does not start a second round.
    bool destroying = false;
};

// Generation 0 marks a slot that has not been used yet. Writers hold the table mutex; the two
// atomics exist so that queueForPost can read without it.
struct Slot {
    std::atomic<uint32_t> generation{0};
    std::atomic<MessageQueue*> queue{nullptr};
    Window* window = nullptr;  // guarded by windowMutex
};

// Two locks: mutex covers windows, slots and classes, while queueMutex covers the list of queues.
// Code here that needs both gdiMutex and mutex takes gdiMutex first, and the reverse order could
// deadlock against it.
struct WindowTable {
    std::mutex mutex;
    Slot slots[kSlotCount];
    // Used as a stack, so the slot freed last is reused first. The generation tells the new window
    // from the old one.
    std::vector<uint32_t> freeSlots;
    // Slots from here up have not been used, so a scan of the windows can stop at this index.
    uint32_t nextSlot = 0;
    std::vector<std::shared_ptr<WindowClass>> classes;
    ATOM nextAtom = 0xC000;
    std::mutex queueMutex;
    // Entries are added and not removed, which is why a raw MessageQueue pointer stays usable
    // after the locks are released and after its thread has ended.
    std::vector<std::unique_ptr<MessageQueue>> queues;
};

WindowTable& windows() {
    static WindowTable* instance =
        new WindowTable;  // lives for the process; threads may outlive statics
    return *instance;
}

// Marks the thread's queue dead when the thread ends and ends its timers.
struct QueueOwner {
    MessageQueue* queue = nullptr;
    ~QueueOwner() {
        if (queue != nullptr) {
            queue->alive.store(false);
            // The size is unsigned, so it is cast before the minus sign: three running timers
            // report -3.
            countTimer(-static_cast<int>(queue->timers.size()));
            queue->timers.clear();
        }
    }
};
thread_local QueueOwner threadQueue;

// Creates the queue on a thread's first call, which allocates and takes queueMutex; later calls
// just read the thread-local pointer.
MessageQueue* currentQueue() {
    if (threadQueue.queue == nullptr) {
        auto queue = std::make_unique<MessageQueue>(GetCurrentThreadId());
        // Taken before the move below, which leaves the local pointer null.
        threadQueue.queue = queue.get();
        std::lock_guard<std::mutex> lock(windows().queueMutex);
        windows().queues.push_back(std::move(queue));
    }
    return threadQueue.queue;
}

// The low 14 bits: 0xC005 gives slot 5, and generationOf returns 3 for the same handle. The result
// is below kSlotCount for whatever value is passed in, so indexing the slots stays in range.
uint32_t slotIndexOf(HWND window) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window) & (kSlotCount - 1));
}
uint32_t generationOf(HWND window) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window) >> kSlotBits) &
           kGenerationMask;
}

// The live window of a handle; caller holds the table mutex.
Window* lookupLocked(HWND handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    Slot& slot = windows().slots[slotIndexOf(handle)];
    const uint32_t generation = generationOf(handle);
    // Generation 0 is refused outright. A small number such as 5 used as a handle decodes to slot
    // 5 with generation 0 and would otherwise match a slot that was never used.
    if (generation == 0 || slot.generation.load(std::memory_order_acquire) != generation) {
        return nullptr;
    }
    return slot.window;
}

// Lock-free check of a handle for posting: the owner's queue, or null.
MessageQueue* queueForPost(HWND handle) {
    Slot& slot = windows().slots[slotIndexOf(handle)];
    const uint32_t generation = generationOf(handle);
    if (generation == 0 || slot.generation.load(std::memory_order_acquire) != generation) {
        return nullptr;
    }
    MessageQueue* queue = slot.queue.load(std::memory_order_acquire);
    // The generation is read a second time because the slot may have been freed and reused between
    // the loads, which would pair the old handle with the new owner's queue. Freeing changes the
    // generation before a new queue is stored, so the second read reveals it.
    if (queue == nullptr || slot.generation.load(std::memory_order_acquire) != generation) {
        return nullptr;
    }
    return queue;
}

// Freed slots come first, then untouched ones; null when all 16384 are taken. The window pointer
// is stored but not owned by this function, so on failure the caller still has to free it.
HWND allocateSlotLocked(Window* window, MessageQueue* queue) {
    WindowTable& t = windows();
    uint32_t index = 0;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else if (t.nextSlot < kSlotCount) {
        index = t.nextSlot++;
    } else {
        return nullptr;
    }
    Slot& slot = t.slots[index];
    // The generation moves on both when a slot is taken and when it is freed: the first window
    // gets 1, freeing leaves 2, the next window gets 3. On wrapping it skips 0, which is reserved
    // for unused slots.
    uint32_t generation = (slot.generation.load() + 1) & kGenerationMask;
    if (generation == 0) {
        generation = 1;
    }
    slot.window = window;
    slot.queue.store(queue, std::memory_order_release);
    // Stored last, because queueForPost trusts the queue pointer as soon as the generation
    // matches.
    slot.generation.store(generation, std::memory_order_release);
    return reinterpret_cast<HWND>((static_cast<uintptr_t>(generation) << kSlotBits) | index);
}

void freeSlotLocked(HWND handle) {
    WindowTable& t = windows();
    const uint32_t index = slotIndexOf(handle);
    Slot& slot = t.slots[index];
    uint32_t generation = (slot.generation.load() + 1) & kGenerationMask;
    // Makes existing copies of the handle fail at once, even before the slot is reused. The Window
    // itself is not deleted here; that is left to the caller.
    slot.generation.store(generation == 0 ? 1 : generation, std::memory_order_release);
    slot.window = nullptr;
    t.freeSlots.push_back(index);
}

bool sameName(const std::string& a, LPCSTR b) { return strcasecmp(a.c_str(), b) == 0; }

// Class by name (string or atom) for an instance: the instance's own, then global and system ones.
std::shared_ptr<WindowClass> findClassLocked(LPCSTR name, HINSTANCE instance) {
    if (name == nullptr) {
        return nullptr;
    }
    // A "name" whose value fits in 16 bits is an atom, not an address, so this is decided before
    // the text is read.
    const bool byAtom = IS_INTRESOURCE(name);
    auto matches = [&](const WindowClass& c) {
        return byAtom ? c.atom == static_cast<ATOM>(reinterpret_cast<uintptr_t>(name))
                      : sameName(c.name, name);
    };
    // The instance's own classes are searched first, so a local class hides a global or system one
    // with the same name.
    for (auto& c : windows().classes) {
        if (!c->system && (c->style & CS_GLOBALCLASS) == 0 && c->instance == instance &&
            matches(*c)) {
            return c;
        }
    }
    for (auto& c : windows().classes) {
        if ((c->system || (c->style & CS_GLOBALCLASS) != 0) && matches(*c)) {
            return c;
        }
    }
    return nullptr;
}

// Runs under the table mutex before classes are registered, queried or used to create a window.
// The search for an existing system class makes repeated calls harmless.
void ensureSystemClassesLocked() {
    WindowTable& t = windows();
    for (auto& c : t.classes) {
        if (c->system) {
            return;
        }
    }
    auto dialog = std::make_shared<WindowClass>();
    dialog->name = dialogClassName;
    // 0x8002 is 32770, the number in the class name, so the class is found by name or by atom.
    dialog->atom = 0x8002;
    dialog->style = CS_DBLCLKS | CS_SAVEBITS;
    dialog->procedure = dialogProcedure;
    // Room for at least five pointer-sized values, 40 bytes in a 64-bit process, or DLGWINDOWEXTRA
    // if that is larger.
    dialog->windowExtra = std::max<int>(DLGWINDOWEXTRA, 5 * static_cast<int>(sizeof(LONG_PTR)));
    // A system colour plus one is the platform's way to give a colour in place of a brush; the
    // added one keeps colour 0 distinct from a null brush.
    dialog->background = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_3DFACE + 1));
    dialog->system = true;
    t.classes.push_back(dialog);
}

// Window size minus the frame, computed in 64 bits because right - left can exceed 32. A 640 by
// 480 window with WS_CAPTION and no thick frame has border 3 and caption 22, so its client area is
// 634 by 452. Windows smaller than their frame give 0, and each side is capped at 32768.
SIZE clientSizeOf(const Window& w) {
    const FrameMetrics frame = frameMetrics(w.style);
    const int64_t width = static_cast<int64_t>(w.rect.right) - w.rect.left - 2 * frame.border;
    const int64_t height =
        static_cast<int64_t>(w.rect.bottom) - w.rect.top - 2 * frame.border - frame.caption;
    return SIZE{static_cast<LONG>(std::clamp<int64_t>(width, 0, 1 << 15)),
                static_cast<LONG>(std::clamp<int64_t>(height, 0, 1 << 15))};
}

// Client origin in the parent's client coordinates (child) or on the screen (top-level).
POINT clientOriginOf(const Window& w) {
    // With border 3 and caption 22, a window at (100, 100) has its client origin at (103, 125).
    const FrameMetrics frame = frameMetrics(w.style);
    return POINT{w.rect.left + frame.border, w.rect.top + frame.border + frame.caption};
}

// The window and its whole chain of parents must have WS_VISIBLE. If a parent handle no longer
// resolves, the loop ends early and the window counts as hidden. Owners play no part.
bool isVisibleLocked(HWND handle) {
    for (Window* w = lookupLocked(handle); w != nullptr; w = lookupLocked(w->parent)) {
        if ((w->style & WS_VISIBLE) == 0) {
            return false;
        }
        if (w->parent == nullptr) {
            return true;
        }
    }
    return false;
}

// A window counts as its own descendant. The walk follows parent links only, so an owned window is
// not a descendant of its owner.
bool isDescendantLocked(HWND candidate, HWND ancestor) {
    for (Window* w = lookupLocked(candidate); w != nullptr; w = lookupLocked(w->parent)) {
        if (w->handle == ancestor) {
            return true;
        }
    }
    return false;
}

void invalidateLocked(Window& w, const RECT* rect, bool erase) {
    const SIZE size = clientSizeOf(w);
    RECT area{0, 0, size.cx, size.cy};
    // Clips the request to the client area. If nothing remains, the function returns without
    // marking the window, and the erase request is dropped as well.
    if (rect != nullptr) {
        area.left = std::max(area.left, rect->left);
        area.top = std::max(area.top, rect->top);
        area.right = std::min(area.right, rect->right);
        area.bottom = std::min(area.bottom, rect->bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) {
        return;
    }
    // Keeps one bounding box and not a list: (0,0,10,10) joined with (50,50,60,60) becomes
    // (0,0,60,60), so painting may cover pixels that nobody invalidated.
    if (w.updatePending) {
        w.update.left = std::min(w.update.left, area.left);
        w.update.top = std::min(w.update.top, area.top);
        w.update.right = std::max(w.update.right, area.right);
        w.update.bottom = std::max(w.update.bottom, area.bottom);
    } else {
        w.update = area;
        w.updatePending = true;
    }
    w.erasePending = w.erasePending || erase;
}

// Calls a window's procedure on the owner thread without holding any lock.
LRESULT callProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer is copied under the lock and called after its release. Window procedures call
    // back into functions here that take the same non-recursive mutex, so calling with it held
    // would deadlock. If the window is already gone the result is 0.
    WNDPROC procedure = nullptr;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            return 0;
        }
        procedure = w->procedure;
    }
    return procedure != nullptr ? procedure(handle, message, wParam, lParam) : 0;
}

// For operations reserved to the owner thread. The caller holds the table mutex, and may use the
// returned pointer only until it releases it. The last error tells a dead handle from another
// thread's window.
Window* ownedWindowOrFail(HWND handle) {
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return w;
}

// The caller holds the table mutex, because the descendant test walks the window table.
bool filterMatches(const MSG& message, HWND filter, UINT low, UINT high) {
    // A range of 0 to 0 means no range filter; otherwise both ends are included.
    if (low != 0 || high != 0) {
        if (message.message < low || message.message > high) {
            return false;
        }
    }
    if (filter == nullptr) {
        return true;
    }
    // The handle value -1 selects messages that belong to the thread and not to a window.
    if (filter == reinterpret_cast<HWND>(-1)) {
        return message.hwnd == nullptr;
    }
    return message.hwnd == filter || isDescendantLocked(message.hwnd, filter);
}

MSG makeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    // A post is stamped on the posting thread when it is made; paint and timer messages are built,
    // and therefore stamped, when they are fetched.
    m.time = GetTickCount();
    return m;
}

// The next message for the owner thread in the platform's order: posted messages, WM_QUIT,
// WM_PAINT of a visible invalid window, then due timers.
bool fetchMessage(MessageQueue* queue, MSG* out, HWND filter, UINT low, UINT high, bool remove) {
    // Needs no lock, since only the owner thread takes messages out of the ring.
    queue->drain();
    std::lock_guard<std::mutex> lock(windows().mutex);
    // The first match in posting order wins. Messages that do not match stay in place for a later
    // call with another filter.
    for (auto it = queue->pending.begin(); it != queue->pending.end(); ++it) {
        if (filterMatches(*it, filter, low, high)) {
            *out = *it;
            if (remove) {
                queue->pending.erase(it);
            }
            return true;
        }
    }
    // Reached only when no pending post matches the filter. Looking without removing leaves the
    // flag set, so the same WM_QUIT is found again.
    if (queue->quitPosted && (low == 0 && high == 0 ? true : (WM_QUIT >= low && WM_QUIT <= high))) {
        *out = makeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0);
        if (remove) {
            queue->quitPosted = false;
        }
        return true;
    }
    // WM_PAINT is made up from the window's state and is not stored. Fetching it, even with remove
    // set, changes nothing; it comes back until the update area is cleared, for example by
    // BeginPaint or ValidateRect.
    for (HWND handle : queue->windows) {
        Window* w = lookupLocked(handle);
        if (w != nullptr && w->updatePending && isVisibleLocked(handle)) {
            MSG paint = makeMessage(handle, WM_PAINT, 0, 0);
            if (filterMatches(paint, filter, low, high)) {
                *out = paint;
                return true;
            }
        }
    }
    const Clock::time_point now = Clock::now();
    // Takes the first due timer in list order, which need not be the one that has been due
    // longest.
    for (Timer& timer : queue->timers) {
        if (timer.due <= now) {
            MSG tick = makeMessage(timer.window, WM_TIMER, timer.id,
                                   reinterpret_cast<LPARAM>(timer.procedure));
            if (filterMatches(tick, filter, low, high)) {
                *out = tick;
                if (remove) {
                    // Counts the next period from now and not from the missed due time. A 100 ms
                    // timer due at 100 but fetched at 350 is next due at 450 and gives one tick,
                    // not three.
                    timer.due = now + std::chrono::milliseconds(timer.period);
                }
                return true;
            }
        }
    }
    return false;
}

// Sleeps until a post, a wake-up or the deadline (or the next timer), whichever comes first.
void waitForWork(MessageQueue* queue, std::optional<Clock::time_point> deadline) {
    // The earliest of the deadline and the timers: a deadline 100 ms away with a timer due in 30
    // sleeps for 30. With neither, the wait has no time limit.
    std::optional<Clock::time_point> until = deadline;
    for (const Timer& timer : queue->timers) {
        if (!until || timer.due < *until) {
            until = timer.due;
        }
    }
    // The order matters: set sleeping, read the word, then look for work. Work that came before
    // the read is found by the checks below; work that comes after it changes the word, so the
    // futex wait returns immediately.
    queue->sleeping.store(1, std::memory_order_seq_cst);
    const uint32_t seen = queue->wakeWord.load(std::memory_order_seq_cst);
    bool work = queue->ringHasMessage() || !queue->pending.empty() || queue->quitPosted;
    if (!work) {
        std::lock_guard<std::mutex> lock(windows().mutex);
        for (HWND handle : queue->windows) {
            Window* w = lookupLocked(handle);
            work = work || (w != nullptr && w->updatePending && isVisibleLocked(handle));
        }
    }
    if (!work) {
        timespec timeout{};
        timespec* timeoutPointer = nullptr;
        if (until) {
            // An overdue timer gives a timeout of zero and not a negative one, which the kernel
            // would reject.
            const auto remaining = std::max(Clock::duration::zero(), *until - Clock::now());
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(remaining).count();
            // Splits nanoseconds into seconds and a rest: 1500000000 becomes 1 s and 500000000 ns.
            timeout.tv_sec = static_cast<time_t>(ns / 1000000000);
            timeout.tv_nsec = static_cast<long>(ns % 1000000000);
            timeoutPointer = &timeout;
        }
        // Returns on a wake-up, a changed word, a timeout or a signal. The result is ignored
        // because GetMessageA and TamveroPumpMessagesFor look for messages again in a loop.
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&queue->wakeWord), FUTEX_WAIT_PRIVATE, seen,
                timeoutPointer, nullptr, 0);
    }
    queue->sleeping.store(0, std::memory_order_seq_cst);
}

// Call on the owner thread with its own queue. The number removed is reported to countTimer as a
// negative change.
void killWindowTimers(MessageQueue* queue, HWND handle) {
    const auto before = queue->timers.size();
    queue->timers.erase(std::remove_if(queue->timers.begin(), queue->timers.end(),
                                       [handle](const Timer& t) { return t.window == handle; }),
                        queue->timers.end());
    countTimer(-static_cast<int>(before - queue->timers.size()));
}

// Reads the geometry under the lock and sends afterwards. If the WM_SIZE handler destroys the
// window, the WM_MOVE call finds no window and does nothing.
void sendSizeAndMove(HWND handle, bool sized, bool moved) {
    SIZE size{};
    POINT origin{};
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            return;
        }
        size = clientSizeOf(*w);
        origin = clientOriginOf(*w);
    }
    if (sized) {
        callProcedure(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.cx, size.cy));
    }
    if (moved) {
        callProcedure(handle, WM_MOVE, 0, MAKELPARAM(origin.x, origin.y));
    }
}

// Resizes a window's client surface to its current client size.
void resizeSurface(HWND handle, bool keepContents) {
    // Both locks are needed: gdiMutex keeps drawing away from the pixels while they are replaced,
    // the table mutex keeps the window alive. They are taken in the same order as in
    // destroyRecursive.
    std::lock_guard<std::mutex> gdi(gdiMutex());
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        return;
    }
    const SIZE client = clientSizeOf(*w);
    // The surface is capped at kMaxSurfaceSide per side, so it can be smaller than the client size
    // the window reports.
    const SIZE size{std::min<LONG>(client.cx, kMaxSurfaceSide),
                    std::min<LONG>(client.cy, kMaxSurfaceSide)};
    if (size.cx != w->client.width || size.cy != w->client.height) {
        const int oldWidth = w->client.width;
        const int oldHeight = w->client.height;
        w->client.resize(size.cx, size.cy, keepContents);
        // Newly exposed pixels start white, as an unpainted window shows.
        for (int y = 0; y < w->client.height; ++y) {
            for (int x = 0; x < w->client.width; ++x) {
                // With keepContents only pixels outside the old area turn white: growing from 100
                // by 50 to 120 by 50 whitens columns 100 to 119. Without it the whole surface
                // does.
                if (!keepContents || x >= oldWidth || y >= oldHeight) {
                    w->client.pixels[static_cast<size_t>(y) * static_cast<size_t>(w->client.width) +
                                     static_cast<size_t>(x)] = RGB(255, 255, 255);
                }
            }
        }
    }
}

// Runs on the owner thread, with no lock held while procedures run. Owned windows go first, then
// WM_DESTROY reaches the window itself, then its children are destroyed, then WM_NCDESTROY is sent
// and the memory is released. A handler can therefore still use the children during WM_DESTROY.
void destroyRecursive(HWND handle) {
    MessageQueue* queue = currentQueue();
    std::vector<HWND> children;
    std::vector<HWND> owned;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr || w->destroying) {
            return;
        }
        w->destroying = true;
        // A copy, because each owned window removes itself from the original list as it is
        // destroyed.
        owned = w->owned;
    }
    for (HWND o : owned) {
        destroyRecursive(o);
    }
    callProcedure(handle, WM_DESTROY, 0, 0);
    {
        // The children are read after WM_DESTROY and not before, since that handler may have added
        // or destroyed some.
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w != nullptr) {
            children = w->children;
        }
    }
    for (HWND child : children) {
        destroyRecursive(child);
    }
    // Timers are kept in the queue and not in the window, so deleting the window alone would leave
    // them ticking for a dead handle.
    killWindowTimers(queue, handle);
    callProcedure(handle, WM_NCDESTROY, 0, 0);
    // gdiMutex is needed because deleting the window frees its surface, which drawing code may be
    // using under that lock.
    std::lock_guard<std::mutex> gdi(gdiMutex());
    std::lock_guard<std::mutex> lock(windows().mutex);
    // Looked up again because the locks were released while the procedures ran.
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        return;
    }
    auto unlink = [handle](std::vector<HWND>& list) {
        list.erase(std::remove(list.begin(), list.end(), handle), list.end());
    };
    if (Window* parent = lookupLocked(w->parent)) {
        unlink(parent->children);
    }
    if (Window* owner = lookupLocked(w->owner)) {
        unlink(owner->owned);
    }
    unlink(queue->windows);
    --w->windowClass->windowCount;
    freeSlotLocked(handle);
    delete w;
    countWindow(-1);
}

}  // namespace

namespace tamvero_win32 {

FrameMetrics frameMetrics(DWORD style) {
    FrameMetrics frame;
    // The strongest style decides: a thick frame beats a dialog frame, which beats a plain border.
    // The widths are in pixels for each side.
    if ((style & WS_THICKFRAME) != 0) {
        frame.border = 4;
    } else if ((style & WS_DLGFRAME) != 0) {
        frame.border = 3;
    } else if ((style & WS_BORDER) != 0) {
        frame.border = 1;
    }
    // WS_CAPTION consists of two bits, those of WS_BORDER and WS_DLGFRAME. The test needs both,
    // otherwise a plain border would also get a title bar.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        frame.caption = kCaptionHeight;
    }
    return frame;
}

// The pointer outlives the table lock, so the caller must hold gdiMutex for as long as it uses the
// surface; resizing and deletion happen under that mutex.
Surface* windowSurface(HWND handle) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    return w != nullptr ? &w->client : nullptr;
}

// Copies the fields under the lock, so the result can be used after the window changes or goes
// away. The visible field reflects the window's own style bit and does not consider its parents.
WindowPictureInfo windowPictureInfo(HWND handle) {
    WindowPictureInfo info;
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        return info;
    }
    info.valid = true;
    info.visible = (w->style & WS_VISIBLE) != 0;
    info.style = w->style;
    info.windowRect = w->rect;
    info.title = w->title;
    info.children = w->children;
    return info;
}

}  // namespace tamvero_win32

// ----- classes -------------------------------------------------------------------------------------

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* description) {
    if (description == nullptr || description->cbSize != sizeof(WNDCLASSEXA) ||
        description->lpszClassName == nullptr || description->lpfnWndProc == nullptr ||
        description->cbWndExtra < 0 || description->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard<std::mutex> lock(windows().mutex);
    ensureSystemClassesLocked();
    const bool byAtom = IS_INTRESOURCE(description->lpszClassName);
    for (auto& c : windows().classes) {
        const bool sameClass =
            byAtom ? c->atom ==
                         static_cast<ATOM>(reinterpret_cast<uintptr_t>(description->lpszClassName))
                   : sameName(c->name, description->lpszClassName);
        // System classes are skipped, so a program may register its own class under a system name.
        // Lookups for that instance then find its class first.
        if (sameClass && !c->system &&
            (c->instance == description->hInstance || (c->style & CS_GLOBALCLASS) != 0)) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    auto c = std::make_shared<WindowClass>();
    c->name = byAtom ? std::string() : std::string(description->lpszClassName);
    c->atom = windows().nextAtom++;
    c->style = description->style;
    c->procedure = description->lpfnWndProc;
    c->classExtra = description->cbClsExtra;
    // Capped because this many bytes are allocated for each window of the class.
    c->windowExtra = std::min(description->cbWndExtra, 4096);
    c->instance = description->hInstance;
    c->icon = description->hIcon;
    c->smallIcon = description->hIconSm;
    c->cursor = description->hCursor;
    c->background = description->hbrBackground;
    if (description->lpszMenuName != nullptr && !IS_INTRESOURCE(description->lpszMenuName)) {
        c->menuName = description->lpszMenuName;
    }
    windows().classes.push_back(c);
    return c->atom;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* description) {
    if (description == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The same registration without a small icon. The values are given by position and must follow
    // the field order of WNDCLASSEXA.
    WNDCLASSEXA extended{
        sizeof(WNDCLASSEXA),       description->style,         description->lpfnWndProc,
        description->cbClsExtra,   description->cbWndExtra,    description->hInstance,
        description->hIcon,        description->hCursor,       description->hbrBackground,
        description->lpszMenuName, description->lpszClassName, nullptr};
    return RegisterClassExA(&extended);
}

BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR name, LPWNDCLASSEXA out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> lock(windows().mutex);
    ensureSystemClassesLocked();
    auto c = findClassLocked(name, instance);
    if (!c) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    out->style = c->style;
    out->lpfnWndProc = c->procedure;
    out->cbClsExtra = c->classExtra;
    out->cbWndExtra = c->windowExtra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->lpszMenuName = nullptr;
    out->lpszClassName = name;
    out->hIconSm = c->smallIcon;
    // The class atom serves as the non-zero success value.
    return static_cast<BOOL>(c->atom);
}

BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA out) {
    if (out == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    WNDCLASSEXA extended{};
    extended.cbSize = sizeof extended;
    const BOOL found = GetClassInfoExA(instance, name, &extended);
    if (found) {
        *out = WNDCLASSA{extended.style,        extended.lpfnWndProc,   extended.cbClsExtra,
                         extended.cbWndExtra,   extended.hInstance,     extended.hIcon,
                         extended.hCursor,      extended.hbrBackground, extended.lpszMenuName,
                         extended.lpszClassName};
    }
    return found;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    auto c = findClassLocked(name, instance);
    if (!c || c->system) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // The count is the barrier here; the windows' shared pointers would keep the class object
    // itself alive anyway.
    if (c->windowCount > 0) {
        SetLastError(1412L);  // the class still has windows
        return FALSE;
    }
    auto& classes = windows().classes;
    classes.erase(std::remove(classes.begin(), classes.end(), c), classes.end());
    return TRUE;
}

// ----- windows -------------------------------------------------------------------------------------

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    // Makes the calling thread the owner. Its queue is created if needed, before the table mutex
    // is taken.
    MessageQueue* queue = currentQueue();
    // A message-only window is treated as an ordinary top-level window without an owner.
    if (parent == HWND_MESSAGE) {
        parent = nullptr;
    }
    HWND handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        ensureSystemClassesLocked();
        auto windowClass = findClassLocked(className, instance);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        Window* parentWindow = lookupLocked(parent);
        if (parent != nullptr && parentWindow == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        const bool child = (style & WS_CHILD) != 0;
        if (child && parentWindow == nullptr) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        // For a top-level window the default in x sets y too, and the default in width sets height
        // too. For a child each default becomes 0 on its own.
        if (!child) {
            if (x == CW_USEDEFAULT) {
                x = 100;
                y = 100;
            }
            if (width == CW_USEDEFAULT) {
                width = 640;
                height = 480;
            }
        } else {
            x = x == CW_USEDEFAULT ? 0 : x;
            y = y == CW_USEDEFAULT ? 0 : y;
            width = width == CW_USEDEFAULT ? 0 : width;
            height = height == CW_USEDEFAULT ? 0 : height;
        }
        auto w = std::make_unique<Window>();
        w->threadId = queue->threadId;
        w->queue = queue;
        w->windowClass = windowClass;
        w->procedure = windowClass->procedure;
        w->instance = instance;
        // WS_VISIBLE is held back until the creation messages are done. ShowWindow at the end sets
        // it; if it were set here, ShowWindow would see no change and send no WM_SHOWWINDOW.
        w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
        w->exStyle = exStyle;
        w->parent = child ? parent : nullptr;
        w->owner = child ? nullptr : parent;
        w->id = child ? reinterpret_cast<LONG_PTR>(menu) : 0;
        // A negative width or height counts as zero, giving an empty rectangle and not an inverted
        // one.
        w->rect = RECT{x, y, static_cast<LONG>(static_cast<int64_t>(x) + std::max(width, 0)),
                       static_cast<LONG>(static_cast<int64_t>(y) + std::max(height, 0))};
        w->extra.assign(static_cast<size_t>(windowClass->windowExtra), 0);
        // The unique_ptr still owns the window here, so returning on a full table frees it.
        // Ownership passes to the slot at the release below, after the window has been linked
        // everywhere.
        handle = allocateSlotLocked(w.get(), queue);
        if (handle == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        w->handle = handle;
        // Added at the end, so a new child starts on top of its siblings.
        if (parentWindow != nullptr) {
            (child ? parentWindow->children : parentWindow->owned).push_back(handle);
        }
        queue->windows.push_back(handle);
        ++windowClass->windowCount;
        w.release();
        countWindow(1);
    }
    // Gives the window its surface before the first message, so a WM_CREATE handler can draw. It
    // runs after the table mutex is released because it takes gdiMutex first.
    resizeSurface(handle, false);
    // Carries the style as requested, including WS_VISIBLE, and the position and size with the
    // defaults filled in.
    CREATESTRUCTA create{
        param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
        windowName, className, exStyle};
    // A 0 from WM_NCCREATE cancels the creation and WM_CREATE is not sent; a -1 from WM_CREATE
    // cancels it too. The window is then destroyed in the usual way, so its procedure still
    // receives WM_DESTROY and WM_NCDESTROY.
    if (callProcedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 ||
        callProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        // Set after the destruction, whose handlers may change the last error.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The procedure may have destroyed its own window while handling the creation messages.
    if (!IsWindow(handle)) {
        return nullptr;
    }
    sendSizeAndMove(handle, true, true);
    if ((style & WS_VISIBLE) != 0) {
        ShowWindow(handle, SW_SHOW);
    }
    return handle;
}

BOOL WINAPI DestroyWindow(HWND handle) {
    {
        // The check has its own scope so that the mutex is released before destroyRecursive, which
        // takes it again.
        std::lock_guard<std::mutex> lock(windows().mutex);
        if (ownedWindowOrFail(handle) == nullptr) {
            return FALSE;
        }
    }
    destroyRecursive(handle);
    return TRUE;
}

// Commands other than SW_HIDE all show the window. The result is the previous visibility, not
// success, so showing a hidden window returns FALSE.
BOOL WINAPI ShowWindow(HWND handle, int command) {
    bool wasVisible = false;
    bool nowVisible = false;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = ownedWindowOrFail(handle);
        if (w == nullptr) {
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        nowVisible = command != SW_HIDE;
        if (nowVisible) {
            w->style |= WS_VISIBLE;
            // A window that becomes visible needs its whole client area erased and painted;
            // showing a window that is already visible invalidates nothing.
            if (!wasVisible) {
                invalidateLocked(*w, nullptr, true);
            }
        } else {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        }
    }
    if (wasVisible != nowVisible) {
        callProcedure(handle, WM_SHOWWINDOW, nowVisible ? TRUE : FALSE, 0);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindow(HWND handle) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    return lookupLocked(handle) != nullptr ? TRUE : FALSE;
}

BOOL WINAPI IsWindowVisible(HWND handle) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    return isVisibleLocked(handle) ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND handle) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    // A top-level window reports its owner, if it has one.
    return w == nullptr ? nullptr : (w->parent != nullptr ? w->parent : w->owner);
}

HWND WINAPI GetDesktopWindow(void) { return nullptr; }

DWORD WINAPI GetWindowThreadProcessId(HWND handle, LPDWORD processId) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        return 0;
    }
    if (processId != nullptr) {
        *processId = static_cast<DWORD>(getpid());
    }
    return w->threadId;
}

BOOL WINAPI GetClientRect(HWND handle, LPRECT rect) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const SIZE size = clientSizeOf(*w);
    *rect = RECT{0, 0, size.cx, size.cy};
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND handle, LPRECT rect) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr || rect == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT r = w->rect;
    // Adds the client origin of each ancestor. A child at (10, 10) in a parent at (100, 100) with
    // border 3 and caption 22 ends up at (113, 135) on the screen.
    for (Window* p = lookupLocked(w->parent); p != nullptr; p = lookupLocked(p->parent)) {
        const POINT origin = clientOriginOf(*p);
        OffsetRect(&r, origin.x, origin.y);
    }
    *rect = r;
    return TRUE;
}

BOOL WINAPI SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height,
                         UINT flags) {
    bool sized = false;
    bool moved = false;
    bool show = false;
    bool hide = false;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = ownedWindowOrFail(handle);
        if (w == nullptr) {
            return FALSE;
        }
        // Kept for comparison, so that WM_SIZE and WM_MOVE are sent only if the client size or
        // origin really changed.
        const SIZE oldSize = clientSizeOf(*w);
        const POINT oldOrigin = clientOriginOf(*w);
        RECT r = w->rect;
        if ((flags & SWP_NOMOVE) == 0) {
            // A move keeps the size: the old width and height are added to the new corner in
            // 64-bit arithmetic.
            r = RECT{x, y, static_cast<LONG>(static_cast<int64_t>(x) + r.right - r.left),
                     static_cast<LONG>(static_cast<int64_t>(y) + r.bottom - r.top)};
        }
        if ((flags & SWP_NOSIZE) == 0) {
            // Uses r.left and r.top after a possible move, so this step must follow the one above.
            // Negative sizes count as zero, and the far edge stops at the largest 32-bit value.
            r.right = static_cast<LONG>(
                std::min<int64_t>(static_cast<int64_t>(r.left) + std::max(width, 0), INT32_MAX));
            r.bottom = static_cast<LONG>(
                std::min<int64_t>(static_cast<int64_t>(r.top) + std::max(height, 0), INT32_MAX));
        }
        w->rect = r;
        const SIZE newSize = clientSizeOf(*w);
        const POINT newOrigin = clientOriginOf(*w);
        sized = newSize.cx != oldSize.cx || newSize.cy != oldSize.cy;
        moved = newOrigin.x != oldOrigin.x || newOrigin.y != oldOrigin.y;
        if ((flags & SWP_NOZORDER) == 0) {
            Window* parent = lookupLocked(w->parent);
            // Reorders children among their siblings only; the end of the list is the top.
            // HWND_TOP is the null handle, so a null insertAfter without SWP_NOZORDER raises the
            // child. Other handles leave the order unchanged.
            if (parent != nullptr && (insertAfter == HWND_TOP || insertAfter == HWND_BOTTOM)) {
                auto& siblings = parent->children;
                siblings.erase(std::remove(siblings.begin(), siblings.end(), handle),
                               siblings.end());
                if (insertAfter == HWND_TOP) {
                    siblings.push_back(handle);
                } else {
                    siblings.insert(siblings.begin(), handle);
                }
            }
        }
        show = (flags & SWP_SHOWWINDOW) != 0;
        hide = (flags & SWP_HIDEWINDOW) != 0;
        if (sized && (flags & SWP_NOREDRAW) == 0) {
            invalidateLocked(*w, nullptr, true);
        }
    }
    // The surface is resized before WM_SIZE is sent, so that the handler draws at the new size.
    if (sized) {
        resizeSurface(handle, (flags & SWP_NOCOPYBITS) == 0);
    }
    sendSizeAndMove(handle, sized, moved);
    // Visibility changes after the size and move messages. If both flags are given, showing wins.
    if (show) {
        ShowWindow(handle, SW_SHOWNA);
    } else if (hide) {
        ShowWindow(handle, SW_HIDE);
    }
    return TRUE;
}

BOOL WINAPI MoveWindow(HWND handle, int x, int y, int width, int height, BOOL repaint) {
    // SWP_NOZORDER is required, since the null handle passed here would otherwise mean HWND_TOP.
    return SetWindowPos(handle, nullptr, x, y, width, height,
                        SWP_NOZORDER | (repaint ? 0u : SWP_NOREDRAW));
}

BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD) {
    if (rect == nullptr) {
        return FALSE;
    }
    // The reverse of clientSizeOf: with border 3 and caption 22, a client area (0,0,634,452)
    // becomes (-3,-25,637,455), which is 640 by 480.
    const FrameMetrics frame = frameMetrics(style);
    rect->left -= frame.border;
    rect->right += frame.border;
    rect->top -= frame.border + frame.caption;
    rect->bottom += frame.border;
    return TRUE;
}

BOOL WINAPI SetWindowTextA(HWND handle, LPCSTR text) {
    if (!IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Sent as a message so that the procedure can intercept it; the title itself is stored by
    // DefWindowProcA.
    return static_cast<BOOL>(callProcedure(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int WINAPI GetWindowTextA(HWND handle, LPSTR buffer, int capacity) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr || buffer == nullptr || capacity <= 0) {
        return 0;
    }
    // One byte is kept for the terminator: "Hello" with a capacity of 5 gives "Hell" and a result
    // of 4.
    const size_t copied = std::min(w->title.size(), static_cast<size_t>(capacity - 1));
    std::memcpy(buffer, w->title.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

int WINAPI GetWindowTextLengthA(HWND handle) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    return w != nullptr ? static_cast<int>(w->title.size()) : 0;
}

namespace {
// The last error set when an index names neither a built-in value nor a place inside the extra
// bytes.
constexpr DWORD kInvalidIndex = 1413L;

// Reads a value of a window's extra bytes and, given a replacement, writes it; the old value.
template <class T>
T accessExtraBytes(HWND handle, int index, const T* replacement) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    // The whole value must fit: with 40 extra bytes and an 8-byte type, index 32 is accepted and
    // 33 is not. Callers must pass an index of zero or more, because a negative one would wrap in
    // the cast.
    if (w == nullptr || static_cast<size_t>(index) + sizeof(T) > w->extra.size()) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : kInvalidIndex);
        return 0;
    }
    T previous{};
    // Copied byte by byte because the index need not be aligned for the type.
    std::memcpy(&previous, w->extra.data() + index, sizeof previous);
    if (replacement != nullptr) {
        std::memcpy(w->extra.data() + index, replacement, sizeof *replacement);
    }
    return previous;
}
}  // namespace

LONG_PTR WINAPI GetWindowLongPtrA(HWND handle, int index) {
    // Indexes from zero up address the extra bytes; the built-in values have negative indexes.
    if (index >= 0) {
        return accessExtraBytes<LONG_PTR>(handle, index, nullptr);
    }
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->procedure);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent != nullptr ? w->parent : w->owner);
    default: SetLastError(kInvalidIndex); return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND handle, int index, LONG_PTR value) {
    // A previous value of 0 looks like failure. Clearing the error first lets the caller tell the
    // two apart through GetLastError.
    SetLastError(ERROR_SUCCESS);
    if (index >= 0) {
        return accessExtraBytes<LONG_PTR>(handle, index, &value);
    }
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR previous = 0;
    switch (index) {
    case GWLP_USERDATA:
        previous = w->userData;
        w->userData = value;
        return previous;
    case GWLP_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(w->procedure);
        // A null procedure is ignored, so the window keeps its current one.
        if (value != 0) {
            w->procedure = reinterpret_cast<WNDPROC>(value);
        }
        return previous;
    case GWLP_ID:
        previous = w->id;
        w->id = value;
        return previous;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(w->style);
        // The visible bit is kept as it was, which leaves showing and hiding to ShowWindow
        // together with its messages and invalidation.
        w->style =
            (static_cast<DWORD>(value) & ~static_cast<DWORD>(WS_VISIBLE)) | (w->style & WS_VISIBLE);
        return previous;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        return previous;
    default: SetLastError(kInvalidIndex); return 0;
    }
}

LONG WINAPI GetWindowLongA(HWND handle, int index) {
    // Extra bytes are read at the width of LONG, so neighbouring values lie 4 bytes apart, against
    // 8 for the pointer variant in a 64-bit process.
    return index >= 0 ? accessExtraBytes<LONG>(handle, index, nullptr)
                      : static_cast<LONG>(GetWindowLongPtrA(handle, index));
}

LONG WINAPI SetWindowLongA(HWND handle, int index, LONG value) {
    return index >= 0 ? accessExtraBytes<LONG>(handle, index, &value)
                      : static_cast<LONG>(SetWindowLongPtrA(handle, index, value));
}

LRESULT WINAPI CallWindowProcA(WNDPROC procedure, HWND handle, UINT message, WPARAM wParam,
                               LPARAM lParam) {
    return procedure != nullptr ? procedure(handle, message, wParam, lParam) : 0;
}

LRESULT WINAPI DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE: {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        // The title is set here, so a procedure that answers WM_NCCREATE without passing it on
        // starts with an empty title. The TRUE below is what lets the creation continue.
        if (create != nullptr && create->lpszName != nullptr) {
            std::lock_guard<std::mutex> lock(windows().mutex);
            if (Window* w = lookupLocked(handle)) {
                w->title = create->lpszName;
            }
        }
        return TRUE;
    }
    case WM_SETTEXT: {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            return FALSE;
        }
        w->title = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    }
    case WM_GETTEXT:
        return GetWindowTextA(handle, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return GetWindowTextLengthA(handle);
    case WM_CLOSE: DestroyWindow(handle); return 0;
    case WM_PAINT: {
        // The pair draws nothing but the erased background, yet BeginPaint clears the update area;
        // without that fetchMessage would keep producing WM_PAINT.
        PAINTSTRUCT paint{};
        if (BeginPaint(handle, &paint) != nullptr) {
            EndPaint(handle, &paint);
        }
        return 0;
    }
    case WM_ERASEBKGND: {
        // The brush is copied under the lock, which is then released because GetClientRect takes
        // the same mutex. Without a brush the result 0 tells BeginPaint that nothing was erased.
        HBRUSH background = nullptr;
        {
            std::lock_guard<std::mutex> lock(windows().mutex);
            Window* w = lookupLocked(handle);
            background = w != nullptr ? w->windowClass->background : nullptr;
        }
        if (background == nullptr) {
            return 0;
        }
        RECT client{};
        GetClientRect(handle, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, background);
        return 1;
    }
    case WM_SETICON: {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            return 0;
        }
        HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
        // Stores the new icon and returns the previous one in a single step.
        return reinterpret_cast<LRESULT>(std::exchange(slot, reinterpret_cast<HICON>(lParam)));
    }
    case WM_GETICON: {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            return 0;
        }
        return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->bigIcon : w->smallIcon);
    }
    default: return 0;
    }
}

// ----- painting ------------------------------------------------------------------------------------

BOOL WINAPI InvalidateRect(HWND handle, const RECT* rect, BOOL erase) {
    MessageQueue* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        // A null handle invalidates the whole client area of each existing window, whichever
        // thread owns it. Free slots hold a null window and are passed over.
        if (handle == nullptr) {
            for (uint32_t i = 0; i < windows().nextSlot; ++i) {
                if (Window* w = windows().slots[i].window) {
                    invalidateLocked(*w, nullptr, erase != FALSE);
                    w->queue->wake();
                }
            }
            return TRUE;
        }
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        invalidateLocked(*w, rect, erase != FALSE);
        owner = w->queue;
    }
    // Comes after the marking, so that the woken owner finds the window invalid. The queue pointer
    // may be used without the lock because queues are not freed.
    owner->wake();
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND handle, const RECT* rect) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        return FALSE;
    }
    // The update area is a single box, so it can be cleared only as a whole. With (0,0,60,60)
    // pending, validating (0,0,60,30) changes nothing.
    if (rect == nullptr || (rect->left <= w->update.left && rect->top <= w->update.top &&
                            rect->right >= w->update.right && rect->bottom >= w->update.bottom)) {
        w->updatePending = false;
        w->erasePending = false;
    }
    return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND handle, LPRECT rect, BOOL) {
    std::lock_guard<std::mutex> lock(windows().mutex);
    Window* w = lookupLocked(handle);
    if (w == nullptr) {
        return FALSE;
    }
    if (rect != nullptr) {
        *rect = w->updatePending ? w->update : RECT{0, 0, 0, 0};
    }
    return w->updatePending ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND handle) {
    bool paintNow = false;
    MessageQueue* owner = nullptr;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->threadId != GetCurrentThreadId()) {
            // Another thread's window: its owner paints at its next message; never wait for it.
            owner = w->queue;
        } else {
            paintNow = w->updatePending;
        }
    }
    if (owner != nullptr) {
        owner->wake();
        return TRUE;
    }
    if (paintNow) {
        // Calls the procedure directly, so this paint does not wait behind posted messages.
        callProcedure(handle, WM_PAINT, 0, 0);
    }
    return TRUE;
}

HDC WINAPI BeginPaint(HWND handle, LPPAINTSTRUCT paint) {
    if (paint == nullptr) {
        return nullptr;
    }
    RECT area{};
    bool erase = false;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(handle);
        if (w == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        area = w->updatePending ? w->update : RECT{0, 0, 0, 0};
        erase = w->erasePending;
        ++w->paintsBegun;
        // Cleared before the caller draws, so an invalidation made during painting leads to
        // another paint and is not lost.
        w->updatePending = false;
        w->erasePending = false;
    }
    HDC dc = nullptr;
    {
        // gdiMutex is taken only after the table mutex has been released, which respects the lock
        // order used elsewhere.
        std::lock_guard<std::mutex> gdi(gdiMutex());
        dc = reinterpret_cast<HDC>(createWindowDC(handle, &area));
    }
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = dc;
    paint->rcPaint = area;
    paint->fErase = TRUE;
    if (erase) {
        // Sent with no lock held, as it runs the window's procedure. A result of 0 means the
        // background was not erased, and fErase passes that on to the caller.
        paint->fErase = callProcedure(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0
                            ? TRUE
                            : FALSE;
    }
    return dc;
}

// The window argument is ignored; the device context in the paint structure identifies what to
// release.
BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint) {
    if (paint == nullptr) {
        return FALSE;
    }
    std::lock_guard<std::mutex> gdi(gdiMutex());
    return releaseWindowDC(paint->hdc);
}

HDC WINAPI GetDC(HWND handle) {
    // A null handle is passed on without this check. IsWindow has released the table mutex before
    // gdiMutex is taken.
    if (handle != nullptr && !IsWindow(handle)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> gdi(gdiMutex());
    return reinterpret_cast<HDC>(createWindowDC(handle, nullptr));
}

int WINAPI ReleaseDC(HWND, HDC dc) {
    std::lock_guard<std::mutex> gdi(gdiMutex());
    return releaseWindowDC(dc) ? 1 : 0;
}

// ----- messages ------------------------------------------------------------------------------------

namespace {
// Pushes a message into a live queue; on failure sets the error for a missing queue or a full one.
BOOL postTo(MessageQueue* queue, const MSG& message, DWORD missingError) {
    // The queue object outlives its thread, so a non-null pointer is not enough: messages for an
    // ended thread would sit in a ring that nobody drains.
    if (queue == nullptr || !queue->alive.load(std::memory_order_acquire)) {
        SetLastError(missingError);
        return FALSE;
    }
    if (!queue->push(message)) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return FALSE;
    }
    return TRUE;
}
}  // namespace

BOOL WINAPI PostMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // With a null handle the message goes to the calling thread's own queue, which may be created
    // by this call.
    MessageQueue* queue = handle == nullptr ? currentQueue() : queueForPost(handle);
    return postTo(queue, makeMessage(handle, message, wParam, lParam), ERROR_INVALID_WINDOW_HANDLE);
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageQueue* queue = nullptr;
    {
        std::lock_guard<std::mutex> lock(windows().queueMutex);
        for (auto& q : windows().queues) {
            // Ended threads are skipped because their queues stay in the list and the system may
            // give the same id to a new thread. A thread that has no queue yet is not found, and
            // the post fails.
            if (q->threadId == threadId && q->alive.load()) {
                queue = q.get();
            }
        }
    }
    return postTo(queue, makeMessage(nullptr, message, wParam, lParam), ERROR_INVALID_THREAD_ID);
}

LRESULT WINAPI SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        // Sending runs the procedure at once, so only the owner thread may send.
        if (ownedWindowOrFail(handle) == nullptr) {
            return 0;
        }
    }
    return callProcedure(handle, message, wParam, lParam);
}

VOID WINAPI PostQuitMessage(int exitCode) {
    // The flag belongs to the calling thread, which is awake while it runs this, so no wake-up is
    // needed.
    MessageQueue* queue = currentQueue();
    queue->quitPosted = true;
    queue->quitCode = exitCode;
}

BOOL WINAPI PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax,
                         UINT removeFlags) {
    if (message == nullptr) {
        return FALSE;
    }
    // Does not wait. Without PM_REMOVE a post stays pending and a due timer stays due.
    return fetchMessage(currentQueue(), message, window, filterMin, filterMax,
                        (removeFlags & PM_REMOVE) != 0)
               ? TRUE
               : FALSE;
}

BOOL WINAPI GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
    if (message == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        // Checked before waiting, since a filter on a dead window could leave the loop below
        // waiting for a message that does not come. The value -1 is a filter and not a window, so
        // it passes.
        if (window != nullptr && window != reinterpret_cast<HWND>(-1) &&
            lookupLocked(window) == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return -1;
        }
    }
    MessageQueue* queue = currentQueue();
    // A loop, because a wake-up need not bring a message that passes the filter.
    while (!fetchMessage(queue, message, window, filterMin, filterMax, true)) {
        waitForWork(queue, std::nullopt);
    }
    // The function has three results: FALSE for WM_QUIT, -1 for the errors above and TRUE
    // otherwise. A caller that tests only for non-zero takes an error for a message.
    return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI WaitMessage(void) {
    MessageQueue* queue = currentQueue();
    MSG ignored{};
    // Looks without removing, so the message that ends the wait is still there for the caller to
    // fetch.
    if (!fetchMessage(queue, &ignored, nullptr, 0, 0, false)) {
        waitForWork(queue, std::nullopt);
    }
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* message) {
    // Posts no character message; the result only tells whether this was WM_KEYDOWN.
    return message != nullptr && (message->message == WM_KEYDOWN) ? TRUE : FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG* message) {
    if (message == nullptr || message->hwnd == nullptr) {
        return 0;
    }
    if (message->message == WM_TIMER && message->lParam != 0) {
        // Only a timer procedure that this thread registered for that window and id is called.
        auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        MessageQueue* queue = currentQueue();
        // A timer that was killed after its message was fetched no longer matches, so its
        // procedure is not called.
        const bool registered =
            std::any_of(queue->timers.begin(), queue->timers.end(), [&](const Timer& t) {
                return t.window == message->hwnd && t.id == message->wParam &&
                       t.procedure == procedure;
            });
        if (registered) {
            procedure(message->hwnd, WM_TIMER, message->wParam, GetTickCount());
        }
        return 0;
    }
    uint64_t paintsBefore = 0;
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(message->hwnd);
        // The window may have been destroyed between fetching and dispatching; such a message is
        // dropped.
        if (w == nullptr || w->threadId != GetCurrentThreadId()) {
            return 0;
        }
        paintsBefore = w->paintsBegun;
    }
    const LRESULT result =
        callProcedure(message->hwnd, message->message, message->wParam, message->lParam);
    if (message->message == WM_PAINT) {
        // A procedure that ignored WM_PAINT without BeginPaint would be asked again for ever.
        std::lock_guard<std::mutex> lock(windows().mutex);
        Window* w = lookupLocked(message->hwnd);
        // An unchanged count means that BeginPaint did not run. The window is looked up again
        // because its procedure may have destroyed it.
        if (w != nullptr && w->paintsBegun == paintsBefore) {
            w->updatePending = false;
            w->erasePending = false;
        }
    }
    return result;
}

BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG message) {
    if (dialog == nullptr || message == nullptr) {
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        if (message->hwnd == nullptr || !isDescendantLocked(message->hwnd, dialog)) {
            return FALSE;
        }
    }
    // No key is treated specially: a message for the dialog or one of its descendants is simply
    // dispatched. TRUE means it has been handled, so the caller must not dispatch it a second
    // time.
    DispatchMessageA(message);
    return TRUE;
}

// ----- timers --------------------------------------------------------------------------------------

UINT_PTR WINAPI SetTimer(HWND handle, UINT_PTR id, UINT elapseMs, TIMERPROC procedure) {
    MessageQueue* queue = currentQueue();
    if (handle != nullptr) {
        std::lock_guard<std::mutex> lock(windows().mutex);
        if (ownedWindowOrFail(handle) == nullptr) {
            return 0;
        }
    }
    // An elapse time of 0 becomes 10 ms.
    const UINT period = std::clamp<UINT>(elapseMs, kMinimumTimerPeriod, 0x7FFFFFFF);
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(period);
    if (handle == nullptr) {
        // Without a window the given id counts only if it names an existing thread timer, which is
        // then replaced. Otherwise a new id is chosen: the first is 0x7E00, the next 0x7E01.
        const bool existing =
            std::any_of(queue->timers.begin(), queue->timers.end(),
                        [&](const Timer& t) { return t.window == nullptr && t.id == id; });
        if (!existing) {
            id = queue->nextThreadTimerId++;
        }
    }
    for (Timer& timer : queue->timers) {
        // Setting a timer again with the same window and id restarts it with the new period and
        // procedure; no second timer is added and the count stays the same.
        if (timer.window == handle && timer.id == id) {
            timer.period = period;
            timer.procedure = procedure;
            timer.due = due;
            return handle != nullptr && id == 0 ? 1 : id;
        }
    }
    queue->timers.push_back(Timer{handle, id, period, procedure, due});
    countTimer(1);
    queue->wake();
    // Zero would mean failure, so a window timer with id 0 reports 1. It is still stored under 0,
    // and that is the id KillTimer needs.
    return handle != nullptr && id == 0 ? 1 : id;
}

BOOL WINAPI KillTimer(HWND handle, UINT_PTR id) {
    MessageQueue* queue = currentQueue();
    // Searches the calling thread's timers only, so a timer must be killed on the thread that set
    // it. Ticks are made when fetched, so none is left waiting in the queue.
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const Timer& t) { return t.window == handle && t.id == id; });
    if (it == queue->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    queue->timers.erase(it);
    countTimer(-1);
    return TRUE;
}

// ----- helpers for tests and the host ------------------------------------------------------------

UINT TamveroPumpMessages(void) {
    UINT handled = 0;
    MSG message{};
    // A bound keeps a window that never validates its paints from pumping for ever.
    for (int guard = 0; guard < 1000000; ++guard) {
        if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            break;
        }
        if (message.message == WM_QUIT) {
            // Fetching cleared the quit flag, so it is set again for the outer loop;
            // TamveroPumpMessagesFor depends on this to stop early. The quit message is not
            // counted as handled.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++handled;
    }
    return handled;
}

UINT TamveroPumpMessagesFor(DWORD milliseconds) {
    MessageQueue* queue = currentQueue();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    UINT handled = 0;
    for (;;) {
        // Pumps before checking the time, so even 0 milliseconds handles what is already waiting.
        handled += TamveroPumpMessages();
        if (queue->quitPosted || Clock::now() >= deadline) {
            return handled;
        }
        // Sleeps until a post, a wake-up, the next timer or the deadline, so timers keep running
        // during the wait.
        waitForWork(queue, deadline);
    }
}

BOOL TamveroInteractiveResize(HWND handle, int width, int height) {
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        if (ownedWindowOrFail(handle) == nullptr) {
            return FALSE;
        }
    }
    // Mimics a user dragging the frame: WM_ENTERSIZEMOVE, then WM_SIZE if the client size changes,
    // then WM_EXITSIZEMOVE. A WM_MOVE follows even though the position stays the same.
    SendMessageA(handle, WM_ENTERSIZEMOVE, 0, 0);
    SetWindowPos(handle, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageA(handle, WM_EXITSIZEMOVE, 0, 0);
    sendSizeAndMove(handle, false, true);
    return TRUE;
}

BOOL TamveroInteractiveMove(HWND handle, int x, int y) {
    {
        std::lock_guard<std::mutex> lock(windows().mutex);
        if (ownedWindowOrFail(handle) == nullptr) {
            return FALSE;
        }
    }
    SendMessageA(handle, WM_ENTERSIZEMOVE, 0, 0);
    // SWP_NOSIZE makes the two zero sizes irrelevant. WM_MOVE is sent from here only if the client
    // origin changed, between the enter and exit messages.
    SetWindowPos(handle, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SendMessageA(handle, WM_EXITSIZEMOVE, 0, 0);
    return TRUE;
}
