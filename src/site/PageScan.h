#pragma once

#include "base/TextSearch.h"

#include <QStringView>

// The few character classes and the cursor over a page that the page patterns are
// matched with, kept inline: every character of a page passes through them.
namespace AlbumFun::PagePatterns {

// "\s": tab, line feed, vertical tab, form feed, carriage return, space.
inline bool isBlank(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

inline bool isNotBlank(int c)
{
    return !isBlank(c);
}

// What ends a run of [^" >].
inline bool endsValue(int c)
{
    return c == '"' || c == ' ' || c == '>';
}

inline bool IsQuote(int c)
{
    return c == '"';
}

// The page read unit by unit; -1 past its end.
class Page {
public:
    explicit Page(QStringView text) : m_text(text) {}

    QStringView text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }
    int at(qsizetype i) const { return i < m_text.size() ? m_text[i].unicode() : -1; }
    bool holds(qsizetype i, QStringView literal) const
    {
        return i <= m_text.size() && m_text.sliced(i).startsWith(literal);
    }
    qsizetype skipBlanks(qsizetype i) const
    {
        while (isBlank(at(i)))
            ++i;
        return i;
    }
    qsizetype find(QStringView literal, qsizetype from) const
    {
        return findText(m_text, literal, from);
    }

private:
    QStringView m_text;
};

} // namespace AlbumFun::PagePatterns
