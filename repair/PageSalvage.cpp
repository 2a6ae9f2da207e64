#include "repair/PageSalvage.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace kr::repair {

namespace {

constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kHmacSize = 20;
constexpr unsigned char kHmacSaltMask = 0x3a;
constexpr int kHmacKdfIterations = 2;
constexpr unsigned char kTableInterior = 0x05, kTableLeaf = 0x0D, kIndexInterior = 0x02, kIndexLeaf = 0x0A;
// SQLite's storage classes (sqlite3.h is not needed for five numbers).
constexpr int kInteger = 1, kFloat = 2, kText = 3, kBlob = 4, kNull = 5;

uint32_t Be32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
uint16_t Be16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A varint of at most 9 bytes within [p, end); 0 bytes used when it runs off.
uint64_t Varint(const unsigned char* p, const unsigned char* end, int& used) {
    uint64_t v = 0;
    for (used = 1; used <= 9; ++used, ++p) {
        if (p >= end) {
            used = 0;
            return 0;
        }
        if (used == 9) return (v << 8) | *p;
        v = (v << 7) | (*p & 0x7f);
        if (!(*p & 0x80)) return v;
    }
    return v;
}

// The file's pages, decrypted; a page that failed its check is empty.
class PageFile {
public:
    bool Load(const std::string& path, const std::string& password, const PageFormat& f, PageScan& scan) {
        format_ = f;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || f.pageSize <= 0) {
            ::close(fd);
            return false;
        }
        const std::size_t size = static_cast<std::size_t>(f.pageSize);
        const int64_t count = st.st_size / f.pageSize;
        scan.pages = count;
        pages_.resize(static_cast<std::size_t>(count));
        std::vector<unsigned char> raw(size);
        bool keyed = !f.encrypted;
        for (int64_t p = 1; p <= count; ++p) {
            if (::pread(fd, raw.data(), size, (p - 1) * f.pageSize) != static_cast<ssize_t>(size)) break;
            if (p == 1 && f.encrypted) keyed = DeriveKeys(password, raw.data());
            if (!keyed) break;
            if (f.encrypted ? Decrypt(raw, p) : true) {
                pages_[static_cast<std::size_t>(p - 1)] = f.encrypted ? decrypted_ : raw;
                ++scan.readablePages;
            }
        }
        ::close(fd);
        scan.keyed = keyed;
        return keyed;
    }

    int64_t count() const { return static_cast<int64_t>(pages_.size()); }
    // The page count the first page's header gives, when it is sound (a cut
    // file says more than it holds); 0 otherwise.
    int64_t headerCount() const {
        const unsigned char* first = Page(1);
        if (!first || std::memcmp(first, "SQLite format 3", 16) != 0) return 0;
        return Be32(first + 28);
    }
    const unsigned char* Page(int64_t p) const {
        if (p < 1 || p > count()) return nullptr;
        const auto& page = pages_[static_cast<std::size_t>(p - 1)];
        return page.empty() ? nullptr : page.data();
    }
    // Bytes of a page the b-tree uses (the rest is the reserve).
    int usable() const { return format_.pageSize - format_.reserve; }

private:
    bool DeriveKeys(const std::string& password, const unsigned char* salt) {
        unsigned char hmacSalt[kSaltSize];
        if (!PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt, kSaltSize,
                                    format_.kdfIterations, sizeof key_, key_))
            return false;
        for (std::size_t i = 0; i < kSaltSize; ++i) hmacSalt[i] = salt[i] ^ kHmacSaltMask;
        return PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(key_), sizeof key_, hmacSalt, kSaltSize,
                                      kHmacKdfIterations, sizeof hmacKey_, hmacKey_) == 1;
    }

    // The page decrypted into decrypted_ when its HMAC (over the encrypted
    // bytes, the IV and the page number, little-endian) matches.
    bool Decrypt(const std::vector<unsigned char>& raw, int64_t p) {
        const std::size_t size = raw.size(), reserve = static_cast<std::size_t>(format_.reserve);
        if (reserve < kIvSize + kHmacSize || size <= reserve + kSaltSize) return false;
        const std::size_t from = p == 1 ? kSaltSize : 0, end = size - reserve;
        std::vector<unsigned char> input(raw.begin() + static_cast<long>(from),
                                         raw.begin() + static_cast<long>(end + kIvSize));
        for (int i = 0; i < 4; ++i) input.push_back(static_cast<unsigned char>(static_cast<uint32_t>(p) >> (8 * i)));
        unsigned char mac[EVP_MAX_MD_SIZE];
        std::size_t macSize = 0;
        if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA1", nullptr, hmacKey_, sizeof hmacKey_, input.data(),
                       input.size(), mac, sizeof mac, &macSize) ||
            macSize < kHmacSize || std::memcmp(mac, raw.data() + end + kIvSize, kHmacSize) != 0)
            return false;
        decrypted_ = raw;
        std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
        int n = 0, tail = 0;
        if (!ctx || !EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key_, raw.data() + end) ||
            !EVP_CIPHER_CTX_set_padding(ctx.get(), 0) ||
            !EVP_DecryptUpdate(ctx.get(), decrypted_.data() + from, &n, raw.data() + from,
                               static_cast<int>(end - from)) ||
            !EVP_DecryptFinal_ex(ctx.get(), decrypted_.data() + from + n, &tail))
            return false;
        if (p == 1) std::memcpy(decrypted_.data(), "SQLite format 3", 16);
        return true;
    }

    PageFormat format_;
    unsigned char key_[32] = {};
    unsigned char hmacKey_[32] = {};
    std::vector<unsigned char> decrypted_;
    std::vector<std::vector<unsigned char>> pages_;
};

// A b-tree page: its type, cells and children, or nothing when the bytes
// are not one.
struct BTreePage {
    unsigned char type = 0;
    std::vector<int> cells;         // offsets of the cells
    std::vector<int64_t> children;  // interior pages: left children, then the right-most
};

std::optional<BTreePage> ReadBTree(const PageFile& file, int64_t p) {
    const unsigned char* d = file.Page(p);
    if (!d) return std::nullopt;
    const int usable = file.usable();
    const int head = p == 1 ? 100 : 0;
    BTreePage b;
    b.type = d[head];
    const bool interior = b.type == kTableInterior || b.type == kIndexInterior;
    if (!interior && b.type != kTableLeaf && b.type != kIndexLeaf) return std::nullopt;
    const int headerSize = interior ? 12 : 8;
    const int cells = Be16(d + head + 3);
    if (head + headerSize + 2 * cells > usable) return std::nullopt;
    for (int c = 0; c < cells; ++c) {
        const int at = Be16(d + head + headerSize + 2 * c);
        if (at < head + headerSize + 2 * cells || at >= usable) return std::nullopt;
        b.cells.push_back(at);
        if (interior) {
            if (at + 4 > usable) return std::nullopt;
            b.children.push_back(Be32(d + at));
        }
    }
    if (interior) b.children.push_back(Be32(d + head + 8));
    // A child past the end of a cut file is a missing page, not a sign that
    // this page is no b-tree page; page 0 is no page at all.
    for (int64_t c : b.children)
        if (c < 1 || c > std::max<int64_t>(file.count(), file.headerCount())) return std::nullopt;
    return b;
}

using Trees = std::vector<std::optional<BTreePage>>;

// How much of a payload of `total` bytes SQLite keeps on the cell's own
// page (the rest goes to the overflow chain).
int64_t LocalSize(int64_t u, int64_t total, bool index) {
    const int64_t maxLocal = index ? (u - 12) * 64 / 255 - 23 : u - 35;
    const int64_t minLocal = (u - 12) * 32 / 255 - 23;
    if (total <= maxLocal) return total;
    const int64_t k = minLocal + (total - minLocal) % (u - 4);
    return k <= maxLocal ? k : minLocal;
}

// How many chains claim each page: for every cell of every b-tree page (but
// those of the free list), the pages its overflow chain runs through, as far
// as it runs through readable pages of the file. A chain that loops claims
// each of its pages once.
using Claims = std::vector<uint16_t>;

// The payload of a cell that starts at `at` with its size: the local part
// and the overflow chain, as SQLite splits them. False when the size cannot
// be the size of a payload in this file, or when the chain does not run
// through overflow pages alone to the payload's full length: a link into
// the first page, into a page of a tree, into a damaged page, out of the
// file or back into the chain itself, or a chain that goes on past the end
// of the payload. A payload whose chain breaks is never taken in part.
// The pages of a chain read whole are marked in `chained`; *shared is set
// when another chain claims one of them too.
bool Payload(const PageFile& file, const Trees& trees, const unsigned char* d, int at, uint64_t size, bool index,
             std::string& out, std::vector<char>* chained, const Claims* claims = nullptr, bool* shared = nullptr) {
    const int64_t u = file.usable();
    if (u <= 35 || at < 0 || at >= u) return false;
    // Checked unsigned: a size of nine 0xFF bytes is no negative number here.
    const uint64_t room = static_cast<uint64_t>(u) * static_cast<uint64_t>(std::max<int64_t>(file.count(), 1));
    if (size > room) return false;
    const int64_t total = static_cast<int64_t>(size);
    const int64_t local = LocalSize(u, total, index);
    const bool overflows = local < total;
    if (local < 0 || at + local + (overflows ? 4 : 0) > u) return false;
    out.assign(reinterpret_cast<const char*>(d + at), static_cast<std::size_t>(local));
    if (!overflows) return true;
    int64_t next = Be32(d + at + local);
    std::set<int64_t> chain;
    while (static_cast<int64_t>(out.size()) < total) {
        if (next < 2 || next > file.count() || !chain.insert(next).second) return false;
        if (trees[static_cast<std::size_t>(next)]) return false;  // a page of a tree, no overflow page
        const unsigned char* o = file.Page(next);
        if (!o) return false;
        const std::size_t take = static_cast<std::size_t>(std::min<int64_t>(u - 4, total - static_cast<int64_t>(out.size())));
        out.append(reinterpret_cast<const char*>(o + 4), take);
        next = Be32(o);
    }
    // The last page of a chain links to nothing.
    if (next != 0) return false;
    if (chained)
        for (int64_t c : chain) (*chained)[static_cast<std::size_t>(c)] = 1;
    if (claims && shared)
        for (int64_t c : chain)
            if ((*claims)[static_cast<std::size_t>(c)] > 1) *shared = true;
    return true;
}

// Adds the pages the chain of the cell at `at` runs through to `claims`.
void ClaimChain(const PageFile& file, const Trees& trees, const unsigned char* d, int at, uint64_t size, bool index,
                Claims& claims) {
    const int64_t u = file.usable();
    if (u <= 35 || at < 0 || at >= u) return;
    const uint64_t room = static_cast<uint64_t>(u) * static_cast<uint64_t>(std::max<int64_t>(file.count(), 1));
    if (size > room) return;
    const int64_t total = static_cast<int64_t>(size);
    const int64_t local = LocalSize(u, total, index);
    if (local < 0 || local >= total || at + local + 4 > u) return;
    int64_t next = Be32(d + at + local);
    std::set<int64_t> chain;
    for (int64_t have = local; have < total; have += u - 4) {
        if (next < 2 || next > file.count() || !chain.insert(next).second) return;
        if (trees[static_cast<std::size_t>(next)]) return;
        const unsigned char* o = file.Page(next);
        if (!o) return;
        uint16_t& n = claims[static_cast<std::size_t>(next)];
        if (n < UINT16_MAX) ++n;
        next = Be32(o);
    }
}

// A record's fields; false when its header or body does not hold together.
bool DecodeRecord(const std::string& payload, std::vector<PageValue>& out) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(payload.data());
    const unsigned char* end = p + payload.size();
    int used = 0;
    const uint64_t headerSize = Varint(p, end, used);
    if (!used || headerSize > payload.size() || headerSize < static_cast<uint64_t>(used)) return false;
    const unsigned char* h = p + used;
    const unsigned char* body = p + headerSize;
    while (h < p + headerSize) {
        const uint64_t t = Varint(h, p + headerSize, used);
        if (!used) return false;
        h += used;
        PageValue v;
        static const int widths[] = {0, 1, 2, 3, 4, 6, 8};
        if (t == 0) {
            v.type = kNull;
        } else if (t <= 6) {
            const int w = widths[t];
            if (body + w > end) return false;
            int64_t x = (body[0] & 0x80) ? -1 : 0;
            for (int i = 0; i < w; ++i) x = static_cast<int64_t>((static_cast<uint64_t>(x) << 8) | body[i]);
            v.type = kInteger;
            v.i = x;
            body += w;
        } else if (t == 7) {
            if (body + 8 > end) return false;
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | body[i];
            std::memcpy(&v.r, &bits, sizeof v.r);
            v.type = kFloat;
            body += 8;
        } else if (t == 8 || t == 9) {
            v.type = kInteger;
            v.i = t == 9 ? 1 : 0;
        } else if (t >= 12) {
            const uint64_t n = (t - 12) / 2;
            if (n > static_cast<uint64_t>(end - body)) return false;
            v.type = (t & 1) ? kText : kBlob;
            v.s.assign(reinterpret_cast<const char*>(body), static_cast<std::size_t>(n));
            body += n;
        } else {
            return false;
        }
        out.push_back(std::move(v));
    }
    return body == end;
}

bool Fits(const std::vector<PageValue>& values, const PageTableShape& t) {
    if (values.size() != t.columns.size()) return false;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const PageValue& v = values[i];
        const PageColumn& c = t.columns[i];
        if (v.type == kNull) {
            if (c.notNull) return false;
            continue;
        }
        // SQLite stores a whole REAL value as an integer.
        if (c.kind == 'i' && v.type != kInteger) return false;
        if (c.kind == 'r' && v.type != kInteger && v.type != kFloat) return false;
        if (c.kind == 't' && v.type != kText) return false;
    }
    return true;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A row of the schema (type, name, tbl_name, rootpage, sql), as SQLite
// keeps one for each table and index.
struct SchemaRow {
    std::string type, name, table, sql;
    int64_t root = 0;
};

std::optional<SchemaRow> AsSchemaRow(const std::vector<PageValue>& v) {
    if (v.size() != 5 || v[0].type != kText || v[1].type != kText || v[2].type != kText || v[3].type != kInteger)
        return std::nullopt;
    if (v[0].s != "table" && v[0].s != "index") return std::nullopt;
    if (v[4].type != kText && v[4].type != kNull) return std::nullopt;
    SchemaRow r{v[0].s, v[1].s, v[2].s, v[4].s, v[3].i};
    return r;
}

// The cells of a leaf page, each with its rowid (tables) and its record.
struct Cell {
    int64_t rowid = 0;
    std::vector<PageValue> values;
    bool shared = false;  // a page of its chain is claimed by another chain too
};

// Cells of a page that could not be read whole: the rowids of a table
// leaf's, and how many had no rowid left to read.
struct BrokenCells {
    std::vector<int64_t> rowids;
    int64_t withoutRowid = 0;
    int64_t count() const { return static_cast<int64_t>(rowids.size()) + withoutRowid; }
};

// The offset of each cell's payload and its size, as the cell gives them
// (size 0 and `used` 0 when the varint runs off the page); for a table leaf
// also its rowid.
struct CellHead {
    int pos = 0;
    uint64_t size = 0;
    int64_t rowid = 0;
    bool sizeRead = false, rowidRead = false;
};

CellHead HeadOf(const PageFile& file, const unsigned char* d, const BTreePage& b, int at) {
    const unsigned char* end = d + file.usable();
    CellHead h;
    h.pos = at;
    if (b.type == kIndexInterior) h.pos += 4;
    int used = 0;
    h.size = h.pos < file.usable() ? Varint(d + h.pos, end, used) : 0;
    h.sizeRead = used != 0;
    if (!h.sizeRead) return h;
    h.pos += used;
    if (b.type == kTableLeaf) {
        h.rowid = static_cast<int64_t>(Varint(d + h.pos, end, used));
        h.rowidRead = used != 0;
        h.pos += used;
    }
    return h;
}

std::vector<Cell> Cells(const PageFile& file, const Trees& trees, int64_t p, const BTreePage& b,
                        BrokenCells* broken = nullptr, std::vector<char>* chained = nullptr,
                        const Claims* claims = nullptr) {
    std::vector<Cell> out;
    const unsigned char* d = file.Page(p);
    const bool table = b.type == kTableLeaf;
    if (b.type == kTableInterior) return out;
    for (int at : b.cells) {
        const CellHead h = HeadOf(file, d, b, at);
        Cell c;
        c.rowid = h.rowid;
        const bool rowid = !table || h.rowidRead;
        const bool whole = h.sizeRead && rowid;
        std::string payload;
        if (whole && Payload(file, trees, d, h.pos, h.size, !table, payload, chained, claims, &c.shared) &&
            DecodeRecord(payload, c.values) && (table || !c.shared)) {
            out.push_back(std::move(c));
            continue;
        }
        if (!broken) continue;
        if (table && rowid) broken->rowids.push_back(c.rowid);
        else ++broken->withoutRowid;
    }
    return out;
}

// The pages on the list of free pages, as the first page's header gives it
// (nothing when that page is damaged): its trunk pages and their leaves.
void MarkFreePages(const PageFile& file, std::vector<char>& free) {
    const unsigned char* first = file.Page(1);
    if (!first || std::memcmp(first, "SQLite format 3", 16) != 0) return;
    int64_t trunk = Be32(first + 32);
    const int64_t count = file.count();
    for (int64_t hops = 0; trunk >= 2 && trunk <= count && hops < count; ++hops) {
        if (free[static_cast<std::size_t>(trunk)]) return;
        free[static_cast<std::size_t>(trunk)] = 1;
        const unsigned char* t = file.Page(trunk);
        if (!t) return;
        const uint32_t leaves = Be32(t + 4);
        for (uint32_t l = 0; l < leaves && 8 + 4 * static_cast<int64_t>(l) + 4 <= file.usable(); ++l)
            if (const int64_t leaf = Be32(t + 8 + 4 * l); leaf >= 2 && leaf <= count)
                free[static_cast<std::size_t>(leaf)] = 1;
        trunk = Be32(t);
    }
}

}  // namespace

PageScan ScanPages(const std::string& path, const std::string& password, const PageFormat& format,
                   const std::vector<PageTableShape>& tables, bool values) {
    PageScan scan;
    PageFile file;
    if (!file.Load(path, password, format, scan)) return scan;
    const int64_t count = file.count();
    for (int64_t p = 2; p <= count; ++p)
        if (!file.Page(p)) ++scan.damagedPages;

    std::map<std::string, const PageTableShape*> byName;
    for (const PageTableShape& t : tables) {
        byName[Lower(t.name)] = &t;
        scan.tables[t.name];
    }
    Trees pages(static_cast<std::size_t>(count + 1));
    for (int64_t p = 1; p <= count; ++p) pages[static_cast<std::size_t>(p)] = ReadBTree(file, p);
    // Overflow pages of the chains read whole.
    std::vector<char> chained(static_cast<std::size_t>(count + 1), 0);
    // The free list, when the first page tells it: its pages keep what they
    // held before they were freed, which is no row of the file's.
    std::vector<char> free(static_cast<std::size_t>(count + 1), 0);
    MarkFreePages(file, free);

    // Every chain is walked before any row is taken: a page that two chains
    // claim (one of them bent into the other, or a stale page whose link
    // leads into a live chain) makes both rows damaged.
    Claims claims(static_cast<std::size_t>(count + 1), 0);
    for (int64_t p = 1; p <= count; ++p) {
        const auto& b = pages[static_cast<std::size_t>(p)];
        if (!b || free[static_cast<std::size_t>(p)] || b->type == kTableInterior) continue;
        const unsigned char* d = file.Page(p);
        for (int at : b->cells) {
            const CellHead h = HeadOf(file, d, *b, at);
            if (h.sizeRead && (b->type != kTableLeaf || h.rowidRead))
                ClaimChain(file, pages, d, h.pos, h.size, b->type != kTableLeaf, claims);
        }
    }

    // The schema's rows wherever a page of it survived (none whose chain
    // another chain claims too: its root or its text may be another's).
    std::vector<SchemaRow> schema;
    for (int64_t p = 1; p <= count; ++p) {
        const auto& b = pages[static_cast<std::size_t>(p)];
        if (!b || b->type != kTableLeaf || free[static_cast<std::size_t>(p)]) continue;
        for (const Cell& c : Cells(file, pages, p, *b, nullptr, &chained, &claims))
            if (auto row = AsSchemaRow(c.values); row && !c.shared) schema.push_back(*row);
    }

    // What each tree reached from a known root holds.
    std::vector<char> reached(static_cast<std::size_t>(count + 1), 0);
    std::vector<char> damagedCounted(static_cast<std::size_t>(count + 1), 0);
    std::set<int64_t> seenRoots;
    std::set<int64_t> pastEnd;
    auto walk = [&](int64_t root, PageTableRows* rows, const PageTableShape* shape, bool& whole) {
        std::vector<int64_t> todo{root};
        whole = true;
        while (!todo.empty()) {
            const int64_t p = todo.back();
            todo.pop_back();
            if (p > count) {
                // A page a cut file no longer holds: damaged, whatever it held.
                whole = false;
                if (pastEnd.insert(p).second && rows && shape) ++rows->damagedPages;
                continue;
            }
            if (p < 1 || reached[static_cast<std::size_t>(p)]) {
                whole = false;
                continue;
            }
            reached[static_cast<std::size_t>(p)] = 1;
            const auto& b = pages[static_cast<std::size_t>(p)];
            if (!b) {
                whole = false;
                if (!damagedCounted[static_cast<std::size_t>(p)] && rows && shape) ++rows->damagedPages;
                damagedCounted[static_cast<std::size_t>(p)] = 1;
                continue;
            }
            for (int64_t c : b->children) todo.push_back(c);
            if (!rows) continue;
            BrokenCells broken;
            if (shape && b->type == kTableLeaf) {
                for (Cell& c : Cells(file, pages, p, *b, &broken, &chained, &claims)) {
                    // A row of the table's own tree that does not fit its
                    // columns is one of its rows, damaged.
                    if (!Fits(c.values, *shape)) {
                        rows->broken.push_back(c.rowid);
                        continue;
                    }
                    if (!values) c.values.clear();
                    rows->rows.push_back(PageRow{c.rowid, std::move(c.values), true, c.shared});
                }
                rows->broken.insert(rows->broken.end(), broken.rowids.begin(), broken.rowids.end());
                rows->brokenWithoutRowid += broken.withoutRowid;
            } else if (!shape && (b->type == kIndexLeaf || b->type == kIndexInterior)) {
                for (const Cell& c : Cells(file, pages, p, *b, &broken, &chained, &claims))
                    if (!c.values.empty() && c.values.back().type == kInteger) rows->listed.insert(c.values.back().i);
                // An entry that cannot be read: the index no longer lists
                // every row.
                if (broken.count() > 0) whole = false;
            }
        }
    };
    // Tables first, so each index's pages are not taken for a table's.
    for (int pass = 0; pass < 2; ++pass) {
        for (const SchemaRow& s : schema) {
            if ((pass == 0) != (s.type == "table")) continue;
            auto t = byName.find(Lower(s.table));
            if (t == byName.end() || !seenRoots.insert(s.root).second) continue;
            PageTableRows& rows = scan.tables[t->second->name];
            if (pass == 0) rows.rootFound = true;
            bool whole = false;
            walk(s.root, &rows, pass == 0 ? t->second : nullptr, whole);
            if (pass == 0) rows.treeWhole = whole && rows.broken.empty() && rows.brokenWithoutRowid == 0;
            if (pass == 1 && whole && Lower(s.sql).find(" where ") == std::string::npos) rows.wholeIndex = true;
        }
    }

    // The leaves no known root reached: grouped under their highest readable
    // ancestor, each group going to the one table all its rows fit.
    std::vector<int64_t> parent(static_cast<std::size_t>(count + 1), 0);
    for (int64_t p = 1; p <= count; ++p)
        if (const auto& b = pages[static_cast<std::size_t>(p)]; b && !reached[static_cast<std::size_t>(p)])
            for (int64_t c : b->children)
                if (c <= count && !parent[static_cast<std::size_t>(c)]) parent[static_cast<std::size_t>(c)] = p;
    auto top = [&](int64_t p) {
        for (int64_t hops = 0; parent[static_cast<std::size_t>(p)] && hops < count; ++hops)
            p = parent[static_cast<std::size_t>(p)];
        return p;
    };
    std::map<int64_t, std::vector<int64_t>> groups;
    for (int64_t p = 2; p <= count; ++p) {
        const auto& b = pages[static_cast<std::size_t>(p)];
        if (b && b->type == kTableLeaf && !reached[static_cast<std::size_t>(p)] && !free[static_cast<std::size_t>(p)])
            groups[top(p)].push_back(p);
    }
    for (const auto& [head, leaves] : groups) {
        if (head == 1) continue;  // the schema's own leaves
        std::vector<Cell> cells;
        BrokenCells broken;
        for (int64_t p : leaves)
            for (Cell& c : Cells(file, pages, p, *pages[static_cast<std::size_t>(p)], &broken, &chained, &claims))
                cells.push_back(std::move(c));
        const PageTableShape* only = nullptr;
        int fitting = 0;
        for (const PageTableShape& t : tables) {
            bool all = !cells.empty();
            for (const Cell& c : cells) all = all && Fits(c.values, t);
            if (all) {
                only = &t;
                ++fitting;
            }
        }
        bool schemaRows = !cells.empty();
        for (const Cell& c : cells) schemaRows = schemaRows && AsSchemaRow(c.values).has_value();
        if (schemaRows) continue;
        if (fitting != 1) {
            scan.unplacedRows += static_cast<int64_t>(cells.size()) + broken.count();
            scan.unplacedLeaves += static_cast<int64_t>(leaves.size());
            continue;
        }
        PageTableRows& rows = scan.tables[only->name];
        for (Cell& c : cells) {
            if (!values) c.values.clear();
            rows.rows.push_back(PageRow{c.rowid, std::move(c.values), false, c.shared});
        }
        rows.brokenUnplaced.insert(rows.brokenUnplaced.end(), broken.rowids.begin(), broken.rowids.end());
        rows.brokenWithoutRowid += broken.withoutRowid;
    }
    // Damaged pages no tree pointed to (the first page is the schema's). A
    // plain file's page has no check: one that is no b-tree page, no page
    // of a chain read whole, not on the list of free pages and does not even
    // start as an overflow or free page does (with the number of a page of
    // the file, or 0) is damaged.
    auto garbled = [&](int64_t p) {
        const auto i = static_cast<std::size_t>(p);
        if (pages[i] || chained[i] || free[i]) return false;
        return static_cast<int64_t>(Be32(file.Page(p))) > count;
    };
    for (int64_t p = 2; p <= count; ++p) {
        if (damagedCounted[static_cast<std::size_t>(p)]) continue;
        if (!file.Page(p) || (!format.encrypted && garbled(p))) ++scan.unplacedDamagedPages;
    }
    return scan;
}

RowVerdicts::RowVerdicts(const PageTableRows& rows) : rootFound_(rows.rootFound), treeRead_(rows.treeWhole) {
    for (const PageRow& r : rows.rows) {
        (r.damaged ? allBad_ : allWhole_).insert(r.rowid);
        if (r.fromRoot) (r.damaged ? treeBad_ : treeWhole_).insert(r.rowid);
    }
    // A cell that could not be read whole under the rowid of a row read
    // whole had its rowid garbled by the damage: that row stands. A row
    // whose chain another claims never does.
    for (int64_t r : rows.broken) {
        if (!treeWhole_.count(r)) treeBad_.insert(r);
        if (!allWhole_.count(r)) allBad_.insert(r);
    }
    for (int64_t r : rows.brokenUnplaced)
        if (!allWhole_.count(r)) allBad_.insert(r);
    for (const PageRow& r : rows.rows)
        if (r.damaged) {
            treeWhole_.erase(r.rowid);
            allWhole_.erase(r.rowid);
        }
}

bool RowVerdicts::Absent(int64_t rowid) const {
    return rootFound_ && treeRead_ && !treeWhole_.count(rowid) && !treeBad_.count(rowid);
}

bool RowVerdicts::Whole(int64_t rowid, bool fromTree) const {
    // Through the tree SQLite reads, the row is the one on the table's own
    // leaves; when the pages did not show which tree is the table's (or the
    // walk of it stopped short of the row), any leaf its rows were found on
    // speaks for it.
    if (fromTree && rootFound_ && (treeWhole_.count(rowid) || treeBad_.count(rowid)))
        return treeWhole_.count(rowid) && !treeBad_.count(rowid);
    return allWhole_.count(rowid) && !allBad_.count(rowid);
}

}  // namespace kr::repair
