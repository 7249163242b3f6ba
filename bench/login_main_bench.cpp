// The module's request/event path against a bare baseline, in one run.
//
// Module: an application thread posts a request; the "Login" thread handles
// it and answers with an event; the "UI_Login" thread hands the event to the
// callback. Baseline: the same two hops over two plain std::thread queues
// with a mutex and a condition variable each, making the same copies as the
// module (on each hop the envelope header and the body go straight into the
// queue's copy). The figure to read is the counter "ratio" of ModulePath
// (module throughput / baseline).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/login_main.h"
#include "core/login_msg.h"
#include "zel_login/zel_login.h"

namespace
{

constexpr uint32_t kRequest = LOGIN_E_CHANGE_SITE_REQUEST;
constexpr uint32_t kEvent = LOGIN_E_EVT_GLOBAL_DETECT_RESULT;
constexpr size_t kBodySize = 256; // a typical small request record
constexpr int kBatch = 20000;

std::atomic<uint64_t> g_delivered{0};

uint32_t AnswerHandler(void *body)
{
    MsgNotify(kEvent, 0, 0, body, kBodySize);
    return 0;
}

void CountingCallback(uint32_t id, uint32_t, uint32_t, void *)
{
    if (id == kEvent) {
        g_delivered.fetch_add(1, std::memory_order_release);
    }
}

void WaitDelivered(uint64_t target)
{
    while (g_delivered.load(std::memory_order_acquire) < target) {
        std::this_thread::yield();
    }
}

// ---- baseline: two bare queues ------------------------------------------------

class BareQueue
{
  public:
    explicit BareQueue(std::function<void(std::vector<uint8_t> &)> handler) : handler_(std::move(handler))
    {
        thread_ = std::thread([this] { Run(); });
    }
    ~BareQueue()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }
    void Send(const void *data, size_t size)
    {
        // A 60-byte header, the body and 4 zero bytes, copied once into the
        // queue's own copy, as the module does.
        uint8_t header[60] = {};
        std::vector<uint8_t> copy(size + 64);
        std::memcpy(copy.data(), header, sizeof(header));
        std::memcpy(copy.data() + 60, data, size);
        std::memset(copy.data() + 60 + size, 0, 4);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.push_back(std::move(copy));
        }
        cv_.notify_one();
    }

  private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return stop_ || !items_.empty(); });
            if (stop_) {
                return;
            }
            std::vector<uint8_t> item = std::move(items_.front());
            items_.pop_front();
            lock.unlock();
            handler_(item);
            lock.lock();
        }
    }

    std::function<void(std::vector<uint8_t> &)> handler_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::vector<uint8_t>> items_;
    bool stop_ = false;
    std::thread thread_;
};

double g_baselinePerSecond = 0;

void BaselinePath(benchmark::State &state)
{
    std::atomic<uint64_t> delivered{0};
    BareQueue notify([&](std::vector<uint8_t> &) { delivered.fetch_add(1, std::memory_order_release); });
    BareQueue worker([&](std::vector<uint8_t> &item) { notify.Send(item.data() + 60, kBodySize); });
    std::vector<uint8_t> body(kBodySize, 'x');
    uint64_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            worker.Send(body.data(), body.size());
        }
        sent += kBatch;
        while (delivered.load(std::memory_order_acquire) < sent) {
            std::this_thread::yield();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_baselinePerSecond = static_cast<double>(sent) / seconds;
    state.counters["msgs_per_s"] = g_baselinePerSecond;
}
BENCHMARK(BaselinePath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void ModulePath(benchmark::State &state)
{
    zel_login_init("", 0, "bench");
    zel_login_register_process_notifiy(CountingCallback);
    LoginSetHandlerOverrideForTest(kRequest, AnswerHandler);
    std::vector<uint8_t> body(kBodySize, 'x');
    g_delivered = 0;
    uint64_t sent = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            while (MsgAsynSend(kRequest, 0, 0, 0, body.data(), kBodySize) != 0) {
                std::this_thread::yield(); // queue full: wait for the worker
            }
        }
        sent += kBatch;
        WaitDelivered(sent);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double perSecond = static_cast<double>(sent) / seconds;
    state.counters["msgs_per_s"] = perSecond;
    if (g_baselinePerSecond > 0) {
        state.counters["ratio"] = perSecond / g_baselinePerSecond; // target >= 0.8
    }
    LoginSetHandlerOverrideForTest(kRequest, nullptr);
    zel_login_uninit();
}
BENCHMARK(ModulePath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// zel_login_init followed by zel_login_uninit; target: median under 5 ms.
void InitUninit(benchmark::State &state)
{
    for (auto _ : state) {
        zel_login_init("", 0, "bench");
        zel_login_uninit();
    }
}
BENCHMARK(InitUninit)->Unit(benchmark::kMillisecond)->Repetitions(15)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
