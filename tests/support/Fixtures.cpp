/*
 * Makes test media once and keeps it across runs, and gives the process scratch space and an
 * environment of its own. A fixture's folder is named by a hash of its name and script, so a
 * changed script gets a new folder, and a folder that exists is taken as complete. FfmpegFixture
 * only composes a script for Fixture, while scratch paths all lie under one temporary folder per
 * process.
 */
#include "support/Fixtures.h"

#include "platform/base/File.h"
#include "support/Process.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

constexpr char kFfmpeg[] = "ffmpeg -nostdin -v error -y ";

} // namespace

QString Fixture(const QString& name, const QString& script)
{
    const QByteArray key = QCryptographicHash::hash((name + script).toUtf8(), QCryptographicHash::Md5).toHex().left(12);
    const QString folder = MELODRA_FIXTURE_DIR "/" + key;
    if (!QFileInfo::exists(folder)) {
        // Tests run side by side: each makes its own copy, and the first to finish moves it into place.
        QDir().mkpath(MELODRA_FIXTURE_DIR);
        const QTemporaryDir draft(folder + "-XXXXXX");
        // With -e, bash stops at the first command that fails.
        OutputOf({"bash", "-ec", "cd " + Quoted(draft.path()) + "; OUT=" + Quoted(name) + "\n" + script});
        // Draft and target share a parent, so the move is a single step. When another process has
        // already moved its copy there, the rename fails and the draft is deleted with its
        // QTemporaryDir.
        QDir().rename(draft.path(), folder);
    }
    return folder + u'/' + name;
}

QString FfmpegFixture(const QString& name, const QString& arguments)
{
    return Fixture(name, kFfmpeg + arguments + " \"$OUT\"");
}

QByteArray FfmpegOutput(const QString& arguments)
{
    return OutputOf({"bash", "-c", kFfmpeg + arguments + " -"});
}

QString Quoted(const QString& word)
{
    // A quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
    // opens them again: it's becomes 'it'\''s'.
    return u'\'' + QString(word).replace("'", "'\\''") + u'\'';
}

QString ScratchPath(const QString& name)
{
    // Made at the first call and removed when the static is destroyed at normal exit.
    static const QTemporaryDir folder(QDir::tempPath() + "/melodra-XXXXXX");
    return folder.filePath(name);
}

QString ScratchFile(const QString& name, ByteSpan contents)
{
    const QString path = ScratchPath(name);
    // The name may contain subfolders.
    QDir().mkpath(QFileInfo(path).path());
    if (Failed(ReplaceFile(path, contents)))
        throw std::runtime_error("Cannot write " + path.toStdString());
    return path;
}

Bytes FileContents(const QString& path)
{
    Result<Bytes> contents = ReadWholeFile(path);
    if (!contents)
        throw std::runtime_error("Cannot read " + path.toStdString());
    return *std::move(contents);
}

void IsolateProcess()
{
    const QString runtime = ScratchPath("runtime");
    QDir().mkdir(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    qputenv("MELODRA_HOME", ScratchPath("home").toUtf8());
    qputenv("PULSE_SERVER", "unix:" + runtime.toUtf8() + "/pulse/native");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}
