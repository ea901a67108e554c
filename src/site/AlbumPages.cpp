#include "AlbumPages.h"

#include "base/TextSearch.h"

#include <bitset>

namespace AlbumPages {

namespace {

bool isDigit(QChar character)
{
    return character >= u'0' && character <= u'9';
}

} // namespace

bool asksForPassword(const QString &pageText)
{
    for (const char *field : {"name=\"passwd\"", "name='passwd'", "name=passwd"}) {
        if (pageText.contains(QLatin1String(field), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

int lastLinkedPage(const QString &albumText, int lastPage)
{
    // Which of "&page=2" to "&page=100" occur, in one pass over the "&page=" in the text:
    // the digits after one hold every number their first digits make ("&page=23" holds
    // "&page=2" as well). The pass ends once every page is seen.
    const QStringView marker = u"&page=";
    std::bitset<MaxPages + 1> linked;
    int unseen = MaxPages - 1;
    for (qsizetype at = AlbumFun::findText(albumText, marker); at >= 0 && unseen > 0;
         at = AlbumFun::findText(albumText, marker, at + marker.size())) {
        int number = 0;
        for (qsizetype i = at + marker.size(); i < albumText.size() && isDigit(albumText[i]); ++i) {
            number = number * 10 + (albumText[i].unicode() - u'0');
            if (number == 0 || number > MaxPages)
                break;
            if (number >= 2 && !linked[number]) {
                linked[number] = true;
                --unseen;
            }
        }
    }
    for (int page = 2; page <= MaxPages && linked[page]; ++page)
        lastPage = page;
    return lastPage;
}

} // namespace AlbumPages
