#pragma once
// A small tmpfs mounted for a test, to run writers out of space: mounting
// needs root (as in CI); elsewhere mounted() is false and error() says why,
// for the test's skip message.

#include <QString>

#include <cstdint>

namespace orlix::test {

class TmpfsMount
{
public:
    // Mounts a tmpfs of sizeBytes at where (made when missing).
    TmpfsMount(const QString &where, std::uint64_t sizeBytes);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_where; }

    // The bytes a new file may still take.
    std::uint64_t freeBytes() const;
    // Takes space with the file fillerPath (replaced) until at most `leave`
    // bytes are free (exactly, to the file system's block); false when the
    // filler cannot be written.
    bool leaveFree(const QString &fillerPath, std::uint64_t leave) const;

private:
    QString m_where;
    bool m_mounted = false;
    QString m_error;
};

} // namespace orlix::test
