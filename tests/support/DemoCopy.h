#pragma once

#include "DemoSite.h"

#include "run/CopyEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The demo site and a fresh folder for every test, for the tests that copy from it:
//
//     DemoCopy m_demo;                          // a member of the test class
//     void initTestCase() { QVERIFY(m_demo.start()); }
//     void init() { QVERIFY(m_demo.beginCase()); }
//     void cleanup() { m_demo.endCase(); }
//     ...
//     CopyRun run(m_demo.options(albumsToCopy(u"Kestrel"_s, {{title, {}}}), u"dl"_s, 4));
//     m_demo.site().addFault(...);
class DemoCopy {
public:
    // Starts the demo site; `arguments` go to it as DemoSite takes them.
    bool start(const QStringList &arguments = {});
    // Forgets the site's faults and requests, and gives the test a folder of its own.
    bool beginCase();
    // Puts back what a test may have changed: the site's faults.
    void endCase();

    DemoSite &site() { return *m_site; }
    const DemoSite &site() const { return *m_site; }
    // The test's folder, and a path in it.
    QString folder() const;
    QString path(const QString &relative) const;

    // A copy of the demo account Kestrel's `albums` from the default site into `folder`
    // (in the test's folder) with `jobs` requests in flight, retries 10 ms apart, and no
    // history.
    CopyOptions options(const QList<CopyAlbum> &albums, const QString &folder, int jobs) const;
    // The options recording into a fresh history at `historyPath`; false when it cannot
    // be made (the options then copy without one).
    static bool useFreshHistory(CopyOptions &options, const QString &historyPath);

private:
    std::unique_ptr<DemoSite> m_site;
    std::unique_ptr<QTemporaryDir> m_dir;
};
