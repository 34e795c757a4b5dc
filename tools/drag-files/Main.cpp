// Drags files as a file manager does, for the tests that drop them onto a window: a small window titled
// "drag-files" that starts dragging the files named on its command line when the left button is pressed on it.
// Exits a few seconds after the drop, with 0 when a window took them, 1 when none did.

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

constexpr std::chrono::seconds kServeAfterDrop{3};

class DragSource final : public QWidget {
public:
    explicit DragSource(QList<QUrl> files) : m_files(std::move(files))
    {
        setWindowTitle(QStringLiteral("drag-files"));
        resize(160, 120);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(m_files);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        // The drag ends as the drop is sent; the window that took it asks for the names only then, so they are
        // served a while longer.
        QTimer::singleShot(kServeAfterDrop, [done] { QCoreApplication::exit(done == Qt::CopyAction ? 0 : 1); });
    }

private:
    QList<QUrl> m_files;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QList<QUrl> files;
    for (const QString& name : QApplication::arguments().mid(1))
        files.append(QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath()));
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: drag-files FILE...\n");
        return 2;
    }
    DragSource window(std::move(files));
    window.show();
    return QApplication::exec();
}
