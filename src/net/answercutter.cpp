#include "net/answercutter.h"

#include "base/gbk.h"
#include "net/answerscan.h"
#include "net/celltextblock.h"

#include <QByteArrayView>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace AnswerScan;

namespace {
// A few threads that cut stretches of arriving answers. They wait for work
// while none is there, and finish all work handed to them before they end.
class CutterPool {
public:
    static CutterPool &instance() {
        static CutterPool pool;
        return pool;
    }

    void run(std::function<void()> work) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_one();
    }

    // Runs one piece of work waiting to be run, if any.
    bool runOne() {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty()) return false;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        work();
        return true;
    }

    ~CutterPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_)
            thread.join();
    }

private:
    CutterPool() {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned count = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { serve(); });
    }

    void serve() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            work();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

// Stretches are handed out once this many bytes have arrived past the last
// one, so a piece of work is worth waking a thread for.
constexpr qsizetype kStretchBytes = 24 * 1024;
// Cells are cut ahead only in a page's first bytes: a page of tiny cells
// costs several times its size in cells, and the transfer bounds only the
// page. The read cuts any cells beyond.
constexpr qsizetype kCutAheadBytes = 32 * 1024 * 1024;
// A stretch ends at a row's "<tr" looked for this far before its planned end.
constexpr qsizetype kRowSearch = 2048;

// A stretch of the chain of cells: the cells whose "<td" lies before stop,
// the search for the first one starting at from, cut from the bytes before
// limit.
struct CutStretch {
    const char *data = nullptr;
    const char *readableEnd = nullptr;
    qsizetype from = 0;
    qsizetype stop = 0;
    qsizetype limit = 0;
    std::vector<ReadyCell> cells;
    std::atomic<bool> done{false};

    void cut() {
        std::string scratch;
        CellTextBlock texts;
        cells.reserve(size_t(std::max<qsizetype>(stop - from, 0) / 16));
        qsizetype pos = from;
        for (;;) {
            const qsizetype open = findOpeningTag(data, pos, limit, 't', 'd');
            if (open >= stop) break;
            QString text;
            const qsizetype close = cutCell(data, open, limit, readableEnd, scratch, texts, text);
            if (close < 0) break;
            cells.push_back({std::move(text), quint32(open), quint32(close)});
            pos = close;
        }
    }
};
} // namespace

// The stretches of one answer, shared by its cutter, the helper threads
// cutting them and the cursor that reads them.
struct CutWork {
    QByteArray page; // the bytes being cut, once the whole page is in
    std::mutex mutex;
    std::condition_variable stretchDone;
    int running = 0;
    std::vector<std::unique_ptr<CutStretch>> stretches;

    void start(CutStretch *stretch, const std::shared_ptr<CutWork> &self) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++running;
        }
        CutterPool::instance().run([self, stretch] {
            stretch->cut();
            std::lock_guard<std::mutex> lock(self->mutex);
            stretch->done.store(true, std::memory_order_release);
            --self->running;
            self->stretchDone.notify_all();
        });
    }

    // Waits until every stretch is cut, meanwhile cutting what no helper has
    // taken up yet.
    void wait() {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            lock.unlock();
            const bool ran = CutterPool::instance().runOne();
            lock.lock();
            if (!ran) stretchDone.wait(lock, [this] { return running == 0; });
        }
    }
};

CutCells &CutCells::operator=(const CutCells &other) {
    if (this != &other) reset();
    return *this;
}

void CutCells::adopt(std::shared_ptr<CutWork> work) {
    reset();
    work_ = std::move(work);
}

void CutCells::reset() {
    if (work_) work_->wait();
    work_.reset();
    stretch_ = 0;
    at_ = 0;
}

bool CutCells::take(qsizetype pos, QString &text, qsizetype &close) {
    if (!work_) return false;
    const std::vector<std::unique_ptr<CutStretch>> &stretches = work_->stretches;
    // Cells that lie before the position can no longer be read; the cells
    // of a stretch all passed are let go at once.
    while (stretch_ < stretches.size()) {
        CutStretch &stretch = *stretches[stretch_];
        if (!stretch.done.load(std::memory_order_acquire)) {
            if (stretch.stop <= pos) {
                ++stretch_;
                at_ = 0;
                continue;
            }
            // Not cut yet: the read cuts the cell itself meanwhile.
            return false;
        }
        std::vector<ReadyCell> &cells = stretch.cells;
        while (at_ < cells.size() && qsizetype(cells[at_].open) < pos)
            ++at_;
        if (at_ < cells.size()) break;
        std::vector<ReadyCell>().swap(cells);
        ++stretch_;
        at_ = 0;
    }
    if (stretch_ >= stretches.size()) return false;
    CutStretch &stretch = *stretches[stretch_];
    // The cell's own search would find this "<td" only if it starts between
    // where the cut's search started and that "<td".
    const qsizetype searchFrom = at_ == 0 ? stretch.from : qsizetype(stretch.cells[at_ - 1].close);
    if (searchFrom > pos) return false;
    ReadyCell &cell = stretch.cells[at_++];
    text = std::move(cell.text);
    close = cell.close;
    return true;
}

AnswerCutter::AnswerCutter() : work_(std::make_shared<CutWork>()) {}

AnswerCutter::~AnswerCutter() {
    if (work_) work_->wait();
}

void AnswerCutter::arrived(const QByteArray &soFar) {
    data_ = soFar.constData();
    size_ = soFar.size();
    // Cells keep their places in 32 bits; the read of a larger page (more
    // than the transfer takes) cuts it itself.
    if (size_ > qsizetype(std::numeric_limits<quint32>::max())) failed_ = true;
    if (!failed_) look(false);
}

void AnswerCutter::moving() {
    work_->wait();
    data_ = nullptr;
}

void AnswerCutter::ended(bool ok, const QByteArray &whole) {
    // Without the bytes' last place (they moved and none came since) the
    // read cuts them itself.
    if (!ok || !data_ || whole.constData() != data_ || whole.size() != size_) failed_ = true;
    if (!failed_) {
        // The stretches cut on after this hold the bytes themselves.
        work_->page = whole;
        look(true);
    }
    if (failed_ || tableEnd_ < 0) abandon();
}

void AnswerCutter::abandon() {
    failed_ = true;
    work_->wait();
    work_->stretches.clear();
    work_->page = QByteArray();
}

void AnswerCutter::finishCutting() {
    work_->wait();
}

bool AnswerCutter::table(const QByteArray &page, qsizetype &start, qsizetype &end) const {
    if (failed_ || start_ < 0 || tableEnd_ < 0 || page.constData() != data_ || page.size() != size_)
        return false;
    start = start_;
    end = tableEnd_ + kTableEnd.size();
    return true;
}

std::shared_ptr<CutWork> AnswerCutter::takeWork() {
    if (failed_) abandon();
    return std::exchange(work_, std::make_shared<CutWork>());
}

// Finds the answer table's bounds in what has arrived and hands out the
// stretches that lie before its end; last: the whole page is in.
void AnswerCutter::look(bool last) {
    const char *data = data_;
    if (start_ < 0) {
        // The same search as on a whole page: the marker's first letter
        // could be the trail byte of a character before it.
        for (;;) {
            const qsizetype at = findTag(data, markerFrom_, size_, kMarker, false);
            if (at < 0) {
                markerFrom_ = std::max({markerFrom_, size_ - (kMarker.size() - 1), qsizetype(0)});
                return;
            }
            markerFrom_ = at + 1;
            if (Gbk::startsCharacter(QByteArrayView(data, size_), at)) {
                start_ = at;
                tableEndFrom_ = at;
                dispatched_ = at;
                break;
            }
        }
    }
    if (tableEnd_ < 0) {
        tableEnd_ = findTag(data, tableEndFrom_, size_, kTableEnd, true);
        if (tableEnd_ < 0) tableEndFrom_ = std::max(tableEndFrom_, size_ - (kTableEnd.size() - 1));
    }
    // A page in whose end no table's end came has nothing to read.
    if (last && tableEnd_ < 0) return;
    if (tableEnd_ >= 0 && tableEnd_ <= kCutAheadBytes) {
        // Everything up to the table's end is known.
        if ((last && dispatched_ < tableEnd_) || tableEnd_ - dispatched_ >= kStretchBytes)
            dispatch(tableEnd_, tableEnd_, last);
        return;
    }
    // A "</table>" may yet begin in the last bytes; a stretch's cells end
    // before them, and a "<td" before its stop is whole before that.
    const qsizetype limit =
        std::min(tableEnd_ >= 0 ? tableEnd_ : size_ - (kTableEnd.size() - 1), kCutAheadBytes);
    if (limit - 2 - dispatched_ >= (last ? 1 : kStretchBytes)) dispatch(limit - 2, limit, last);
}

// Hands out [dispatched_, stop) in stretches, each ending at a row's "<tr"
// where one lies near its planned end, so the read's row search lands on
// the next stretch's start.
void AnswerCutter::dispatch(qsizetype stop, qsizetype limit, bool last) {
    const qsizetype span = stop - dispatched_;
    const qsizetype pieces = std::max<qsizetype>(span / kStretchBytes, 1);
    const qsizetype base = dispatched_;
    CutStretch *here = nullptr;
    for (qsizetype i = 1; i <= pieces; ++i) {
        qsizetype end = i == pieces ? stop : base + span * i / pieces;
        if (i < pieces || stop != tableEnd_) {
            const qsizetype row =
                findOpeningTag(data_, std::max(dispatched_ + 1, end - kRowSearch), end, 't', 'r');
            if (row < end) end = row;
        }
        if (end <= dispatched_) continue;
        auto stretch = std::make_unique<CutStretch>();
        stretch->data = data_;
        stretch->readableEnd = data_ + size_;
        stretch->from = dispatched_;
        stretch->stop = end;
        stretch->limit = limit;
        dispatched_ = end;
        CutStretch *work = stretch.get();
        work_->stretches.push_back(std::move(stretch));
        if (last && !here)
            here = work;
        else
            work_->start(work, work_);
    }
    // The whole page is in: the first of the stretches handed out now is cut
    // here, on the transfer's thread, while the helpers take the others. A
    // page of one stretch (most answers) wakes no helper, and the read, which
    // takes the stretches in order, does not race a helper for this one.
    if (here) {
        here->cut();
        here->done.store(true, std::memory_order_release);
    }
}
