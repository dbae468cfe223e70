// The picture upload task: the OK check and the upload under a new GUID name.
#include "views/Velm.ImageFileUpload.Context.h"

#include "views/Velm.ImageFileUpload.Frm.h"

#include "accountbook/DataConn.Cause.h"
#include "accountbook/DataConn.Dbx.h"
#include "core/UIService.h"
#include "core/SysUtils.h"
#include "core/Velm.Prog.h"
#include "core/velm.MsgBox.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace kv {

// Runs the upload dialog around one frame: CreateUI makes it, AttachUI and DetachUI put it into
// the host's widget and take it out, DoOK checks the choice and Execute uploads it. DoOK has to
// succeed before Execute, because it leaves the shrunk JPEG in FShrunk and Execute sends those
// bytes without encoding again. Both ask the frame whether a limit applies.
TImageFileUploadContext::TImageFileUploadContext(Ref<IAnnexConn> Conn) : AnnexConn(std::move(Conn)) {}

TImageFileUploadContext::~TImageFileUploadContext() = default;

bool TImageFileUploadContext::CreateUI() {
    FFrm = std::make_unique<TFrmImageFileUpload>();
    return true;
}

bool TImageFileUploadContext::AttachUI(QWidget* Parent) {
    ShowOnlyChild(Parent, FFrm.get());
    return true;
}

void TImageFileUploadContext::DetachUI() {
    // FFrm owns the frame. Taking it out of the parent keeps Qt from deleting it with that parent,
    // which would leave FFrm to delete it a second time.
    if (FFrm) FFrm->setParent(nullptr);
}

bool TImageFileUploadContext::DoOK() {
    auto refuse = [this](const QString& Title, const QString& Text) {
        QLineEdit* at = FFrm->EFileName;
        UIService().Balloon(Title, Text, 3, at->mapToGlobal(at->rect().center()));
        return false;
    };
    if (!QFileInfo(FFrm->ImageFileName()).isFile()) return refuse(u"无效文件名"_qs, u"文件不存在"_qs);
    if (!FFrm->Picture().HasGraphic()) return refuse(u"无效文件名"_qs, u"文件不是图形文件"_qs);
    // Emptied at every check that gets this far, so bytes shrunk under another tab do not outlive
    // it when no limit applies now.
    FShrunk.clear();
    if (FFrm->bSizeLimit()) {
        QBuffer stream(&FShrunk);
        stream.open(QIODevice::WriteOnly);
        FFrm->SaveLimitToJpgStream(stream);
    }
    const int64_t size = FFrm->bSizeLimit() ? FShrunk.size() : QFileInfo(FFrm->ImageFileName()).size();
    // A cap of 0, also used without a connection, turns the check off; a size equal to the cap
    // passes.
    const int64_t cap = AnnexConn ? AnnexConn->MaxUploadBytes() : 0;
    if (cap > 0 && size > cap)
        return refuse(u"文件太大"_qs, Format(u"要上传的图形有 %s，服务器只接受 %s 以内的文件；请选一个较小的尺寸",
                                             {FormatByteSize(size), FormatByteSize(cap)}));
    return true;
}

HRESULT TImageFileUploadContext::Execute() {
    if (!AnnexConn) return E_FAIL;
    Ref<IProgressTaskCallback> callback;
    if (const Ref<IProgram> program = Ref<IProgram>(GetProgram())) callback = program->NewWindowProgressCallback();
    const QString guid = CreateRandomGUID().ToString();
    QString name;
    HRESULT result = E_FAIL;
    if (FFrm->bSizeLimit()) {
        QBuffer stream(&FShrunk);
        stream.open(QIODevice::ReadOnly);
        name = guid + u".jpg"_qs;
        result = AnnexConn->UploadAnnex(stream, name, callback.get());
    } else {
        QFile file(FFrm->ImageFileName());
        if (!file.open(QIODevice::ReadOnly)) return E_FAIL;
        name = guid + u"."_qs + QFileInfo(file.fileName()).suffix();
        result = AnnexConn->UploadAnnex(file, name, callback.get());
    }
    // Another non-negative result also returns without a message, but leaves ImageURL as it was.
    if (result == S_OK) ImageURL = name;
    // Stopped by the user: nothing to say; a failure says why, and the dialog stays.
    if (result < 0)
        TMsgBox{u"上传图片"_qs, WithFailureCause(u"图片未能上传到服务器"_qs, Supports<IDataConn>(AnnexConn).get())}.Error();
    return result;
}

} // namespace kv
