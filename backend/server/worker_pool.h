#pragma once
// A fixed set of threads that run jobs in the order they come. Each thread
// makes its own `Context` (a database connection and the services that use
// it) as it starts, and keeps it: a context is only ever used by its thread,
// one job at a time.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace backend {

template <class Context>
class WorkerPool {
public:
    using Job = std::function<void(Context&)>;
    using Factory = std::function<std::unique_ptr<Context>()>;

    WorkerPool(int threads, Factory factory) : m_factory(std::move(factory)) {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { run(); });
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        for (std::thread& thread : m_threads)
            thread.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(Job job) {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    int size() const { return int(m_threads.size()); }

private:
    void run() {
        std::unique_ptr<Context> context;
        try {
            context = m_factory();
        } catch (...) {
        }
        while (true) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
                if (m_stopping)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // A job answers its own failures; one that escapes must not end
            // the thread.
            try {
                if (!context)
                    context = m_factory();
                job(*context);
            } catch (...) {
            }
        }
    }

    Factory m_factory;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

} // namespace backend
