/*
 * Runs the update as a chain of three fetches from the maker's service: the version check, the
 * program download, then its signature. Each reply handler either calls finish() with an outcome
 * or starts the next fetch through fetch(). The identity the check named and the downloaded image
 * are kept for the later steps. The image must match that identity by CRC-32 and the public key by
 * signature before it replaces the program file.
 */
#include "Updater.h"

#include "KillSelf.h"
#include "ProgramHome.h"
#include "base/AlbumFun.h"
#include "clsCRC.h"
#include "http/Transfer.h"
#include "site/SiteAddresses.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>

namespace Updater {

namespace {

// These bytes follow the image in a program file. They are dropped from a download and become the
// build identity when the file is written.
constexpr qsizetype TrailerLength = 8;
// A longer answer to the version check is no build identity; it is not read whole.
constexpr qint64 LongestCheckReply = 64;

// The key the build was configured with: 64 hexadecimal digits, or empty.
constexpr char BuiltInKeyText[] = PIXHAVEN_UPDATE_PUBLIC_KEY;

QString makerAddress(const char *query)
{
    return QLatin1String(SiteAddresses::MakerService) + QStringLiteral("/?") + QLatin1String(query);
}

// The CRC-32 of the image written as a build identity.
QString imageIdentity(const QByteArray &image)
{
    clsCRC crc;
    // A non-zero algorithm selects CRC-32 and clears the register before the image is fed in.
    crc.setAlgorithm(1);
    return clsCRC::HexText(crc.CalculateBytes(image));
}

bool isHexDigits(const QByteArray &text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The body of a whole reply with a success status; empty otherwise.
QByteArray bodyOf(const Transfer &transfer)
{
    const Transfer::Result &reply = transfer.result();
    // An empty body stands for every failure: the check reads it as CheckFailed, the download as
    // DownloadFailed, and the signature fails its size test.
    return reply.failure().isEmpty() ? reply.body : QByteArray();
}

} // namespace

std::optional<QByteArray> builtInPublicKey()
{
    return parsePublicKey(QByteArray(BuiltInKeyText));
}

std::optional<QByteArray> parsePublicKey(const QByteArray &text)
{
    // The key text must be exactly 2 × 32 hexadecimal digits, so only a whole 32-byte key can come
    // out of fromHex.
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES || !isHexDigits(text))
        return std::nullopt;
    return QByteArray::fromHex(text);
}

bool isBuildIdentity(const QString &text)
{
    // A character outside Latin-1 becomes '?', no digit.
    return text.size() == TrailerLength && isHexDigits(text.toLatin1());
}

bool verifySignature(const QByteArray &image, const QByteArray &signature,
                     const QByteArray &publicKey)
{
    // A negative sodium_init means the library could not start. The size tests keep the verify
    // call from reading past a short signature or key.
    if (sodium_init() < 0 || signature.size() != crypto_sign_BYTES ||
        publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(
               reinterpret_cast<const unsigned char *>(signature.constData()),
               reinterpret_cast<const unsigned char *>(image.constData()),
               static_cast<unsigned long long>(image.size()),
               reinterpret_cast<const unsigned char *>(publicKey.constData())) == 0;
}

} // namespace Updater

using namespace Updater;

UpdateCheck::UpdateCheck(ProgramSetup program, const std::optional<QByteArray> &publicKey,
                         QObject *parent)
    : QObject(parent), m_program(std::move(program)), m_publicKey(publicKey)
{
}

void UpdateCheck::start()
{
    fetch("VerCheck", LongestCheckReply, &UpdateCheck::onCheckReply);
}

void UpdateCheck::fetch(const char *query, qint64 limit, void (UpdateCheck::*then)())
{
    // The earlier transfer is the one whose finished handler is running now. It is therefore
    // deleted only once control returns to the event loop.
    if (m_transfer)
        m_transfer->deleteLater();
    m_transfer = Transfer::getAs(makerAddress(query), QLatin1String(CheckUserAgent), this);
    // The limit caps how much of the reply is read: 64 bytes for the check, MaxProgramBytes for
    // the image, crypto_sign_BYTES for the signature.
    m_transfer->setBodyLimit(limit);
    connect(m_transfer, &Transfer::finished, this, then);
}

void UpdateCheck::onCheckReply()
{
    m_identity = AlbumFun::Utf8ToText(bodyOf(*m_transfer));
    if (m_identity.isEmpty())
        return finish(Outcome::CheckFailed, QStringLiteral("無法取得最新版本資訊，請稍後再試"));
    if (!isBuildIdentity(m_identity))
        return finish(Outcome::BadCheckReply,
                      QStringLiteral("版本資訊格式不符，未下載更新，請稍後再試"));
    if (m_identity == m_program.identity)
        return finish(Outcome::UpToDate, QStringLiteral("您的版本目前為最新的，無需更新"));
    if (!ProgramHome::mayReplaceProgram(m_program.programPath))
        return finish(Outcome::NewerFromPackages,
                      QStringLiteral("已有較新的版本。這份 Pixhaven 是以系統套件安裝的，"
                                     "更新會隨系統的套件一起提供"));
    if (!m_publicKey)
        return finish(Outcome::NoPublicKey,
                      QStringLiteral("此版本未內建更新金鑰，無法驗證更新，程式未變更"));
    fetch("Pixhaven", MaxProgramBytes, &UpdateCheck::onDownload);
}

void UpdateCheck::onDownload()
{
    const QByteArray download = bodyOf(*m_transfer);
    if (download.size() <= TrailerLength)
        return finish(Outcome::DownloadFailed, QStringLiteral("無法下載更新檔，請稍後再試"));
    // For example, a 1,000,008-byte download leaves a 1,000,000-byte image.
    m_image = download.chopped(TrailerLength);
    if (imageIdentity(m_image) != m_identity)
        return finish(Outcome::CrcMismatch, QStringLiteral("更新檔校驗不符，程式未變更"));
    fetch("PixhavenSig", crypto_sign_BYTES, &UpdateCheck::onSignature);
}

void UpdateCheck::onSignature()
{
    // m_publicKey holds a value here, because onCheckReply returned before this fetch when it was
    // empty.
    if (!verifySignature(m_image, bodyOf(*m_transfer), *m_publicKey))
        return finish(Outcome::BadSignature, QStringLiteral("更新檔簽章驗證失敗，程式未變更"));
    QString why;
    // The written file ends in the identity's 8 bytes, so readIdentity of the new file returns the
    // identity the check named.
    if (!KillSelf::ReplaceProgramFile(m_program.programPath, m_image + AlbumFun::ToAnsi(m_identity),
                                      &why))
        return finish(Outcome::WriteFailed,
                      QStringLiteral("更新失敗：") + why + QStringLiteral("，程式未變更"));
    finish(Outcome::Updated, QStringLiteral("更新完成，請重新啟動 Pixhaven 即可使用新版本"));
}

void UpdateCheck::finish(Outcome outcome, const QString &message)
{
    // The image, up to MaxProgramBytes, is not kept once the run ends.
    m_image.clear();
    Q_EMIT finished({outcome, message});
}
