/*
 * Reads an AES-128 key from its hand-over text and judges an LD's CG with it: the date and time
 * inside must be those of the last LS. authenticationProblem checks RT, then CG's header, Base64,
 * block sizes, padding and content, and returns at the first that fails, so later steps rely on
 * the earlier ones. cryptogramOf builds the same layout in the other direction, through the same
 * cipher function and constants. Nothing is kept between calls.
 */
#include "standard/cryptogram.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace vantrel::standard {

namespace {

constexpr QByteArrayView KeyHeaders[] = {"FidCrypt0S|", "FidCrypt0S;"};
constexpr QStringView CryptogramHeader = u"FidCryptAB;";
constexpr qsizetype BlockBytes = 16;
// Base64 of the 16-byte IV: 22 characters and "==".
constexpr qsizetype IvCharacters = 24;

struct CipherContextFree
{
    // unique_ptr calls this on every way out of aes128Cbc, failures included, so no return there
    // has to free the context itself.
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

std::optional<QByteArray> strictBase64(QByteArrayView text)
{
    // Empty text would decode without an error to no bytes; here it counts as not Base64.
    if (text.isEmpty())
        return std::nullopt;
    // Qt by default skips characters outside the alphabet; with this option one stray character
    // refuses the whole text.
    auto decoded = QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// AES-128-CBC with PKCS7 padding, one way or the other; nothing when the
// padding of what is decrypted does not read.
std::optional<QByteArray> aes128Cbc(bool encrypt, QByteArrayView key, QByteArrayView iv, QByteArrayView input)
{
    // OpenSSL gets bare pointers and reads 16 bytes from each, so a shorter key or IV would be
    // read past its end.
    if (key.size() != AuthKeyBytes || iv.size() != BlockBytes)
        return std::nullopt;
    const CipherContext context(EVP_CIPHER_CTX_new());
    if (!context)
        return std::nullopt;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.data());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.data());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // One block more than the input, as PKCS7 adds 1 to 16 bytes: the 12 of a date and time become
    // 16, and 16 would become 32.
    QByteArray output(input.size() + BlockBytes, Qt::Uninitialized);
    auto *out = reinterpret_cast<unsigned char *>(output.data());
    int written = 0;
    int last = 0;
    // Final writes behind what Update wrote, hence the offset. When decrypting it also removes the
    // padding, and fails if that does not read.
    if (EVP_CipherUpdate(context.get(), out, &written, reinterpret_cast<const unsigned char *>(input.data()),
                         int(input.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    output.truncate(written + last);
    return output;
}

bool isDigits(QByteArrayView text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::variant<QByteArray, QString> authKeyOf(QByteArrayView text)
{
    // One header at most comes off. A blank before it keeps it from matching, and the strict
    // decoder then refuses its "|" or ";".
    for (const QByteArrayView header : KeyHeaders) {
        if (text.startsWith(header)) {
            text = text.sliced(header.size());
            break;
        }
    }
    const std::optional<QByteArray> key = strictBase64(text.trimmed());
    if (!key)
        return QStringLiteral("the key is not Base64 (FidCrypt0S| and the key in Base64, or the Base64 alone)");
    if (key->size() != AuthKeyBytes)
        return QStringLiteral("the key is %1 bytes, not the 16 of an AES-128 key").arg(key->size());
    return *key;
}

QString authenticationProblem(QByteArrayView key, const RecordFields &ld, QStringView lastStart)
{
    // The standard asks for RT before it looks at CG: a PMS with a key set
    // stops at an LD without RT, even with a CG in it.
    if (!ld.has(u"RT"))
        return QStringLiteral("no RT in the LD");
    // "007" reads as 7; "0", "-1" and an empty RT are refused.
    const Reading requests = readDigits(ld.text(u"RT"), Sign::Unsigned);
    if (requests.status != Reading::Read || requests.value < 1)
        return QStringLiteral("RT \"%1\" is not a number of 1 or more").arg(ld.text(u"RT"));
    if (!ld.has(u"CG"))
        return QStringLiteral("no CG in the LD");
    const QString cryptogram = ld.text(u"CG");
    if (!cryptogram.startsWith(CryptogramHeader))
        return QStringLiteral("CG does not start with FidCryptAB;");
    // A character beyond Latin-1 becomes "?", which is not in the Base64 alphabet, so the decoder
    // refuses it.
    const QByteArray encoded = QStringView(cryptogram).sliced(CryptogramHeader.size()).toLatin1();
    // Decoded apart from the ciphertext, since the IV's "==" would otherwise stand mid-text, where
    // the strict decoder accepts no padding. min keeps first() within a CG shorter than an IV.
    const std::optional<QByteArray> iv
        = strictBase64(QByteArrayView(encoded).first(std::min(IvCharacters, encoded.size())));
    const std::optional<QByteArray> ciphertext
        = encoded.size() > IvCharacters ? strictBase64(QByteArrayView(encoded).sliced(IvCharacters)) : std::nullopt;
    if (!iv || !ciphertext)
        return QStringLiteral("CG is not Base64 (FidCryptAB;, the IV and the ciphertext, each in Base64)");
    if (iv->size() != BlockBytes || ciphertext->isEmpty() || ciphertext->size() % BlockBytes != 0)
        return QStringLiteral("CG is not Base64 of a 16-byte IV and whole 16-byte blocks");
    // Another key mostly ends here, but its output can by chance have readable padding; the
    // comparison below then refuses it.
    const std::optional<QByteArray> plain = aes128Cbc(false, key, *iv, *ciphertext);
    if (!plain)
        return QStringLiteral("bad padding: CG was not made with the key set for this link");
    // Compared byte for byte: a CG made for an earlier date and time fails even with the right
    // key.
    if (*plain != lastStart.toLatin1()) {
        // What it holds is shown where it reads as a date and time: nothing
        // secret, as every LS carries one in the clear.
        const QString held = plain->size() == 12 && isDigits(*plain) ? QString::fromLatin1(*plain)
                                                                     : QStringLiteral("no date and time");
        return QStringLiteral("another date and time: CG holds %1, the bench's last LS was %2").arg(held, lastStart);
    }
    return {};
}

QString cryptogramOf(QByteArrayView key, QByteArrayView iv, QStringView lastStart)
{
    // Nothing comes back for a key or IV that is not 16 bytes, and the result is then an empty
    // string.
    const std::optional<QByteArray> ciphertext = aes128Cbc(true, key, iv, lastStart.toLatin1());
    if (!ciphertext)
        return {};
    return CryptogramHeader.toString() + QString::fromLatin1(iv.toByteArray().toBase64())
        + QString::fromLatin1(ciphertext->toBase64());
}

} // namespace vantrel::standard
