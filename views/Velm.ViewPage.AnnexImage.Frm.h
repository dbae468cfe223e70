// The attachment picture page (view kind 11): shows a picture of a hosted book's attachment
// store, kept in the picture cache "AnnexBuff" of the data folder once fetched, copies it and
// prints it as one page "图形".
//
// Design:
//  1. A stored name with a path separator or "..", or without an extension, never touches a
//     file: the stored name is any client's text, and the cache is a folder of this machine.
//  2. A cached file is shown without a fetch; ReLoadNavtive fetches anew and replaces it.
//  3. A fetch lands in memory and becomes the cache file only when it came whole, by one
//     rename: a failed fetch leaves no file behind that a later showing would take as the
//     picture.
//  4. A picture that does not decode shows its error on the page; the page stays usable.
//  5. An extension without a graphic class shows nothing and answers 0.
#pragma once

#include "core/uUIdef.h"
#include "views/Velm.Picture.Helper.h"
#include "views/Velm.ViewPage.h"
#include "views/Velm.WmfDrawer.h"

class QMovie;

namespace kv {

class TAnnexImageViewer;

class TFrmViewPage_AnnexImage : public TViewPageFrame,
                                public virtual INativeViewer,
                                public virtual IPaperWMF {
    Q_OBJECT
public:
    TFrmViewPage_AnnexImage(QWidget* AOwner, IViewWindow* ViewWindow);
    ~TFrmViewPage_AnnexImage() override;

    // IViewPage.
    void Clear() override;
    void SetNavtiveElement(IInterface* Element) override;
    bool Deactivate() override;
    // 1 for data without IAnnexImage or a name without extension; E_FAIL for a refused name,
    // a failed fetch or a picture that does not decode (the page shows why); otherwise the
    // fetch's result (0 when shown or cached).
    HRESULT LoadData(const Variant& Data, IProgressTaskCallback* Callback) override;
    // ICmdTarget: Copy alone.
    bool QueryCmdEnabled(const TGUID& Cmd) override;
    HRESULT ExecuteCmd(const TGUID& Cmd) override;
    // IPaperWMF: "图形"; the picture at the top left inside the margins, shrunk to fit, never
    // enlarged, on one page.
    QString Get_PrintTitle() override { return u"图形"_qs; }
    int PageSetup() override;
    bool ToWMF(TWmfPages& Pages, IProgressTaskCallback* Callback) override;
    // IViewer, INativeViewer: fetches the bound element's picture anew.
    void RefreshUI() override {}
    void ReLoadNavtive() override;

    // The cache folder, "AnnexBuff" in the program's data folder.
    QString CacheFolder() const;
    const TPicture& Picture() const { return FPicture; }
    // The error shown in place of the picture; empty when none.
    QString ErrorText() const;

    QWidget* plImagViewer;
    QWidget* ImgViewer; // the picture, shrunk to fit

private:
    HRESULT Show(const Variant& Data, IProgressTaskCallback* Callback, bool Fetch);
    void ClearPicture();
    void SetError(const QString& Text);
    void BindElement(IInterface* Element);
    void ImgViewerContextPopup(const QPoint& Pos);

    Ref<IInterface> FNavtiveElement;
    Ref<IAnnexImage> FAnnexImage;
    TPicture FPicture;
    QMovie* FMovie = nullptr;
    TAnnexImageViewer* FViewer;
    TPagePaper FPaper;
};

} // namespace kv
