// The pages of an encrypted data file as the repair tests change them: read
// decrypted, changed, and written back encrypted with a valid check (a fresh
// IV and its HMAC), as a stale page from an older copy of the file would
// be. SQLCipher 3's layout: page 1 starts with the 16-byte salt; each page
// ends with 16 bytes of IV and 20 of HMAC-SHA1 (over the ciphertext, the IV
// and the page number), padded to a reserve of 48. Also the b-tree cells of
// the pages, as far as the tests need them.
#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace kr::test {

class PageCodec {
public:
    static constexpr int kPage = 1024;
    static constexpr int kReserve = 48;

    PageCodec(std::string path, const std::string& password, int rounds = 64000) : path_(std::move(path)) {
        std::ifstream in(path_, std::ios::binary);
        in.read(reinterpret_cast<char*>(salt_), sizeof salt_);
        // Copies of one file share its salt: the slow derivation runs once.
        static std::map<std::string, std::string> derived;
        const std::string id = std::string(reinterpret_cast<const char*>(salt_), sizeof salt_) + password + "/" +
                               std::to_string(rounds);
        if (const auto it = derived.find(id); it != derived.end()) {
            std::memcpy(key_, it->second.data(), sizeof key_);
            std::memcpy(hmacKey_, it->second.data() + sizeof key_, sizeof hmacKey_);
            return;
        }
        PKCS5_PBKDF2_HMAC_SHA1(password.data(), static_cast<int>(password.size()), salt_, sizeof salt_, rounds,
                               sizeof key_, key_);
        unsigned char hmacSalt[16];
        for (int i = 0; i < 16; ++i) hmacSalt[i] = salt_[i] ^ 0x3a;
        PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(key_), sizeof key_, hmacSalt, sizeof hmacSalt, 2,
                               sizeof hmacKey_, hmacKey_);
        derived[id] = std::string(reinterpret_cast<const char*>(key_), sizeof key_) +
                      std::string(reinterpret_cast<const char*>(hmacKey_), sizeof hmacKey_);
    }

    int Pages() const {
        std::ifstream in(path_, std::ios::binary | std::ios::ate);
        return static_cast<int>(static_cast<int64_t>(in.tellg()) / kPage);
    }

    // The page decrypted (page 1 with "SQLite format 3" in place of the
    // salt); empty when it fails its check.
    std::vector<unsigned char> Read(int page) const {
        std::vector<unsigned char> raw(kPage);
        std::ifstream in(path_, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(page - 1) * kPage);
        in.read(reinterpret_cast<char*>(raw.data()), kPage);
        const int from = page == 1 ? 16 : 0, end = kPage - kReserve;
        if (in.gcount() != kPage) return {};
        const std::vector<unsigned char> mac = Mac(raw, page);
        if (std::memcmp(mac.data(), raw.data() + end + 16, mac.size()) != 0) return {};
        std::vector<unsigned char> out = raw;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0, tail = 0;
        EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key_, raw.data() + end);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_DecryptUpdate(ctx, out.data() + from, &n, raw.data() + from, end - from);
        EVP_DecryptFinal_ex(ctx, out.data() + from + n, &tail);
        EVP_CIPHER_CTX_free(ctx);
        if (page == 1) std::memcpy(out.data(), "SQLite format 3", 16);
        return out;
    }

    // Writes a decrypted page back, encrypted, with a valid check.
    void Write(int page, std::vector<unsigned char> plain) const {
        const int from = page == 1 ? 16 : 0, end = kPage - kReserve;
        plain.resize(kPage);
        RAND_bytes(plain.data() + end, 16);
        std::vector<unsigned char> out = plain;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0, tail = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key_, plain.data() + end);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data() + from, &n, plain.data() + from, end - from);
        EVP_EncryptFinal_ex(ctx, out.data() + from + n, &tail);
        EVP_CIPHER_CTX_free(ctx);
        if (page == 1) std::memcpy(out.data(), salt_, sizeof salt_);
        const std::vector<unsigned char> mac = Mac(out, page);
        std::memcpy(out.data() + end + 16, mac.data(), mac.size());
        std::fstream f(path_, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(page - 1) * kPage);
        f.write(reinterpret_cast<const char*>(out.data()), kPage);
    }

private:
    std::vector<unsigned char> Mac(const std::vector<unsigned char>& raw, int page) const {
        const int from = page == 1 ? 16 : 0, end = kPage - kReserve;
        std::vector<unsigned char> input(raw.begin() + from, raw.begin() + end + 16);
        for (int i = 0; i < 4; ++i) input.push_back(static_cast<unsigned char>(static_cast<uint32_t>(page) >> (8 * i)));
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        HMAC(EVP_sha1(), hmacKey_, sizeof hmacKey_, input.data(), input.size(), mac, &size);
        return std::vector<unsigned char>(mac, mac + 20);
    }

    std::string path_;
    unsigned char salt_[16] = {};
    unsigned char key_[32] = {};
    unsigned char hmacKey_[32] = {};
};

inline uint32_t Be32At(const std::vector<unsigned char>& b, std::size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}

inline void PutBe32(std::vector<unsigned char>& b, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

inline uint64_t VarintAt(const std::vector<unsigned char>& b, std::size_t at, int& used) {
    uint64_t v = 0;
    for (used = 1; used <= 9 && at < b.size(); ++used, ++at) {
        if (used == 9) return (v << 8) | b[at];
        v = (v << 7) | (b[at] & 0x7f);
        if (!(b[at] & 0x80)) return v;
    }
    return v;
}

// A cell of a table leaf with an overflow chain: where it is, and where its
// link to the first overflow page is.
struct ChainedCell {
    int page = 0;
    int64_t rowid = 0;
    std::size_t link = 0;   // offset of the link to the first overflow page
    uint32_t first = 0;     // the first overflow page
    std::string local;      // the payload's bytes on the leaf
};

// Every table leaf cell of the file whose payload runs over overflow pages.
inline std::vector<ChainedCell> ChainedCells(const PageCodec& codec) {
    std::vector<ChainedCell> out;
    const int64_t u = PageCodec::kPage - PageCodec::kReserve;
    for (int p = 1; p <= codec.Pages(); ++p) {
        const std::vector<unsigned char> b = codec.Read(p);
        if (b.empty()) continue;
        const std::size_t head = p == 1 ? 100 : 0;
        if (b[head] != 0x0D) continue;
        const int cells = (b[head + 3] << 8) | b[head + 4];
        for (int c = 0; c < cells; ++c) {
            const std::size_t at = (std::size_t(b[head + 8 + 2 * std::size_t(c)]) << 8) | b[head + 9 + 2 * std::size_t(c)];
            int used = 0, used2 = 0;
            const auto size = static_cast<int64_t>(VarintAt(b, at, used));
            const auto rowid = static_cast<int64_t>(VarintAt(b, at + std::size_t(used), used2));
            const int64_t maxLocal = u - 35, minLocal = (u - 12) * 32 / 255 - 23;
            if (size <= maxLocal) continue;
            const int64_t k = minLocal + (size - minLocal) % (u - 4);
            const int64_t local = k <= maxLocal ? k : minLocal;
            ChainedCell cell;
            cell.page = p;
            cell.rowid = rowid;
            const std::size_t body = at + std::size_t(used + used2);
            cell.link = body + std::size_t(local);
            cell.first = Be32At(b, cell.link);
            cell.local.assign(reinterpret_cast<const char*>(b.data() + body), std::size_t(local));
            out.push_back(cell);
        }
    }
    return out;
}

// The row of the list of tables whose CREATE TABLE text runs over two or
// more overflow pages gets a chain that loops: its first overflow page
// links back to itself, written with a valid check. SQLite still reads the
// list to its end, but the text it reads is no definition. False when no
// such row is found.
inline bool LoopTheLongCreateText(const PageCodec& codec) {
    for (const ChainedCell& c : ChainedCells(codec)) {
        if (c.local.find("CREATE TABLE") == std::string::npos) continue;
        std::vector<unsigned char> first = codec.Read(static_cast<int>(c.first));
        if (first.empty() || Be32At(first, 0) == 0) continue;
        PutBe32(first, 0, c.first);
        codec.Write(static_cast<int>(c.first), first);
        return true;
    }
    return false;
}

}  // namespace kr::test
