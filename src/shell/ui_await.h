#pragma once
// Keeping the sequence without the freeze: where the session logic blocks on a request or a
// pause, the UI thread hands the work to the thread pool and waits in a local event loop, so
// windows keep painting. Off the UI thread the work simply runs in place.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

#include "app/sleeper.h"
#include "net/transport.h"
#include "platform/task_runner.h"
#include "shell/ui_thread.h"

namespace velkor {

// Runs f on the global thread pool and returns its result; meanwhile the UI thread serves
// its events. f must not touch widgets.
template <class F>
auto AwaitOffUiThread(F f) -> std::invoke_result_t<F&> {
    using R = std::invoke_result_t<F&>;
    if (!OnUiThread()) return f();
    using Stored = std::conditional_t<std::is_void_v<R>, bool, R>;
    auto promise = std::make_shared<QPromise<Stored>>();
    QFuture<Stored> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, f = std::move(f)]() mutable {
        if constexpr (std::is_void_v<R>) {
            f();
            promise->addResult(true);
        } else {
            promise->addResult(f());
        }
        promise->finish();
    });
    QFutureWatcher<Stored> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    if constexpr (!std::is_void_v<R>) return future.result();
}

// Runs work on the owner's runner and hands its result to done on the UI thread, unless
// context is gone by then (the watcher dies with it, so nothing is delivered). work must not
// touch widgets or context. The owner drains the runner on its way out.
template <class Work, class Done>
void RunInBackground(TaskRunner& runner, QObject* context, Work work, Done done) {
    using R = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<R>>();
    auto* watcher = new QFutureWatcher<R>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         watcher->deleteLater();
                         done(watcher->future().result());
                     });
    watcher->setFuture(promise->future());
    promise->start();
    runner.Post([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
}

// A transport whose requests never block the UI thread.
class OffUiTransport : public Transport {
  public:
    explicit OffUiTransport(Transport& inner) : inner_(inner) {}
    std::string Request(std::string_view verb, std::string_view host, std::string_view path,
                        ReplyMode mode = ReplyMode::Decoded) override {
        return AwaitOffUiThread([&, v = std::string(verb), h = std::string(host),
                                 p = std::string(path)] { return inner_.Request(v, h, p, mode); });
    }

  private:
    Transport& inner_;
};

// Pauses that keep the UI thread serving events; off the UI thread a plain stoppable wait.
class UiSleeper : public Sleeper {
  public:
    void SleepMs(int ms) override;
    void Stop() { worker_.Stop(); }

  private:
    StoppableSleeper worker_;
};

}  // namespace velkor
