#include "URLStruct.h"

#include "base/AlbumFun.h"

namespace {

// The decimal number at the start of the text, 0 when it begins with no digit. A port
// must fit 0..65535; a longer run of digits reads as 0, which no connection accepts.
int leadingPort(QStringView text)
{
    qsizetype digits = 0;
    while (digits < text.size() && text[digits].isDigit() && text[digits].unicode() < 0x80)
        ++digits;
    if (digits == 0)
        return 0;
    bool ok = false;
    const int port = text.left(digits).toInt(&ok);
    return ok && port <= 65535 ? port : 0;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSchemeCharacter(QChar c)
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// The length of the "scheme://" that starts the address, 0 when there is none: a letter,
// then letters, digits, '+', '-' or '.', then "://".
qsizetype schemeLength(QStringView address)
{
    if (address.isEmpty() || !isAsciiLetter(address[0]))
        return 0;
    qsizetype end = 1;
    while (end < address.size() && isSchemeCharacter(address[end]))
        ++end;
    return address.sliced(end).startsWith(u"://") ? end + 3 : 0;
}

} // namespace

void URLStruct::SetURL(const QString &address)
{
    m_url = address;
    // Any later "http://" (in a query, say) goes too, as it always has.
    const QString s =
        AlbumFun::ReplaceText(takeScheme(address), QStringLiteral("http://"), QString());

    const qsizetype lastSlash = s.lastIndexOf(u'/');
    if (lastSlash >= 0) {
        m_referer = s.left(lastSlash);
        m_file = s.mid(lastSlash + 1);
    }

    const qsizetype firstSlash = s.indexOf(u'/');
    if (firstSlash >= 0) {
        m_script = s.mid(firstSlash);
        m_host = s.left(firstSlash);
    } else {
        m_host = s;
    }

    const qsizetype colon = s.indexOf(u':');
    if (colon >= 0) {
        // Positions from 1: the colon stands at k = colon + 1.
        if (colon + 1 < m_host.size())
            m_port = leadingPort(QStringView(m_host).mid(colon + 1));
        m_host = m_host.left(colon);
    }

    if (!m_script.isEmpty())
        m_path = m_script.left(m_script.size() - m_file.size());
}

// The address less its leading "scheme://"; the scheme and its port are taken from it.
QString URLStruct::takeScheme(const QString &address)
{
    const qsizetype length = schemeLength(address);
    if (length == 0)
        return address;
    m_scheme = address.left(length - 3).toLower();
    m_port = DefaultPort(m_scheme);
    return address.mid(length);
}

int URLStruct::DefaultPort(const QString &scheme)
{
    if (scheme == u"http")
        return 80;
    return scheme == u"https" ? 443 : 0;
}
