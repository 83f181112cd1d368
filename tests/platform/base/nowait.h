#pragma once
// Reads that must not wait on a special file run on a thread of their own,
// so that one that waits fails its test instead of holding it.

#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace orlix::test {

// read's result, or none when it still runs after limit; a reader that the
// FIFO at fifo holds is then let go (it sees no data), so that its thread ends.
template <class T>
std::optional<T> withoutWaiting(std::function<T()> read, const QString &fifo,
                                std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> result = done->get_future();
    std::thread([done, read = std::move(read)] { done->set_value(read()); }).detach();
    if (result.wait_for(limit) == std::future_status::ready)
        return result.get();
    const int writer =
        ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    return std::nullopt;
}

} // namespace orlix::test
