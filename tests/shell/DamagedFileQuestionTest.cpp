#include "ShellFixture.h"

#include "exchange/CFileArray.h"
#include "exchange/SharedFileNames.h"
#include "physics/CSpectrumItem.h"
#include "shell/CShellPrompt.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

IoStatus LoadSpectra()
{
    CFileArray<CSpectrumItem> spectra;
    spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
    return spectra.Load();
}

// A current spectrum whose header length reads 5, kept by the user, is asked about once at the start
// although more than one window reads it, and once more only when the file has changed. Before, the
// start asked twice: each window that read the file put its own question.
TEST_F(ShellFixture, AKeptDamagedFileIsAskedAboutOnceUntilItChanges)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("data"))));
    {
        CFileArray<CSpectrumItem> spectra;
        spectra.SetName(SharedFileNames::kMultiSpectrumFileArray);
        spectra.SetSize(2);
        ASSERT_EQ(spectra.Save(), IoStatus::Ok);
    }
    const QString path = dir.filePath(QStringLiteral("data/CMultiSpectrumFileArray.sav"));
    QByteArray damaged = Bytes(path);
    ASSERT_FALSE(damaged.isEmpty());
    damaged[0] = 5;
    ASSERT_TRUE(Write(path, damaged));

    CShellPrompt boxes;  // the shell's own boxes, answered No as they come
    QStringList asked;
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, [&asked] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->isVisible()) {
            asked << box->text();
            box->button(QMessageBox::No)->click();
        }
    });
    answerer.start(10);
    const QString question = QStringLiteral("Неправильный формат файла CMultiSpectrumFileArray. Удалить файл?");

    Start();
    EXPECT_EQ(asked.count(question), 1) << asked.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Bytes(path), damaged) << "the kept file was changed";

    // A later reader of the unchanged file is refused without a question.
    EXPECT_EQ(LoadSpectra(), IoStatus::BadFormat);
    EXPECT_EQ(asked.count(question), 1);

    // The file changed since it was kept: judged anew.
    damaged.append('\0');
    ASSERT_TRUE(Write(path, damaged));
    EXPECT_EQ(LoadSpectra(), IoStatus::BadFormat);
    EXPECT_EQ(asked.count(question), 2);
    EXPECT_EQ(LoadSpectra(), IoStatus::BadFormat);
    EXPECT_EQ(asked.count(question), 2);
    EXPECT_EQ(Bytes(path), damaged);
}

} // namespace
