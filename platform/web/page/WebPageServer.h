#pragma once
// The page process's side of a web view's page (see WebPageProtocol.h): the page's tree, its
// scripts and its layout, driven by the view's requests on one socket. The page parses the
// markup, runs its scripts (inline ones at once, src ones with the texts the view fetched),
// lays itself out and paints; it answers each request in order with what changed. It reaches
// nothing itself: every resource, navigation and picture goes through the view, and its
// timers run on the view's clock (each request says what time it is; each answer says when
// the page's next timer is due).
#include "Json.h"
#include "WebDOM.h"
#include "WebLayout.h"
#include "WebPageProtocol.h"
#include "WebScript.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class WebPageServer : public WebScriptHost {
public:
    explicit WebPageServer(int socket);
    ~WebPageServer() override;
    WebPageServer(const WebPageServer&) = delete;
    WebPageServer& operator=(const WebPageServer&) = delete;

    // Answers requests until the socket closes or a request is malformed. A page is laid out
    // and painted on a thread of its own, from the markup of its tree as it was then, while
    // this thread goes on reading: an evaluation asked meanwhile is answered at once, ahead of
    // the layout's answer (the page's tree is this thread's alone); any other request waits
    // for the layout, and those after it wait in turn.
    void serve();
    // Handles one request, its layout included; false when it could not be answered (or, as
    // a message, is not a request).
    bool handle(const WebPageRequest& request);
    bool handle(const Json& head, const std::string& data);
    // After an answer (serve() calls it): what the answer did not wait for. The page before's
    // heap and layout are freed and, while no request is waiting, the next page's heap is
    // made; then, unless the answer was a new page's (the view is busy showing it), the
    // memory of paintings no view shows any more is cleared for the next.
    void settle();
    static constexpr size_t kClearSlice = 256u << 10;
    // Makes the script heap the next page gets, unless one is waiting (a heap costs a few
    // hundred microseconds to make, which a page's first paint would otherwise wait for). A
    // page process calls it before it says it is ready, and serve() after an answer when no
    // request waits, else once the socket has been quiet for kQuietBeforeHeap. It holds
    // nothing of any page: the page's own heap goes with the page.
    void prepareScript();
    static constexpr int kQuietBeforeHeap = 200; // milliseconds
    // Takes the memory file the view made for the first painting (a spare waiting for its
    // first page maps it now); it is painted into when it is big enough.
    void adoptBuffer(int fd);

    // WebScriptHost
    WebDOM& webScriptDOM() override { return m_dom; }
    std::string webScriptLocation() override { return m_base; }
    void webScriptSetLocation(const std::string& href) override;
    void webScriptTimerDidRun() override {}
    std::pair<double, double> webScriptViewSize() override { return {m_width, m_height}; }

    // A line the page logged: it goes with the next answer (the view logs it), at most
    // kMaxLogLines an answer, each cut to kMaxLogLine bytes.
    void addLog(const std::string& line);
    static constexpr size_t kMaxLogLines = 64;
    static constexpr size_t kMaxLogLine = 1024;

private:
    // Answers the request, or, for one that lays the page out, starts its layout (the answer
    // follows from finishLayout). While a layout runs only an evaluation is begun.
    bool begin(const WebPageRequest& h);
    bool parse(const WebPageRequest& h);
    bool run(const WebPageRequest& h);
    bool image(const WebPageRequest& h);
    bool hit(const WebPageRequest& h);
    bool evaluate(const std::string& source);
    // Runs the page's scripts in order with the fetched texts of its src scripts and style
    // sheets (by resource), then its load listeners. A page over its share of time goes on
    // once it has paid it back (runResources, from the resource it stopped at).
    void runPage(const std::vector<std::optional<std::string>>& texts);
    void runResources();
    void waitForShare();
    // The page's resources still to run: scripts and linked style sheets, in document order.
    struct Resource {
        std::uint64_t node = 0;
        std::string url; // "" for an inline script
        bool sheet = false;
    };
    void collectResources();
    // What a layout found, and its painting, for the answer.
    struct LaidOut {
        CGSize size{};
        std::vector<WebLayout::Link> links;
        std::string text;
        std::vector<std::string> lines, images;
        WebPagePainted painted;
        int fd = -1; // the painting's memory file, still this server's
    };
    // Lays the page out again (rebuilt from its tree when that changed) for the view's size,
    // and paints `paint` after, on the layout thread; its "laidout" answer is sent by
    // finishLayout. A page not parsed yet is answered at once.
    bool startLayout(double width, double height, const WebPagePaintPart* paint);
    // Waits for the layout at work and sends its answer.
    bool finishLayout();
    void layoutThread();
    // Sends the answer: the head's own fields, what the page logged, its state when it changed
    // since the last answer, and `found` (the layout's description) when it was laid out.
    bool answer(WebPageAnswer a, LaidOut* laid = nullptr);
    static WebPageAnswer answerOf(WebPageOp op);
    // `p`: the part, its scale, the painting the view holds to be written into ("held") and
    // the one it shows ("shown"). `fd`: the memory file to send, still this server's.
    WebPagePainted painting(const WebPagePaintPart& p, int& fd);
    // Copies the tiles of `fresh` that differ from `shown` into it; the rectangles they make.
    static std::vector<WebPageRect> writeChangedTiles(const unsigned char* fresh, unsigned char* shown, int pw, int ph, int stride, double x, double y,
                                  double scale);
    static constexpr int kTile = 32; // pixels
    // A memory file paintings are written into, mapped here. Its last painting is `id`; its
    // first `dirty` bytes may hold pixels (the rest is clear).
    struct Buffer {
        int fd = -1;
        void* map = nullptr;
        size_t bytes = 0;
        std::uint64_t id = 0;
        size_t dirty = 0;
    };
    // A buffer of at least `bytes` that no view shows (the view shows `shown`, newer than every
    // painting sent before it; those up to `released` were given up), cleared; else a new one.
    // Null when none can be made.
    Buffer* freeBuffer(size_t bytes, std::uint64_t shown, std::uint64_t released);
    // Whether no view can show the buffer's painting again, as the last paint request said.
    bool isFree(const Buffer& b) const;
    Buffer* bufferOf(std::uint64_t id);
    Buffer* newBuffer(size_t bytes);
    void dropBuffer(size_t index);
    // Clears the buffer a new page's paint request `p` will paint into on a thread kept for it
    // (a new thread waits for the processor the page holds); finishClearing waits for that,
    // before any buffer is painted into, dropped or cleared here.
    void clearAhead(const WebPagePaintPart& p);
    void clearLoop();
    void finishClearing();
    std::thread m_clearer;
    std::mutex m_clearMutex;
    std::condition_variable m_clearCv;
    std::vector<std::pair<unsigned char*, size_t>> m_clearSpans; // being cleared
    bool m_clearerEnds = false;
    static constexpr size_t kKeptBuffers = 3;
    std::optional<WebPageForm> formOf(std::uint64_t control) const;
    void setClock(const WebPageRequest& h);
    WebScript& script();

    int m_socket;
    WebDOM m_dom;
    WebLayout m_layout;
    Ref<WebScript> m_script;
    Ref<WebScript> m_nextScript; // made ahead, for the next page that runs a script
    // The page before's heap, its timers gone: freed once the new page has answered, so that
    // freeing it does not hold up the new page's first painting. (Each heap is bounded by
    // WebScript::kMemoryLimit; the two together stay far within the process's memory limit.)
    Ref<WebScript> m_oldScript;
    std::string m_base;
    bool m_scripts = true;
    bool m_hasPage = false;
    bool m_laidOut = false;
    bool m_answeredPage = false; // the last request answered was a new page's parse or run
    double m_width = 320, m_height = 480;
    std::map<std::string, std::string> m_sheets;
    std::vector<Resource> m_resources;
    std::vector<std::optional<std::string>> m_texts; // the fetched texts, by resource
    size_t m_nextResource = 0, m_fetched = 0;       // where runResources goes on
    std::vector<std::string> m_asked; // pictures asked for since the last answer
    std::vector<std::string> m_logs;
    std::optional<std::string> m_navigate;
    unsigned m_sentRevision = ~0u;
    std::uint64_t m_seq = 0;
    // The memory files of the paintings sent (the view shows at most one of them; the others
    // are written again), and the last painting sent.
    std::vector<Buffer> m_buffers;
    std::uint64_t m_lastId = 0;
    // From the last request that painted: the painting the view showed and those given up.
    std::uint64_t m_shown = 0, m_released = 0;
    struct Painting {
        double x = 0, y = 0, width = 0, height = 0, scale = 0;
        int pixelWidth = 0;
        size_t bytes = 0;
    } m_painting;
    std::vector<unsigned char> m_aside; // a repaint of the held painting, before it is compared
    std::mutex m_logMutex;              // (layout and painting log on their thread)

    // The layout thread: one job at a time, and the layout, its container and the paintings'
    // memory are its own while it works (m_laying). Its end is told through a pipe, which
    // serve() waits on beside the socket. Without the thread a layout runs here.
    std::thread m_layoutThread;
    std::mutex m_layoutMutex;
    std::condition_variable m_layoutWake;
    std::function<void()> m_layoutJob;
    bool m_stopLayout = false;
    int m_layoutDone[2] = {-1, -1};
    bool m_laying = false;
    LaidOut m_laid;
    std::deque<WebPageRequest> m_waiting; // read while a layout ran, behind it
};
