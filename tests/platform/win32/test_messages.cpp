// Windows and messages: class registration, creation order, destruction, posting from other
// threads (allocation-free, delivered on the owner thread), timers, painting, the message loop.
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "tests/platform/win32/drawing_fixture.h"

// Allocations counted per thread, to prove that posting allocates nothing. The replacement
// operators pair malloc with free, which the compiler cannot see through its inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace {
// Each thread has its own counter, so a thread's reading is not disturbed by allocations elsewhere
// and the operator needs no lock.
thread_local long allocationsOnThisThread = 0;
}  // namespace

// Replaces the global operator for the whole program. Default visibility lets a shared library's
// calls resolve to this one too, which the posting test checks before it relies on the count.
__attribute__((visibility("default"))) void* operator new(std::size_t size) {
    ++allocationsOnThisThread;
    // malloc(0) may return null, which would look like a failure, so a request for nothing asks
    // for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
__attribute__((visibility("default"))) void operator delete(void* p) noexcept { std::free(p); }
// The compiler may call the sized form instead of the plain one, so both have to match malloc
// above.
__attribute__((visibility("default"))) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// One message as the window procedure received it, with the thread it ran on and the window it was
// for.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
    HWND window;
};

// One list shared by all windows of the tests, without a lock. It relies on the window procedure
// running on the thread that also reads and clears it.
std::vector<Seen>& journal() {
    static std::vector<Seen> entries;
    return entries;
}

// Differs from WM_USER, which the tests post and count as ordinary traffic.
constexpr UINT kQuitRequest = WM_USER + 7;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Recorded before anything is handled, so messages sent from within CreateWindowExA are in the
    // journal when that call returns.
    journal().push_back(Seen{message, wParam, lParam, GetCurrentThreadId(), window});
    if (message == WM_CREATE) {
        // The structure is only valid while WM_CREATE is handled, so the creation parameter is
        // copied to the user data here.
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    if (message == kQuitRequest) {
        PostQuitMessage(static_cast<int>(wParam));
    }
    // Recorded messages still get the default handling. For WM_PAINT that validates the window,
    // without which it would be asked to paint again.
    return DefWindowProcA(window, message, wParam, lParam);
}

// Finds the module from the address of a function inside it, so the tests work whichever binary
// they are linked into.
HINSTANCE thisModule() {
    return TamveroModuleFromAddress(reinterpret_cast<const void*>(&RecordingProc));
}

class WindowTest : public ::testing::Test {
protected:
    // Runs once for all tests of the class, because a second registration of the same name is
    // refused. ASSERT_NE only leaves this function.
    static void SetUpTestSuite() {
        WNDCLASSEXA c{};
        c.cbSize = sizeof c;
        c.style = CS_HREDRAW | CS_VREDRAW;
        c.lpfnWndProc = RecordingProc;
        c.hInstance = thisModule();
        c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        c.lpszClassName = "RecordingWindow";
        ASSERT_NE(RegisterClassExA(&c), 0);
    }
    void SetUp() override { journal().clear(); }

    // The default style lacks WS_VISIBLE, so the window starts hidden unless a test asks
    // otherwise.
    HWND makeTopLevel(void* param = nullptr, DWORD style = WS_OVERLAPPEDWINDOW) {
        return CreateWindowExA(0, "RecordingWindow", "top", style, 10, 20, 300, 200, nullptr,
                               nullptr, thisModule(), param);
    }
    // Parents and children write to the same journal, so an order can only be checked for one
    // window at a time.
    static std::vector<UINT> messagesOf(HWND window) {
        std::vector<UINT> result;
        for (const Seen& s : journal()) {
            if (s.window == window) {
                result.push_back(s.message);
            }
        }
        return result;
    }
    // Counts over all windows, unlike messagesOf.
    static long count(UINT message) {
        long n = 0;
        for (const Seen& s : journal()) {
            n += s.message == message ? 1 : 0;
        }
        return n;
    }
};

TEST_F(WindowTest, ClassRegistrationIsRefusedTwiceAndLookedUp) {
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = RecordingProc;
    c.hInstance = thisModule();
    c.lpszClassName = "RecordingWindow";
    EXPECT_EQ(RegisterClassExA(&c), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    WNDCLASSEXA found{};
    found.cbSize = sizeof found;
    // Class names are compared without regard to case.
    EXPECT_TRUE(GetClassInfoExA(thisModule(), "recordingwindow", &found));
    EXPECT_EQ(found.lpfnWndProc, &RecordingProc);
    EXPECT_EQ(found.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(found.hCursor, LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_FALSE(GetClassInfoExA(thisModule(), "NoSuchClass", &found));
    // Another module may register the same name.
    c.hInstance = reinterpret_cast<HINSTANCE>(0x1234000);
    const ATOM other = RegisterClassExA(&c);
    EXPECT_NE(other, 0);
    EXPECT_TRUE(UnregisterClassA("RecordingWindow", c.hInstance));
}

TEST_F(WindowTest, CreationSendsCreateThenSizeThenMove) {
    int marker = 0;
    HWND window = makeTopLevel(&marker);
    ASSERT_NE(window, nullptr);
    const std::vector<UINT> order = messagesOf(window);
    // The indexing below needs these four entries, so the test stops here if they are missing.
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[0], static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(order[1], static_cast<UINT>(WM_CREATE));
    EXPECT_EQ(order[2], static_cast<UINT>(WM_SIZE));
    EXPECT_EQ(order[3], static_cast<UINT>(WM_MOVE));
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&marker));
    RECT client{};
    GetClientRect(window, &client);
    // Entry 2 of the journal is the WM_SIZE checked above, since no other window has written to
    // it. The width is in the low word, the height in the high word.
    EXPECT_EQ(journal()[2].lParam, MAKELPARAM(client.right, client.bottom));
    EXPECT_LT(client.right, 300);  // the frame takes its share
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WindowTest, ChildNeedsAParent) {
    HWND orphan = CreateWindowExA(0, "RecordingWindow", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 10,
                                  10, nullptr, nullptr, thisModule(), nullptr);
    EXPECT_EQ(orphan, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
    // An unknown class name makes creation fail with null as well.
    EXPECT_EQ(CreateWindowExA(0, "Unregistered", nullptr, 0, 0, 0, 10, 10, nullptr, nullptr,
                              thisModule(), nullptr),
              nullptr);
}

TEST_F(WindowTest, DestroyEndsChildrenAndTheirTimers) {
    TAMVERO_LIVE_COUNTS before{};
    TamveroGetLiveCounts(&before);
    HWND parent = makeTopLevel();
    HWND child = CreateWindowExA(0, "RecordingWindow", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER,
                                 0, 0, 50, 40, parent, nullptr, thisModule(), nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), parent);
    // The test does not kill this timer; destroying the window has to end it.
    EXPECT_NE(SetTimer(child, 1, 50, nullptr), 0u);
    TAMVERO_LIVE_COUNTS during{};
    TamveroGetLiveCounts(&during);
    EXPECT_EQ(during.windows, before.windows + 2);
    EXPECT_EQ(during.timers, before.timers + 1);
    // Drops the creation messages, so that what follows comes from the destruction.
    journal().clear();
    EXPECT_TRUE(DestroyWindow(parent));
    std::vector<std::pair<HWND, UINT>> order;
    for (const Seen& s : journal()) {
        if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) {
            order.emplace_back(s.window, s.message);
        }
    }
    // WM_DESTROY travels from the parent down, while its children still exist. WM_NCDESTROY comes
    // back up, so the parent's is the last message of all.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(IsWindow(child));
    TAMVERO_LIVE_COUNTS after{};
    TamveroGetLiveCounts(&after);
    EXPECT_EQ(after.windows, before.windows);
    EXPECT_EQ(after.timers, before.timers);
}

TEST_F(WindowTest, PostFromAnotherThreadIsDeliveredInOrderOnTheOwnerThread) {
    // Shows that the counter notices allocations made inside the library. Without this check a
    // count of 0 in the posting thread would prove nothing.
    const long beforeCreation = allocationsOnThisThread;
    HWND window = makeTopLevel();
    EXPECT_GT(allocationsOnThisThread,
              beforeCreation);  // the counter sees the library's allocations
    const DWORD owner = GetCurrentThreadId();
    constexpr int kPosts = 2000;
    // Starts at -1, so a thread that never stored its result cannot pass for one that allocated
    // nothing.
    std::atomic<long> posterAllocations{-1};
    std::atomic<int> refused{0};
    std::thread poster([&] {
        // Taken inside the thread, so allocations made to start it are left out of the difference.
        const long startCount = allocationsOnThisThread;
        for (int i = 0; i < kPosts; ++i) {
            // The queue has a fixed capacity, so a post fails while it is full. The same number is
            // tried again until the owner has made room, which keeps the sequence without gaps.
            while (!PostMessageA(window, WM_USER, static_cast<WPARAM>(i), 0)) {
                refused.fetch_add(1);
                std::this_thread::yield();
            }
        }
        PostMessageA(window, kQuitRequest, 42, 0);
        posterAllocations = allocationsOnThisThread - startCount;
    });
    MSG message{};
    BOOL result = 0;
    // GetMessageA returns 0 for WM_QUIT and -1 for an error; the loop ends on both, and the check
    // of result below tells them apart. The quit comes from RecordingProc when it handles
    // kQuitRequest.
    while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // The thread uses local variables of this test by reference, so it has to end before they go
    // and before its count is read.
    poster.join();
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 42u);
    EXPECT_EQ(posterAllocations.load(), 0);
    std::vector<WPARAM> delivered;
    for (const Seen& s : journal()) {
        if (s.message == WM_USER) {
            EXPECT_EQ(s.thread, owner);
            delivered.push_back(s.wParam);
        }
    }
    ASSERT_EQ(delivered.size(), static_cast<size_t>(kPosts));
    // Number i at position i shows at once that no post was lost, doubled or overtaken.
    for (int i = 0; i < kPosts; ++i) {
        EXPECT_EQ(delivered[static_cast<size_t>(i)], static_cast<WPARAM>(i));
    }
    DestroyWindow(window);
}

TEST_F(WindowTest, FullQueueRefusesAndDestroyedWindowsGetNothing) {
    HWND window = makeTopLevel();
    int accepted = 0;
    // The post is tried first, so the loop normally ends on a refused one and accepted counts only
    // successes. The bound of capacity + 10 ends it if no post is ever refused. Nothing is pumped
    // meanwhile, so the queue does not drain.
    while (PostMessageA(window, WM_USER, 0, 0) && accepted < TAMVERO_POST_QUEUE_CAPACITY + 10) {
        ++accepted;
    }
    EXPECT_EQ(accepted, TAMVERO_POST_QUEUE_CAPACITY);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
    DestroyWindow(window);
    EXPECT_FALSE(PostMessageA(window, WM_USER, 0, 0));
    // If the new window takes the slot of the old one, messages still queued for the old handle
    // must not reach it.
    HWND successor = makeTopLevel();  // may reuse the slot
    journal().clear();
    TamveroPumpMessages();
    EXPECT_EQ(count(WM_USER), 0);  // the posts to the destroyed window are dropped
    DestroyWindow(successor);
}

TEST_F(WindowTest, ThreadMessagesAndQuit) {
    MSG message{};
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes this thread's queue
    std::thread other(
        [owner = GetCurrentThreadId()] { PostThreadMessageA(owner, WM_APP + 1, 5, 6); });
    other.join();
    // The other thread has been joined, so its message is already queued and this call does not
    // wait.
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    // A thread message belongs to no window, so DispatchMessageA would have nowhere to deliver it.
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_APP + 1));
    EXPECT_EQ(message.wParam, 5u);
    // A thread id that is not expected to exist: the post has to be refused.
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_APP, 0, 0));
    // The exit code comes back as the wParam of WM_QUIT.
    PostQuitMessage(3);
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(WindowTest, TimerDeliversThroughTheQueueUntilKilled) {
    HWND window = makeTopLevel();
    EXPECT_EQ(SetTimer(window, 7, 20, nullptr), 7u);
    TamveroPumpMessagesFor(250);
    long ticks = 0;
    for (const Seen& s : journal()) {
        if (s.message == WM_TIMER) {
            EXPECT_EQ(s.wParam, 7u);
            ++ticks;
        }
    }
    // 250 ms hold about twelve periods of 20 ms. Asking for only 3 leaves room for a busy machine.
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(KillTimer(window, 7));
    // The timer is already gone, so killing it again reports failure.
    EXPECT_FALSE(KillTimer(window, 7));
    journal().clear();
    // 60 ms are three periods, long enough for a timer that is still alive to show itself.
    TamveroPumpMessagesFor(60);
    EXPECT_EQ(count(WM_TIMER), 0);
    DestroyWindow(window);
}

TEST_F(WindowTest, PaintingNowOnTheOwnerAndLaterForOtherThreads) {
    HWND window = makeTopLevel(nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Gets the first paint of the new window out of the way, so that the counts below start from a
    // valid window.
    UpdateWindow(window);
    journal().clear();
    InvalidateRect(window, nullptr, FALSE);
    // Calls the window procedure directly, without the message loop.
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_EQ(count(WM_PAINT), 1);  // painted at once
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(window, &update, FALSE));
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_EQ(count(WM_PAINT), 1);  // nothing invalid: no paint
    journal().clear();
    std::thread other([window] {
        RECT part{5, 5, 20, 20};
        InvalidateRect(window, &part, FALSE);
        UpdateWindow(window);  // must not wait for the owner
    });
    other.join();
    // The owner has not pumped yet, so a paint recorded here would have run on the other thread.
    EXPECT_EQ(count(WM_PAINT), 0);
    // The invalid part waits unchanged until the owner pumps, then gives exactly one paint.
    EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));
    EXPECT_TRUE(sameRect(update, RECT{5, 5, 20, 20}));
    TamveroPumpMessages();
    ASSERT_EQ(count(WM_PAINT), 1);
    for (const Seen& s : journal()) {
        EXPECT_EQ(s.thread, GetCurrentThreadId());
    }
    // Sending from another thread is refused rather than run there.
    std::thread sender([window] { EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0); });
    sender.join();
    EXPECT_EQ(count(WM_USER), 0);
    DestroyWindow(window);
}

TEST_F(WindowTest, ResizingSendsTheClientSizeAndTheUserSizeLoop) {
    HWND window = makeTopLevel();
    HWND child = CreateWindowExA(0, "RecordingWindow", nullptr, WS_CHILD | WS_VISIBLE, 3, 4, 50, 40,
                                 window, nullptr, thisModule(), nullptr);
    journal().clear();
    // SWP_NOMOVE makes the two zeros meaningless, so the child gets WM_SIZE and no WM_MOVE. It has
    // no border, so its client size equals the 120 x 90 asked for.
    EXPECT_TRUE(SetWindowPos(child, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOCOPYBITS));
    ASSERT_EQ(messagesOf(child), std::vector<UINT>{WM_SIZE});
    EXPECT_EQ(journal()[0].lParam, MAKELPARAM(120, 90));
    RECT rect{};
    GetWindowRect(child, &rect);
    RECT parentRect{};
    GetWindowRect(window, &parentRect);
    RECT parentClient{};
    GetClientRect(window, &parentClient);
    EXPECT_EQ(rect.right - rect.left, 120);
    journal().clear();
    // Plays a user's drag of the frame. The comparison below is exact, so one additional message
    // to this window would fail it too.
    EXPECT_TRUE(TamveroInteractiveResize(window, 400, 300));
    const std::vector<UINT> loop = messagesOf(window);
    const std::vector<UINT> expected = {WM_ENTERSIZEMOVE, WM_SIZE, WM_EXITSIZEMOVE, WM_MOVE};
    EXPECT_EQ(loop, expected);
    GetWindowRect(window, &rect);
    // 400 x 300 is the size of the whole window including its frame, not of the client area.
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    DestroyWindow(window);
}

TEST_F(WindowTest, HugeWindowKeepsItsSizeAndClipsItsDrawing) {
    HWND window = makeTopLevel();
    EXPECT_TRUE(SetWindowPos(window, nullptr, 0, 0, INT_MAX, INT_MAX, SWP_NOMOVE | SWP_NOZORDER));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_GT(client.right, 4096);
    HDC dc = GetDC(window);
    // The line runs along x = y, so it crosses (100, 100). Its extent, INT_MAX - INT_MIN, does not
    // fit an int, so clipping cannot work with plain int differences.
    MoveToEx(dc, INT_MIN, INT_MIN, nullptr);
    EXPECT_TRUE(LineTo(dc, INT_MAX, INT_MAX));
    EXPECT_EQ(GetPixel(dc, 100, 100), kBlack);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

// Returns without BeginPaint or the default handling, so nothing validates the window.
LRESULT CALLBACK IgnoresPaintProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return message == WM_PAINT ? 0 : DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTest, IgnoredPaintIsAskedOnce) {
    WNDCLASSEXA c{};
    c.cbSize = sizeof c;
    c.lpfnWndProc = IgnoresPaintProc;
    c.hInstance = thisModule();
    c.lpszClassName = "IgnoresPaint";
    RegisterClassExA(&c);
    HWND window = CreateWindowExA(0, "IgnoresPaint", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 20, 20,
                                  nullptr, nullptr, thisModule(), nullptr);
    ASSERT_NE(window, nullptr);
    // The first pump reports the one paint request, the second reports none although the area is
    // still invalid. If the request were repeated, a loop that pumps until the queue is empty
    // would not end.
    EXPECT_EQ(TamveroPumpMessages(), 1u);
    EXPECT_EQ(TamveroPumpMessages(), 0u);
    DestroyWindow(window);
}

}  // namespace
