#include "PagePatterns.h"

#include "PageScan.h"

namespace AlbumFun::PagePatterns {

namespace {

// Where a run of characters that `Stops` does not hold for ends, from a position on: the
// first position at or after it where `Stops` holds, or the end of the page. The last
// run crossed is remembered, so the many starts that fall into one long run cross it
// once between them.
template <bool (*Stops)(int)> class RunEnd {
public:
    explicit RunEnd(const Page &page) : m_page(page) {}

    qsizetype from(qsizetype i)
    {
        if (i >= m_start && i <= m_end)
            return m_end;
        qsizetype j = i;
        while (j < m_page.size() && !Stops(m_page.at(j))) {
            if (j == m_start) {
                j = m_end;
                break;
            }
            ++j;
        }
        m_start = i;
        m_end = j;
        return j;
    }

private:
    const Page &m_page;
    qsizetype m_start = -1;
    qsizetype m_end = -2;
};

// For ".+" followed by `close`: the last `close` on the line of `from` that begins after
// it (".+" takes at least one character and no line feed); -1 when there is none. The
// line is searched once for all the starts on it.
class LastOnLine {
public:
    LastOnLine(const Page &page, QStringView close) : m_page(page), m_close(close) {}

    qsizetype after(qsizetype from)
    {
        if (from < m_from || from > m_lineEnd) {
            m_from = from;
            m_lineEnd = m_page.text().indexOf(u'\n', from);
            if (m_lineEnd < 0)
                m_lineEnd = m_page.size();
            const qsizetype last =
                m_page.text().sliced(from, m_lineEnd - from).lastIndexOf(m_close);
            m_last = last < 0 ? -1 : from + last;
        }
        return m_last > from ? m_last : -1;
    }

private:
    const Page &m_page;
    QStringView m_close;
    qsizetype m_from = -1;
    qsizetype m_lineEnd = -2;
    qsizetype m_last = -1;
};

// The ways `\s*"?([^" >]+)` can match from `from`, in the order the engine tries them,
// each handed to `accept(start, end)`, the value running from `start` as far as it can
// (to `end`), until one is accepted. True when one was.
template <typename Accept>
bool tryValues(const Page &page, RunEnd<endsValue> &valueEnd, qsizetype from, Accept accept)
{
    const qsizetype blanksEnd = page.skipBlanks(from);
    const bool quoted = page.at(blanksEnd) == '"';
    const qsizetype start = quoted ? blanksEnd + 1 : blanksEnd;
    const qsizetype end = valueEnd.from(start);
    if (end > start && accept(start, end))
        return true;
    // Fewer blanks taken: a blank other than the space may begin the value.
    qsizetype runEnd = quoted ? blanksEnd : end;
    for (qsizetype c = blanksEnd - 1; c >= from; --c) {
        if (page.at(c) == ' ')
            runEnd = c;
        else if (accept(c, runEnd))
            return true;
    }
    return false;
}

// Where `"?\s*>` after a value that ends at `end` puts its ">"; -1 when it does not match.
qsizetype tagClose(const Page &page, RunEnd<isNotBlank> &blanksEnd, qsizetype end)
{
    const qsizetype at = blanksEnd.from(page.at(end) == '"' ? end + 1 : end);
    return page.at(at) == '>' ? at : -1;
}

const QStringView Border = u"border=";

// Whether a blank at `at` is followed by "border=".
bool blankThenBorder(const Page &page, qsizetype at)
{
    return isBlank(page.at(at)) && page.holds(at + 1, Border);
}

// For a value that runs from `start` to `end` at most: the last position e in
// (start, end) with a blank followed by "border=", for one `end` at a time. Starts that
// share an end are asked for from right to left, so each end's run is searched once.
class BorderInside {
public:
    explicit BorderInside(const Page &page) : m_page(page) {}

    qsizetype lastIn(qsizetype start, qsizetype end)
    {
        if (end != m_end) {
            m_end = end;
            m_low = end;
            m_found = -1;
        }
        if (m_found >= 0)
            return m_found > start ? m_found : -1;
        while (m_low - 1 > start) {
            --m_low;
            if (blankThenBorder(m_page, m_low)) {
                m_found = m_low;
                return m_found;
            }
        }
        return -1;
    }

private:
    const Page &m_page;
    qsizetype m_end = -1;
    qsizetype m_low = -1;
    qsizetype m_found = -1;
};

// The end of the caption block's kind icon when it ends at `end`: "-1", any character
// but a line feed (a surrogate pair counting as one), "gif'></a></span>"; -1 otherwise.
qsizetype kindIconStart(const Page &page, qsizetype end)
{
    const QStringView rest = u"gif'></a></span>";
    const qsizetype restStart = end - rest.size();
    if (restStart < 3 || !page.holds(restStart, rest))
        return -1;
    const bool pair = QChar::isLowSurrogate(page.at(restStart - 1)) &&
                      QChar::isHighSurrogate(page.at(restStart - 2));
    const qsizetype any = pair ? restStart - 2 : restStart - 1;
    if (page.at(any) == '\n' || any < 2 || !page.holds(any - 2, u"-1"))
        return -1;
    return any - 2;
}

bool isKindLetter(int c)
{
    return c == 'm' || c == 'v';
}

} // namespace

QList<Match> linkMatches(QStringView text)
{
    const Page page(text);
    RunEnd<endsValue> valueEnd(page);
    RunEnd<isNotBlank> blanksEnd(page);
    LastOnLine closing(page, u"</a>");
    QList<Match> matches;
    qsizetype from = 0;
    for (qsizetype p = page.find(u"<a", from); p >= 0; p = page.find(u"<a", from)) {
        from = p + 1;
        const qsizetype href = page.skipBlanks(p + 2);
        if (href == p + 2 || !page.holds(href, u"href"))
            continue;
        const qsizetype equals = page.skipBlanks(href + 4);
        if (page.at(equals) != '=')
            continue;
        // Every way the opening tag can match puts its ">" at the same place, so the link
        // text that follows does not depend on the way: the first way stands.
        Match match;
        qsizetype close = -1;
        const auto accept = [&](qsizetype start, qsizetype end) {
            close = tagClose(page, blanksEnd, end);
            match.groupStart[0] = start;
            match.groupEnd[0] = end;
            return close >= 0;
        };
        if (!tryValues(page, valueEnd, equals + 1, accept))
            continue;
        const qsizetype textStart = close + 1;
        const qsizetype last = closing.after(textStart);
        if (last < 0)
            continue;
        match.start = p;
        match.end = last + 4;
        match.groupStart[1] = textStart;
        match.groupEnd[1] = last;
        matches.append(match);
        from = match.end;
    }
    return matches;
}

QList<Match> coverMatches(QStringView text)
{
    const Page page(text);
    RunEnd<endsValue> valueEnd(page);
    BorderInside border(page);
    QList<Match> matches;
    qsizetype from = 0;
    for (qsizetype p = page.find(u"<img", from); p >= 0; p = page.find(u"<img", from)) {
        from = p + 1;
        const qsizetype src = page.skipBlanks(p + 4);
        if (src == p + 4 || !page.holds(src, u"src"))
            continue;
        const qsizetype equals = page.skipBlanks(src + 3);
        if (page.at(equals) != '=')
            continue;
        // The value gives back characters from its end until `"?\sborder=` follows it.
        Match match;
        const auto accept = [&](qsizetype start, qsizetype end) {
            qsizetype valueEnd = end;
            if (page.at(end) == '"' && blankThenBorder(page, end + 1))
                match.end = end + 2 + Border.size();
            else if (blankThenBorder(page, end))
                match.end = end + 1 + Border.size();
            else if ((valueEnd = border.lastIn(start, end)) >= 0)
                match.end = valueEnd + 1 + Border.size();
            else
                return false;
            match.groupStart[0] = start;
            match.groupEnd[0] = valueEnd;
            return true;
        };
        if (!tryValues(page, valueEnd, equals + 1, accept))
            continue;
        match.start = p;
        matches.append(match);
        from = match.end;
    }
    return matches;
}

QList<Match> captionMatches(QStringView text)
{
    const QStringView font = u"<font class=\"small-e\">";
    const Page page(text);
    LastOnLine closing(page, u"</font>");
    QList<Match> matches;
    qsizetype from = 0; // where the next match may begin
    for (qsizetype k = page.find(font, from); k >= 0; k = page.find(font, k + 1)) {
        // Backwards from the font tag: blanks, "<b>", blanks, then what may stand before.
        qsizetype bold = k;
        while (bold > 0 && isBlank(page.at(bold - 1)))
            --bold;
        bold -= 3;
        if (bold + 3 == k || bold < 0 || !page.holds(bold, u"<b>"))
            continue;
        qsizetype blanks = bold;
        while (blanks > 0 && isBlank(page.at(blanks - 1)))
            --blanks;
        if (blanks == bold)
            continue;
        const qsizetype textStart = k + font.size();
        const qsizetype last = closing.after(textStart);
        if (last < 0)
            continue;
        // Where the match begins: at the kind letter, at the kind icon's end, or at the
        // first blank, whichever comes first at or after where the search stands.
        const qsizetype icon = kindIconStart(page, blanks);
        const qsizetype letter = (icon >= 0 ? icon : blanks) - 1;
        Match match;
        if (letter >= from && isKindLetter(page.at(letter))) {
            match.start = letter;
            match.groupStart[0] = letter;
            match.groupEnd[0] = letter + 1;
        } else if (icon >= from) {
            match.start = icon;
        } else if (qMax(blanks, from) < bold) {
            match.start = qMax(blanks, from);
        } else {
            continue;
        }
        if (icon >= 0 && match.start <= icon) {
            match.groupStart[1] = icon;
            match.groupEnd[1] = blanks;
        }
        match.end = last + 7;
        match.groupStart[2] = textStart;
        match.groupEnd[2] = last;
        matches.append(match);
        from = match.end;
    }
    return matches;
}

QList<Match> optionMatches(QStringView text)
{
    const QStringView option = u"<option";
    const QStringView closing = u"</option>";
    const Page page(text);
    RunEnd<endsValue> valueEnd(page);
    RunEnd<endsValue> nameEnd(page);
    QList<Match> matches;
    qsizetype from = 0;
    for (qsizetype p = page.find(option, from); p >= 0; p = page.find(option, from)) {
        from = p + 1;
        const qsizetype value = p + option.size() + 1 + 6;
        if (!isBlank(page.at(p + option.size())) || !page.holds(value - 6, u"value="))
            continue;
        // The value runs to its ">"; the name gives back characters until "</option>"
        // follows it, which can only be where its run ends at that tag's ">".
        const qsizetype valueStop = valueEnd.from(value);
        if (valueStop == value || page.at(valueStop) != '>')
            continue;
        const qsizetype name = valueStop + 1;
        const qsizetype nameStop = nameEnd.from(name) - (closing.size() - 1);
        if (nameStop <= name || !page.holds(nameStop, closing))
            continue;
        Match match;
        match.start = p;
        match.end = nameStop + closing.size();
        match.groupStart = {value, name, -1};
        match.groupEnd = {valueStop, nameStop, -1};
        matches.append(match);
        from = match.end;
    }
    return matches;
}

QList<Match> fileParameterMatches(QStringView text)
{
    const QStringView file = u"file=http://";
    const QStringView closing = u"\" />";
    const Page page(text);
    RunEnd<IsQuote> quote(page);
    QList<Match> matches;
    qsizetype from = 0;
    for (qsizetype p = page.find(file, from); p >= 0; p = page.find(file, from)) {
        from = p + 1;
        const qsizetype rest = p + file.size();
        const qsizetype stop = quote.from(rest);
        if (stop == rest || !page.holds(stop, closing))
            continue;
        Match match;
        match.start = p;
        match.end = stop + closing.size();
        match.groupStart[0] = p + 5;
        match.groupEnd[0] = stop;
        matches.append(match);
        from = match.end;
    }
    return matches;
}

} // namespace AlbumFun::PagePatterns
