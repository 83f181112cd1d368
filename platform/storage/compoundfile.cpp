/*
 * Reads and writes compound files (the sector-based format with a FAT, DIFAT, mini FAT and a
 * directory of red-black sibling trees) through a file descriptor that CompoundFile owns. open and
 * create build the in-memory State (header fields, FAT sectors read lazily, directory, mini FAT,
 * each storage's children), and stream bytes go through StreamChain objects whose links are
 * followed on demand and rebuilt whenever m_generation changes. Every change goes through mutate,
 * which runs the change and then flushMetadata: changed table and directory sectors not made
 * during this change move to new sectors, and sectors freed stay held while a state on disk may
 * read them. The new header is only built then; commit syncs, writes it and syncs again before
 * held sectors become reusable. A failed change reparses the last header built with reload, and a
 * failed reload marks the file broken.
 */
#include "platform/storage/compoundfile.h"

#include "platform/base/fdio.h"
#include "platform/base/lebytes.h"
#include "platform/storage/bytes_p.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <unordered_set>

namespace orlix::storage {

namespace {

// The first eight bytes of every compound file: loadState and readRootClass compare against them
// and buildHeader writes them back.
constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The header keeps this size even with 4096-byte sectors; create writes a whole zeroed sector, so
// the rest of the first sector is zero.
constexpr std::size_t kHeaderSize = 512;
// FAT sector locations stored in the header itself, from offset 76 to its end: 76 + 109 * 4 = 512.
// Any further ones live in the DIFAT chain.
constexpr std::size_t kHeaderDifatEntries = 109;
// Owner of the sectors of the file's own tables and of the mini stream.
constexpr std::uint32_t kMetaOwner = 0xFFFFFFFF;

// When nonzero, the writeAt that brings g_writes up to this count kills the process with SIGKILL
// right after its bytes are written; killAtWriteForTesting sets it and resets the counter.
std::atomic<std::uint64_t> g_killAtWrite{0};
std::atomic<std::uint64_t> g_writes{0};
// When nonzero, the writeAt whose count in g_writesBeforeFailure reaches this number fails as if
// the disk were full, without writing anything.
std::atomic<std::uint64_t> g_failAtWrite{0};
std::atomic<std::uint64_t> g_writesBeforeFailure{0};

// Rounds the quotient up: ceilDiv(4097, 4096) is 2 and ceilDiv(4096, 4096) is 1. b must not be 0.
std::uint64_t ceilDiv(std::uint64_t a, std::uint64_t b)
{
    return a / b + (a % b != 0);
}

// FILETIME ticks of the current time: 100 ns since 1601-01-01.
std::uint64_t nowTicks()
{
    using namespace std::chrono;
    // The system clock counted in 100 ns ticks since the Unix epoch.
    const auto since1970 =
        duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    // The constant moves the count from the Unix epoch to the one named above.
    return std::uint64_t(since1970) + 116444736000000000ull;
}

// The 16 bytes of a class id: three little-endian fields of 4, 2 and 2 bytes, then 8 bytes copied
// as they stand; putClsid writes the same layout.
CLSID readClsid(LeReader &r)
{
    CLSID id;
    id.Data1 = r.u32();
    id.Data2 = r.u16();
    id.Data3 = r.u16();
    r.bytes(id.Data4, 8);
    return id;
}

void putClsid(std::uint8_t *p, const CLSID &id)
{
    storeLE32(p, id.Data1);
    storeLE16(p + 4, id.Data2);
    storeLE16(p + 6, id.Data3);
    std::memcpy(p + 8, id.Data4, 8);
}

// The fields read here fill 128 bytes at the offsets that serializeEntry writes, so an entry read
// and written back keeps its layout. A reader past the end yields zeros and does not overrun the
// buffer.
DirEntry parseEntry(const std::uint8_t *p, bool version3)
{
    LeReader r(p, kDirEntrySize);
    DirEntry e;
    // The name field is 32 UTF-16 units (64 bytes); only the part before the first NUL, within the
    // stored length, becomes the name.
    char16_t units[32];
    for (char16_t &u : units)
        u = r.u16();
    const std::uint16_t nameBytes = r.u16();
    // The stored length counts the terminator; a damaged length is clamped to the field.
    std::size_t n = std::min<std::size_t>(nameBytes / 2, 32);
    // E.g. a stored length of 22 bytes allows 11 units; "Root Entry" is 10 units and then a NUL,
    // so len stops at 10.
    std::size_t len = 0;
    while (len < n && units[len] != 0)
        ++len;
    e.name.assign(units, len);
    e.type = r.u8();
    e.color = r.u8();
    e.left = r.u32();
    e.right = r.u32();
    e.child = r.u32();
    e.clsid = readClsid(r);
    e.stateBits = r.u32();
    e.ctime = r.u64();
    e.mtime = r.u64();
    e.start = r.u32();
    e.size = r.u64();
    // Version 3 writers may leave garbage in the high half of the size.
    if (version3)
        e.size &= 0xFFFFFFFFull;
    return e;
}

// The whole entry is zeroed first, so the unused name units and the NUL after the name are zero
// without writing them.
void serializeEntry(const DirEntry &e, std::uint8_t *p, bool version3)
{
    std::memset(p, 0, kDirEntrySize);
    if (e.type == kTypeUnused) {
        // Free entries are zero but for the three links.
        storeLE32(p + 68, NOSTREAM);
        storeLE32(p + 72, NOSTREAM);
        storeLE32(p + 76, NOSTREAM);
        return;
    }
    // A longer name is cut to kMaxNameLength units; checkElementName keeps such names from being
    // made here.
    const std::size_t n = std::min(e.name.size(), kMaxNameLength);
    for (std::size_t i = 0; i < n; ++i)
        storeLE16(p + 2 * i, e.name[i]);
    // The stored length is in bytes and counts the terminator: a 10-unit name stores 22.
    storeLE16(p + 64, std::uint16_t((n + 1) * 2));
    p[66] = e.type;
    p[67] = e.color;
    storeLE32(p + 68, e.left);
    storeLE32(p + 72, e.right);
    storeLE32(p + 76, e.child);
    putClsid(p + 80, e.clsid);
    storeLE32(p + 96, e.stateBits);
    storeLE64(p + 100, e.ctime);
    storeLE64(p + 108, e.mtime);
    storeLE32(p + 116, e.start);
    // Version 3 files have only the low 32 bits of the size; resizeStream refuses larger sizes for
    // them.
    storeLE64(p + 120, version3 ? (e.size & 0xFFFFFFFFull) : e.size);
}

// A short read is not an error here: got says how much came, and callers decide whether the rest
// may be zeros. Errors map as read faults.
HRESULT preadAll(int fd, std::uint64_t offset, void *buf, std::size_t len, std::size_t *got)
{
    return hresultFromErrno(readFullyAt(fd, offset, buf, len, *got), false);
}

// Follows a FAT-like chain from start, next(cur, link) giving each link. With count set,
// takes exactly count links (the chain may go on); otherwise follows it to ENDOFCHAIN.
// Every link must lie below bound and no link may repeat (a loop). Meant for the short
// chains read at open (directory, mini FAT, mini stream) and mini-stream chains.
template <class Next>
HRESULT walkChain(Next &&next, std::uint32_t start, std::uint64_t bound, const std::uint64_t *count,
                  std::vector<std::uint32_t> &out)
{
    // out is emptied even when the walk fails, so callers never see part of an older chain.
    out.clear();
    // Links must be distinct and below bound, so more than bound of them can only mean damage;
    // e.g. count 10 with bound 8 fails at once.
    if (count && *count > bound)
        return STG_E_DOCFILECORRUPT;
    std::unordered_set<std::uint32_t> seen;
    std::uint32_t cur = start;
    // With count, the loop ends on the number of links taken; without it, on ENDOFCHAIN.
    while (count ? out.size() < *count : cur != ENDOFCHAIN) {
        if (cur >= bound || !seen.insert(cur).second)
            return STG_E_DOCFILECORRUPT;
        out.push_back(cur);
        // Leaves before reading the next link: the link after the last counted unit is never read,
        // so damage beyond the stream's end is not met.
        if (count && out.size() == *count)
            break;
        // next writes the following link into cur itself; a failure to read it (e.g. a FAT sector
        // beyond the file) ends the walk with that error.
        const HRESULT hr = next(cur, cur);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

} // namespace

// n of 0 turns the hook off; any other n kills the process at the n-th write from now.
void killAtWriteForTesting(std::uint64_t n)
{
    g_writes = 0;
    g_killAtWrite = n;
}

void failAtWriteForTesting(std::uint64_t n)
{
    g_writesBeforeFailure = 0;
    g_failAtWrite = n;
}

// Maps errno values from reads and writes to storage error codes; an errno not listed becomes a
// read or write fault, as writing says. 0 maps to S_OK.
HRESULT hresultFromErrno(int err, bool writing)
{
    switch (err) {
    case 0:
        return S_OK;
    case ENOENT:
        return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return STG_E_ACCESSDENIED;
    case EROFS:
        return STG_E_DISKISWRITEPROTECTED;
    case EEXIST:
        return STG_E_FILEALREADYEXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE:
        return STG_E_TOOMANYOPENFILES;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case EWOULDBLOCK:
        return STG_E_SHAREVIOLATION;
    case EINVAL:
        return STG_E_INVALIDPARAMETER;
    default:
        return writing ? STG_E_WRITEFAULT : STG_E_READFAULT;
    }
}

// Upper-cases one UTF-16 unit over fixed ranges only, one unit at a time, with no locale: e.g. 'a'
// (0x61) becomes 0x41, and a unit outside every range is returned as it is.
char16_t upperCaseUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    // Below 0xE0, only a to z change, which the branch above handled.
    if (c < 0xE0)
        return c;
    // Latin-1 letters
    if (c <= 0xFE)
        return c == 0xF7 ? c : char16_t(c - 0x20);
    // The one Latin-1 lower-case letter whose upper case lies outside Latin-1.
    if (c == 0xFF)
        return 0x178;
    // Latin Extended-A: pairs of upper (even) and lower (odd) letters, shifted by one in
    // 0x139-0x148 and 0x179-0x17E.
    if (c >= 0x100 && c <= 0x17F) {
        // In the two shifted ranges the upper letter is odd and the lower one even; elsewhere in
        // this block the upper is even.
        const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // These four units are left as they are.
        if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
            return c;
        // E.g. 0x13A is even in a shifted range and becomes 0x139.
        if (shifted)
            return (c % 2 == 0) ? char16_t(c - 1) : c;
        // E.g. 0x101 is odd outside the shifted ranges and becomes 0x100; an even unit is already
        // upper case.
        return (c % 2 == 1) ? char16_t(c - 1) : c;
    }
    // Greek (accented vowels included) and Cyrillic
    if (c == 0x3AC)
        return 0x386;
    // 0x3AD to 0x3AF become 0x388 to 0x38A.
    if (c >= 0x3AD && c <= 0x3AF)
        return char16_t(c - 0x25);
    if (c == 0x3CC)
        return 0x38C;
    // 0x3CD becomes 0x38E and 0x3CE becomes 0x38F.
    if (c == 0x3CD || c == 0x3CE)
        return char16_t(c - 0x3F);
    // 0x3B1 to 0x3CB become 0x391 to 0x3AB; 0x3C2 is the one exception and has its own mapping
    // below.
    if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c == 0x3C2)
        return 0x3A3;
    // 0x430 to 0x44F become 0x410 to 0x42F.
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    // 0x450 to 0x45F become 0x400 to 0x40F.
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    // Full-width Latin
    if (c >= 0xFF41 && c <= 0xFF5A)
        return char16_t(c - 0x20);
    return c;
}

// Orders names first by length and only then unit by unit after upper-casing, so "Z" sorts before
// "AA" and "abc" equals "ABC". rebuildTree sorts siblings with this order and findChild matches
// names with it.
int compareNames(const std::u16string &a, const std::u16string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char16_t ua = upperCaseUnit(a[i]);
        const char16_t ub = upperCaseUnit(b[i]);
        if (ua != ub)
            return ua < ub ? -1 : 1;
    }
    return 0;
}

bool namesEqual(const std::u16string &a, const std::u16string &b)
{
    return compareNames(a, b) == 0;
}

// Rejects an empty or overlong name, and any name holding '/', '\', ':', '!' or a NUL unit.
HRESULT checkElementName(const std::u16string &name)
{
    if (name.empty() || name.size() > kMaxNameLength)
        return STG_E_INVALIDNAME;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0)
            return STG_E_INVALIDNAME;
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Opening

CompoundFile::CompoundFile(int fd, bool writable) : m_fd(fd), m_writable(writable) {}

// A writable file that is not broken commits whatever is pending or unsynced; commit's result is
// dropped here. The descriptor is closed in every case, since the object owns it.
CompoundFile::~CompoundFile()
{
    if (m_writable && SUCCEEDED(m_broken) && (m_headerPending || !m_synced))
        commit();
    ::close(m_fd);
}

// Order matters: loadState parses the disk's header, then the same 512 bytes are kept in m_header
// so that a later reload reparses exactly this state, then claimTables checks that no two tables
// share a sector.
HRESULT CompoundFile::open(int fd, bool writable, std::shared_ptr<CompoundFile> &out)
{
    std::shared_ptr<CompoundFile> file(new CompoundFile(fd, writable));
    HRESULT hr = file->loadState(file->m_s);
    if (FAILED(hr))
        return hr;
    file->m_header.resize(kHeaderSize);
    std::size_t got = 0;
    hr = preadAll(fd, 0, file->m_header.data(), kHeaderSize, &got);
    if (FAILED(hr))
        return hr;
    hr = file->claimTables();
    if (FAILED(hr))
        return hr;
    // Every entry starts at generation 0; handles carry the generation they saw, so isLive notices
    // a reused entry.
    file->m_entryGen.assign(file->m_s.dir.size(), 0);
    out = std::move(file);
    return S_OK;
}

// Makes a new file on fd: shift 12 gives version 4 with 4096-byte sectors, and any other shift is
// written as version 3.
HRESULT CompoundFile::create(int fd, unsigned sectorShift, std::shared_ptr<CompoundFile> &out)
{
    std::shared_ptr<CompoundFile> file(new CompoundFile(fd, true));
    State &s = file->m_s;
    s.sectorShift = sectorShift;
    s.majorVersion = sectorShift == 12 ? 4 : 3;
    const std::uint32_t ss = 1u << sectorShift;
    // Sector 0 holds the FAT, sector 1 the directory.
    s.fat.push_back(std::make_unique<std::uint32_t[]>(ss / 4));
    std::fill_n(s.fat[0].get(), ss / 4, FREESECT);
    s.fat[0][0] = FATSECT;
    s.fat[0][1] = ENDOFCHAIN;
    s.fatSectors = {0};
    s.dirChain = {1};
    s.dirStart = 1;
    s.dir.resize(ss / kDirEntrySize);
    DirEntry &root = s.dir[0];
    root.name = u"Root Entry";
    root.type = kTypeRoot;
    // Color 1 is black, the value rebuildTree gives every node not on the deepest level; the
    // root's start of ENDOFCHAIN means an empty mini stream.
    root.color = 1;
    root.start = ENDOFCHAIN;
    s.children.resize(s.dir.size());
    // fileSize 0 lets the writes below grow it. neededSize reaches the end of sector 1, which is
    // the header's sector and two more.
    s.fileSize = 0;
    s.neededSize = file->sectorOffset(2);
    file->m_entryGen.assign(s.dir.size(), 0);
    file->m_freeHint = 2;

    // The header sector is zero beyond its 512 bytes.
    std::vector<std::uint8_t> zero(ss, 0);
    // The header's sector is written as zeros first, so reads of the zero-filled part of the first
    // sector never run past the file.
    HRESULT hr = file->writeAt(0, zero.data(), zero.size());
    if (FAILED(hr))
        return hr;
    s.fileSize = ss;
    // Both sectors are new in this change and since the last commit, so relocateMetadata writes
    // them in place and holdFreed would let them go at once.
    for (std::uint32_t sector : {0u, 1u}) {
        file->m_freshMutate.insert(sector);
        file->m_freshCommit.insert(sector);
    }
    file->m_dirtyFat.insert(0);
    file->m_dirtyDir.insert(0);
    file->m_dirtyHeader = true;
    file->m_modified = true;
    // Writes the FAT and directory sectors and builds the header into m_header.
    hr = file->flushMetadata();
    if (FAILED(hr))
        return hr;
    // Nothing is committed yet: the first state goes straight in.
    hr = file->writeAt(0, file->m_header.data(), file->m_header.size());
    if (FAILED(hr))
        return hr;
    file->m_headerPending = false;
    file->m_freshCommit.clear();
    out = std::move(file);
    return S_OK;
}

// Reads only the header and the directory's first entry to get the root's class id, without
// loading any tables. As in loadState, a file without the signature reports
// STG_E_FILEALREADYEXISTS.
HRESULT CompoundFile::readRootClass(int fd, CLSID *clsid)
{
    std::uint8_t header[kHeaderSize];
    std::size_t got = 0;
    HRESULT hr = preadAll(fd, 0, header, sizeof header, &got);
    if (FAILED(hr))
        return hr;
    if (got < sizeof header || std::memcmp(header, kSignature, 8) != 0)
        return STG_E_FILEALREADYEXISTS;
    LeReader r(header, sizeof header);
    // Offset 26 holds the major version, 28 the byte order (skipped), 30 the sector shift.
    r.seek(26);
    const std::uint16_t major = r.u16();
    r.u16();
    const std::uint16_t shift = r.u16();
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return STG_E_INVALIDHEADER;
    r.seek(48);
    const std::uint32_t dirStart = r.u32();
    if (dirStart > MAXREGSECT)
        return STG_E_DOCFILECORRUPT;
    std::uint8_t entry[kDirEntrySize];
    // Sector n starts at (n + 1) << shift, after the header's slot: in a version 3 file, directory
    // sector 1 starts at byte 1024.
    hr = preadAll(fd, (std::uint64_t(dirStart) + 1) << shift, entry, sizeof entry, &got);
    if (FAILED(hr))
        return hr;
    if (got < sizeof entry)
        return STG_E_DOCFILECORRUPT;
    const DirEntry root = parseEntry(entry, major == 3);
    if (root.type != kTypeRoot)
        return STG_E_DOCFILECORRUPT;
    *clsid = root.clsid;
    return S_OK;
}

// Fills s from a header, either given (reload passes m_header) or read from the disk; s is reset
// first, and m_s is left alone, so a failed load does not touch the open state.
HRESULT CompoundFile::loadState(State &s, const std::uint8_t *given) const
{
    struct stat st;
    if (::fstat(m_fd, &st) != 0)
        return hresultFromErrno(errno, false);
    s = State{};
    s.fileSize = std::uint64_t(st.st_size);

    std::uint8_t header[kHeaderSize];
    // got starts at a full header so that a given header counts as complete.
    std::size_t got = kHeaderSize;
    HRESULT hr = S_OK;
    if (given)
        std::memcpy(header, given, kHeaderSize);
    else if (FAILED(hr = preadAll(m_fd, 0, header, sizeof header, &got)))
        return hr;
    // A file that does not start with the signature is not a compound file: Windows
    // reports such a file as one that already exists.
    if (got < 8 || std::memcmp(header, kSignature, 8) != 0)
        return STG_E_FILEALREADYEXISTS;
    // The signature matched but the header is cut short.
    if (got < sizeof header)
        return STG_E_INVALIDHEADER;

    LeReader r(header, sizeof header);
    r.seek(24);
    s.minorVersion = r.u16();
    s.majorVersion = r.u16();
    const std::uint16_t byteOrder = r.u16();
    const std::uint16_t sectorShift = r.u16();
    const std::uint16_t miniShift = r.u16();
    r.seek(44);
    const std::uint32_t numFat = r.u32();
    s.dirStart = r.u32();
    s.transactionSignature = r.u32();
    const std::uint32_t cutoff = r.u32();
    s.miniFatStart = r.u32();
    r.u32(); // number of mini FAT sectors: the chain decides
    s.difatStart = r.u32();
    const std::uint32_t numDifat = r.u32();
    std::uint32_t headerDifat[kHeaderDifatEntries];
    for (std::uint32_t &d : headerDifat)
        d = r.u32();
    if (!r.ok())
        return STG_E_INVALIDHEADER;
    // The byte-order mark, a mini sector shift of 6 (64-byte mini sectors) and the usual cutoff
    // are all required.
    if (byteOrder != 0xFFFE || miniShift != 6 || cutoff != kMiniStreamCutoff)
        return STG_E_INVALIDHEADER;
    if (!((s.majorVersion == 3 && sectorShift == 9) || (s.majorVersion == 4 && sectorShift == 12)))
        return STG_E_INVALIDHEADER;
    s.sectorShift = sectorShift;
    const std::uint32_t ss = 1u << sectorShift;
    const std::uint32_t eps = ss / 4;
    const bool v3 = s.majorVersion == 3;

    // Sectors that the file holds, the last one possibly cut short (read as zeros).
    std::uint64_t limit = s.fileSize > ss ? ceilDiv(s.fileSize - ss, ss) : 0;
    // Sector numbers are capped to the regular range, so every index fits in 32 bits.
    limit = std::min<std::uint64_t>(limit, std::uint64_t(MAXREGSECT) + 1);
    // E.g. version 3 with fileSize 1500: 988 bytes after the header make 2 sectors, one cut short,
    // and neededSize is 3 << 9 = 1536.
    s.neededSize = (limit + 1) << sectorShift;

    // FAT sector locations: 109 in the header, the rest in the DIFAT chain.
    if (numFat == 0 || numFat > limit)
        return STG_E_DOCFILECORRUPT;
    s.fatSectors.reserve(numFat);
    for (std::uint32_t i = 0; i < numFat && i < kHeaderDifatEntries; ++i)
        s.fatSectors.push_back(headerDifat[i]);
    std::vector<std::uint8_t> buf(ss);
    std::unordered_set<std::uint32_t> seenDifat;
    std::uint32_t next = s.difatStart;
    // Each DIFAT sector holds eps - 1 FAT sector locations and, in its last word, the next DIFAT
    // sector.
    while (s.fatSectors.size() < numFat) {
        // Every DIFAT sector must lie in the file, and a chain longer than the declared DIFAT and
        // FAT counts together is taken as damage.
        if (next >= limit || s.difatChain.size() > numDifat + std::uint64_t(numFat))
            return STG_E_DOCFILECORRUPT;
        if (!seenDifat.insert(next).second)
            return STG_E_DOCFILECORRUPT;
        s.difatChain.push_back(next);
        hr = readAt(sectorOffset(next), buf.data(), ss);
        if (FAILED(hr))
            return hr;
        LeReader d(buf.data(), ss);
        // E.g. with 512-byte sectors, eps is 128 and each DIFAT sector adds up to 127 FAT
        // locations.
        for (std::uint32_t i = 0; i + 1 < eps && s.fatSectors.size() < numFat; ++i)
            s.fatSectors.push_back(d.u32());
        d.seek(ss - 4);
        next = d.u32();
    }

    // The FAT sectors themselves are read when first used.
    for (std::uint32_t k = 0; k < numFat; ++k)
        if (s.fatSectors[k] >= limit)
            return STG_E_DOCFILECORRUPT;
    // The entries stay empty until loadFatSector reads them on first use.
    s.fat.resize(numFat);
    // A link must be a sector that both the file holds and the FAT describes.
    const std::uint64_t fatBound = std::min<std::uint64_t>(limit, std::uint64_t(numFat) * eps);
    // Reads FAT entries into the State being loaded, not m_s, so reload can fail without
    // disturbing the open state.
    auto fatNext = [&](std::uint32_t cur, std::uint32_t &link) { return fatEntry(s, cur, link); };

    // Directory
    hr = walkChain(fatNext, s.dirStart, fatBound, nullptr, s.dirChain);
    if (FAILED(hr))
        return hr;
    // A directory without a sector cannot hold the root entry.
    if (s.dirChain.empty())
        return STG_E_DOCFILECORRUPT;
    const std::uint32_t perSector = ss / kDirEntrySize;
    s.dir.reserve(s.dirChain.size() * perSector);
    for (std::uint32_t sector : s.dirChain) {
        hr = readAt(sectorOffset(sector), buf.data(), ss);
        if (FAILED(hr))
            return hr;
        for (std::uint32_t i = 0; i < perSector; ++i)
            s.dir.push_back(parseEntry(buf.data() + i * kDirEntrySize, v3));
    }
    if (s.dir[0].type != kTypeRoot)
        return STG_E_DOCFILECORRUPT;

    // Mini stream (the root's chain) and mini FAT
    const DirEntry &root = s.dir[0];
    // The mini stream is walked in whole sectors and only as far as its size needs: a root size of
    // 3000 with 512-byte sectors takes 6 links.
    if (root.size > 0) {
        const std::uint64_t units = ceilDiv(root.size, ss);
        hr = walkChain(fatNext, root.start, fatBound, &units, s.miniChain);
        if (FAILED(hr))
            return hr;
    }
    // A file without mini streams has no mini FAT, and its chain stays empty.
    if (s.miniFatStart != ENDOFCHAIN) {
        hr = walkChain(fatNext, s.miniFatStart, fatBound, nullptr, s.miniFatChain);
        if (FAILED(hr))
            return hr;
    }
    s.miniFat.reserve(s.miniFatChain.size() * eps);
    for (std::uint32_t sector : s.miniFatChain) {
        hr = readAt(sectorOffset(sector), buf.data(), ss);
        if (FAILED(hr))
            return hr;
        LeReader d(buf.data(), ss);
        for (std::uint32_t i = 0; i < eps; ++i)
            s.miniFat.push_back(d.u32());
    }

    // The tree: every entry reached once (a second visit is a cycle), each storage's
    // children collected in sibling order.
    s.children.assign(s.dir.size(), {});
    // Root is marked seen first, so a sibling or child link back to it counts as a cycle.
    std::vector<bool> seen(s.dir.size(), false);
    seen[0] = true;
    std::vector<std::uint32_t> storages{0};
    std::vector<std::uint32_t> stack;
    // A link is accepted only once, only within the directory, and only to a storage or stream; a
    // link to an unused or root entry fails the load.
    auto valid = [&](std::uint32_t id) {
        return id < s.dir.size() && !seen[id] &&
               (s.dir[id].type == kTypeStorage || s.dir[id].type == kTypeStream);
    };
    while (!storages.empty()) {
        const std::uint32_t storage = storages.back();
        storages.pop_back();
        std::uint32_t cur = s.dir[storage].child;
        stack.clear();
        // An in-order walk of each storage's sibling tree with an explicit stack, so deep or
        // damaged trees cannot overflow the call stack; children come out in tree order.
        while (cur != NOSTREAM || !stack.empty()) {
            while (cur != NOSTREAM) {
                if (!valid(cur))
                    return STG_E_DOCFILECORRUPT;
                seen[cur] = true;
                stack.push_back(cur);
                cur = s.dir[cur].left;
            }
            cur = stack.back();
            stack.pop_back();
            s.children[storage].push_back(cur);
            // Sub-storages are queued and walked after the current tree.
            if (s.dir[cur].type == kTypeStorage)
                storages.push_back(cur);
            cur = s.dir[cur].right;
        }
    }
    return S_OK;
}

// Marks every sector of the tables, the directory and the mini stream as owned by the file's
// metadata; streams later claim theirs with id + 1, so owner 0 means unclaimed.
HRESULT CompoundFile::claimTables()
{
    m_owner.clear();
    m_miniOwner.clear();
    auto claimAll = [&](const std::vector<std::uint32_t> &sectors) {
        for (std::uint32_t sector : sectors)
            if (!claimSector(sector, kMetaOwner))
                return false;
        return true;
    };
    // The tables and the directory may share no sector with each other or with a stream.
    if (!claimAll(m_s.fatSectors) || !claimAll(m_s.difatChain) || !claimAll(m_s.dirChain) ||
        !claimAll(m_s.miniFatChain) || !claimAll(m_s.miniChain))
        return STG_E_DOCFILECORRUPT;
    return S_OK;
}

// Grows the owner table at least twofold and claims an unclaimed sector; true when the sector is
// now, or already was, this owner's. A sector of another owner is cross-linked.
bool CompoundFile::claimSector(std::uint32_t sector, std::uint32_t owner)
{
    if (sector >= m_owner.size())
        m_owner.resize(std::max<std::size_t>(std::size_t(sector) + 1, m_owner.size() * 2), 0);
    std::uint32_t &o = m_owner[sector];
    if (o == 0)
        o = owner;
    return o == owner;
}

bool CompoundFile::claimMiniSector(std::uint32_t sector, std::uint32_t owner)
{
    if (sector >= m_miniOwner.size())
        m_miniOwner.resize(std::max<std::size_t>(std::size_t(sector) + 1, m_miniOwner.size() * 2),
                           0);
    std::uint32_t &o = m_miniOwner[sector];
    if (o == 0)
        o = owner;
    return o == owner;
}

// Reparses m_header, the last header built, which describes the last state whose sectors were all
// written. The bumped generation makes ensureChain rebuild every chain, and the hints restart from
// 0 since the reparsed tables may have free sectors below them.
HRESULT CompoundFile::reload()
{
    State fresh;
    HRESULT hr = loadState(fresh, m_header.data());
    if (FAILED(hr))
        return hr;
    m_s = std::move(fresh);
    hr = claimTables();
    if (FAILED(hr))
        return hr;
    // The generation table only grows, so an entry id past the reparsed directory keeps its count.
    if (m_entryGen.size() < m_s.dir.size())
        m_entryGen.resize(m_s.dir.size(), 0);
    // Streams whose entry vanished or is no longer a stream stop counting as open.
    for (auto it = m_openStreams.begin(); it != m_openStreams.end();) {
        if (*it >= m_s.dir.size() || m_s.dir[*it].type != kTypeStream)
            it = m_openStreams.erase(it);
        else
            ++it;
    }
    ++m_generation;
    m_freeHint = 0;
    m_freeBelowHint.clear();
    m_miniFreeHint = 0;
    return S_OK;
}

// The one path for changes: f changes the in-memory state, and flushMetadata writes it out as a
// new state beside the last one. On failure after anything changed, every dirty and pending set is
// dropped and the state is reparsed; if that fails too, m_broken makes every later mutate and
// commit fail with its error.
template <class F> HRESULT CompoundFile::mutate(F &&f)
{
    if (!m_writable)
        return STG_E_ACCESSDENIED;
    if (FAILED(m_broken))
        return m_broken;
    HRESULT hr = f();
    if (SUCCEEDED(hr))
        hr = flushMetadata();
    else if (!m_modified)
        return hr;
    // A failure here, or of f after it changed something, leaves memory ahead of the disk.
    if (FAILED(hr)) {
        // Forget the half-done change; the disk still holds the last consistent state.
        m_dirtyFat.clear();
        m_dirtyMiniFat.clear();
        m_dirtyDir.clear();
        m_dirtyDifat = m_dirtyHeader = false;
        m_pendingFat.clear();
        m_pendingMiniFat.clear();
        m_modified = false;
        // Sectors of the change are free again in the state read back; those it freed are
        // in use there.
        m_freshMutate.clear();
        m_writtenMutate.clear();
        m_holdMutate.clear();
        m_miniHoldMutate.clear();
        // Sectors taken by the change are free again in the reparsed tables and those it freed are
        // in use there, which is why the hold sets above were dropped.
        const HRESULT r = reload();
        if (FAILED(r))
            m_broken = r;
    }
    return hr;
}

// ---------------------------------------------------------------------------------------
// Raw I/O

std::uint32_t CompoundFile::rangeLockSector() const
{
    // The sector holding file offsets 0x7FFFFF00-0x7FFFFFFF is kept out of use.
    return std::uint32_t(0x7FFFFF00ull >> m_s.sectorShift) - 1;
}

// Bytes past the end of the file read as zeros only up to neededSize; a read beyond it means a
// chain points past the file's sectors.
HRESULT CompoundFile::readAt(std::uint64_t offset, void *buf, std::size_t len) const
{
    std::size_t got = 0;
    const HRESULT hr = preadAll(m_fd, offset, buf, len, &got);
    if (FAILED(hr))
        return hr;
    if (got < len) {
        // Past the end of the file: a last sector cut short, or sectors allocated but not
        // yet written, read as zeros.
        if (offset + len > m_s.neededSize)
            return STG_E_DOCFILECORRUPT;
        std::memset(static_cast<std::uint8_t *>(buf) + got, 0, len - got);
    }
    return S_OK;
}

// Every write clears m_synced, so the destructor knows a commit is needed.
HRESULT CompoundFile::writeAt(std::uint64_t offset, const void *buf, std::size_t len)
{
    m_synced = false;
    if (g_failAtWrite != 0 && ++g_writesBeforeFailure == g_failAtWrite)
        return hresultFromErrno(ENOSPC, true);
    if (const int err = writeFullyAt(m_fd, offset, buf, len))
        return hresultFromErrno(err, true);
    // Bytes written hold their blocks as a reservation would: the file's reserved part
    // grows with a write from within it; whole sectors written beyond it are noted, and
    // the gaps between them are reserved unless the change writes them too.
    if (offset <= m_s.fileSize) {
        // A write that starts at or before the end extends fileSize.
        m_s.fileSize = std::max(m_s.fileSize, offset + len);
    } else {
        const std::uint64_t ss = sectorSize();
        // Only whole sectors are noted: with 512-byte sectors, fileSize 1024 and a write of 1100
        // bytes at 2000, sectors 3 (bytes 2048 to 2559) and 4 (2560 to 3071) are noted, not the
        // partial ones.
        for (std::uint64_t at = ceilDiv(offset, ss) * ss; at + ss <= offset + len; at += ss)
            m_writtenMutate.insert(std::uint32_t((at >> m_s.sectorShift) - 1));
    }
    // The kill hook fires after the bytes are written, so a test sees a process killed between two
    // writes.
    if (g_killAtWrite != 0 && ++g_writes >= g_killAtWrite)
        ::kill(::getpid(), SIGKILL);
    return S_OK;
}

// A loaded sector is kept, in-memory changes included, so a FAT sector is read at most once per
// State.
HRESULT CompoundFile::loadFatSector(State &s, std::uint32_t k) const
{
    if (s.fat[k])
        return S_OK;
    const std::uint32_t ss = 1u << s.sectorShift;
    const std::uint32_t eps = ss / 4;
    // A FAT sector must lie among the sectors the file holds.
    if (s.fatSectors[k] >= (s.neededSize >> s.sectorShift) - 1)
        return STG_E_DOCFILECORRUPT;
    // The bound above is the count of sectors after the header that neededSize covers.
    std::vector<std::uint8_t> buf(ss);
    const HRESULT hr =
        readAt((std::uint64_t(s.fatSectors[k]) + 1) << s.sectorShift, buf.data(), ss);
    if (FAILED(hr))
        return hr;
    auto entries = std::make_unique<std::uint32_t[]>(eps);
    LeReader d(buf.data(), ss);
    for (std::uint32_t i = 0; i < eps; ++i)
        entries[i] = d.u32();
    s.fat[k] = std::move(entries);
    return S_OK;
}

// E.g. with 128 entries per sector, index 300 is slot 44 of FAT sector 2; an index beyond every
// FAT sector is damage.
HRESULT CompoundFile::fatEntry(State &s, std::uint32_t index, std::uint32_t &value) const
{
    const std::uint32_t eps = (1u << s.sectorShift) / 4;
    const std::uint32_t k = index / eps;
    if (k >= s.fat.size())
        return STG_E_DOCFILECORRUPT;
    const HRESULT hr = loadFatSector(s, k);
    if (FAILED(hr))
        return hr;
    value = s.fat[k][index % eps];
    return S_OK;
}

// Resets chain for entry id. Mini chains are short and walked and claimed whole here; a regular
// chain is only counted, and extendChain follows its links as they are needed.
HRESULT CompoundFile::buildChain(std::uint32_t id, StreamChain &chain)
{
    const DirEntry &e = m_s.dir[id];
    chain.owner = id;
    chain.units.clear();
    chain.seen.clear();
    chain.mini = e.size < kMiniStreamCutoff;
    chain.start = e.start;
    chain.total = 0;
    if (e.size == 0)
        return S_OK;
    if (chain.mini) {
        const std::uint64_t count = ceilDiv(e.size, kMiniSectorSize);
        // Mini sectors must lie inside the mini stream.
        const std::uint64_t limit = m_s.dir[0].size / kMiniSectorSize;
        const auto &table = m_s.miniFat;
        auto next = [&](std::uint32_t cur, std::uint32_t &link) {
            link = table[cur];
            return S_OK;
        };
        chain.total = count;
        // The bound also keeps table[cur] inside the mini FAT.
        const HRESULT hr = walkChain(next, e.start, std::min<std::uint64_t>(limit, table.size()),
                                     &count, chain.units);
        if (FAILED(hr))
            return hr;
        // Two streams sharing a mini sector fail here.
        for (std::uint32_t unit : chain.units)
            if (!claimMiniSector(unit, id + 1))
                return STG_E_DOCFILECORRUPT;
        return S_OK;
    }
    // A chain longer than the file has sectors must loop; the links are followed later.
    const std::uint64_t count = ceilDiv(e.size, sectorSize());
    const std::uint64_t limit = (m_s.neededSize >> m_s.sectorShift) - 1;
    // E.g. a 10 MB stream in a file of 1000 sectors of 512 bytes needs 20480 sectors and cannot be
    // whole.
    if (count > std::min(limit, fatEntries()))
        return STG_E_DOCFILECORRUPT;
    chain.total = count;
    return S_OK;
}

// Follows links until want units are known, want being capped at the chain's total; mini chains
// were walked whole by buildChain.
HRESULT CompoundFile::extendChain(StreamChain &chain, std::uint64_t want)
{
    want = std::min(want, chain.total);
    if (chain.mini || chain.units.size() >= want)
        return S_OK;
    // Doubling keeps the cost per unit constant for sequential access. Damage met beyond
    // the units asked for is left for the access that needs them, so that the same bytes
    // read alike whatever was read before.
    const std::uint64_t need = want;
    // E.g. 100 units known and 101 wanted: up to 200 are followed, but never past the total.
    want = std::min(chain.total, std::max<std::uint64_t>({want, chain.units.size() * 2, 64}));
    const std::uint64_t bound = std::min((m_s.neededSize >> m_s.sectorShift) - 1, fatEntries());
    // One bit per sector number: a bound of 1000 takes 16 words.
    const std::size_t words = std::size_t((bound + 63) / 64);
    if (chain.seen.size() < words)
        chain.seen.resize(words, 0);
    std::uint32_t cur = chain.start;
    // Resumes from the link after the last unit already known.
    if (!chain.units.empty()) {
        const HRESULT hr = fatEntry(m_s, chain.units.back(), cur);
        if (FAILED(hr))
            return hr;
    }
    chain.units.reserve(std::size_t(want));
    // Damage is reported only if it stops the units actually asked for.
    auto failed = [&](HRESULT hr) { return chain.units.size() >= need ? S_OK : hr; };
    while (chain.units.size() < want) {
        if (cur >= bound)
            return failed(STG_E_DOCFILECORRUPT);
        std::uint64_t &word = chain.seen[cur / 64];
        const std::uint64_t bit = std::uint64_t(1) << (cur % 64);
        if (word & bit)
            return failed(STG_E_DOCFILECORRUPT);
        // A sector another chain (or the file's tables) already holds is cross-linked.
        if (chain.owner != NOSTREAM && !claimSector(cur, chain.owner + 1))
            return failed(STG_E_DOCFILECORRUPT);
        // The sector's bit is set only after the claim, so a failed claim is met again on the next
        // access.
        word |= bit;
        chain.units.push_back(cur);
        // The link after the last unit wanted is not read, so damage there stays unmet.
        if (chain.units.size() < want) {
            const HRESULT hr = fatEntry(m_s, cur, cur);
            if (FAILED(hr))
                return failed(hr);
        }
    }
    return S_OK;
}

// A chain built in the current generation is current; a reload bumps m_generation, so every chain
// is rebuilt on its next use.
HRESULT CompoundFile::ensureChain(std::uint32_t id, StreamChain &chain)
{
    if (chain.generation == m_generation)
        return S_OK;
    const HRESULT hr = buildChain(id, chain);
    if (FAILED(hr))
        return hr;
    chain.generation = m_generation;
    return S_OK;
}

// Maps a range of the stream to file offsets unit by unit and joins units that lie back to back in
// the file into one read or write.
HRESULT CompoundFile::streamIo(StreamChain &chain, std::uint64_t offset, void *buf, std::size_t len,
                               bool writing)
{
    const std::uint64_t unit = chain.mini ? kMiniSectorSize : sectorSize();
    const HRESULT extended = extendChain(chain, ceilDiv(offset + len, unit));
    if (FAILED(extended))
        return extended;
    const std::uint64_t ss = sectorSize();
    // For a mini unit: its offset in the mini stream, then that stream's sector and the place
    // inside it. With 512-byte sectors, unit 10 is byte 640, i.e. byte 128 of mini-stream sector
    // 1.
    auto physical = [&](std::uint64_t index) -> std::uint64_t {
        // The sentinel marks a unit the chain or mini stream does not reach.
        if (index >= chain.units.size())
            return ~std::uint64_t(0);
        if (!chain.mini)
            return sectorOffset(chain.units[index]);
        const std::uint64_t pos = std::uint64_t(chain.units[index]) * kMiniSectorSize;
        const std::uint64_t sector = pos >> m_s.sectorShift;
        if (sector >= m_s.miniChain.size())
            return ~std::uint64_t(0);
        return sectorOffset(m_s.miniChain[sector]) + (pos & (ss - 1));
    };
    auto *p = static_cast<std::uint8_t *>(buf);
    std::uint64_t pos = offset;
    std::size_t left = len;
    while (left > 0) {
        std::uint64_t index = pos / unit;
        const std::uint64_t within = pos % unit;
        const std::uint64_t start = physical(index);
        if (start == ~std::uint64_t(0))
            return STG_E_DOCFILECORRUPT;
        // Gather the run of units that lie one after another in the file.
        std::size_t n = std::size_t(std::min<std::uint64_t>(left, unit - within));
        // The next unit continues the run when its file offset is exactly where the run ends.
        while (n < left && physical(index + 1) == start + within + n) {
            ++index;
            n += std::size_t(std::min<std::uint64_t>(left - n, unit));
        }
        const HRESULT hr = writing ? writeAt(start + within, p, n) : readAt(start + within, p, n);
        if (FAILED(hr))
            return hr;
        p += n;
        pos += n;
        left -= n;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------------------
// Directory queries

bool CompoundFile::isLive(std::uint32_t id, std::uint64_t generation) const
{
    // An id alone may name a reused entry; the generation says whether it is still the element the
    // caller saw.
    return id < m_s.dir.size() && m_entryGen[id] == generation && m_s.dir[id].type != kTypeUnused;
}

std::uint64_t CompoundFile::streamSize(std::uint32_t id) const
{
    return m_s.dir[id].size;
}

const std::vector<std::uint32_t> &CompoundFile::children(std::uint32_t storageId) const
{
    return m_s.children[storageId];
}

// A linear search, matching names case-insensitively by compareNames.
std::uint32_t CompoundFile::findChild(std::uint32_t storageId, const std::u16string &name) const
{
    for (std::uint32_t id : m_s.children[storageId])
        if (namesEqual(m_s.dir[id].name, name))
            return id;
    return NOSTREAM;
}

// At most one open handle per stream id; false when it is already open.
bool CompoundFile::claimStream(std::uint32_t id)
{
    return m_openStreams.insert(id).second;
}

// A handle of an older generation releases nothing, so it cannot free the claim of a newer element
// in the same entry.
void CompoundFile::releaseStream(std::uint32_t id, std::uint64_t generation)
{
    if (id < m_entryGen.size() && m_entryGen[id] == generation)
        m_openStreams.erase(id);
}

// ---------------------------------------------------------------------------------------
// Allocation

HRESULT CompoundFile::setFat(std::uint32_t index, std::uint32_t value)
{
    const std::uint32_t k = index / entriesPerSector();
    const HRESULT hr = loadFatSector(m_s, k);
    if (FAILED(hr))
        return hr;
    m_s.fat[k][index % entriesPerSector()] = value;
    m_dirtyFat.insert(k);
    m_modified = true;
    return S_OK;
}

// E.g. with 128 entries per sector, mini FAT entry 300 dirties mini FAT sector 2.
void CompoundFile::setMiniFat(std::uint32_t index, std::uint32_t value)
{
    m_s.miniFat[index] = value;
    m_dirtyMiniFat.insert(index / entriesPerSector());
    m_modified = true;
}

// Adds a FAT sector that describes the next eps sector numbers; the new sector, and a DIFAT sector
// when the list is full, are placed inside that new range.
HRESULT CompoundFile::growFat()
{
    const std::uint32_t eps = entriesPerSector();
    const std::uint64_t base = fatEntries();
    // The FAT may not describe sector numbers past the regular range.
    if (base + eps > std::uint64_t(MAXREGSECT) + 1)
        return STG_E_MEDIUMFULL;
    m_s.fat.push_back(std::make_unique<std::uint32_t[]>(eps));
    std::uint32_t *entries = m_s.fat.back().get();
    std::fill_n(entries, eps, FREESECT);
    const std::uint32_t lock = rangeLockSector();
    // The range-lock sector is marked as a chain end so that no allocation ever takes it.
    if (lock >= base && lock < base + eps)
        entries[lock - base] = ENDOFCHAIN;
    // Takes the first free sector of the new range, notes it as new, and extends neededSize to
    // cover it.
    auto takeFree = [&](std::uint32_t value) {
        for (std::uint64_t i = base; i < base + eps; ++i)
            if (entries[i - base] == FREESECT) {
                entries[i - base] = value;
                m_freshMutate.insert(std::uint32_t(i));
                m_freshCommit.insert(std::uint32_t(i));
                m_s.neededSize =
                    std::max(m_s.neededSize, sectorOffset(std::uint32_t(i)) + sectorSize());
                return std::uint32_t(i);
            }
        return FREESECT; // not reached: a new FAT sector has room for itself and a DIFAT sector
    };
    // The new FAT sector lies in the range it describes.
    m_s.fatSectors.push_back(takeFree(FATSECT));
    m_dirtyFat.insert(std::uint32_t(m_s.fatSectors.size() - 1));
    // The header lists 109 FAT sectors and each DIFAT sector eps - 1 more: with 512-byte sectors
    // and no DIFAT sector, the 110th FAT sector needs one.
    if (m_s.fatSectors.size() > kHeaderDifatEntries + m_s.difatChain.size() * (eps - 1)) {
        m_s.difatChain.push_back(takeFree(DIFSECT));
        m_s.difatStart = m_s.difatChain.front();
    }
    if (m_s.fatSectors.size() > kHeaderDifatEntries)
        m_dirtyDifat = true;
    m_dirtyHeader = true;
    m_modified = true;
    return S_OK;
}

// Only sectors below the hint are kept here; the forward search finds any other free sector
// anyway.
void CompoundFile::releaseSector(std::uint32_t sector)
{
    if (sector < m_freeHint)
        m_freeBelowHint.insert(sector);
}

// A new sector counts as fresh for this change and for this commit, so relocateMetadata writes
// tables into it in place and holdFreed can let it go early.
HRESULT CompoundFile::takeSector(std::uint32_t sector)
{
    m_freshMutate.insert(sector);
    m_freshCommit.insert(sector);
    const HRESULT hr = setFat(sector, ENDOFCHAIN);
    if (FAILED(hr))
        return hr;
    m_s.neededSize = std::max(m_s.neededSize, sectorOffset(sector) + sectorSize());
    return S_OK;
}

// Freed sectors below the hint are tried first, then a forward search from the hint, growing the
// FAT when it has no free entry left.
HRESULT CompoundFile::allocSector(std::uint32_t &sector)
{
    // Sectors freed behind the hint first: the search itself never goes back.
    while (!m_freeBelowHint.empty()) {
        const std::uint32_t i = *m_freeBelowHint.begin();
        m_freeBelowHint.erase(m_freeBelowHint.begin());
        std::uint32_t value = 0;
        const HRESULT hr = fatEntry(m_s, i, value);
        if (FAILED(hr))
            return hr;
        // A free entry is taken only when held(i) is false.
        if (value == FREESECT && !held(i)) {
            sector = i;
            return takeSector(i);
        }
    }
    for (;;) {
        // FAT sectors are read as the search reaches them; the hint keeps appends from
        // searching again what is known to be in use.
        const std::uint64_t entries = fatEntries();
        for (std::uint64_t i = m_freeHint; i < entries; ++i) {
            std::uint32_t value = 0;
            HRESULT hr = fatEntry(m_s, std::uint32_t(i), value);
            if (FAILED(hr))
                return hr;
            if (value != FREESECT || held(std::uint32_t(i)))
                continue;
            if (i > MAXREGSECT)
                return STG_E_MEDIUMFULL;
            m_freeHint = std::uint32_t(i + 1);
            sector = std::uint32_t(i);
            return takeSector(sector);
        }
        // Nothing free: the search resumes at the new FAT sector's range after it grows.
        m_freeHint = std::uint32_t(entries);
        const HRESULT hr = growFat();
        if (FAILED(hr))
            return hr;
    }
}

// The first sector becomes the chain's start; any other is linked from the chain's last sector.
HRESULT CompoundFile::appendSector(std::vector<std::uint32_t> &chain, std::uint32_t &start)
{
    std::uint32_t sector = 0;
    const HRESULT hr = allocSector(sector);
    if (FAILED(hr))
        return hr;
    if (chain.empty())
        start = sector;
    else if (const HRESULT linked = setFat(chain.back(), sector); FAILED(linked))
        return linked;
    chain.push_back(sector);
    return S_OK;
}

// Finds a free mini sector that neither hold set keeps; when none is left, the mini FAT grows by
// one sector of free entries and the search repeats.
HRESULT CompoundFile::allocMiniSector(std::uint32_t &sector)
{
    const std::uint32_t eps = entriesPerSector();
    for (;;) {
        std::size_t i = m_miniFreeHint;
        while (i < m_s.miniFat.size() &&
               (m_s.miniFat[i] != FREESECT || m_miniHoldSwitch.contains(std::uint32_t(i)) ||
                m_miniHoldMutate.contains(std::uint32_t(i))))
            ++i;
        if (i < m_s.miniFat.size()) {
            m_miniFreeHint = std::uint32_t(i + 1);
            sector = std::uint32_t(i);
            break;
        }
        m_miniFreeHint = std::uint32_t(m_s.miniFat.size());
        const HRESULT hr = appendSector(m_s.miniFatChain, m_s.miniFatStart);
        if (FAILED(hr))
            return hr;
        m_s.miniFat.resize(m_s.miniFat.size() + eps, FREESECT);
        m_dirtyMiniFat.insert(std::uint32_t(m_s.miniFatChain.size() - 1));
        m_dirtyHeader = true;
    }
    setMiniFat(sector, ENDOFCHAIN);
    m_miniFreshCommit.insert(sector);
    // The mini stream grows to hold the new mini sector.
    DirEntry &root = m_s.dir[0];
    // E.g. mini sector 20 needs 21 * 64 = 1344 bytes of mini stream, i.e. 3 sectors of 512 bytes.
    const std::uint64_t need = (std::uint64_t(sector) + 1) * kMiniSectorSize;
    while (std::uint64_t(m_s.miniChain.size()) * sectorSize() < need) {
        const HRESULT hr = appendSector(m_s.miniChain, root.start);
        if (FAILED(hr))
            return hr;
    }
    // The root's size only grows here, up to the end of the highest mini sector taken.
    if (root.size < need) {
        root.size = need;
        markEntry(0);
    }
    return S_OK;
}

// Shrinking only queues the freed units for flushMetadata; growing appends sectors or mini sectors
// one at a time.
HRESULT CompoundFile::resizeChain(StreamChain &chain, std::uint32_t &start, std::uint64_t units)
{
    if (units < chain.units.size()) {
        freeChainLater(chain, std::size_t(units));
        chain.units.resize(std::size_t(units));
        if (units == 0)
            start = ENDOFCHAIN;
        chain.total = units;
        chain.start = start;
        return S_OK;
    }
    // Grown geometrically: appending a little at a time must not copy the chain each time.
    if (chain.units.capacity() < units)
        chain.units.reserve(std::max(std::size_t(units), chain.units.capacity() * 2));
    while (chain.units.size() < units) {
        if (!chain.mini) {
            const HRESULT hr = appendSector(chain.units, start);
            if (FAILED(hr))
                return hr;
            continue;
        }
        std::uint32_t m = 0;
        const HRESULT hr = allocMiniSector(m);
        if (FAILED(hr))
            return hr;
        // The first unit becomes the chain's start; later ones are linked from the previous unit
        // in the mini FAT.
        if (chain.units.empty())
            start = m;
        else
            setMiniFat(chain.units.back(), m);
        chain.units.push_back(m);
    }
    chain.total = units;
    chain.start = start;
    return S_OK;
}

// Frees are applied in flushMetadata, not here: the last kept unit becomes the chain's end and
// every later unit is freed there.
void CompoundFile::freeChainLater(const StreamChain &chain, std::size_t keep)
{
    auto &pending = chain.mini ? m_pendingMiniFat : m_pendingFat;
    if (keep > 0 && keep <= chain.units.size())
        pending.emplace_back(chain.units[keep - 1], ENDOFCHAIN);
    for (std::size_t i = keep; i < chain.units.size(); ++i)
        pending.emplace_back(chain.units[i], FREESECT);
    m_modified = true;
}

// The first unused entry after the root is reused; otherwise the directory grows by one sector of
// entries and the first of them is returned.
HRESULT CompoundFile::newDirEntry(std::uint32_t &id)
{
    for (std::size_t i = 1; i < m_s.dir.size(); ++i)
        if (m_s.dir[i].type == kTypeUnused) {
            id = std::uint32_t(i);
            return S_OK;
        }
    const HRESULT hr = appendSector(m_s.dirChain, m_s.dirStart);
    if (FAILED(hr))
        return hr;
    id = std::uint32_t(m_s.dir.size());
    const std::size_t grown = m_s.dir.size() + sectorSize() / kDirEntrySize;
    m_s.dir.resize(grown);
    m_s.children.resize(grown);
    m_entryGen.resize(grown, 0);
    m_dirtyDir.insert(std::uint32_t(m_s.dirChain.size() - 1));
    m_dirtyHeader = true;
    return S_OK;
}

// Dirties the directory sector holding entry id.
void CompoundFile::markEntry(std::uint32_t id)
{
    m_dirtyDir.insert(id / (sectorSize() / kDirEntrySize));
    m_modified = true;
}

// Sorts the siblings by compareNames and builds a balanced tree from the middle outward. E.g. with
// 5 siblings A to E the height is 3: C is the root, B and E its children, and A and D on depth 2
// are red. A single sibling stays black.
void CompoundFile::rebuildTree(std::uint32_t storageId)
{
    auto &kids = m_s.children[storageId];
    std::stable_sort(kids.begin(), kids.end(), [&](std::uint32_t a, std::uint32_t b) {
        return compareNames(m_s.dir[a].name, m_s.dir[b].name) < 0;
    });
    // A balanced tree built from the middle outwards has all its empty links on the last
    // two levels; with the deepest level red and all others black it is a valid red-black
    // tree.
    std::size_t height = 0;
    // height is the smallest h with 2^h greater than the count: 5 siblings give 3, 1 gives 1.
    while ((std::size_t(1) << height) <= kids.size())
        ++height;
    struct Builder
    {
        CompoundFile &f;
        const std::vector<std::uint32_t> &kids;
        std::size_t height;
        std::uint32_t build(std::size_t lo, std::size_t hi, std::size_t depth)
        {
            if (lo >= hi)
                return NOSTREAM;
            const std::size_t mid = lo + (hi - lo) / 2;
            const std::uint32_t id = kids[mid];
            DirEntry &e = f.m_s.dir[id];
            e.left = build(lo, mid, depth + 1);
            e.right = build(mid + 1, hi, depth + 1);
            e.color = (height > 1 && depth == height - 1) ? 0 : 1;
            f.markEntry(id);
            return id;
        }
    };
    Builder builder{*this, kids, height};
    m_s.dir[storageId].child = builder.build(0, kids.size(), 0);
    markEntry(storageId);
}

// Clears a whole subtree with a work list: streams whose chains can be followed whole queue their
// sectors to be freed, and every entry gets a new generation so old handles see it gone.
void CompoundFile::destroyTree(std::uint32_t top)
{
    std::vector<std::uint32_t> work{top};
    while (!work.empty()) {
        const std::uint32_t id = work.back();
        work.pop_back();
        DirEntry &e = m_s.dir[id];
        if (e.type == kTypeStorage) {
            work.insert(work.end(), m_s.children[id].begin(), m_s.children[id].end());
            m_s.children[id].clear();
        } else if (e.type == kTypeStream) {
            StreamChain chain;
            // A damaged chain is left allocated rather than freed wrongly.
            if (SUCCEEDED(buildChain(id, chain)) && SUCCEEDED(extendChain(chain, chain.total)))
                freeChainLater(chain, 0);
        }
        m_openStreams.erase(id);
        ++m_entryGen[id];
        e = DirEntry{};
        markEntry(id);
    }
}

// ---------------------------------------------------------------------------------------
// Element operations

HRESULT CompoundFile::createEntry(std::uint32_t parent, const std::u16string &name,
                                  std::uint8_t type, std::uint32_t &id)
{
    HRESULT hr = checkElementName(name);
    if (FAILED(hr))
        return hr;
    if (findChild(parent, name) != NOSTREAM)
        return STG_E_FILEALREADYEXISTS;
    return mutate([&]() -> HRESULT {
        HRESULT hr = newDirEntry(id);
        if (FAILED(hr))
            return hr;
        DirEntry e;
        e.name = name;
        e.type = type;
        if (type == kTypeStorage) {
            e.start = 0;
            e.ctime = e.mtime = nowTicks();
        }
        m_s.dir[id] = e;
        // The new generation makes handles of an earlier element in this entry stale.
        ++m_entryGen[id];
        m_s.children[parent].push_back(id);
        rebuildTree(parent);
        return S_OK;
    });
}

HRESULT CompoundFile::destroyEntry(std::uint32_t parent, std::uint32_t id)
{
    return mutate([&]() -> HRESULT {
        auto &kids = m_s.children[parent];
        kids.erase(std::remove(kids.begin(), kids.end(), id), kids.end());
        destroyTree(id);
        rebuildTree(parent);
        return S_OK;
    });
}

// A name already held by id itself is allowed, so a rename may change only the case.
HRESULT CompoundFile::renameEntry(std::uint32_t parent, std::uint32_t id,
                                  const std::u16string &name)
{
    HRESULT hr = checkElementName(name);
    if (FAILED(hr))
        return hr;
    const std::uint32_t other = findChild(parent, name);
    if (other != NOSTREAM && other != id)
        return STG_E_FILEALREADYEXISTS;
    return mutate([&]() -> HRESULT {
        m_s.dir[id].name = name;
        rebuildTree(parent);
        return S_OK;
    });
}

HRESULT CompoundFile::setClass(std::uint32_t id, const CLSID &clsid)
{
    return mutate([&]() -> HRESULT {
        m_s.dir[id].clsid = clsid;
        markEntry(id);
        return S_OK;
    });
}

// The new stream entry is in no storage's tree yet, so it can be written while the old element
// stays visible, until finishReplacement swaps them.
HRESULT CompoundFile::createReplacement(std::u16string name, std::uint32_t &id)
{
    // Taken by value: a name read from the directory would move as the directory grows.
    return mutate([&]() -> HRESULT {
        const HRESULT hr = newDirEntry(id);
        if (FAILED(hr))
            return hr;
        DirEntry e;
        e.name = name;
        e.type = kTypeStream;
        m_s.dir[id] = e;
        ++m_entryGen[id];
        markEntry(id);
        return S_OK;
    });
}

HRESULT CompoundFile::finishReplacement(std::uint32_t parent, std::uint32_t oldId,
                                        std::uint64_t oldGeneration, std::uint32_t newId)
{
    // The element replaced was destroyed meanwhile: its replacement goes too.
    if (!isLive(oldId, oldGeneration))
        return discardReplacement(newId);
    return mutate([&]() -> HRESULT {
        // One change puts the new entry in the old one's place and frees the old chain.
        m_s.dir[newId].name = m_s.dir[oldId].name;
        auto &kids = m_s.children[parent];
        // The new entry takes the old one's place among the siblings, then the tree is rebuilt.
        std::replace(kids.begin(), kids.end(), oldId, newId);
        destroyTree(oldId);
        rebuildTree(parent);
        return S_OK;
    });
}

HRESULT CompoundFile::discardReplacement(std::uint32_t newId)
{
    return mutate([&]() -> HRESULT {
        destroyTree(newId);
        return S_OK;
    });
}

// Only sectors inside the file's whole sectors count: fileSize 5120 with 512-byte sectors gives 9
// sectors to check.
HRESULT CompoundFile::countFreeSectors(std::uint64_t &count)
{
    // Free sectors the file already holds; every FAT sector is read for it.
    count = 0;
    const std::uint64_t sectors =
        m_s.fileSize > sectorSize() ? (m_s.fileSize >> m_s.sectorShift) - 1 : 0;
    const std::uint64_t inFile = std::min(sectors, fatEntries());
    for (std::uint64_t i = 0; i < inFile; ++i) {
        std::uint32_t value = 0;
        const HRESULT hr = fatEntry(m_s, std::uint32_t(i), value);
        if (FAILED(hr))
            return hr;
        if (value == FREESECT && !held(std::uint32_t(i)))
            ++count;
    }
    return S_OK;
}

// Only the bits in mask change: state 1010, bits 0101 and mask 0011 give 1001.
HRESULT CompoundFile::setStateBits(std::uint32_t id, std::uint32_t bits, std::uint32_t mask)
{
    return mutate([&]() -> HRESULT {
        DirEntry &e = m_s.dir[id];
        e.stateBits = (e.stateBits & ~mask) | (bits & mask);
        markEntry(id);
        return S_OK;
    });
}

// ---------------------------------------------------------------------------------------
// Stream contents

HRESULT CompoundFile::readStream(std::uint32_t id, StreamChain &chain, std::uint64_t offset,
                                 void *buf, std::size_t len, std::size_t *done)
{
    *done = 0;
    HRESULT hr = ensureChain(id, chain);
    if (FAILED(hr))
        return hr;
    const std::uint64_t size = streamSize(id);
    if (offset >= size || len == 0)
        return S_OK;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(len, size - offset));
    hr = streamIo(chain, offset, buf, n, false);
    if (SUCCEEDED(hr))
        *done = n;
    return hr;
}

// Follows the whole chain first, refuses sizes past 32 bits in version 3, checks the disk's free
// space for growth, then resizes in place or moves the bytes to a chain of the other kind.
HRESULT CompoundFile::resizeStream(std::uint32_t id, StreamChain &chain, std::uint64_t size)
{
    HRESULT hr = ensureChain(id, chain);
    if (FAILED(hr))
        return hr;
    // Cutting, freeing and appending all need the whole chain.
    hr = extendChain(chain, chain.total);
    if (FAILED(hr))
        return hr;
    const std::uint64_t old = streamSize(id);
    if (size == old)
        return S_OK;
    if (m_s.majorVersion == 3 && size > 0xFFFFFFFFull)
        return STG_E_DOCFILETOOLARGE;
    if (size > old) {
        // Refuse growth the disk cannot hold before the tables grow for it; free sectors
        // inside the file count as room.
        struct statvfs vfs;
        // When the file system cannot be queried, no space check is made.
        if (::fstatvfs(m_fd, &vfs) == 0) {
            const std::uint64_t avail = std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
            if (size - old > avail) {
                std::uint64_t inside = 0;
                hr = countFreeSectors(inside);
                if (FAILED(hr))
                    return hr;
                // E.g. growth of 1 MB with 512 KB free on disk passes if the file holds at least
                // 1024 free sectors of 512 bytes.
                if (size - old > avail + (inside << m_s.sectorShift))
                    return STG_E_MEDIUMFULL;
            }
        }
    }
    const bool toMini = size < kMiniStreamCutoff;
    const std::uint64_t unit = toMini ? kMiniSectorSize : sectorSize();
    // Staying on the same side of the cutoff: the chain only grows or shrinks.
    if (toMini == chain.mini) {
        hr = resizeChain(chain, m_s.dir[id].start, ceilDiv(size, unit));
        if (FAILED(hr))
            return hr;
    } else {
        // Crossing the mini-stream cutoff: copy the kept bytes (fewer than 4096) into a
        // chain of the other kind, then let the old chain go.
        std::vector<std::uint8_t> kept(std::size_t(std::min(old, size)));
        hr = streamIo(chain, 0, kept.data(), kept.size(), false);
        if (FAILED(hr))
            return hr;
        StreamChain fresh;
        fresh.mini = toMini;
        std::uint32_t start = ENDOFCHAIN;
        hr = resizeChain(fresh, start, ceilDiv(size, unit));
        if (FAILED(hr))
            return hr;
        hr = streamIo(fresh, 0, kept.data(), kept.size(), true);
        if (FAILED(hr))
            return hr;
        // The old chain is freed only after its bytes are in the new one.
        freeChainLater(chain, 0);
        // Marked current, so ensureChain does not rebuild it from the old entry.
        fresh.generation = m_generation;
        chain = std::move(fresh);
        m_s.dir[id].start = start;
    }
    m_s.dir[id].size = size;
    if (size == 0)
        m_s.dir[id].start = ENDOFCHAIN;
    markEntry(id);
    return S_OK;
}

HRESULT CompoundFile::setStreamSize(std::uint32_t id, StreamChain &chain, std::uint64_t size)
{
    return mutate([&]() { return resizeStream(id, chain, size); });
}

// Writes within mutate, growing the stream first when the write reaches past its end.
HRESULT CompoundFile::writeStream(std::uint32_t id, StreamChain &chain, std::uint64_t offset,
                                  const void *buf, std::size_t len, std::size_t *done)
{
    *done = 0;
    if (len == 0)
        return S_OK;
    if (offset > ~std::uint64_t(0) - len)
        return STG_E_INVALIDFUNCTION;
    // Growth and data go together: the new size reaches the directory only after the
    // bytes are in their sectors.
    return mutate([&]() -> HRESULT {
        const std::uint64_t end = offset + len;
        // Within the stream the chain only has to be current.
        HRESULT hr = end > streamSize(id) ? resizeStream(id, chain, end) : ensureChain(id, chain);
        if (FAILED(hr))
            return hr;
        hr = streamIo(chain, offset, const_cast<void *>(buf), len, true);
        if (SUCCEEDED(hr))
            *done = len;
        return hr;
    });
}

// ---------------------------------------------------------------------------------------
// Writing metadata

HRESULT CompoundFile::writeTableSector(const std::uint32_t *entries, std::uint32_t sector)
{
    const std::uint32_t eps = entriesPerSector();
    std::vector<std::uint8_t> buf(sectorSize());
    for (std::uint32_t i = 0; i < eps; ++i)
        storeLE32(buf.data() + 4 * i, entries[i]);
    return writeAt(sectorOffset(sector), buf.data(), buf.size());
}

// Directory sector k holds the entries from k times the entries per sector onwards.
HRESULT CompoundFile::writeDirSector(std::uint32_t k)
{
    const std::uint32_t perSector = sectorSize() / kDirEntrySize;
    std::vector<std::uint8_t> buf(sectorSize());
    for (std::uint32_t i = 0; i < perSector; ++i)
        serializeEntry(m_s.dir[std::size_t(k) * perSector + i], buf.data() + i * kDirEntrySize,
                       m_s.majorVersion == 3);
    return writeAt(sectorOffset(m_s.dirChain[k]), buf.data(), buf.size());
}

// DIFAT sector j holds FAT locations from 109 + j * (eps - 1), FREESECT past the last one, and the
// next DIFAT sector in its last word.
HRESULT CompoundFile::writeDifat()
{
    const std::uint32_t eps = entriesPerSector();
    std::vector<std::uint8_t> buf(sectorSize());
    for (std::size_t j = 0; j < m_s.difatChain.size(); ++j) {
        for (std::uint32_t i = 0; i + 1 < eps; ++i) {
            // E.g. with 512-byte sectors, slot 0 of DIFAT sector 1 holds FAT location 236.
            const std::size_t k = kHeaderDifatEntries + j * (eps - 1) + i;
            storeLE32(buf.data() + 4 * i, k < m_s.fatSectors.size() ? m_s.fatSectors[k] : FREESECT);
        }
        storeLE32(buf.data() + 4 * (eps - 1),
                  j + 1 < m_s.difatChain.size() ? m_s.difatChain[j + 1] : ENDOFCHAIN);
        const HRESULT hr = writeAt(sectorOffset(m_s.difatChain[j]), buf.data(), buf.size());
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Lays out the header from m_s: versions, byte-order mark, shifts, table counts and starts, and
// the first 109 FAT locations.
void CompoundFile::buildHeader(std::uint8_t *h) const
{
    std::memset(h, 0, kHeaderSize);
    std::memcpy(h, kSignature, 8);
    storeLE16(h + 24, m_s.minorVersion);
    storeLE16(h + 26, m_s.majorVersion);
    storeLE16(h + 28, 0xFFFE);
    storeLE16(h + 30, std::uint16_t(m_s.sectorShift));
    storeLE16(h + 32, 6);
    // Version 3 files keep the count of directory sectors at zero.
    storeLE32(h + 40, m_s.majorVersion == 3 ? 0 : std::uint32_t(m_s.dirChain.size()));
    // The count of FAT sectors; the DIFAT holds those past the header's list.
    storeLE32(h + 44, std::uint32_t(m_s.fatSectors.size()));
    storeLE32(h + 48, m_s.dirChain.empty() ? ENDOFCHAIN : m_s.dirChain.front());
    storeLE32(h + 52, m_s.transactionSignature);
    storeLE32(h + 56, kMiniStreamCutoff);
    storeLE32(h + 60, m_s.miniFatChain.empty() ? ENDOFCHAIN : m_s.miniFatChain.front());
    storeLE32(h + 64, std::uint32_t(m_s.miniFatChain.size()));
    storeLE32(h + 68, m_s.difatChain.empty() ? ENDOFCHAIN : m_s.difatChain.front());
    storeLE32(h + 72, std::uint32_t(m_s.difatChain.size()));
    for (std::size_t i = 0; i < kHeaderDifatEntries; ++i)
        storeLE32(h + 76 + 4 * i, i < m_s.fatSectors.size() ? m_s.fatSectors[i] : FREESECT);
}

// The sector leaves its owner. A sector taken since the last commit is in no committed state and
// waits only for this change to end; any other waits until commit writes a new header.
void CompoundFile::holdFreed(std::uint32_t sector)
{
    if (sector < m_owner.size())
        m_owner[sector] = 0;
    // A sector the committed state may use waits for the header switch; one that only the
    // last complete state uses waits until this change is complete.
    if (m_freshCommit.contains(sector))
        m_holdMutate.insert(sector);
    else
        m_holdSwitch.insert(sector);
}

void CompoundFile::holdFreedMini(std::uint32_t sector)
{
    if (sector < m_miniOwner.size())
        m_miniOwner[sector] = 0;
    if (m_miniFreshCommit.contains(sector))
        m_miniHoldMutate.insert(sector);
    else
        m_miniHoldSwitch.insert(sector);
}

// Copies the k-th sector of a metadata chain to a new place: the new sector takes the old one's
// link, the old one is freed and held, and the previous link or start points to the new one.
// flushMetadata then writes the contents there.
HRESULT CompoundFile::moveChainSector(std::vector<std::uint32_t> &chain, std::uint32_t &start,
                                      std::size_t k)
{
    const std::uint32_t old = chain[k];
    std::uint32_t next = ENDOFCHAIN;
    HRESULT hr = fatEntry(m_s, old, next);
    if (FAILED(hr))
        return hr;
    std::uint32_t moved = 0;
    if (FAILED(hr = allocSector(moved)) || FAILED(hr = setFat(moved, next)) ||
        FAILED(hr = setFat(old, FREESECT)))
        return hr;
    if (k == 0)
        start = moved;
    else if (FAILED(hr = setFat(chain[k - 1], moved)))
        return hr;
    holdFreed(old);
    claimSector(moved, kMetaOwner);
    chain[k] = moved;
    return S_OK;
}

// FAT and DIFAT sectors form no chain of their own; the new sector is only marked with marker in
// the FAT.
HRESULT CompoundFile::moveTableSector(std::vector<std::uint32_t> &table, std::size_t k,
                                      std::uint32_t marker)
{
    const std::uint32_t old = table[k];
    std::uint32_t moved = 0;
    HRESULT hr = S_OK;
    if (FAILED(hr = allocSector(moved)) || FAILED(hr = setFat(moved, marker)) ||
        FAILED(hr = setFat(old, FREESECT)))
        return hr;
    holdFreed(old);
    claimSector(moved, kMetaOwner);
    // Indexed only now: the allocation may have grown the FAT, and with it this table.
    table[k] = moved;
    return S_OK;
}

// Metadata sectors that a state on disk may read are never overwritten: each changed one not made
// during this change moves to a new sector first.
HRESULT CompoundFile::relocateMetadata()
{
    HRESULT hr = S_OK;
    // Sectors made during this change are written where they are; every other changed one
    // moves, since a state on disk may still read it.
    for (std::uint32_t k : m_dirtyMiniFat)
        if (!m_freshMutate.contains(m_s.miniFatChain[k]) &&
            FAILED(hr = moveChainSector(m_s.miniFatChain, m_s.miniFatStart, k)))
            return hr;
    for (std::uint32_t k : m_dirtyDir)
        if (!m_freshMutate.contains(m_s.dirChain[k]) &&
            FAILED(hr = moveChainSector(m_s.dirChain, m_s.dirStart, k)))
            return hr;
    // Moving a FAT sector changes FAT entries, which may dirty further FAT sectors, and
    // moving one past the header's list changes the DIFAT: repeat until all are new.
    for (bool moved = true; moved;) {
        moved = false;
        // A copy, since moving a sector dirties further FAT sectors while the loop runs.
        const std::vector<std::uint32_t> dirty(m_dirtyFat.begin(), m_dirtyFat.end());
        for (std::uint32_t k : dirty) {
            if (m_freshMutate.contains(m_s.fatSectors[k]))
                continue;
            if (FAILED(hr = moveTableSector(m_s.fatSectors, k, FATSECT)))
                return hr;
            if (k >= kHeaderDifatEntries)
                m_dirtyDifat = true;
            moved = true;
        }
        if (m_dirtyDifat) {
            // By index: a move may grow the FAT by a sector and the DIFAT chain by one more.
            for (std::size_t j = 0; j < m_s.difatChain.size(); ++j) {
                if (m_freshMutate.contains(m_s.difatChain[j]))
                    continue;
                if (FAILED(hr = moveTableSector(m_s.difatChain, j, DIFSECT)))
                    return hr;
                moved = true;
            }
            if (!m_s.difatChain.empty())
                m_s.difatStart = m_s.difatChain.front();
        }
    }
    return S_OK;
}

// Ends one change: sectors held only for it become reusable, and the mini hint moves back to the
// lowest mini sector it released.
void CompoundFile::endMutation()
{
    m_freshMutate.clear();
    m_writtenMutate.clear();
    for (std::uint32_t sector : m_holdMutate.members())
        releaseSector(sector);
    m_holdMutate.clear();
    for (std::uint32_t sector : m_miniHoldMutate.members())
        m_miniFreeHint = std::min(m_miniFreeHint, sector);
    m_miniHoldMutate.clear();
}

// True when every sector between the current end and neededSize was written whole by this change
// or is a table sector about to be written, so flushMetadata can skip the reservation. The end
// must be a whole number of sectors.
bool CompoundFile::endIsWritten() const
{
    if (m_s.neededSize <= m_s.fileSize || m_s.fileSize % sectorSize() != 0 ||
        m_s.fileSize < sectorSize())
        return false;
    auto table = [&](std::uint32_t sector) {
        for (std::uint32_t k : m_dirtyMiniFat)
            if (m_s.miniFatChain[k] == sector)
                return true;
        for (std::uint32_t k : m_dirtyFat)
            if (m_s.fatSectors[k] == sector)
                return true;
        if (m_dirtyDifat &&
            std::find(m_s.difatChain.begin(), m_s.difatChain.end(), sector) != m_s.difatChain.end())
            return true;
        for (std::uint32_t k : m_dirtyDir)
            if (m_s.dirChain[k] == sector)
                return true;
        return false;
    };
    // The first sector number not covered by neededSize.
    const std::uint64_t end = (m_s.neededSize >> m_s.sectorShift) - 1;
    for (std::uint64_t sector = (m_s.fileSize >> m_s.sectorShift) - 1; sector < end; ++sector)
        if (!m_writtenMutate.contains(std::uint32_t(sector)) && !table(std::uint32_t(sector)))
            return false;
    return true;
}

// Applies the queued frees, moves metadata, reserves room, then writes the mini FAT, FAT, DIFAT
// and directory in that order and builds the new header in memory; the disk's header changes only
// in commit.
HRESULT CompoundFile::flushMetadata()
{
    if (!m_modified) {
        endMutation();
        return S_OK;
    }
    // Chains the directory no longer refers to are cut and freed in the new tables; their
    // sectors are held while a state on disk may still read them.
    for (const auto &[index, value] : m_pendingMiniFat) {
        setMiniFat(index, value);
        if (value == FREESECT)
            holdFreedMini(index);
    }
    // A FAT update can fail on reading its sector; mini FAT updates cannot.
    for (const auto &[index, value] : m_pendingFat) {
        const HRESULT hr = setFat(index, value);
        if (FAILED(hr))
            return hr;
        if (value == FREESECT)
            holdFreed(index);
    }
    m_pendingMiniFat.clear();
    m_pendingFat.clear();
    HRESULT hr = relocateMetadata();
    if (FAILED(hr))
        return hr;
    // Reserve the blocks of every allocated sector first, so that a full disk fails here,
    // before any table is written; the file stays a whole number of sectors. Sectors that
    // this change writes (an append's data before, its tables now) take their blocks as
    // they are written and are not reserved apart: reserving each append's sectors on
    // their own scattered a stream over thousands of extents.
    const bool endWritten = endIsWritten();
    // The reservation comes before any table write, so a full disk fails the change while the old
    // state is untouched.
    if (m_s.neededSize > m_s.fileSize && !endWritten) {
        const int err =
            ::posix_fallocate(m_fd, off_t(m_s.fileSize), off_t(m_s.neededSize - m_s.fileSize));
        if (err != 0)
            return hresultFromErrno(err, true);
        m_s.fileSize = m_s.neededSize;
    }
    for (std::uint32_t k : m_dirtyMiniFat)
        if (FAILED(hr = writeTableSector(m_s.miniFat.data() + std::size_t(k) * entriesPerSector(),
                                         m_s.miniFatChain[k])))
            return hr;
    // A dirty FAT sector was read (or made) before it changed.
    for (std::uint32_t k : m_dirtyFat)
        if (FAILED(hr = writeTableSector(m_s.fat[k].get(), m_s.fatSectors[k])))
            return hr;
    if (m_dirtyDifat && FAILED(hr = writeDifat()))
        return hr;
    for (std::uint32_t k : m_dirtyDir)
        if (FAILED(hr = writeDirSector(k)))
            return hr;
    // Sectors written past the end are now in the file without a reservation.
    if (endWritten)
        m_s.fileSize = std::max(m_s.fileSize, m_s.neededSize);
    // The new state is complete on disk but for its header, which commit() writes.
    m_header.resize(kHeaderSize);
    // m_header now describes the new state; reload reparses it if a later change fails.
    buildHeader(m_header.data());
    m_headerPending = true;
    m_dirtyMiniFat.clear();
    m_dirtyFat.clear();
    m_dirtyDir.clear();
    m_dirtyDifat = m_dirtyHeader = false;
    m_modified = false;
    // Sectors held only for this change become reusable at once.
    endMutation();
    return S_OK;
}

// Makes the pending state the file's state with a sync, the header write and a second sync; with
// no header pending it only syncs. A read-only file has nothing to commit.
HRESULT CompoundFile::commit()
{
    if (!m_writable)
        return S_OK;
    if (FAILED(m_broken))
        return m_broken;
    if (m_headerPending) {
        // Everything the new header refers to reaches the disk before the header does.
        if (::fdatasync(m_fd) != 0)
            return hresultFromErrno(errno, true);
        // A crash before this write leaves the old header and the old state whole.
        const HRESULT hr = writeAt(0, m_header.data(), m_header.size());
        if (FAILED(hr))
            return hr;
        if (::fdatasync(m_fd) != 0)
            return hresultFromErrno(errno, true);
        // Only after the second sync may the old state's sectors be reused.
        m_headerPending = false;
        // Only now may the sectors of the old state be used again.
        for (std::uint32_t sector : m_holdSwitch.members())
            releaseSector(sector);
        m_holdSwitch.clear();
        m_freshCommit.clear();
        for (std::uint32_t sector : m_miniHoldSwitch.members())
            m_miniFreeHint = std::min(m_miniFreeHint, sector);
        m_miniHoldSwitch.clear();
        m_miniFreshCommit.clear();
        m_synced = true;
        return S_OK;
    }
    // No new header: the data written is synced in place.
    if (::fdatasync(m_fd) != 0)
        return hresultFromErrno(errno, true);
    m_synced = true;
    return S_OK;
}

} // namespace orlix::storage
