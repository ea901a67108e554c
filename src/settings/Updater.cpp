#include "Updater.h"

#include "KillSelf.h"
#include "ProgramFile.h"
#include "ProgramHome.h"
#include "clsCRC.h"
#include "http/HttpFun.h"
#include "site/AlbumFun.h"
#include "site/SiteAddresses.h"

#include <QFile>

#include <sodium.h>

#include <cctype>

namespace Updater {

namespace {

constexpr qsizetype TrailerLength = 8;
// A key file is the key's hexadecimal digits and at most one line break.
constexpr qint64 LongestKeyFile = 2 * crypto_sign_PUBLICKEYBYTES + 2;

QString makerAddress(const char *query)
{
    return QLatin1String(SiteAddresses::MakerService) + QStringLiteral("/?") + QLatin1String(query);
}

Result result(Outcome outcome, const QString &message)
{
    return {outcome, message};
}

// The CRC-32 of the image written as a build identity.
QString imageIdentity(const QByteArray &image)
{
    clsCRC crc;
    crc.setAlgorithm(1);
    return clsCRC::HexText(crc.CalculateBytes(image));
}

bool isHexDigits(const QByteArray &text)
{
    for (const char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// Fetches, checks and installs the build that the check named `identity`.
Result install(const QString &identity)
{
    const std::optional<QByteArray> publicKey = ReadPublicKey(PublicKeyPath());
    if (!publicKey)
        return result(Outcome::NoPublicKey,
                      QStringLiteral("找不到更新金鑰 update.pub，無法驗證更新，程式未變更"));

    const QByteArray download = HttpFun::HttpGetBytes(makerAddress("Pixhaven"));
    if (download.size() <= TrailerLength)
        return result(Outcome::DownloadFailed, QStringLiteral("無法下載更新檔，請稍後再試"));
    const QByteArray image = download.chopped(TrailerLength);

    if (imageIdentity(image) != identity)
        return result(Outcome::CrcMismatch, QStringLiteral("更新檔校驗不符，程式未變更"));

    const QByteArray signature = HttpFun::HttpGetBytes(makerAddress("PixhavenSig"));
    if (!VerifySignature(image, signature, *publicKey))
        return result(Outcome::BadSignature, QStringLiteral("更新檔簽章驗證失敗，程式未變更"));

    QString why;
    if (!KillSelf::ReplaceProgramFile(ProgramFile::ProgramPath(),
                                      image + AlbumFun::ToAnsi(identity), &why))
        return result(Outcome::WriteFailed,
                      QStringLiteral("更新失敗：") + why + QStringLiteral("，程式未變更"));
    return result(Outcome::Updated, QStringLiteral("更新完成，請重新啟動 Pixhaven 即可使用新版本"));
}

} // namespace

Result CheckNow()
{
    const QString identity =
        HttpFun::HttpGetText(makerAddress("VerCheck"), QLatin1String(CheckUserAgent));
    if (identity.isEmpty())
        return result(Outcome::CheckFailed, QStringLiteral("無法取得最新版本資訊，請稍後再試"));
    if (identity == ProgramFile::BuildIdentity())
        return result(Outcome::UpToDate, QStringLiteral("您的版本目前為最新的，無需更新"));
    if (!ProgramHome::MayReplaceProgram())
        return result(Outcome::NewerFromPackages,
                      QStringLiteral("已有較新的版本。這份 Pixhaven 是以系統套件安裝的，"
                                     "更新會隨系統的套件一起提供"));
    return install(identity);
}

QString PublicKeyPath()
{
    return ProgramFile::ProgramFolderWithSeparator() + QStringLiteral("update.pub");
}

std::optional<QByteArray> ReadPublicKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.read(LongestKeyFile + 1);
    if (text.endsWith("\r\n"))
        text.chop(2);
    else if (text.endsWith('\n'))
        text.chop(1);
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES || !isHexDigits(text))
        return std::nullopt;
    return QByteArray::fromHex(text);
}

bool VerifySignature(const QByteArray &image, const QByteArray &signature,
                     const QByteArray &publicKey)
{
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
