#include "platform/storage/storage.h"

#include "platform/base/regularfile.h"
#include "platform/storage/compoundfile.h"
#include "platform/storage/storage_p.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orlix::storage;

namespace {

constexpr std::uint32_t kAccessMask = 0x3;
constexpr std::uint32_t kShareMask = 0x70;
// MK_E_INVALIDEXTENSION: GetClassFile's answer for a file that is no compound file.
constexpr HRESULT kNotAStorageClass = hresultFromBits(0x800401E6u);
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;

bool canWrite(std::uint32_t mode)
{
    return (mode & kAccessMask) != STGM_READ;
}
bool canRead(std::uint32_t mode)
{
    return (mode & kAccessMask) != STGM_WRITE;
}

// Flags this layer knows; those it cannot honour are refused.
HRESULT checkMode(std::uint32_t mode)
{
    const std::uint32_t known = kAccessMask | kShareMask | STGM_CREATE | STGM_TRANSACTED |
                                STGM_DIRECT_SWMR | STGM_NOSCRATCH | STGM_NOSNAPSHOT | STGM_CONVERT |
                                STGM_PRIORITY | STGM_DELETEONRELEASE | STGM_SIMPLE;
    if ((mode & ~known) != 0 || (mode & kAccessMask) == kAccessMask ||
        (mode & kShareMask) > STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    if (mode & (STGM_CONVERT | STGM_PRIORITY | STGM_DELETEONRELEASE | STGM_SIMPLE))
        return STG_E_INVALIDFLAG;
    // Files are written in place only; a transaction is accepted where nothing is written.
    if ((mode & STGM_TRANSACTED) && canWrite(mode))
        return STG_E_INVALIDFLAG;
    return S_OK;
}

// Streams and sub-storages are opened exclusively, as in a direct-mode root.
HRESULT checkElementMode(std::uint32_t mode, bool creating)
{
    const HRESULT hr = checkMode(mode);
    if (FAILED(hr))
        return hr;
    if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE || (mode & STGM_TRANSACTED))
        return STG_E_INVALIDFLAG;
    if (creating ? !canWrite(mode) : (mode & STGM_CREATE) != 0)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

FILETIME timespecToFileTime(const timespec &ts)
{
    if (ts.tv_sec < 0)
        return {};
    return fileTimeFromTicks(std::uint64_t(ts.tv_sec) * 10000000ull +
                             std::uint64_t(ts.tv_nsec) / 100 + kUnixEpochTicks);
}

STATSTG statEntry(const CompoundFile &file, std::uint32_t id, std::uint32_t flag)
{
    const DirEntry &e = file.entry(id);
    STATSTG st;
    if (flag != STATFLAG_NONAME)
        st.pwcsName = e.name;
    st.type = e.type == kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
    st.cbSize = e.type == kTypeStream ? e.size : 0;
    st.mtime = fileTimeFromTicks(e.mtime);
    st.ctime = fileTimeFromTicks(e.ctime);
    st.clsid = e.clsid;
    st.grfStateBits = e.stateBits;
    return st;
}

// What stream and storage handles share: the file, their entry and its incarnation (a
// destroyed element's handles are reverted), and the mode they were opened with.
class ElementHandle
{
protected:
    ElementHandle(std::shared_ptr<CompoundFile> file, std::uint32_t id, std::uint32_t mode)
        : m_file(std::move(file)), m_id(id), m_gen(m_file->entryGeneration(id)), m_mode(mode)
    {
    }

    bool live() const { return m_file->isLive(m_id, m_gen); }

    HRESULT commitFile()
    {
        std::lock_guard lock(m_file->mutex());
        if (!live())
            return STG_E_REVERTED;
        return m_file->commit();
    }

    // Called with the lock held.
    HRESULT statElement(STATSTG *pstatstg, std::uint32_t grfStatFlag) const
    {
        if (!live())
            return STG_E_REVERTED;
        *pstatstg = statEntry(*m_file, m_id, grfStatFlag);
        pstatstg->grfMode = m_mode;
        return S_OK;
    }

    std::shared_ptr<CompoundFile> m_file;
    std::uint32_t m_id;
    std::uint64_t m_gen;
    std::uint32_t m_mode;
};

class StreamImpl final : public IStream, private ElementHandle
{
public:
    StreamImpl(std::shared_ptr<CompoundFile> file, std::uint32_t id, std::uint32_t mode)
        : ElementHandle(std::move(file), id, mode)
    {
    }
    ~StreamImpl() override
    {
        std::lock_guard lock(m_file->mutex());
        if (FAILED(finishReplacement()) && m_replacedId != NOSTREAM) {
            // The switch could not be written: the old content stays.
            m_writeFailure = STG_E_WRITEFAULT;
            finishReplacement();
        }
        m_file->releaseStream(m_id, m_gen);
    }

    // This handle writes the new content of a stream created over an existing one, which
    // keeps its content until the new one is complete: at Commit or release.
    void replaces(std::uint32_t parent, std::uint32_t oldId, std::uint64_t oldGeneration)
    {
        m_parent = parent;
        m_replacedId = oldId;
        m_replacedGen = oldGeneration;
    }

    // Called once after construction with the lock held: the chain is checked at open.
    HRESULT load() { return m_file->readStream(m_id, m_chain, 0, nullptr, 0, &m_scratch); }

    HRESULT Read(void *pv, std::uint32_t cb, std::uint32_t *pcbRead) override
    {
        std::size_t got = 0;
        const HRESULT hr = io(m_pos, pv, cb, &got, false, true);
        if (pcbRead)
            *pcbRead = std::uint32_t(got);
        return hr;
    }

    HRESULT Write(const void *pv, std::uint32_t cb, std::uint32_t *pcbWritten) override
    {
        std::size_t done = 0;
        const HRESULT hr = io(m_pos, const_cast<void *>(pv), cb, &done, true, true);
        if (pcbWritten)
            *pcbWritten = std::uint32_t(done);
        return hr;
    }

    HRESULT Seek(std::int64_t dlibMove, std::uint32_t dwOrigin,
                 std::uint64_t *plibNewPosition) override
    {
        std::lock_guard lock(m_file->mutex());
        if (!live())
            return STG_E_REVERTED;
        std::uint64_t base = 0;
        switch (dwOrigin) {
        case STREAM_SEEK_SET:
            break;
        case STREAM_SEEK_CUR:
            base = m_pos;
            break;
        case STREAM_SEEK_END:
            base = m_file->streamSize(m_id);
            break;
        default:
            return STG_E_INVALIDFUNCTION;
        }
        std::uint64_t target = 0;
        if (dwOrigin == STREAM_SEEK_SET) {
            if (dlibMove < 0)
                return STG_E_INVALIDFUNCTION;
            target = std::uint64_t(dlibMove);
        } else if (dlibMove < 0) {
            const std::uint64_t back = std::uint64_t(-(dlibMove + 1)) + 1;
            if (back > base)
                return STG_E_INVALIDFUNCTION;
            target = base - back;
        } else {
            target = base + std::uint64_t(dlibMove);
            if (target < base)
                return STG_E_INVALIDFUNCTION;
        }
        m_pos = target;
        if (plibNewPosition)
            *plibNewPosition = m_pos;
        return S_OK;
    }

    HRESULT SetSize(std::uint64_t libNewSize) override
    {
        std::lock_guard lock(m_file->mutex());
        if (!live())
            return STG_E_REVERTED;
        if (!canWrite(m_mode))
            return STG_E_ACCESSDENIED;
        return noteFailure(m_file->setStreamSize(m_id, m_chain, libNewSize));
    }

    HRESULT CopyTo(IStream &dest, std::uint64_t cb, std::uint64_t *pcbRead,
                   std::uint64_t *pcbWritten) override
    {
        // Chunks travel through a buffer without holding this file's lock while writing:
        // the destination may live in the same file.
        std::vector<std::uint8_t> buf(std::size_t(std::min<std::uint64_t>(cb, 1u << 20)));
        std::uint64_t read = 0, written = 0;
        HRESULT hr = S_OK;
        while (read < cb) {
            const std::uint32_t want =
                std::uint32_t(std::min<std::uint64_t>(cb - read, buf.size()));
            std::uint32_t got = 0;
            hr = Read(buf.data(), want, &got);
            if (FAILED(hr) || got == 0)
                break;
            read += got;
            std::uint32_t put = 0;
            hr = dest.Write(buf.data(), got, &put);
            written += put;
            if (FAILED(hr))
                break;
        }
        if (pcbRead)
            *pcbRead = read;
        if (pcbWritten)
            *pcbWritten = written;
        return hr;
    }

    HRESULT Commit(std::uint32_t) override
    {
        {
            std::lock_guard lock(m_file->mutex());
            if (m_replacedId != NOSTREAM) {
                // New content that a write failed to complete never replaces the old.
                if (FAILED(m_writeFailure))
                    return m_writeFailure;
                const HRESULT hr = finishReplacement();
                if (FAILED(hr))
                    return hr;
            }
        }
        return commitFile();
    }

    HRESULT Revert() override { return S_OK; }

    HRESULT Stat(STATSTG *pstatstg, std::uint32_t grfStatFlag) override
    {
        if (!pstatstg)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_file->mutex());
        return statElement(pstatstg, grfStatFlag);
    }

    HRESULT ReadAt(std::uint64_t offset, void *pv, std::size_t cb, std::size_t *pcbRead) override
    {
        std::size_t got = 0;
        const HRESULT hr = io(offset, pv, cb, &got, false, false);
        if (pcbRead)
            *pcbRead = got;
        return hr;
    }

    HRESULT WriteAt(std::uint64_t offset, const void *pv, std::size_t cb,
                    std::size_t *pcbWritten) override
    {
        std::size_t done = 0;
        const HRESULT hr = io(offset, const_cast<void *>(pv), cb, &done, true, false);
        if (pcbWritten)
            *pcbWritten = done;
        return hr;
    }

private:
    // Reads or writes at offset; the sequential calls move the seek pointer past the bytes.
    HRESULT io(std::uint64_t offset, void *pv, std::size_t cb, std::size_t *done, bool writing,
               bool advance)
    {
        *done = 0;
        if (!pv && cb > 0)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_file->mutex());
        if (!live())
            return STG_E_REVERTED;
        if (writing ? !canWrite(m_mode) : !canRead(m_mode))
            return STG_E_ACCESSDENIED;
        const HRESULT hr = writing ? m_file->writeStream(m_id, m_chain, offset, pv, cb, done)
                                   : m_file->readStream(m_id, m_chain, offset, pv, cb, done);
        if (advance)
            m_pos = offset + *done;
        return writing ? noteFailure(hr) : hr;
    }

    HRESULT noteFailure(HRESULT hr)
    {
        if (FAILED(hr) && SUCCEEDED(m_writeFailure))
            m_writeFailure = hr;
        return hr;
    }

    // Called with the lock held: the replacement takes the old stream's place, or goes
    // when a write to it failed.
    HRESULT finishReplacement()
    {
        if (m_replacedId == NOSTREAM)
            return S_OK;
        if (!live()) {
            m_file->releaseStream(m_replacedId, m_replacedGen);
            m_replacedId = NOSTREAM;
            return STG_E_REVERTED;
        }
        HRESULT hr = m_writeFailure;
        if (FAILED(hr)) {
            m_file->discardReplacement(m_id);
            m_file->releaseStream(m_replacedId, m_replacedGen);
        } else {
            hr = m_file->finishReplacement(m_parent, m_replacedId, m_replacedGen, m_id);
            if (FAILED(hr))
                return hr;
        }
        m_replacedId = NOSTREAM;
        return hr;
    }

    std::uint32_t m_parent = NOSTREAM;
    std::uint32_t m_replacedId = NOSTREAM;
    std::uint64_t m_replacedGen = 0;
    HRESULT m_writeFailure = S_OK;
    std::uint64_t m_pos = 0;
    StreamChain m_chain;
    std::size_t m_scratch = 0;
};

class StorageImpl final : public IStorage, private ElementHandle
{
public:
    StorageImpl(std::shared_ptr<CompoundFile> file, std::uint32_t id, std::uint32_t mode,
                std::u16string path = {})
        : ElementHandle(std::move(file), id, mode), m_path(std::move(path))
    {
    }

    HRESULT CreateStream(const std::u16string &name, std::uint32_t mode,
                         std::shared_ptr<IStream> &out) override
    {
        out.reset();
        std::uint32_t id = NOSTREAM;
        std::uint32_t replaced = NOSTREAM;
        HRESULT hr = createElement(name, mode, kTypeStream, id, &replaced);
        if (FAILED(hr))
            return hr;
        std::unique_lock lock(m_file->mutex());
        const std::uint64_t replacedGen =
            replaced == NOSTREAM ? 0 : m_file->entryGeneration(replaced);
        hr = openStreamLocked(id, mode, out, lock);
        if (replaced == NOSTREAM)
            return hr;
        if (FAILED(hr)) {
            if (!lock.owns_lock())
                lock.lock();
            m_file->discardReplacement(id);
            m_file->releaseStream(replaced, replacedGen);
            return hr;
        }
        static_cast<StreamImpl &>(*out).replaces(m_id, replaced, replacedGen);
        return S_OK;
    }

    HRESULT OpenStream(const std::u16string &name, std::uint32_t mode,
                       std::shared_ptr<IStream> &out) override
    {
        out.reset();
        std::uint32_t id = NOSTREAM;
        std::unique_lock<std::mutex> lock;
        HRESULT hr = findElement(name, mode, kTypeStream, id, lock);
        if (FAILED(hr))
            return hr;
        return openStreamLocked(id, mode, out, lock);
    }

    HRESULT CreateStorage(const std::u16string &name, std::uint32_t mode,
                          std::shared_ptr<IStorage> &out) override
    {
        out.reset();
        std::uint32_t id = NOSTREAM;
        HRESULT hr = createElement(name, mode, kTypeStorage, id);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_file->mutex());
        out = std::make_shared<StorageImpl>(m_file, id, mode);
        return S_OK;
    }

    HRESULT OpenStorage(const std::u16string &name, std::uint32_t mode,
                        std::shared_ptr<IStorage> &out) override
    {
        out.reset();
        std::uint32_t id = NOSTREAM;
        std::unique_lock<std::mutex> lock;
        HRESULT hr = findElement(name, mode, kTypeStorage, id, lock);
        if (FAILED(hr))
            return hr;
        out = std::make_shared<StorageImpl>(m_file, id, mode);
        return S_OK;
    }

    HRESULT DestroyElement(const std::u16string &name) override
    {
        std::lock_guard lock(m_file->mutex());
        HRESULT hr = checkWritable();
        if (FAILED(hr))
            return hr;
        const std::uint32_t id = m_file->findChild(m_id, name);
        if (id == NOSTREAM)
            return STG_E_FILENOTFOUND;
        return m_file->destroyEntry(m_id, id);
    }

    HRESULT RenameElement(const std::u16string &oldName, const std::u16string &newName) override
    {
        std::lock_guard lock(m_file->mutex());
        HRESULT hr = checkWritable();
        if (FAILED(hr))
            return hr;
        const std::uint32_t id = m_file->findChild(m_id, oldName);
        if (id == NOSTREAM)
            return STG_E_FILENOTFOUND;
        return m_file->renameEntry(m_id, id, newName);
    }

    HRESULT EnumElements(std::vector<STATSTG> &elements) override
    {
        elements.clear();
        std::lock_guard lock(m_file->mutex());
        if (!live())
            return STG_E_REVERTED;
        for (std::uint32_t id : m_file->children(m_id))
            elements.push_back(statEntry(*m_file, id, STATFLAG_DEFAULT));
        return S_OK;
    }

    HRESULT SetClass(const CLSID &clsid) override
    {
        std::lock_guard lock(m_file->mutex());
        const HRESULT hr = checkWritable();
        return FAILED(hr) ? hr : m_file->setClass(m_id, clsid);
    }

    HRESULT SetStateBits(std::uint32_t bits, std::uint32_t mask) override
    {
        std::lock_guard lock(m_file->mutex());
        const HRESULT hr = checkWritable();
        return FAILED(hr) ? hr : m_file->setStateBits(m_id, bits, mask);
    }

    HRESULT Stat(STATSTG *pstatstg, std::uint32_t grfStatFlag) override
    {
        if (!pstatstg)
            return STG_E_INVALIDPOINTER;
        std::lock_guard lock(m_file->mutex());
        const HRESULT hr = statElement(pstatstg, grfStatFlag);
        if (SUCCEEDED(hr) && m_id == 0) {
            // The root reports the file's own name and times.
            if (grfStatFlag != STATFLAG_NONAME && !m_path.empty())
                pstatstg->pwcsName = m_path;
            struct stat st;
            if (::fstat(m_file->fd(), &st) == 0) {
                pstatstg->mtime = timespecToFileTime(st.st_mtim);
                pstatstg->atime = timespecToFileTime(st.st_atim);
                pstatstg->ctime = timespecToFileTime(st.st_ctim);
            }
        }
        return hr;
    }

    HRESULT Commit(std::uint32_t) override { return commitFile(); }

    HRESULT Revert() override { return S_OK; }

private:
    HRESULT checkWritable() const
    {
        if (!live())
            return STG_E_REVERTED;
        return canWrite(m_mode) ? S_OK : STG_E_ACCESSDENIED;
    }

    // Looks a child of the given type up; leaves the lock held on success.
    HRESULT findElement(const std::u16string &name, std::uint32_t mode, std::uint8_t type,
                        std::uint32_t &id, std::unique_lock<std::mutex> &lock)
    {
        HRESULT hr = checkElementMode(mode, false);
        if (FAILED(hr))
            return hr;
        lock = std::unique_lock(m_file->mutex());
        if (!live())
            return STG_E_REVERTED;
        if (canWrite(mode) && !canWrite(m_mode))
            return STG_E_ACCESSDENIED;
        id = m_file->findChild(m_id, name);
        if (id == NOSTREAM || m_file->entry(id).type != type)
            return STG_E_FILENOTFOUND;
        return S_OK;
    }

    // A stream created over an existing stream is made as its replacement (see
    // CompoundFile::createReplacement); *replaced then names the old one, claimed.
    HRESULT createElement(const std::u16string &name, std::uint32_t mode, std::uint8_t type,
                          std::uint32_t &id, std::uint32_t *replaced = nullptr)
    {
        HRESULT hr = checkElementMode(mode, true);
        if (FAILED(hr))
            return hr;
        hr = checkElementName(name);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(m_file->mutex());
        hr = checkWritable();
        if (FAILED(hr))
            return hr;
        const std::uint32_t existing = m_file->findChild(m_id, name);
        if (existing != NOSTREAM) {
            if (!(mode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            // An element that is open elsewhere cannot be replaced.
            if (m_file->entry(existing).type == kTypeStream && !m_file->claimStream(existing))
                return STG_E_ACCESSDENIED;
            if (replaced && m_file->entry(existing).type == type) {
                hr = m_file->createReplacement(m_file->entry(existing).name, id);
                if (FAILED(hr)) {
                    m_file->releaseStream(existing, m_file->entryGeneration(existing));
                    return hr;
                }
                *replaced = existing;
                return S_OK;
            }
            m_file->releaseStream(existing, m_file->entryGeneration(existing));
            hr = m_file->destroyEntry(m_id, existing);
            if (FAILED(hr))
                return hr;
        }
        return m_file->createEntry(m_id, name, type, id);
    }

    // Called with the lock held; it is given up before a failed stream goes away, as the
    // stream's destructor takes it to release its claim.
    HRESULT openStreamLocked(std::uint32_t id, std::uint32_t mode, std::shared_ptr<IStream> &out,
                             std::unique_lock<std::mutex> &lock)
    {
        if (!m_file->isLive(id, m_file->entryGeneration(id)))
            return STG_E_REVERTED;
        if (!m_file->claimStream(id))
            return STG_E_ACCESSDENIED;
        auto stream = std::make_shared<StreamImpl>(m_file, id, mode);
        const HRESULT hr = stream->load();
        if (FAILED(hr)) {
            lock.unlock();
            return hr;
        }
        out = std::move(stream);
        return S_OK;
    }

    std::u16string m_path;
};

HRESULT lockFile(int fd, std::uint32_t mode)
{
    const std::uint32_t share = mode & kShareMask;
    const bool shared =
        share == STGM_SHARE_DENY_NONE || (share == STGM_SHARE_DENY_WRITE && !canWrite(mode));
    while (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        return errno == EWOULDBLOCK ? STG_E_SHAREVIOLATION : hresultFromErrno(errno, false);
    }
    return S_OK;
}

HRESULT openPath(const std::u16string &name, int flags, int &fd)
{
    if (name.empty() || name.find(u'\0') != std::u16string::npos)
        return STG_E_INVALIDNAME;
    const std::string path = pathFromUtf16(name);
    fd = orlix::openRegularFile(path.c_str(), flags);
    if (fd < 0) {
        const int err = errno;
        // A FIFO, a device or a directory is no compound file.
        if (err == EISDIR || err == ENXIO)
            return STG_E_ACCESSDENIED;
        if (err == ENOENT) {
            // A missing folder is a missing path, not a missing file.
            const auto slash = path.find_last_of('/');
            struct stat st;
            if (slash != std::string::npos && slash > 0 &&
                ::stat(path.substr(0, slash).c_str(), &st) != 0)
                return STG_E_PATHNOTFOUND;
        }
        return hresultFromErrno(err, (flags & O_ACCMODE) != O_RDONLY);
    }
    return S_OK;
}

HRESULT openRoot(const std::u16string &name, std::uint32_t mode, std::shared_ptr<IStorage> &out)
{
    HRESULT hr = checkMode(mode);
    if (FAILED(hr))
        return hr;
    if (mode & STGM_CREATE)
        return STG_E_INVALIDFLAG;
    int fd = -1;
    hr = openPath(name, canWrite(mode) ? O_RDWR : O_RDONLY, fd);
    if (FAILED(hr))
        return hr;
    hr = lockFile(fd, mode);
    if (FAILED(hr)) {
        ::close(fd);
        return hr;
    }
    std::shared_ptr<CompoundFile> file;
    hr = CompoundFile::open(fd, canWrite(mode), file);
    if (FAILED(hr))
        return hr;
    out = std::make_shared<StorageImpl>(std::move(file), 0, mode, name);
    return S_OK;
}

// A new compound file on an open descriptor, which it takes over (closed on
// failure). Locks before truncating: a file another process holds stays
// untouched.
HRESULT createOnDescriptor(int fd, const std::u16string &name, std::uint32_t mode,
                           unsigned sectorShift, std::shared_ptr<IStorage> &out)
{
    HRESULT hr = lockFile(fd, mode);
    if (SUCCEEDED(hr) && ::ftruncate(fd, 0) != 0)
        hr = hresultFromErrno(errno, true);
    if (FAILED(hr)) {
        ::close(fd);
        return hr;
    }
    std::shared_ptr<CompoundFile> file;
    hr = CompoundFile::create(fd, sectorShift, file);
    if (FAILED(hr))
        return hr;
    out = std::make_shared<StorageImpl>(std::move(file), 0, mode, name);
    return S_OK;
}

HRESULT createRoot(const std::u16string &name, std::uint32_t mode, unsigned sectorShift,
                   std::shared_ptr<IStorage> &out)
{
    HRESULT hr = checkMode(mode);
    if (FAILED(hr))
        return hr;
    if (!canWrite(mode))
        return STG_E_INVALIDFLAG;
    int fd = -1;
    hr = openPath(name, O_RDWR | O_CREAT | ((mode & STGM_CREATE) ? 0 : O_EXCL), fd);
    if (FAILED(hr))
        return hr;
    return createOnDescriptor(fd, name, mode, sectorShift, out);
}

} // namespace

HRESULT StgCreateStorageEx(const std::u16string &pwcsName, std::uint32_t grfMode,
                           std::uint32_t stgfmt, std::uint32_t, const STGOPTIONS *pStgOptions,
                           const void *, const IID &riid, std::shared_ptr<IStorage> &ppObjectOpen)
{
    ppObjectOpen.reset();
    if (!(riid == IID_IStorage))
        return E_NOINTERFACE;
    if (stgfmt != STGFMT_DOCFILE && stgfmt != STGFMT_STORAGE)
        return STG_E_INVALIDPARAMETER;
    if (pStgOptions && pStgOptions->ulSectorSize != 512 && pStgOptions->ulSectorSize != 4096)
        return STG_E_INVALIDPARAMETER;
    // New files are always version 4 (4096-byte sectors).
    return createRoot(pwcsName, grfMode, 12, ppObjectOpen);
}

HRESULT StgOpenStorageEx(const std::u16string &pwcsName, std::uint32_t grfMode,
                         std::uint32_t stgfmt, std::uint32_t, const STGOPTIONS *, const void *,
                         const IID &riid, std::shared_ptr<IStorage> &ppObjectOpen)
{
    ppObjectOpen.reset();
    if (!(riid == IID_IStorage))
        return E_NOINTERFACE;
    if (stgfmt != STGFMT_DOCFILE && stgfmt != STGFMT_STORAGE && stgfmt != STGFMT_ANY)
        return STG_E_INVALIDPARAMETER;
    return openRoot(pwcsName, grfMode, ppObjectOpen);
}

HRESULT StgOpenStorage(const std::u16string &pwcsName, IStorage *pstgPriority,
                       std::uint32_t grfMode, const void *snbExclude, std::uint32_t reserved,
                       std::shared_ptr<IStorage> &ppstgOpen)
{
    ppstgOpen.reset();
    if (pstgPriority || snbExclude || reserved != 0)
        return STG_E_INVALIDPARAMETER;
    return openRoot(pwcsName, grfMode, ppstgOpen);
}

HRESULT StgCreateDocfile(const std::u16string &pwcsName, std::uint32_t grfMode,
                         std::uint32_t reserved, std::shared_ptr<IStorage> &ppstgOpen)
{
    ppstgOpen.reset();
    if (reserved != 0)
        return STG_E_INVALIDPARAMETER;
    return createRoot(pwcsName, grfMode, 12, ppstgOpen);
}

HRESULT StgIsStorageFile(const std::u16string &pwcsName)
{
    int fd = -1;
    HRESULT hr = openPath(pwcsName, O_RDONLY, fd);
    if (FAILED(hr))
        return hr;
    std::uint8_t sig[8] = {};
    const ssize_t n = ::pread(fd, sig, sizeof sig, 0);
    ::close(fd);
    static constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return n == 8 && std::memcmp(sig, kSignature, 8) == 0 ? S_OK : S_FALSE;
}

HRESULT GetClassFile(const std::u16string &szFilename, CLSID *pclsid)
{
    if (!pclsid)
        return E_INVALIDARG;
    int fd = -1;
    HRESULT hr = openPath(szFilename, O_RDONLY, fd);
    if (FAILED(hr))
        return hr;
    hr = CompoundFile::readRootClass(fd, pclsid);
    ::close(fd);
    return hr == STG_E_FILEALREADYEXISTS ? kNotAStorageClass : hr;
}

namespace orlix::storage {

HRESULT openStorageOnDescriptor(int fd, std::uint32_t grfMode, std::shared_ptr<IStorage> &out)
{
    out.reset();
    HRESULT hr = checkMode(grfMode);
    if (FAILED(hr))
        return hr;
    if (grfMode & STGM_CREATE)
        return STG_E_INVALIDFLAG;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return hresultFromErrno(errno, false);
    hr = lockFile(own, grfMode);
    if (FAILED(hr)) {
        ::close(own);
        return hr;
    }
    std::shared_ptr<CompoundFile> file;
    hr = CompoundFile::open(own, canWrite(grfMode), file);
    if (FAILED(hr))
        return hr;
    out = std::make_shared<StorageImpl>(std::move(file), 0, grfMode);
    return S_OK;
}

HRESULT createStorageOnFile(int fd, const std::string &name, std::shared_ptr<IStorage> &out)
{
    out.reset();
    return createOnDescriptor(fd, utf16FromPath(name), STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 12,
                              out);
}

HRESULT createStorageWithSectorSize(const std::u16string &name, std::uint32_t grfMode,
                                    std::uint32_t sectorSize, std::shared_ptr<IStorage> &out)
{
    out.reset();
    if (sectorSize != 512 && sectorSize != 4096)
        return STG_E_INVALIDPARAMETER;
    return createRoot(name, grfMode, sectorSize == 512 ? 9 : 12, out);
}

std::string pathFromUtf16(const std::u16string &name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 &&
            name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string utf16FromPath(const std::string &path)
{
    std::u16string out;
    out.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        const auto b = std::uint8_t(path[i]);
        std::uint32_t c = 0xFFFD;
        std::size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > path.size()) {
                len = 1;
            } else {
                c = b & (0x7F >> len);
                for (std::size_t k = 1; k < len; ++k) {
                    const auto cb = std::uint8_t(path[i + k]);
                    if ((cb & 0xC0) != 0x80) {
                        c = 0xFFFD;
                        len = 1;
                        break;
                    }
                    c = (c << 6) | (cb & 0x3F);
                }
            }
        }
        if (c >= 0x10000 && c <= 0x10FFFF) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c > 0x10FFFF ? 0xFFFD : c);
        }
        i += len;
    }
    return out;
}

std::uint64_t fileTimeTicks(const FILETIME &ft)
{
    return (std::uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME fileTimeFromTicks(std::uint64_t ticks)
{
    return FILETIME{std::uint32_t(ticks), std::uint32_t(ticks >> 32)};
}

} // namespace orlix::storage
