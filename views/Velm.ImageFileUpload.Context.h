// The task of uploading a picture (the frame is what the dialog shows) to the book's attachment store: the frame's check on OK
// ("无效文件名", and "文件太大" beyond the store's cap), then the picture up under a new GUID
// name, shrunk as "{GUID}.jpg" when a size limit is in force, else the file as it is with its
// own extension.
#pragma once

#include "core/uBaseClass.h"
#include "core/uUIdef.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace kv {

class IAnnexConn;
class TFrmImageFileUpload;

class TImageFileUploadContext : public TLifeObject, public virtual ITaskContext {
public:
    explicit TImageFileUploadContext(Ref<IAnnexConn> AnnexConn);
    ~TImageFileUploadContext() override;

    bool CreateUI() override;
    bool AttachUI(QWidget* Parent) override;
    void DetachUI() override;
    QString Get_Caption() override { return u"图形"_qs; }
    // The file must exist and hold a picture, and what goes up (the file, or the picture shrunk
    // to the tab's limit) must be within the store's cap; a balloon at the name says otherwise.
    bool DoOK() override;
    // The upload's result (after DoOK); ImageURL is the stored name once it answered 0.
    HRESULT Execute() override;

    TFrmImageFileUpload* Frm() const { return FFrm.get(); }
    Ref<IAnnexConn> AnnexConn;
    QString ImageURL;

private:
    std::unique_ptr<TFrmImageFileUpload> FFrm;
    QByteArray FShrunk; // the shrunk picture DoOK made, when a size limit is in force
};

} // namespace kv
