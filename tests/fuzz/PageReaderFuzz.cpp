// The repair's page reader reads files whose every byte may be damaged: any
// bytes as the pages of a plain data file, and as the pages of an encrypted
// one whose every page passes its check (the input is encrypted here with
// the reader's key, so the b-tree bytes themselves are what is fuzzed), must
// be read without harm. The first byte picks the layout; the rest are the
// pages, 1024 bytes each.
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "repair/PageSalvage.h"

namespace {

constexpr int kPage = 1024;
constexpr int kReserve = 48;
constexpr int kRounds = 2;  // the key's derivation, cheap for fuzzing
constexpr std::size_t kMaxPages = 64;
const char kPassword[] = "fuzz-pw";
const unsigned char kSalt[16] = {0x13, 0x57, 0x9b, 0xdf, 0x24, 0x68, 0xac, 0xe0,
                                 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

std::string ScratchFile() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kr-fuzz-pages-XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return {};
    ::close(fd);
    return tmpl;
}

// SQLCipher 3's page layout: page 1 starts with the salt; the rest up to the
// reserve is AES-256-CBC, then the IV and the HMAC-SHA1 of the ciphertext,
// the IV and the page number.
struct Encrypter {
    unsigned char key[32] = {}, hmacKey[32] = {};
    Encrypter() {
        PKCS5_PBKDF2_HMAC_SHA1(kPassword, sizeof kPassword - 1, kSalt, sizeof kSalt, kRounds, sizeof key, key);
        unsigned char hmacSalt[16];
        for (int i = 0; i < 16; ++i) hmacSalt[i] = kSalt[i] ^ 0x3a;
        PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(key), sizeof key, hmacSalt, sizeof hmacSalt, 2,
                               sizeof hmacKey, hmacKey);
    }
    void Page(unsigned char* page, uint32_t number) const {
        const int from = number == 1 ? 16 : 0, end = kPage - kReserve;
        unsigned char* iv = page + end;
        for (int i = 0; i < 16; ++i) iv[i] = static_cast<unsigned char>(number * 31 + i);
        std::vector<unsigned char> out(static_cast<std::size_t>(end - from));
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0, tail = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, iv);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, out.data(), &n, page + from, end - from);
        EVP_EncryptFinal_ex(ctx, out.data() + n, &tail);
        EVP_CIPHER_CTX_free(ctx);
        std::memcpy(page + from, out.data(), out.size());
        if (number == 1) std::memcpy(page, kSalt, sizeof kSalt);
        std::vector<unsigned char> input(page + from, page + end + 16);
        for (int i = 0; i < 4; ++i) input.push_back(static_cast<unsigned char>(number >> (8 * i)));
        unsigned int macSize = 0;
        HMAC(EVP_sha1(), hmacKey, sizeof hmacKey, input.data(), input.size(), page + end + 16, &macSize);
    }
};

std::vector<kr::repair::PageTableShape> Shapes() {
    using kr::repair::PageColumn;
    return {{"__tables", {PageColumn{'t', true}, PageColumn{'i', true}, PageColumn{'t', true}}},
            {"s", {PageColumn{'i', true}, PageColumn{'t', true}}},
            {"ToDo", {PageColumn{'t', true}}},
            {"Hol", {PageColumn{'i', true}, PageColumn{'t', true}, PageColumn{'r', false}}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string file = ScratchFile();
    static const Encrypter encrypter;
    static const std::vector<kr::repair::PageTableShape> shapes = Shapes();
    if (file.empty() || size < 1) return 0;
    const bool encrypted = data[0] & 1;
    std::vector<unsigned char> bytes(data + 1, data + size);
    if (bytes.size() > kMaxPages * kPage) bytes.resize(kMaxPages * kPage);
    if (encrypted) {
        // Whole pages only; each gets a valid check.
        bytes.resize(bytes.size() / kPage * kPage);
        for (std::size_t p = 0; p * kPage < bytes.size(); ++p)
            encrypter.Page(bytes.data() + p * kPage, static_cast<uint32_t>(p + 1));
    }
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    kr::repair::PageFormat format;
    format.pageSize = kPage;
    format.encrypted = encrypted;
    format.reserve = encrypted ? kReserve : (data[0] >> 1) % 64;
    format.kdfIterations = kRounds;
    const kr::repair::PageScan scan = kr::repair::ScanPages(file, encrypted ? kPassword : "", format, shapes);
    // Every row taken has as many fields as its table has columns.
    for (const auto& [name, rows] : scan.tables)
        for (const auto& row : rows.rows)
            for (const auto& shape : shapes)
                if (shape.name == name && row.values.size() != shape.columns.size()) __builtin_trap();
    return 0;
}
