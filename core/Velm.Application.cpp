// The guarded application, the translator of Qt's own texts and the Chinese file lists of
// Qt's file dialogs.
#include "core/Velm.Application.h"
#include "core/SysUtils.h"
#include "core/UIService.h"
#include "core/Velm.PaintReport.h"
#include "core/Velm.Fonts.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QTreeView>

namespace kv {

namespace {

// The file list of a file dialog with the texts that Qt's catalogue leaves English and the
// machine's locale would word: sizes, the kinds "Folder", "Drive" and "Unknown", and the
// modification times.
class TChineseFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
            return QIdentityProxyModel::data(index, role);
        const QFileInfo info = files->fileInfo(mapToSource(index));
        switch (index.column()) {
        case 1: return info.isDir() ? QString() : FormatByteSize(info.size());
        case 2: {
            if (info.isRoot()) return u"驱动器"_qs;
            if (info.isDir()) return u"文件夹"_qs;
            const QString kind = QIdentityProxyModel::data(index, role).toString();
            return kind == QLatin1String("Unknown") ? u"未知"_qs : kind;
        }
        default: return QLocale().toString(info.lastModified(), QLocale::ShortFormat);
        }
    }
};

} // namespace

TGuardedApplication::TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Month and day names, calendars and Qt's own dialogs speak Chinese whatever the machine's
    // locale; the program's number and date texts never depend on it.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    LoadQtTranslations();
    InstallProgramFonts();
}

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    if (event->type() == QEvent::Polish) UseChineseFileList(receiver);
    return DeliverGuarded(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

bool DeliverGuarded(QObject* Receiver, QEvent* Event, const std::function<bool()>& Deliver) {
    if (Event->type() == QEvent::Paint) {
        try {
            return Deliver();
        } catch (...) {
            ReportPaintFailure(Receiver, std::current_exception());
            return true;
        }
    }
    bool result = false;
    Guard([&] { result = Deliver(); });
    return result;
}

void UseChineseFileList(QObject* Object) {
    auto* dialog = qobject_cast<QFileDialog*>(Object);
    // Only Qt's own dialog has the list; a dialog given a list of its own keeps it.
    if (!dialog || dialog->proxyModel() || !dialog->findChild<QTreeView*>()) return;
    dialog->setProxyModel(new TChineseFileList(dialog));
}

bool LoadQtTranslations() {
    static QTranslator* translator = nullptr;
    if (translator) return true;
    auto* candidate = new QTranslator(QCoreApplication::instance());
    if (!candidate->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete candidate;
        return false;
    }
    QCoreApplication::installTranslator(candidate);
    translator = candidate;
    return true;
}

} // namespace kv
