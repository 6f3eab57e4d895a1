// The Analysis window's "Печать" in the real Tellarix: without a print service it says so and prints
// nothing; with a PostScript print queue of a private CUPS scheduler the page reaches the queue's output
// file in the test's temporary folder.
#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "platform/Cp1251.h"
#include "support/ShellRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kScheduler = "/usr/sbin/cupsd";
// A plain PostScript printer's description; its jobs go to a file (FileDevice), never to a home folder.
constexpr const char* kDriver = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";

class PrintProcessTest : public ShellRun {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CopyPrograms({"Tellarix"}));
        // The current spectrum set: one mode with a peak, titled so that its caption is known.
        CFileArray<CSpectrumItem> spectra;
        spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
        spectra.SetTitle(Cp1251::FromUtf8("Латунь"));
        spectra.SetSize(1);
        spectra[0].m_dGain = 0.01;
        spectra[0].m_nChannels = CSpectrumItem::kChannels;
        for (int c = 0; c < CSpectrumItem::kChannels; ++c)
            spectra[0].m_fCounts[c] = static_cast<float>(20.0 + 3000.0 * std::exp(-0.5 * std::pow((c - 804) / 9.0, 2)));
        ASSERT_EQ(spectra.Save(), IoStatus::Ok);
    }

    void TearDown() override
    {
        ShellRun::TearDown();
        End(scheduler);
    }

    // Prints from the Analysis window with the given print service; the shell's output.
    QString PrintWith(const QString& cupsServer)
    {
        QProcessEnvironment env = ShellEnvironment(QStringLiteral("cmd 32840"));
        env.insert("CUPS_SERVER", cupsServer);
        StartShell(env);
        EXPECT_TRUE(WaitForScript(60000)) << output.toStdString();
        return QString::fromUtf8(output);
    }

    static QStringList Notices(const QString& out)
    {
        QStringList notices;
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("script: notice ")))
                notices << line.mid(15).trimmed();
        return notices;
    }

    // A scheduler of this test's own, listening on a socket in the temporary folder, with one queue
    // that prints into PrintedFile() as the default printer; an empty string when this machine cannot
    // run one.
    QString StartScheduler()
    {
        if (::getuid() != 0 || !QFileInfo::exists(kScheduler) || !QFileInfo::exists(kDriver))
            return {};
        const QString root = dir.filePath(QStringLiteral("cups"));
        for (const char* sub : {"spool", "cache", "state", "log", "tmp"})
            if (!QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub)))
                return {};
        // The filters run as the scheduler's unprivileged user: they pass through the folders and
        // write temporary files.
        const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                          | QFile::ReadOther | QFile::ExeOther;
        for (const QString& path : {dir.path(), root, root + QStringLiteral("/spool"), root + QStringLiteral("/cache"),
                                    root + QStringLiteral("/state"), root + QStringLiteral("/log")})
            QFile::setPermissions(path, open);
        QFile::setPermissions(root + QStringLiteral("/tmp"), open | QFile::WriteGroup | QFile::WriteOther);
        ::chmod(qPrintable(root + QStringLiteral("/tmp")), 01777);
        const QString socket = root + QStringLiteral("/cups.sock");
        const auto write = [](const QString& path, const QString& text) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) == text.toUtf8().size();
        };
        if (!write(root + QStringLiteral("/cupsd.conf"),
                   QStringLiteral("Listen %1\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                  "PreserveJobFiles Yes\n"
                                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                  "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n")
                       .arg(socket))
            || !write(root + QStringLiteral("/cups-files.conf"),
                      QStringLiteral("ServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                                     "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                                     "PageLog %1/log/page_log\nFileDevice Yes\n")
                          .arg(root)))
            return {};
        scheduler.setProcessChannelMode(QProcess::MergedChannels);
        scheduler.start(QString::fromLatin1(kScheduler),
                        {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                         QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        if (!scheduler.waitForStarted(60000) || !WaitFor([&] { return QFileInfo::exists(socket); }, 60000))
            return {};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("CUPS_SERVER", socket);
        const auto admin = [&](const QStringList& args) {
            QProcess lpadmin;
            lpadmin.setProcessEnvironment(env);
            lpadmin.start(QStringLiteral("lpadmin"), args);
            return lpadmin.waitForFinished(60000) && lpadmin.exitStatus() == QProcess::NormalExit && lpadmin.exitCode() == 0;
        };
        if (!admin({QStringLiteral("-p"), QStringLiteral("TellarixPs"), QStringLiteral("-E"), QStringLiteral("-v"),
                    QUrl::fromLocalFile(PrintedFile()).toString(), QStringLiteral("-P"), QString::fromLatin1(kDriver)})
            || !admin({QStringLiteral("-d"), QStringLiteral("TellarixPs")}))
            return {};
        return socket;
    }

    QString PrintedFile() const { return dir.filePath(QStringLiteral("cups/printed.ps")); }

    QProcess scheduler;
};

} // namespace

TEST_F(PrintProcessTest, WithoutAPrinterTheOperatorIsToldAndNothingIsPrinted)
{
    // A print service that is not there: no queue, no default printer.
    const QString out = PrintWith(dir.filePath(QStringLiteral("no-cups.sock")));
    EXPECT_EQ(Notices(out), QStringList{QStringLiteral("Принтер не найден.")}) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("QPainter::begin"))) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("QPrinter"))) << out.toStdString();
}

TEST_F(PrintProcessTest, WithAPrintQueueThePageReachesItsOutputFile)
{
    const QString socket = StartScheduler();
    if (socket.isEmpty())
        GTEST_SKIP() << "no CUPS scheduler with the PDF backend can run here";
    const QString out = PrintWith(socket);
    EXPECT_TRUE(Notices(out).isEmpty()) << out.toStdString();

    // The queue's filters turn the job into the printer's PostScript within seconds.
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(PrintedFile()).size() > 0; }, 60000))
        << "nothing reached " << PrintedFile().toStdString();

    // The page as the queue received it (kept in the scheduler's spool): the printer's PostScript keeps
    // the glyphs but not their text, so the texts are read from the job's own document.
    const QString spool = dir.filePath(QStringLiteral("cups/spool"));
    const QStringList documents = QDir(spool).entryList({QStringLiteral("d*")}, QDir::Files);
    ASSERT_EQ(documents.size(), 1) << "one job";
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                                             spool + QLatin1Char('/') + documents.front(), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected : {"Спектр : Латунь", "Контур :", "Энергия (кэВ)"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n" << page.toStdString();
}
