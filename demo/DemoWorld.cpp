/*
 * Builds the demo site's fixed contents once: accounts with albums of photos, and a map from every
 * file address the pages point at to the Asset that tells DemoImages how to make it. Each account
 * is made by its own function. addPhotos takes photo keys from one counter that runs across the
 * site, and a photo's server, folder and file name follow from its key. World's constructor adds
 * the accounts in a fixed order, so keys, addresses and file bytes stay put. The find methods look
 * accounts up by name ignoring case, albums by book, photos by key and assets by address.
 */
#include "DemoWorld.h"

#include "site/SiteAddresses.h"

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace DemoWorld {

namespace {

// What one photo of an album is like; the rest (key, server, addresses) is derived.
struct PhotoPlan {
    // Holds a caption and a kind letter: ' ' for a picture, 'v' for video, 'm' for music. The
    // chained setters return *this so a plan can be built in one expression.
    explicit PhotoPlan(QString text, char16_t letter = u' ')
        : caption(std::move(text)), kind(letter)
    {
    }
    PhotoPlan &named(const QString &name)
    {
        file = name;
        return *this;
    }
    PhotoPlan &asGif()
    {
        gif = true;
        return *this;
    }
    PhotoPlan &withCapitalImageTag()
    {
        capitalImageTag = true;
        return *this;
    }
    PhotoPlan &withMediaRemoved()
    {
        mediaRemoved = true;
        return *this;
    }

    QString caption;
    char16_t kind = u' ';
    QString file; // empty: "<key>.jpg" (or ".gif")
    bool gif = false;
    // Set directly by the account functions. When true, addAssets adds a 1280 by 960 original.
    bool original = false;
    bool capitalImageTag = false;
    bool mediaRemoved = false;
};

QString pictureServer(int number)
{
    return QStringLiteral("http://s%1.").arg(number) + QLatin1String(SiteAddresses::PictureHost);
}

QString iconAddress(const QString &name)
{
    return QStringLiteral("http://") + QLatin1String(SiteAddresses::PictureHost) +
           QStringLiteral("/photos/icon/") + name;
}

QString albumFolderName(const Album &album)
{
    // Book 0 is the album of unsorted photos; its files live in "misc".
    return album.book == 0 ? QStringLiteral("misc") : QString::number(album.book);
}

QString realCover(const Account &account, const Album &album)
{
    // Book 2 of Kestrel gives server s3 and ".../photos/kestrel/cover/2.jpg". Book 0 gives s1 and
    // "cover/misc.jpg".
    return pictureServer(1 + album.book % 4) + QStringLiteral("/photos/") + account.folder +
           QStringLiteral("/cover/") + albumFolderName(album) + QStringLiteral(".jpg");
}

QString placeholderCover()
{
    // addAssets makes cover assets only for addresses with "/cover/", so this address resolves to
    // the cover.gif icon registered in World().
    return iconAddress(QStringLiteral("cover.gif"));
}

// Photo keys run on across the whole site.
int &nextPhotoKey()
{
    // Never reset. Because World builds Kestrel first, the first flower photo gets 10001, and
    // calling an account function again would hand out new keys.
    static int key = 10001;
    return key;
}

Album newAlbum(const Account &account, int book, const QString &title)
{
    Album album;
    album.account = account.name;
    album.book = book;
    album.title = title;
    album.coverAddress = realCover(account, album);
    return album;
}

void addPhotos(const Account &account, Album &album, const QList<PhotoPlan> &plans)
{
    for (const PhotoPlan &plan : plans) {
        Photo photo;
        // Key 10001 in Kestrel's book 1 goes to server s2 (1 + 10001 % 4), folder
        // ".../photos/kestrel/1/" and file "10001.jpg".
        photo.id = nextPhotoKey()++;
        photo.caption = plan.caption;
        photo.kind = QChar(plan.kind);
        const QString server = pictureServer(1 + photo.id % 4);
        photo.folder = server + QStringLiteral("/photos/") + account.folder + QLatin1Char('/') +
                       albumFolderName(album) + QLatin1Char('/');
        photo.file = plan.file.isEmpty()
                         ? QString::number(photo.id) + (plan.gif ? u".gif"_s : u".jpg"_s)
                         : plan.file;
        photo.hasOriginal = plan.original;
        photo.capitalImageTag = plan.capitalImageTag;
        // Only photos whose isMarked() holds, and whose plan did not remove the media, get an
        // address on the same server ending ".flv" for 'v' and ".mp3" otherwise.
        if (photo.isMarked() && !plan.mediaRemoved)
            photo.mediaAddress = server + QStringLiteral("/media/") + account.folder +
                                 QLatin1Char('/') + albumFolderName(album) + QLatin1Char('/') +
                                 QString::number(photo.id) +
                                 (plan.kind == u'v' ? u".flv"_s : u".mp3"_s);
        album.photos.append(photo);
    }
}

QList<PhotoPlan> captioned(const QStringList &captions)
{
    QList<PhotoPlan> plans;
    for (const QString &caption : captions)
        plans.append(PhotoPlan(caption));
    return plans;
}

// "<prefix> 1" ... "<prefix> n"
QStringList numbered(const QString &prefix, int count)
{
    QStringList captions;
    for (int i = 1; i <= count; ++i)
        captions.append(prefix + QLatin1Char(' ') + QString::number(i));
    return captions;
}

// A caption longer than a file name may be: about a hundred Chinese characters.
QString longCaption()
{
    const QString sentence =
        QStringLiteral("清晨的鴨川河畔霧氣還沒散去，遠處的山頭染上一層淡淡的金色，");
    // The sentence three times, then a closing clause.
    return sentence.repeated(3) + QStringLiteral("我們沿著河岸慢慢走回旅館。");
}

Account kestrel()
{
    Account account;
    account.name = QStringLiteral("Kestrel");
    account.shownName = QStringLiteral("紅隼");
    account.folder = QStringLiteral("kestrel");
    account.marker = CountMarker::ChineseTabs;
    account.loginPassword = QStringLiteral("falcon");
    // Raw option markup in varied forms: two options in one entry, a quoted value, a doubled
    // space, upper-case tags and a value with "../".
    account.friendOptions = {
        QStringLiteral("<option value=Heron>蒼鷺</option>"),
        QStringLiteral("<option value=Wren>鷦鷯</option><option value=Sparrow>麻雀</option>"),
        QStringLiteral("<option value=HummingbirdFan>蜂鳥迷</option>"),
        QStringLiteral("<option value=../Owl>貓頭鷹</option>"),
        QStringLiteral("<option value=\"Quoted\">加了引號</option>"),
        QStringLiteral("<option value=Robin>Robin Hood</option>"),
        QStringLiteral("<option  value=Finch>金翅雀</option>"),
        QStringLiteral("<OPTION value=Magpie>喜鵲</OPTION>"),
    };

    QList<Album> &albums = account.albums;

    Album flowers = newAlbum(account, 1, QStringLiteral("春天的花"));
    QList<PhotoPlan> flowerPhotos =
        captioned({u"櫻花盛開的山坡"_s, u"杜鵑花叢"_s, u"油菜花田的午後"_s, u"竹子湖海芋季"_s,
                   u"五月桐花步道"_s, u"鬱金香花海"_s, u"向日葵與藍天"_s, u"薰衣草森林"_s,
                   u"雨後的繡球花"_s, u"梅花初綻"_s, u"荷花池畔"_s, u"野薑花的香氣"_s});
    // Photos 1, 4, 7 and 10 (keys 10002, 10005, 10008, 10011) get originals.
    for (int i = 1; i < flowerPhotos.size(); i += 3)
        flowerPhotos[i].original = true;
    addPhotos(account, flowers, flowerPhotos);
    albums.append(flowers);

    Album kyoto = newAlbum(account, 2, QStringLiteral("Trip to Kyoto"));
    QList<PhotoPlan> kyotoPhotos = captioned(
        {u"Kinkaku-ji in the morning"_s, u"Temple gate"_s, u"Temple gate"_s, u"Temple gate"_s,
         u"Bamboo forest path"_s, u"Hi"_s, u"貓"_s, u"   "_s, u"Tokyo/Osaka: day 2?"_s,
         u"Tea *ceremony* | matcha"_s, u"\"Geisha\" street"_s, u"IMG_2041.JPG"_s,
         u"Sunset over the Kamo river..."_s, longCaption(), u"C:\\Kyoto\\station"_s});
    kyotoPhotos[1].original = true;
    kyotoPhotos[8].original = true;
    addPhotos(account, kyoto, kyotoPhotos);
    albums.append(kyoto);

    // More than 20 pages, each linking every page of the album.
    Album roundTrip = newAlbum(account, 3, QStringLiteral("環島旅行"));
    // 22 cities by 3 sights is 66 photos, so 22 pages at 3 a page.
    roundTrip.photosPerPage = 3;
    const QStringList cities = {u"基隆"_s, u"台北"_s, u"桃園"_s, u"新竹"_s, u"苗栗"_s, u"台中"_s,
                                u"彰化"_s, u"南投"_s, u"雲林"_s, u"嘉義"_s, u"台南"_s, u"高雄"_s,
                                u"屏東"_s, u"墾丁"_s, u"台東"_s, u"綠島"_s, u"花蓮"_s, u"太魯閣"_s,
                                u"宜蘭"_s, u"礁溪"_s, u"九份"_s, u"淡水"_s};
    QStringList tripCaptions;
    for (int day = 0; day < cities.size(); ++day) {
        for (const QString &sight : {u"車站"_s, u"老街"_s, u"小吃"_s})
            tripCaptions.append(QStringLiteral("第%1天 ").arg(day + 1, 2, 10, QLatin1Char('0')) +
                                cities[day] + sight);
    }
    addPhotos(account, roundTrip, captioned(tripCaptions));
    albums.append(roundTrip);

    // 14 pages; page 1 links pages up to 10, page p up to p + 5.
    Album harbour = newAlbum(account, 4, QStringLiteral("Growing pages"));
    // 42 photos at 3 a page make 14 pages.
    harbour.photosPerPage = 3;
    harbour.pageLinks = PageLinks::Window;
    addPhotos(account, harbour, captioned(numbered(u"Harbour walk, photo"_s, 42)));
    albums.append(harbour);

    Album privateAlbum = newAlbum(account, 5, QStringLiteral("私人相簿"));
    // Each protected album has a password, a key icon before its title and the placeholder cover.
    privateAlbum.password = QStringLiteral("kestrel");
    privateAlbum.keyIcon = KeyIcon::BeforeTitle;
    privateAlbum.coverAddress = placeholderCover();
    addPhotos(account, privateAlbum,
              captioned({u"生日派對開始了"_s, u"蛋糕的特寫"_s, u"吹蠟燭許願"_s, u"大家一起合照"_s,
                         u"拆禮物時間"_s, u"派對結束的客廳"_s}));
    albums.append(privateAlbum);

    Album garden = newAlbum(account, 6, QStringLiteral("Secret Garden"));
    // The password holds characters that have a meaning in a query string.
    garden.password = QStringLiteral("a&b=c+d%");
    garden.keyIcon = KeyIcon::BeforeTitle;
    garden.coverAddress = placeholderCover();
    addPhotos(account, garden, captioned(numbered(u"Hidden roses"_s, 4)));
    albums.append(garden);

    Album family = newAlbum(account, 7, QStringLiteral("家人"));
    family.password = QStringLiteral("紅隼");
    family.keyIcon = KeyIcon::BeforeTitle;
    family.coverAddress = placeholderCover();
    addPhotos(
        account, family,
        captioned({u"爺爺奶奶的金婚"_s, u"除夕圍爐年夜飯"_s, u"全家福合照"_s, u"小姪子的滿月"_s}));
    albums.append(family);

    Album media = newAlbum(account, 8, QStringLiteral("影音收藏"));
    // The video and music plans get media addresses. The last is a video with its media removed,
    // so it has none.
    addPhotos(account, media,
              {PhotoPlan(u"夜市的街頭表演"_s, u'v'), PhotoPlan(u"Rainy day piano"_s, u'm'),
               PhotoPlan(u"舞台全景照片"_s), PhotoPlan(u"My clip"_s, u'v'),
               PhotoPlan(u"晨間的鳥鳴聲"_s, u'm'),
               PhotoPlan(u"已移除的影片"_s, u'v').withMediaRemoved()});
    albums.append(media);

    Album originals = newAlbum(account, 9, QStringLiteral("原始圖檔 Originals"));
    QList<PhotoPlan> originalPhotos = captioned(numbered(u"原始大圖測試"_s, 6));
    for (PhotoPlan &plan : originalPhotos)
        plan.original = true;
    addPhotos(account, originals, originalPhotos);
    albums.append(originals);

    Album gifs = newAlbum(account, 10, QStringLiteral("GIF 與短檔名"));
    // The first file becomes "<key>.gif". "ab.jpg" and "x.gif" are given names, and "x.gif" is
    // also a GIF.
    addPhotos(account, gifs,
              {PhotoPlan(u"會動的貼圖一"_s).asGif(), PhotoPlan(u"ok"_s).named(u"ab.jpg"_s),
               PhotoPlan(u"x"_s).named(u"x.gif"_s).asGif(),
               PhotoPlan(u"大寫的圖片標籤"_s).withCapitalImageTag(), PhotoPlan(u"Short"_s),
               PhotoPlan(u"Four"_s)});
    albums.append(gifs);

    // Book 0: its query carries no book parameter and its files sit in "misc".
    Album unsorted = newAlbum(account, 0, QStringLiteral("未分類相片"));
    addPhotos(account, unsorted, captioned(numbered(u"隨手拍"_s, 4)));
    albums.append(unsorted);

    const QStringList places = {u"台北街景"_s,   u"Coffee shops"_s,
                                u"陽明山"_s,     u"Street food"_s,
                                u"中秋烤肉"_s,   u"Hiking Jade Mountain"_s,
                                u"日月潭"_s,     u"Rainy season"_s,
                                u"墾丁海邊"_s,   u"Old Tainan"_s,
                                u"花蓮太平洋"_s, u"Night markets"_s,
                                u"阿里山日出"_s, u"Cycling Sun Moon Lake"_s,
                                u"九份山城"_s,   u"Lanterns"_s,
                                u"合歡山雪景"_s, u"Temple festival"_s,
                                u"澎湖花火節"_s, u"Tea farms"_s,
                                u"宜蘭冬山河"_s, u"Hot springs"_s,
                                u"金門老街"_s,   u"Typhoon day"_s,
                                u"綠島浮潛"_s,   u"Dragon boats"_s,
                                u"清境農場"_s,   u"Mountain trains"_s,
                                u"鹿港小鎮"_s,   u"Lantern festival"_s,
                                u"高美濕地"_s,   u"Fishing port"_s,
                                u"大稻埕煙火"_s, u"Year in review"_s};
    for (int i = 0; i < places.size(); ++i) {
        // 34 places give books 11 to 44.
        const int book = 11 + i;
        Album album = newAlbum(account, book, places[i]);
        // Books 14, 21, 28, 35 and 42 show the placeholder cover.
        if (book % 7 == 0)
            album.coverAddress = placeholderCover();
        // 2 + book % 4 photos: book 11 has 5, book 12 has 2.
        addPhotos(account, album, captioned(numbered(places[i], 2 + book % 4)));
        albums.append(album);
    }
    return account;
}

Account heron()
{
    Account account;
    account.name = QStringLiteral("Heron");
    account.shownName = QStringLiteral("蒼鷺");
    account.folder = QStringLiteral("heron");
    account.marker = CountMarker::EnglishTabs;
    account.loginPassword = QStringLiteral("p&ss=1+2%");
    account.friendOptions = {QStringLiteral("<option value=Kestrel>紅隼</option>")};
    for (int book = 1; book <= 23; ++book) {
        Album album = newAlbum(account, book, QStringLiteral("Heron album %1").arg(book));
        // Odd books, 1, 3 and so on, have quotedLink set.
        album.quotedLink = book % 2 == 1;
        // The first three albums are protected, each with its key icon in a different place.
        if (book == 1) {
            album.title = QStringLiteral("Herons at dawn");
            album.password = QStringLiteral("heron");
            album.keyIcon = KeyIcon::BeforeTitle;
        } else if (book == 2) {
            album.title = QStringLiteral("Pond life");
            album.password = QStringLiteral("pond");
            album.keyIcon = KeyIcon::AfterTitle;
        } else if (book == 3) {
            album.title = QStringLiteral("Reeds");
            album.password = QStringLiteral("reeds");
            album.keyIcon = KeyIcon::AtEnd;
        }
        addPhotos(account, album, captioned(numbered(album.title + u", photo"_s, 2)));
        account.albums.append(album);
    }
    return account;
}

Account wren()
{
    Account account;
    account.name = QStringLiteral("Wren");
    account.shownName = QStringLiteral("鷦鷯");
    account.folder = QStringLiteral("wren");
    account.marker = CountMarker::ChineseUsage;
    const QStringList titles = {u"庭院小鳥"_s,       u"Garden birds"_s,   u"築巢季節"_s,
                                u"沒有封面的相簿"_s, u"Winter feeders"_s, u"雛鳥離巢"_s};
    for (int i = 0; i < titles.size(); ++i) {
        Album album = newAlbum(account, i + 1, titles[i]);
        // The fourth album has no cover address at all, so addAssets makes no cover for it.
        if (i == 3)
            album.coverAddress.clear();
        addPhotos(account, album, captioned(numbered(titles[i], 2)));
        account.albums.append(album);
    }
    // The same picture in two albums, under two addresses.
    account.albums[5].photos[1].samePictureAs = account.albums[0].photos[0].pictureAddress();
    return account;
}

Account hummingbirdFan()
{
    Account account;
    account.name = QStringLiteral("HummingbirdFan");
    account.shownName = QStringLiteral("蜂鳥迷");
    account.folder = QStringLiteral("hummingbirdfan");
    account.marker = CountMarker::EnglishUsage;
    account.loginPassword = QStringLiteral("蜂鳥123");
    account.friendOptions = {QStringLiteral("<option value=Kestrel>紅隼</option>"),
                             QStringLiteral("<option value=Heron>蒼鷺</option>")};
    for (int book = 1; book <= 21; ++book) {
        Album album = newAlbum(account, book, QStringLiteral("Hummingbirds %1").arg(book));
        addPhotos(account, album, captioned({QStringLiteral("Hovering bird no. %1").arg(book)}));
        account.albums.append(album);
    }
    return account;
}

Account sparrow()
{
    Account account;
    account.name = QStringLiteral("Sparrow");
    account.shownName = QStringLiteral("麻雀");
    account.folder = QStringLiteral("sparrow");
    account.marker = CountMarker::ChineseTabs;
    // An account with no albums.
    return account;
}

Account owl()
{
    Account account;
    // The name starts with "../" while the folder stays "owl"; addresses are built from the
    // folder.
    account.name = QStringLiteral("../Owl");
    account.shownName = QStringLiteral("貓頭鷹");
    account.folder = QStringLiteral("owl");
    account.marker = CountMarker::ChineseTabs;
    Album album = newAlbum(account, 1, QStringLiteral("夜間飛行"));
    addPhotos(account, album, captioned({u"月光下的貓頭鷹"_s, u"樹洞裡的雛鳥"_s}));
    account.albums.append(album);
    return account;
}

// The account for measurements: albums large enough that a copy's cost per photo shows.
// 60 photos a page, so that every photo stands within the 100 pages the program reads.
Account benchmark()
{
    Account account;
    account.name = QStringLiteral("Benchmark");
    account.shownName = QStringLiteral("測速");
    account.folder = QStringLiteral("benchmark");
    account.marker = CountMarker::ChineseTabs;
    struct Plan {
        QString title;
        int photos;
        int smallest;
        int largest;
    };
    // The one-photo albums have equal bounds, so their file is exactly that size.
    const Plan plans[] = {
        {u"100 photos"_s, 100, 50 * 1024, 400 * 1024},
        {u"1000 photos"_s, 1000, 50 * 1024, 400 * 1024},
        {u"5000 small photos"_s, 5000, 2 * 1024, 6 * 1024},
        // One photo each, to compare a copy's peak memory by the size of the photo.
        {u"1 GB photo"_s, 1, 1000 * 1000 * 1000, 1000 * 1000 * 1000},
        {u"1 MB photo"_s, 1, 1000 * 1000, 1000 * 1000},
    };
    int book = 0;
    for (const Plan &plan : plans) {
        Album album = newAlbum(account, ++book, plan.title);
        // 60 a page: 5000 photos take 84 pages.
        album.photosPerPage = 60;
        // Read by paddedPicture to size each file.
        album.smallestPadded = plan.smallest;
        album.largestPadded = plan.largest;
        addPhotos(account, album, captioned(numbered(u"Photo"_s, plan.photos)));
        account.albums.append(album);
    }
    return account;
}

// The account for measuring many small albums: 40 albums of 25 small photos (three
// pages each at the usual 12 a page), listed over two list pages.
Account benchmarkAlbums()
{
    Account account;
    account.name = QStringLiteral("BenchmarkAlbums");
    account.shownName = QStringLiteral("測速相簿");
    account.folder = QStringLiteral("benchmarkalbums");
    account.marker = CountMarker::ChineseTabs;
    for (int book = 1; book <= 40; ++book) {
        Album album = newAlbum(account, book, QStringLiteral("Album %1").arg(book));
        // With these bounds set, addAssets pads each picture to 2 to 6 KiB.
        album.smallestPadded = 2 * 1024;
        album.largestPadded = 6 * 1024;
        addPhotos(account, album, captioned(numbered(u"Photo"_s, 25)));
        account.albums.append(album);
    }
    return account;
}

// A measurement album's picture: a small plain one, padded to a size spread evenly over
// the album's range by the photo's key.
Asset paddedPicture(const Album &album, const Photo &photo, const QString &label)
{
    // The range is inclusive, so both bounds can occur. For the one-size albums it is 1, and every
    // photo gets exactly the smallest size.
    const quint64 range = quint64(album.largestPadded - album.smallestPadded + 1);
    // The product modulo range falls in 0..range - 1, so the size stays within smallest..largest.
    // It fits in quint64 for the keys in use.
    const int size = album.smallestPadded + int(quint64(photo.id) * 2654435761ULL % range);
    // A 64 by 48 picture without grain, carrying the label and padded to the size.
    return Asset{Asset::Kind::Jpeg, 64, 48, 0, label, size};
}

} // namespace

int Album::pageCount() const
{
    // Ceiling division with at least one page: 42 photos at 3 give 14, no photos give 1.
    return qMax(1, int((photos.size() + photosPerPage - 1) / photosPerPage));
}

QString Album::query() const
{
    // Book 0 leaves out the book parameter: "album.php?id=Kestrel" against
    // "album.php?id=Kestrel&book=2".
    QString query = QStringLiteral("album.php?id=") + account;
    if (book != 0)
        query += QStringLiteral("&book=") + QString::number(book);
    return query;
}

QString Album::address() const
{
    return SiteAddresses::mainSite() + QStringLiteral("/album/") + query();
}

const World &World::instance()
{
    // Built on the first call and kept for the rest of the process, so the pointers from the find
    // methods stay valid.
    static const World world;
    return world;
}

World::World()
{
    // New accounts go last: photo keys run on across the site, and the earlier accounts'
    // keys (and so their files) stay as they were.
    for (Account account : {kestrel(), heron(), wren(), hummingbirdFan(), sparrow(), owl(),
                            benchmark(), benchmarkAlbums()})
        addAccount(std::move(account));

    // Icons are GIF assets without grain, labelled with their name.
    const auto addIcon = [this](const QString &name, int width, int height) {
        m_assets.insert(iconAddress(name), Asset{Asset::Kind::Gif, width, height, 0, name});
    };
    addIcon(QStringLiteral("album/key.gif"), 16, 16);
    addIcon(QStringLiteral("cover.gif"), 160, 120);
    addIcon(QStringLiteral("logo.gif"), 200, 40);
    addIcon(QStringLiteral("icon_v-1.gif"), 16, 16);
    addIcon(QStringLiteral("icon_m-1.gif"), 16, 16);
}

void World::addAccount(Account account)
{
    // Assets go in before the account is moved into the list, album by album, so a later album can
    // copy an earlier album's asset.
    for (const Album &album : account.albums)
        addAssets(album);
    m_accounts.append(std::move(account));
}

// Every file that an album's pages point at: cover, thumbnails, pictures, originals and
// the media of marked photos.
void World::addAssets(const Album &album)
{
    // The label prefix, such as "Kestrel/春天的花".
    const QString where = album.account + QLatin1Char('/') + album.title;
    // Placeholder covers are icon addresses, and an empty address has no file, so only real covers
    // get an asset.
    if (album.coverAddress.contains(QStringLiteral("/cover/")))
        m_assets.insert(album.coverAddress,
                        Asset{Asset::Kind::Jpeg, 160, 120, 10, where + QStringLiteral(" cover")});
    for (const Photo &photo : album.photos) {
        const bool gif = photo.file.endsWith(QStringLiteral(".gif"));
        const Asset::Kind kind = gif ? Asset::Kind::Gif : Asset::Kind::Jpeg;
        // Key 10014 in Kyoto gives "Kestrel/Trip to Kyoto #10014", a newline, then "Temple gate".
        const QString label = where + QStringLiteral(" #") + QString::number(photo.id) +
                              QLatin1Char('\n') + photo.caption;
        // Sizes alternate so that the files differ in size as real photos do.
        const bool large = photo.id % 3 == 0;
        // Key 10014 is a multiple of 3, so its picture is 1024 by 768; others are 800 by 600, GIFs
        // 480 by 360.
        const int width = gif ? 480 : (large ? 1024 : 800);
        const int height = gif ? 360 : (large ? 768 : 600);
        if (!photo.samePictureAs.isEmpty()) {
            // The copy keeps the source's size and label, and madeAs makes DemoImages seed it from
            // the source address.
            Asset same = m_assets.value(photo.samePictureAs);
            same.madeAs = photo.samePictureAs;
            m_assets.insert(photo.pictureAddress(), same);
        } else {
            // Grain is 8 + key % 5 * 2, an even value from 8 to 16: key 10014 gets 16. Measurement
            // albums use a padded picture instead.
            m_assets.insert(photo.pictureAddress(),
                            album.largestPadded > 0
                                ? paddedPicture(album, photo, label)
                                : Asset{kind, width, height, 8 + photo.id % 5 * 2, label});
        }
        // Thumbnails are 160 by 120 with grain 6, of the same kind as the picture.
        m_assets.insert(photo.thumbnailAddress(),
                        Asset{kind, 160, 120, 6, label + QStringLiteral(" thumbnail")});
        if (photo.hasOriginal)
            m_assets.insert(photo.originalAddress(), Asset{Asset::Kind::Jpeg, 1280, 960, 10,
                                                           label + QStringLiteral(" original")});
        // Media assets carry no size; mediaBytes picks one from the seed.
        if (!photo.mediaAddress.isEmpty())
            m_assets.insert(photo.mediaAddress,
                            Asset{photo.kind == u'v' ? Asset::Kind::Video : Asset::Kind::Music, 0,
                                  0, 0, label});
    }
}

const Account *World::findAccount(const QString &name) const
{
    for (const Account &account : m_accounts) {
        // "kestrel" finds Kestrel; the first account in list order wins.
        if (account.name.compare(name, Qt::CaseInsensitive) == 0)
            return &account;
    }
    return nullptr;
}

const Album *World::findAlbum(const QString &account, int book) const
{
    const Account *owner = findAccount(account);
    if (owner == nullptr)
        return nullptr;
    for (const Album &album : owner->albums) {
        // Book 0 finds the unsorted album.
        if (album.book == book)
            return &album;
    }
    return nullptr;
}

// Searches every album of every account. *album is written only on a match, so the caller must
// pass a pointer to fill and read it only when a photo comes back.
const Photo *World::findPhoto(int id, const Album **album) const
{
    for (const Account &account : m_accounts) {
        for (const Album &candidate : account.albums) {
            for (const Photo &photo : candidate.photos) {
                if (photo.id == id) {
                    *album = &candidate;
                    return &photo;
                }
            }
        }
    }
    return nullptr;
}

const Asset *World::findAsset(const QString &address) const
{
    const auto found = m_assets.constFind(address);
    // Unknown addresses give nullptr.
    return found == m_assets.constEnd() ? nullptr : &found.value();
}

} // namespace DemoWorld
