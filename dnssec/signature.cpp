#include "signature.h"

#ifdef ORVENA_HAVE_LIBCRYPTO

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

namespace {

template <typename T, void (*Free)(T *)>
struct Deleter
{
    void operator()(T *p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Bignum = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using ParamBld = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using Params = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>>;
using EcdsaSig = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

Bignum bignum(const QByteArray &bigEndian)
{
    return Bignum(BN_bin2bn(bytes(bigEndian), int(bigEndian.size()), nullptr));
}

PKey fromParams(const char *type, OSSL_PARAM_BLD *bld)
{
    Params params(OSSL_PARAM_BLD_to_param(bld));
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
    EVP_PKEY *key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0
        || EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) <= 0)
        return PKey();
    return PKey(key);
}

// RFC 3110 2: a one-octet exponent length, or zero and two octets for a
// longer one; the exponent; the modulus is the rest.
PKey rsaKey(const QByteArray &key)
{
    if (key.size() < 3)
        return PKey();
    int at = 1;
    int exponentLength = quint8(key.at(0));
    if (exponentLength == 0) {
        exponentLength = (quint8(key.at(1)) << 8) | quint8(key.at(2));
        at = 3;
    }
    if (exponentLength == 0 || key.size() - at <= exponentLength)
        return PKey();
    const Bignum e = bignum(key.mid(at, exponentLength));
    const Bignum n = bignum(key.mid(at + exponentLength));
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld || !e || !n || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get())
        || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()))
        return PKey();
    return fromParams("RSA", bld.get());
}

// RFC 6605 4: the point's x and y, each of the curve's size; OpenSSL takes
// the uncompressed point form, 0x04 before them.
PKey ecKey(const QByteArray &key, const char *group, int coordinateSize)
{
    if (key.size() != 2 * coordinateSize)
        return PKey();
    QByteArray point = QByteArray(1, '\x04') + key;
    ParamBld bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group, 0)
        || !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size())))
        return PKey();
    return fromParams("EC", bld.get());
}

// r | s on the wire (RFC 6605 4), DER's ECDSA-Sig-Value for OpenSSL.
QByteArray ecdsaDer(const QByteArray &signature, int coordinateSize)
{
    if (signature.size() != 2 * coordinateSize)
        return QByteArray();
    EcdsaSig sig(ECDSA_SIG_new());
    BIGNUM *r = BN_bin2bn(bytes(signature), coordinateSize, nullptr);
    BIGNUM *s = BN_bin2bn(bytes(signature) + coordinateSize, coordinateSize, nullptr);
    if (!sig || !r || !s || !ECDSA_SIG_set0(sig.get(), r, s)) {
        BN_free(r);
        BN_free(s);
        return QByteArray();
    }
    const int size = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (size <= 0)
        return QByteArray();
    QByteArray der(size, '\0');
    unsigned char *out = reinterpret_cast<unsigned char *>(der.data());
    i2d_ECDSA_SIG(sig.get(), &out);
    return der;
}

PKey rawKey(int type, const QByteArray &key)
{
    return PKey(EVP_PKEY_new_raw_public_key(type, nullptr, bytes(key), size_t(key.size())));
}

Signature::Result check(EVP_PKEY *key, const EVP_MD *md, const QByteArray &data, const QByteArray &signature)
{
    if (!key)
        return Signature::Result::BadKey;
    if (signature.isEmpty())
        return Signature::Result::Invalid;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) <= 0)
        return Signature::Result::BadKey;
    // One call: EdDSA has no streaming form.
    const int verified = EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(data),
                                          size_t(data.size()));
    return verified == 1 ? Signature::Result::Valid : Signature::Result::Invalid;
}

} // namespace

namespace Signature {

bool available() { return true; }

bool supported(quint8 algorithm)
{
    switch (algorithm) {
    case rsaSha1:
    case rsaSha1Nsec3:
    case rsaSha256:
    case rsaSha512:
    case ecdsaP256Sha256:
    case ecdsaP384Sha384:
    case ed25519:
    case ed448:
        return true;
    default:
        return false;
    }
}

Result verify(quint8 algorithm, const QByteArray &publicKey, const QByteArray &data, const QByteArray &signature)
{
    switch (algorithm) {
    case rsaSha1:
    case rsaSha1Nsec3:
        return check(rsaKey(publicKey).get(), EVP_sha1(), data, signature);
    case rsaSha256:
        return check(rsaKey(publicKey).get(), EVP_sha256(), data, signature);
    case rsaSha512:
        return check(rsaKey(publicKey).get(), EVP_sha512(), data, signature);
    case ecdsaP256Sha256: {
        const QByteArray der = ecdsaDer(signature, 32);
        return der.isEmpty() ? Result::Invalid : check(ecKey(publicKey, "prime256v1", 32).get(), EVP_sha256(), data, der);
    }
    case ecdsaP384Sha384: {
        const QByteArray der = ecdsaDer(signature, 48);
        return der.isEmpty() ? Result::Invalid : check(ecKey(publicKey, "secp384r1", 48).get(), EVP_sha384(), data, der);
    }
    case ed25519:
        return check(rawKey(EVP_PKEY_ED25519, publicKey).get(), nullptr, data, signature);
    case ed448:
        return check(rawKey(EVP_PKEY_ED448, publicKey).get(), nullptr, data, signature);
    default:
        return Result::Unsupported;
    }
}

} // namespace Signature

#else

namespace Signature {

bool available() { return false; }
bool supported(quint8) { return false; }
Result verify(quint8, const QByteArray &, const QByteArray &, const QByteArray &) { return Result::NoCrypto; }

} // namespace Signature

#endif

QString Signature::algorithmName(quint8 algorithm)
{
    // IANA "DNS Security Algorithm Numbers": the ones in use, and those of
    // the past a zone may still name.
    switch (algorithm) {
    case 1: return QStringLiteral("RSAMD5");
    case 3: return QStringLiteral("DSA");
    case rsaSha1: return QStringLiteral("RSASHA1");
    case 6: return QStringLiteral("DSA-NSEC3-SHA1");
    case rsaSha1Nsec3: return QStringLiteral("RSASHA1-NSEC3-SHA1");
    case rsaSha256: return QStringLiteral("RSASHA256");
    case rsaSha512: return QStringLiteral("RSASHA512");
    case 12: return QStringLiteral("ECC-GOST");
    case ecdsaP256Sha256: return QStringLiteral("ECDSAP256SHA256");
    case ecdsaP384Sha384: return QStringLiteral("ECDSAP384SHA384");
    case ed25519: return QStringLiteral("ED25519");
    case ed448: return QStringLiteral("ED448");
    default: break;
    }
    return QString();
}
