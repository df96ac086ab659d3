// lab-chains: checks certificate chains as Qt's Schannel backend checks a
// server's (the system's ROOT store and the certificates the server sent,
// the default chain engine, server authentication, revocation of all but
// the root), from several threads at once, as the diagnosis's parallel
// https checks do. Under Wine this is what Wine's crypt32 says of the lab's
// certificates (check-lab-chains.sh).
//
//   lab-chains THREADS ROUNDS CHAIN.pem...
//
// Each CHAIN.pem holds what a site sends, its own certificate first. Every
// chain must come out clean (an unknown revocation status aside: the lab
// publishes no revocation lists); each one that does not is printed with
// its status. Exit code 0 when all are clean, 1 otherwise, 2 on bad usage.
#include <windows.h>
#include <wincrypt.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Chain
{
    std::string name;
    std::vector<std::vector<BYTE>> certificates;  // DER, the site's own first
};

// The statuses a chain may have and still be what a browser accepts: the
// lab's authorities publish no revocation lists.
constexpr DWORD acceptedStatus = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;

const struct
{
    DWORD flag;
    const char *name;
} statusNames[] = {
    {CERT_TRUST_IS_NOT_TIME_VALID, "not time valid"},
    {CERT_TRUST_IS_REVOKED, "revoked"},
    {CERT_TRUST_IS_NOT_SIGNATURE_VALID, "signature not valid"},
    {CERT_TRUST_IS_NOT_VALID_FOR_USAGE, "not valid for usage"},
    {CERT_TRUST_IS_UNTRUSTED_ROOT, "untrusted root"},
    {CERT_TRUST_IS_CYCLIC, "cyclic"},
    {CERT_TRUST_INVALID_EXTENSION, "invalid extension"},
    {CERT_TRUST_INVALID_BASIC_CONSTRAINTS, "invalid basic constraints"},
    {CERT_TRUST_IS_PARTIAL_CHAIN, "partial chain"},
};

std::string statusText(DWORD status)
{
    std::string text;
    for (const auto &entry : statusNames) {
        if (status & entry.flag)
            text += std::string(text.empty() ? "" : ", ") + entry.name;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(status));
    return text.empty() ? std::string(hex) : text + " (" + hex + ")";
}

bool readChain(const char *path, Chain &chain)
{
    std::ifstream file(path, std::ios::binary);
    const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    static const std::string begin = "-----BEGIN CERTIFICATE-----";
    static const std::string end = "-----END CERTIFICATE-----";
    chain.name = path;
    for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at)) {
        const size_t stop = pem.find(end, at);
        if (stop == std::string::npos)
            break;
        const DWORD length = DWORD(stop + end.size() - at);
        DWORD size = 0;
        if (!CryptStringToBinaryA(pem.data() + at, length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
            return false;
        std::vector<BYTE> der(size);
        CryptStringToBinaryA(pem.data() + at, length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
        chain.certificates.push_back(std::move(der));
        at = stop;
    }
    return !chain.certificates.empty();
}

// What is wrong with the chain, or empty when it is clean.
std::string check(const Chain &chain)
{
    const HCERTSTORE sent = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    PCCERT_CONTEXT leaf = nullptr;
    for (size_t i = 0; i < chain.certificates.size(); ++i) {
        const std::vector<BYTE> &der = chain.certificates[i];
        CertAddEncodedCertificateToStore(sent, X509_ASN_ENCODING, der.data(), DWORD(der.size()),
                                         CERT_STORE_ADD_ALWAYS, i == 0 ? &leaf : nullptr);
    }
    const HCERTSTORE collection =
        CertOpenStore(CERT_STORE_PROV_COLLECTION, X509_ASN_ENCODING, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr);
    const HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0,
                                          CERT_STORE_READONLY_FLAG | CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    CertAddStoreToCollection(collection, root, 0, 1);
    CertAddStoreToCollection(collection, sent, 0, 0);

    CERT_CHAIN_PARA parameters = {};
    parameters.cbSize = sizeof parameters;
    LPSTR serverAuth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = &serverAuth;
    PCCERT_CHAIN_CONTEXT context = nullptr;
    std::string fault;
    if (!leaf || !CertGetCertificateChain(nullptr, leaf, nullptr, collection, &parameters,
                                          CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT, nullptr, &context)
        || !context || context->cChain == 0) {
        fault = "no chain (error " + std::to_string(GetLastError()) + ")";
    } else {
        const CERT_SIMPLE_CHAIN *simple = context->rgpChain[context->cChain - 1];
        if (context->TrustStatus.dwErrorStatus & ~acceptedStatus) {
            fault = statusText(context->TrustStatus.dwErrorStatus & ~acceptedStatus);
            for (DWORD i = 0; i < simple->cElement; ++i) {
                const DWORD status = simple->rgpElement[i]->TrustStatus.dwErrorStatus & ~acceptedStatus;
                if (status)
                    fault += "; element " + std::to_string(i) + ": " + statusText(status);
            }
        }
        CertFreeCertificateChain(context);
    }
    CertFreeCertificateContext(leaf);
    CertCloseStore(collection, 0);
    CertCloseStore(root, 0);
    CertCloseStore(sent, 0);
    return fault;
}

} // namespace

int main(int argc, char *argv[])
{
    const int threads = argc > 3 ? std::atoi(argv[1]) : 0;
    const int rounds = argc > 3 ? std::atoi(argv[2]) : 0;
    if (threads < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: lab-chains THREADS ROUNDS CHAIN.pem...\n");
        return 2;
    }
    std::vector<Chain> chains(size_t(argc - 3));
    for (int i = 3; i < argc; ++i) {
        if (!readChain(argv[i], chains[size_t(i - 3)])) {
            std::fprintf(stderr, "lab-chains: no certificate in %s\n", argv[i]);
            return 2;
        }
    }

    std::atomic<int> checked{0};
    std::atomic<int> faulty{0};
    std::mutex output;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Each thread starts elsewhere in the list, so that the same
            // chain is checked by several at once as well as one by one.
            for (int round = 0; round < rounds; ++round) {
                for (size_t i = 0; i < chains.size(); ++i) {
                    const Chain &chain = chains[(i + size_t(t) * 7) % chains.size()];
                    const std::string fault = check(chain);
                    ++checked;
                    if (!fault.empty()) {
                        ++faulty;
                        const std::lock_guard<std::mutex> lock(output);
                        std::printf("lab-chains: %s: %s\n", chain.name.c_str(), fault.c_str());
                    }
                }
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    std::printf("lab-chains: %d of %d checks found a fault\n", faulty.load(), checked.load());
    std::fflush(stdout);
    return faulty ? 1 : 0;
}
