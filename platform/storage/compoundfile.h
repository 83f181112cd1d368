#pragma once
// The compound-file engine behind the IStorage/IStream handles: header, FAT, DIFAT,
// mini FAT and mini stream, and the directory, read and written through one file
// descriptor. Changes are copy-on-write: every changed directory, FAT, mini FAT and DIFAT
// sector goes to a sector the committed state does not use, so the committed state stays
// whole on disk while a change is made. commit() switches to the new state: fdatasync,
// one write of the header, fdatasync; only then are the committed state's old sectors
// reused. A file cut at any write is therefore the last committed state or the new one.
// Every mutating call leaves a complete new state on disk (only its header is held back
// until commit); when a call fails, the in-memory state is read back from that last
// complete state, so nothing half-done stays referenced.
// Bytes written inside a stream's present size go to its sectors in place.
// Callers hold mutex() around every call.

#include "platform/base/guid.h"
#include "platform/base/hresult.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orlix::storage {

constexpr std::uint32_t MAXREGSECT = 0xFFFFFFFA;
constexpr std::uint32_t DIFSECT = 0xFFFFFFFC;
constexpr std::uint32_t FATSECT = 0xFFFFFFFD;
constexpr std::uint32_t ENDOFCHAIN = 0xFFFFFFFE;
constexpr std::uint32_t FREESECT = 0xFFFFFFFF;
constexpr std::uint32_t NOSTREAM = 0xFFFFFFFF;

constexpr std::uint8_t kTypeUnused = 0;
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;

constexpr std::uint32_t kMiniStreamCutoff = 4096;
constexpr std::uint32_t kMiniSectorSize = 64;
constexpr std::uint32_t kDirEntrySize = 128;
constexpr std::size_t kMaxNameLength = 31;

// Test hook: the process kills itself with SIGKILL right after its n-th write to any
// compound file from now on (0 turns the hook off). Lets tests cut a file after every write.
void killAtWriteForTesting(std::uint64_t n);
// Test hook: the n-th write to any compound file from now on fails as on a full disk, and
// the writes after it succeed again (0 turns the hook off). Lets tests fail one write of a
// save and see that the failure is not lost.
void failAtWriteForTesting(std::uint64_t n);

// Maps an errno value to the storage result Windows gives for the like failure.
HRESULT hresultFromErrno(int err, bool writing);

// Compound-file upper-casing of one UTF-16 code unit, and the sibling order of names:
// shorter names first, then code unit by code unit after upper-casing.
char16_t upperCaseUnit(char16_t c);
int compareNames(const std::u16string &a, const std::u16string &b);
bool namesEqual(const std::u16string &a, const std::u16string &b);
// S_OK, or STG_E_INVALIDNAME for an empty or too long name or one holding / \ : !
HRESULT checkElementName(const std::u16string &name);

struct DirEntry
{
    std::u16string name;
    std::uint8_t type = kTypeUnused;
    std::uint8_t color = 1;
    std::uint32_t left = NOSTREAM;
    std::uint32_t right = NOSTREAM;
    std::uint32_t child = NOSTREAM;
    CLSID clsid;
    std::uint32_t stateBits = 0;
    std::uint64_t ctime = 0;
    std::uint64_t mtime = 0;
    std::uint32_t start = ENDOFCHAIN;
    std::uint64_t size = 0;
};

// The sector chain of one open stream, as an array so that any offset costs one lookup.
// Regular chains are followed lazily: units holds the first links, and grows (in doubling
// steps) as reads, writes and seeks reach further.
struct StreamChain
{
    std::vector<std::uint32_t> units; // regular sectors, or mini sectors when mini is set
    bool mini = false;
    std::uint64_t generation = ~std::uint64_t(0);
    std::uint64_t total = 0;          // units the stream's size needs
    std::uint32_t start = ENDOFCHAIN; // first unit, while units is empty
    std::vector<std::uint64_t> seen;  // bitmap of the sectors in units: a revisit is a loop
    std::uint32_t owner = NOSTREAM;   // directory entry the chain belongs to
};

// A set of sector numbers: a bitmap for lookups and a list for clearing.
class SectorSet
{
public:
    bool contains(std::uint32_t s) const
    {
        return s / 64 < m_bits.size() && (m_bits[s / 64] >> (s % 64) & 1) != 0;
    }
    void insert(std::uint32_t s)
    {
        if (s / 64 >= m_bits.size())
            m_bits.resize(std::size_t(s / 64) + 1, 0);
        if (!contains(s)) {
            m_bits[s / 64] |= std::uint64_t(1) << (s % 64);
            m_list.push_back(s);
        }
    }
    const std::vector<std::uint32_t> &members() const { return m_list; }
    void clear()
    {
        for (std::uint32_t s : m_list)
            m_bits[s / 64] = 0;
        m_list.clear();
    }

private:
    std::vector<std::uint64_t> m_bits;
    std::vector<std::uint32_t> m_list;
};

class CompoundFile
{
public:
    // Takes ownership of fd. open() reads an existing file; create() writes a new empty one
    // with the given sector shift (9 or 12) over whatever fd holds.
    static HRESULT open(int fd, bool writable, std::shared_ptr<CompoundFile> &out);
    static HRESULT create(int fd, unsigned sectorShift, std::shared_ptr<CompoundFile> &out);
    // Reads only the header and the root entry: the root's class id.
    static HRESULT readRootClass(int fd, CLSID *clsid);
    ~CompoundFile();
    CompoundFile(const CompoundFile &) = delete;
    CompoundFile &operator=(const CompoundFile &) = delete;

    std::mutex &mutex() { return m_mutex; }
    bool writable() const { return m_writable; }
    int fd() const { return m_fd; }
    unsigned sectorShift() const { return m_s.sectorShift; }

    // Directory
    bool isLive(std::uint32_t id, std::uint64_t generation) const;
    std::uint64_t entryGeneration(std::uint32_t id) const { return m_entryGen[id]; }
    const DirEntry &entry(std::uint32_t id) const { return m_s.dir[id]; }
    std::uint64_t streamSize(std::uint32_t id) const;
    const std::vector<std::uint32_t> &children(std::uint32_t storageId) const;
    std::uint32_t findChild(std::uint32_t storageId, const std::u16string &name) const;
    HRESULT createEntry(std::uint32_t parent, const std::u16string &name, std::uint8_t type,
                        std::uint32_t &id);
    HRESULT destroyEntry(std::uint32_t parent, std::uint32_t id);
    // Replacing a stream (creation over an existing one): the new content goes to a
    // directory entry outside the tree, which takes the old entry's place in the tree only
    // by finishReplacement(); until then the old content stays as it is.
    HRESULT createReplacement(std::u16string name, std::uint32_t &id);
    HRESULT finishReplacement(std::uint32_t parent, std::uint32_t oldId,
                              std::uint64_t oldGeneration, std::uint32_t newId);
    HRESULT discardReplacement(std::uint32_t newId);
    HRESULT renameEntry(std::uint32_t parent, std::uint32_t id, const std::u16string &name);
    HRESULT setClass(std::uint32_t id, const CLSID &clsid);
    HRESULT setStateBits(std::uint32_t id, std::uint32_t bits, std::uint32_t mask);

    // Streams that are open may not be opened a second time.
    bool claimStream(std::uint32_t id);
    void releaseStream(std::uint32_t id, std::uint64_t generation);

    // Stream contents
    HRESULT readStream(std::uint32_t id, StreamChain &chain, std::uint64_t offset, void *buf,
                       std::size_t len, std::size_t *done);
    HRESULT writeStream(std::uint32_t id, StreamChain &chain, std::uint64_t offset, const void *buf,
                        std::size_t len, std::size_t *done);
    HRESULT setStreamSize(std::uint32_t id, StreamChain &chain, std::uint64_t size);

    // Makes the state of the last successful change the committed one (see above), and
    // flushes the file to the disk.
    HRESULT commit();

private:
    struct State
    {
        unsigned sectorShift = 12;
        std::uint16_t majorVersion = 4;
        std::uint16_t minorVersion = 0x3E;
        std::uint32_t dirStart = ENDOFCHAIN;
        std::uint32_t miniFatStart = ENDOFCHAIN;
        std::uint32_t difatStart = ENDOFCHAIN;
        std::uint32_t transactionSignature = 0;
        // FAT sector k's entries once read (null until then): the FAT is read on demand.
        std::vector<std::unique_ptr<std::uint32_t[]>> fat;
        std::vector<std::uint32_t> fatSectors; // where FAT sector k lies
        std::vector<std::uint32_t> difatChain; // DIFAT sectors beyond the header
        std::vector<std::uint32_t> miniFat;
        std::vector<std::uint32_t> miniFatChain;
        std::vector<std::uint32_t> miniChain; // sectors of the mini stream
        std::vector<std::uint32_t> dirChain;
        std::vector<DirEntry> dir;
        std::vector<std::vector<std::uint32_t>> children; // per storage, sibling order
        std::uint64_t fileSize = 0;                       // bytes written or reserved
        std::uint64_t neededSize = 0;                     // bytes the allocated sectors need
    };

    explicit CompoundFile(int fd, bool writable);
    // From the given header, or from the file's own when header is null.
    HRESULT loadState(State &s, const std::uint8_t *header = nullptr) const;
    HRESULT reload();
    // Claims the sectors of the tables, the directory and the mini stream.
    HRESULT claimTables();
    template <class F> HRESULT mutate(F &&f);

    std::uint32_t sectorSize() const { return 1u << m_s.sectorShift; }
    std::uint32_t entriesPerSector() const { return sectorSize() / 4; }
    std::uint64_t sectorOffset(std::uint32_t sector) const
    {
        return (std::uint64_t(sector) + 1) << m_s.sectorShift;
    }
    std::uint32_t rangeLockSector() const;

    // Raw I/O
    HRESULT readAt(std::uint64_t offset, void *buf, std::size_t len) const;
    HRESULT writeAt(std::uint64_t offset, const void *buf, std::size_t len);
    HRESULT streamIo(StreamChain &chain, std::uint64_t offset, void *buf, std::size_t len,
                     bool writing);
    HRESULT resizeStream(std::uint32_t id, StreamChain &chain, std::uint64_t size);
    HRESULT countFreeSectors(std::uint64_t &count);
    HRESULT ensureChain(std::uint32_t id, StreamChain &chain);
    HRESULT buildChain(std::uint32_t id, StreamChain &chain);
    // Claims a sector for a chain's owner: a sector claimed by another owner is cross-linked.
    bool claimSector(std::uint32_t sector, std::uint32_t owner);
    bool claimMiniSector(std::uint32_t sector, std::uint32_t owner);
    // Follows the chain until it holds want units (or all it has), in doubling steps.
    HRESULT extendChain(StreamChain &chain, std::uint64_t want);

    // The FAT, read a sector at a time as its entries are first used.
    std::uint64_t fatEntries() const { return std::uint64_t(m_s.fat.size()) * entriesPerSector(); }
    HRESULT loadFatSector(State &s, std::uint32_t k) const;
    HRESULT fatEntry(State &s, std::uint32_t index, std::uint32_t &value) const;

    // Allocation
    HRESULT setFat(std::uint32_t index, std::uint32_t value);
    void setMiniFat(std::uint32_t index, std::uint32_t value);
    HRESULT growFat();
    HRESULT allocSector(std::uint32_t &sector);
    HRESULT takeSector(std::uint32_t sector);
    // A sector free again: found by the next allocation even when it lies behind the hint.
    void releaseSector(std::uint32_t sector);
    HRESULT appendSector(std::vector<std::uint32_t> &chain, std::uint32_t &start);
    HRESULT allocMiniSector(std::uint32_t &sector);
    HRESULT resizeChain(StreamChain &chain, std::uint32_t &start, std::uint64_t units);
    void freeChainLater(const StreamChain &chain, std::size_t keep);
    // A sector (or mini sector) the in-memory tables no longer use: kept out of allocation
    // while a state on disk may still refer to it.
    void holdFreed(std::uint32_t sector);
    void holdFreedMini(std::uint32_t sector);
    bool held(std::uint32_t sector) const
    {
        return m_holdSwitch.contains(sector) || m_holdMutate.contains(sector);
    }
    // Moves every changed metadata sector that a state on disk uses to a free sector.
    HRESULT relocateMetadata();
    // Sector k of a chain or table to a newly allocated sector. The allocation may grow the
    // FAT, which appends to fatSectors and difatChain: entries are named by index, never
    // held by reference across it.
    HRESULT moveChainSector(std::vector<std::uint32_t> &chain, std::uint32_t &start, std::size_t k);
    HRESULT moveTableSector(std::vector<std::uint32_t> &table, std::size_t k, std::uint32_t marker);
    void endMutation();
    HRESULT newDirEntry(std::uint32_t &id);
    void markEntry(std::uint32_t id);
    void rebuildTree(std::uint32_t storageId);
    void destroyTree(std::uint32_t id);

    // Writing metadata
    HRESULT flushMetadata();
    // Whether every sector past the file's written or reserved part was written by this
    // change or is a table sector that flushMetadata() writes.
    bool endIsWritten() const;
    // One sector's worth of FAT or mini FAT entries, written to the given sector.
    HRESULT writeTableSector(const std::uint32_t *entries, std::uint32_t sector);
    HRESULT writeDirSector(std::uint32_t k);
    HRESULT writeDifat();
    void buildHeader(std::uint8_t *h) const;

    std::mutex m_mutex;
    int m_fd = -1;
    bool m_writable = false;
    bool m_modified = false;
    bool m_synced = true;
    HRESULT m_broken = S_OK;
    State m_s;
    std::uint64_t m_generation = 0;
    std::vector<std::uint64_t> m_entryGen;
    std::set<std::uint32_t> m_openStreams;
    std::uint32_t m_freeHint = 0;
    std::set<std::uint32_t> m_freeBelowHint;
    std::uint32_t m_miniFreeHint = 0;
    std::set<std::uint32_t> m_dirtyFat, m_dirtyMiniFat, m_dirtyDir;
    bool m_dirtyDifat = false;
    bool m_dirtyHeader = false;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_pendingFat, m_pendingMiniFat;
    // Header of the last complete state, and whether it differs from the one on disk.
    std::vector<std::uint8_t> m_header;
    bool m_headerPending = false;
    // Sectors allocated since the last commit and since the current change began; freed
    // sectors held until the header switch (the committed state uses them) or until the
    // change ends (the last complete state uses them).
    SectorSet m_freshCommit, m_freshMutate, m_holdSwitch, m_holdMutate;
    // Sectors written past the file's reserved part since the current change began.
    SectorSet m_writtenMutate;
    SectorSet m_miniFreshCommit, m_miniHoldSwitch, m_miniHoldMutate;
    // Owner of each sector and mini sector once a chain has claimed it (entry id + 1, or
    // kMetaOwner for the file's own tables); 0 while unclaimed.
    std::vector<std::uint32_t> m_owner, m_miniOwner;
};

} // namespace orlix::storage
